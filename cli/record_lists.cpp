#include "cli/record_lists.h"

#include <iostream>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/terminal_input.h"

bool read_list_option(const std::string& list_name, std::vector<Listed_Record>& records) {
    try {
        if (list_name == standard_input_list) {
            tell_when_reading_a_terminal("the list of records");
            records = read_record_list(std::cin, list_name);
            return true;
        }
        Input_File list_file(list_name, "the list file");
        if (!list_file.check_open()) return false;
        records = read_record_list(list_file.stream(), list_name);
        return true;
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << '\n';
        return false;
    }
}
