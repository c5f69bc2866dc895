#ifndef QUARRIX_CLI_DISPATCH_H
#define QUARRIX_CLI_DISPATCH_H

#include "cli/command_line.h"
#include "cli/commands.h"

// Tries the command words in the order of the command table; the first one present runs, after
// its words are checked (cli/unused_words.h). With none, --help, -h, -help or --version answer,
// or else the four-line banner. Returns the exit status.
int dispatch(const Command_Line& cl);

// The body of a command word of the command table, or nullptr.
Command_Body command_body(const char* word);

#endif
