#ifndef QUARRIX_SEG2_STANDARD_KEYWORDS_H
#define QUARRIX_SEG2_STANDARD_KEYWORDS_H

#include <string_view>

// A keyword counts as standard when it begins with one of the listed keywords (so "UNITS_X"
// passes and "UNIT" does not). Only setting a keyword consults the lists, to warn.
bool is_file_descriptor_keyword(std::string_view keyword);
bool is_trace_keyword(std::string_view keyword);

// The listed keyword of the block that a keyword being set was most likely meant to be, or
// empty. A listed keyword itself means none. Otherwise, letters compared without regard to case:
//   - a listed KEY followed by punctuation and whatever comes after it ("DELAY:", "STACK=3"),
//     or by one or two letters ("SOURCE_LOCATIONS", "DELAYS"), the longest such KEY; an
//     extension that begins with "_" or a digit ("UNITS_X", "NOTE2") is a keyword of its own;
//   - failing that, a keyword that the prefix test does not take, within two edits of a listed
//     KEY (an insertion, a deletion, a changed letter, two neighbours swapped; one edit for a
//     KEY of five letters or fewer), the nearest. Vendor keywords (DEVICE_NAME) are further from all.
std::string_view file_descriptor_keyword_meant(std::string_view keyword);
std::string_view trace_keyword_meant(std::string_view keyword);

#endif
