#ifndef QUARRIX_SEG2_STANDARD_KEYWORDS_H
#define QUARRIX_SEG2_STANDARD_KEYWORDS_H

#include <string_view>

// A keyword counts as standard when it begins with one of the listed keywords (so "UNITS_X"
// passes and "UNIT" does not). Only setting a keyword consults the lists, to warn.
bool is_file_descriptor_keyword(std::string_view keyword);
bool is_trace_keyword(std::string_view keyword);

#endif
