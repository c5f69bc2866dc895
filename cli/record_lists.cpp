/*
 * Turns the value of -infile or -list into the records a command reads. records_to_read makes a
 * single file a list of one, or passes the name to read_list_option, which reads standard input, a
 * folder or a list file; both ways then go through the same checks against the output. Errors are
 * written to standard error and come back as false.
 */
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
        if (names_a_folder(list_name)) {
            std::size_t skipped = 0;
            records = read_record_folder(list_name, skipped);
            if (skipped > 0)
                std::cerr << "Skipped " << skipped << (skipped == 1 ? " file" : " files") << " of the folder "
                          << list_name << (skipped == 1 ? " that is not a SEG-2 record.\n" : " that are not SEG-2 records.\n");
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

bool records_to_read(const char* command, const char* infile, const char* list, const char* output,
                     const std::vector<std::string>& other_inputs, std::vector<Listed_Record>& records) {
    records.clear();
    std::vector<std::string> inputs = other_inputs;
    const std::string list_name = list ? list : "";
    if (infile) {
        Listed_Record record;
        record.path = record.as_given = infile;
        records.push_back(record);
    } else {
        if (!read_list_option(list_name, records)) return false;
        // The list file must not be overwritten either; standard input has no name to compare.
        if (list_name != standard_input_list) inputs.push_back(list_name);
    }
    for (const Listed_Record& record : records) inputs.push_back(record.path);
    if (output && (!check_not_same_file(inputs, output) || !check_not_seg2_output(command, output))) return false;
    if (records.empty()) {
        // Only a list can be empty here, as -infile always gives one record. The first letter is
        // replaced because the description opens the sentence.
        std::string list_text = list_description(list_name);
        list_text[0] = 'T';
        std::cerr << list_text << " names no record; nothing was written.\n";
        return false;
    }
    return true;
}
