#ifndef QUARRIX_CLI_COMMAND_TABLE_H
#define QUARRIX_CLI_COMMAND_TABLE_H

#include <vector>

#include "cli/options.h"

using Command_Body = int (*)(const Command_Line& cl, int command_index);

// What a word right after a command word must be. Each is checked before anything is opened
// (check_arguments in cli/options.h).
enum class Argument_Kind {
    trace_number,    // an optional sign and decimal digits, read whole
    decimal_number,  // the factor: digits, a point, an exponent; no hexadecimal, inf or nan
    word,            // anything; the command looks at it itself
};

// One row per command word. The row lists every word the command uses besides its command
// word, so that the front end can tell the user about a word that no command would look at
// (and suggest the option meant), and check the command's arguments before it opens a file:
//   - arguments: the words right after the command word, in order, with their kind;
//   - options:   the options followed by a value, whether the command requires them or not
//                (the body asks for the ones it requires, in its own order, with
//                required_option);
//   - flags:     the options that stand alone (looked up with find_option).
// A new command adds its row here, in the place of the order it is tried in; a new option or
// flag of an existing command is added to that command's row.
struct Command_Entry {
    const char* word;
    Command_Body body;
    std::vector<Argument_Kind> arguments;
    std::vector<const char*> options;
    std::vector<const char*> flags;
};

// The command words in the order they are tried; the first one present is the command.
const std::vector<Command_Entry>& command_table();

// The row of a command word, or nullptr.
const Command_Entry* find_command(const char* word);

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
int run_plot(const Command_Line& cl, int k);
int run_repair(const Command_Line& cl, int k);
int run_export_segy(const Command_Line& cl, int k);
int run_pick_first_breaks(const Command_Line& cl, int k);
int run_import_segy(const Command_Line& cl, int k);
int run_survey(const Command_Line& cl, int k);
int run_set_geometry(const Command_Line& cl, int k);
int run_dispersion(const Command_Line& cl, int k);

// Tries the command words in their fixed order; the first one present runs, after a warning
// for each word it does not use. With none, --help, -h, -help or --version answer, or else the
// four-line banner. Returns the exit status.
int dispatch(const Command_Line& cl);

// --help (also -h and -help) and --version; they answer only when no command word is present.
bool is_help_request(const Command_Line& cl, int& status);

// `quarrix -COMMAND --help` (or -h, -help): writes the command's part of --help (and the grammar
// of what it reads from standard input) and sets the status. For a command of the first ten the
// line holds nothing but the command word and help words; for a strict command a help word
// anywhere on the line asks for its help (instead of refusing the word).
bool is_command_help_request(const Command_Line& cl, const Command_Entry& command, bool strict, int& status);

// The words other than command words and their options that the front end knows: --help, -h,
// -help, --version.
const std::vector<const char*>& help_words();

#endif
