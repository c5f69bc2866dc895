#ifndef QUARRIX_CLI_TERMINAL_INPUT_H
#define QUARRIX_CLI_TERMINAL_INPUT_H

// A command about to read standard input tells a user at a terminal what it waits for, so that
// one who forgot `< script` knows why nothing happens:
//   tell_when_reading_a_terminal("the edit script");
// writes "Reading the edit script from standard input (end it with Ctrl-D)." to standard error
// when standard input is a terminal, and nothing otherwise (a pipe, a file, /dev/null).
// The names in use: "the edit script", "the trace table", "the merge list", "the list of records".
void tell_when_reading_a_terminal(const char* what);

#endif
