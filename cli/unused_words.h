#ifndef QUARRIX_CLI_UNUSED_WORDS_H
#define QUARRIX_CLI_UNUSED_WORDS_H

#include <string>
#include <vector>

#include "cli/options.h"

struct Command_Entry;

// Positions 1..argc-1 that the command at index k uses: its command word and arguments, the
// first occurrence of each of its options with the value after it, every occurrence of its
// flags, and (with other_commands) every other command word (of lower rank, so ignored) with
// the arguments it would take. With no command (nullptr), none.
std::vector<bool> used_words(const Command_Line& cl, const Command_Entry* command, int k, bool other_commands = true);

// Whether the command refuses the words it does not use. The first ten commands of the table
// name each such word ("Ignored: WORD") and run; every command after them is strict: a word
// it does not use (a mistyped option, a second file from a shell glob as in `-infile *.seg2`,
// another command word) means the line is not what the user meant, and nothing runs.
bool is_strict(const Command_Entry& command);

// The known word a mistyped word beginning with "-" was most likely meant to be, or empty:
// one within two edits (an insertion, a deletion, a changed character or two neighbours
// swapped), or one that begins with the same dash and two letters (-input for -infile). The
// running command's own words win a tie.
std::string suggestion_for(const std::string& word, const Command_Entry* command);

// The command word that a word of a line without any command word most likely stands for, or
// empty: the first word that is, case ignored and with one, two or no leading dashes, within two
// edits of a command word ("-Print", "print", "--print", "-delete_trace"). The options of the
// commands are not looked at.
std::string command_word_meant(const Command_Line& cl);

// Writes "Ignored: WORD" to standard error for each word the command does not use, with
// " (did you mean -WORD?)" after it for a near miss.
void warn_unused_words(const Command_Line& cl, const Command_Entry* command, int k);

// For a strict command, writes for each word it does not use
//   The command -plot does not use the word -widht (did you mean -width?).
// (the suggestion only for a near miss) and returns false: a usage error, nothing is opened.
// For the others, warn_unused_words, and true.
bool check_words(const Command_Line& cl, const Command_Entry& command, int k);

#endif
