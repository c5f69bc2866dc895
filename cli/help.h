#ifndef QUARRIX_CLI_HELP_H
#define QUARRIX_CLI_HELP_H

#include "cli/command_line.h"
#include "cli/command_table.h"

// --help (also -h and -help) and --version; they answer only when no command word is present.
bool is_help_request(const Command_Line& cl, int& status);

// `quarrix -COMMAND --help` (or -h, -help): writes the command's part of --help (and the grammar
// of what it reads from standard input) and sets the status. For a command of the first ten the
// line holds nothing but the command word and help words; for a strict command a help word
// anywhere on the line asks for its help (instead of refusing the word).
bool is_command_help_request(const Command_Line& cl, const Command_Entry& command, bool strict, int& status);

#endif
