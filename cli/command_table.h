#ifndef QUARRIX_CLI_COMMAND_TABLE_H
#define QUARRIX_CLI_COMMAND_TABLE_H

#include "cli/options.h"

using Command_Body = int (*)(const Command_Line&, int command_index);

struct Command_Entry {
    const char* word;
    Command_Body body;
};

// The command bodies, one per command word.
int run_delete_traces(const Command_Line& cl, int k);
int run_zero_traces(const Command_Line& cl, int k);
int run_print(const Command_Line& cl, int k);
int run_set_keywords(const Command_Line& cl, int k);
int run_delete_keywords(const Command_Line& cl, int k);
int run_extract_traces(const Command_Line& cl, int k);
int run_create_seg2(const Command_Line& cl, int k);
int run_merge(const Command_Line& cl, int k);
int run_scale_traces(const Command_Line& cl, int k);
int run_stack_traces(const Command_Line& cl, int k);

// Tries the command words in their fixed order and runs the first one present; with none, the
// three-line banner. Returns the exit status.
int dispatch(const Command_Line& cl);

// --help and --version; they answer only when no command word is present.
bool is_help_request(const Command_Line& cl, int& status);

#endif
