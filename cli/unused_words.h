#ifndef QUARRIX_CLI_UNUSED_WORDS_H
#define QUARRIX_CLI_UNUSED_WORDS_H

#include <string>
#include <vector>

#include "cli/options.h"

struct Command_Entry;

// Positions 1..argc-1 that the command at index k uses: its command word and arguments, the
// first occurrence of each of its options with the value after it, every occurrence of its
// flags, and every other command word (of lower rank, so ignored) with the arguments it would
// take. With no command (nullptr), none.
std::vector<bool> used_words(const Command_Line& cl, const Command_Entry* command, int k);

// The known word a mistyped word beginning with "-" was most likely meant to be, or empty:
// one within two edits (an insertion, a deletion, a changed character or two neighbours
// swapped), or one that begins with the same dash and two letters (-input for -infile). The
// running command's own words win a tie.
std::string suggestion_for(const std::string& word, const Command_Entry* command);

// Writes "Ignored: WORD" to standard error for each word the command does not use, with
// " (did you mean -WORD?)" after it for a near miss.
void warn_unused_words(const Command_Line& cl, const Command_Entry* command, int k);

#endif
