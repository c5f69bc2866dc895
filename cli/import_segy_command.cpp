// -import_segy: a SEG-Y file back into SEG-2.
#include <iostream>

#include "cli/command_frame.h"
#include "cli/command_table.h"

int run_import_segy(const Command_Line& cl, int k) {
    (void)cl;
    std::cerr << "The command " << cl.argv[k] << " is not built yet.\n";
    return exit_failed;
}
