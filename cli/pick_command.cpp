// -pick_first_breaks: the first break of every trace of one record or of a list.
#include <iostream>

#include "cli/command_frame.h"
#include "cli/command_table.h"

int run_pick_first_breaks(const Command_Line& cl, int k) {
    (void)cl;
    std::cerr << "The command " << cl.argv[k] << " is not built yet.\n";
    return exit_failed;
}
