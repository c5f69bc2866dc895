#ifndef QUARRIX_CLI_COMMANDS_H
#define QUARRIX_CLI_COMMANDS_H

#include "cli/command_line.h"

// The body of a command: runs it for the command word at index k of the line; returns the exit
// status.
using Command_Body = int (*)(const Command_Line& cl, int command_index);

// The command bodies, one per command word of the command table (cli/command_table.h).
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
int run_plot(const Command_Line& cl, int k);
int run_repair(const Command_Line& cl, int k);
int run_export_segy(const Command_Line& cl, int k);
int run_pick_first_breaks(const Command_Line& cl, int k);
int run_import_segy(const Command_Line& cl, int k);
int run_survey(const Command_Line& cl, int k);
int run_set_geometry(const Command_Line& cl, int k);
int run_review(const Command_Line& cl, int k);
int run_dispersion(const Command_Line& cl, int k);

#endif
