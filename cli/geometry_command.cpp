// -set_geometry: copies of the listed records with the positions of the station tables.
#include <iostream>

#include "cli/command_frame.h"
#include "cli/command_table.h"

int run_set_geometry(const Command_Line& cl, int k) {
    (void)cl;
    std::cerr << "The command " << cl.argv[k] << " is not built yet.\n";
    return exit_failed;
}
