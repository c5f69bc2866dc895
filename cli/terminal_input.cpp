/*
 * Tests descriptor 0 with isatty and, at a terminal, flushes one line to standard error.
 */
#include "cli/terminal_input.h"

#include <unistd.h>

#include <iostream>

void tell_when_reading_a_terminal(const char* what) {
    if (::isatty(0) != 1) return;
    std::cerr << "Reading " << what << " from standard input (end it with Ctrl-D).\n";
    std::cerr.flush();
}
