#ifndef QUARRIX_CLI_COMMAND_TABLE_H
#define QUARRIX_CLI_COMMAND_TABLE_H

#include <vector>

// The words of the command line: every command word, in the order they are tried, with the words
// it uses. The parts of the front end that read the line look here; none of it runs a command
// (cli/dispatch.h does).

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
// A new command adds its row here, in the place of the order it is tried in, and its body to
// cli/dispatch.cpp; a new option or flag of an existing command is added to that command's row.
struct Command_Entry {
    const char* word;
    std::vector<Argument_Kind> arguments;
    std::vector<const char*> options;
    std::vector<const char*> flags;
};

// The command words in the order they are tried; the first one present is the command.
const std::vector<Command_Entry>& command_table();

// The row of a command word, or nullptr.
const Command_Entry* find_command(const char* word);

// The words other than command words and their options that the front end knows: --help, -h,
// -help, --version.
const std::vector<const char*>& help_words();

#endif
