#include <cstring>
#include <iostream>

#include "cli/command_frame.h"
#include "cli/command_table.h"

bool is_help_request(const Command_Line& cl, int& status) {
    if (find_option("--version", cl.argc, cl.argv) != 0) {
        std::cout << "quarrix " << QUARRIX_VERSION << '\n';
        status = exit_ok;
        return true;
    }
    if (find_option("--help", cl.argc, cl.argv) != 0) {
        std::cout << "usage: quarrix COMMAND [OPTIONS]\n";
        status = exit_ok;
        return true;
    }
    return false;
}
