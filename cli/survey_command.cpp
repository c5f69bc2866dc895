// -survey: the checks of a list of records.
#include <iostream>

#include "cli/command_frame.h"
#include "cli/command_table.h"

int run_survey(const Command_Line& cl, int k) {
    (void)cl;
    std::cerr << "The command " << cl.argv[k] << " is not built yet.\n";
    return exit_failed;
}
