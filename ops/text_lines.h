#ifndef QUARRIX_OPS_TEXT_LINES_H
#define QUARRIX_OPS_TEXT_LINES_H

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

// The lines of the text inputs (station tables, picks files): read one at a time, each kept only
// up to a limit, so that a file of one endless line costs no more memory than a line of the limit.

// The longest line a table or a picks file may hold.
constexpr std::size_t longest_text_line = std::size_t(64) << 10;

enum class Line_Read { line, end, too_long };

// Reads the next line (without its LF, and without a CR before it) into `line`, keeping at most
// `limit` bytes: too_long when the line goes past them (the rest of it is not read), end at the
// end of the input with nothing read. A UTF-8 byte order mark at the very start of the input is
// skipped when `first` is true.
Line_Read read_text_line(std::istream& in, std::string& line, bool first, std::size_t limit = longest_text_line);

// A decimal number as a table writes one: an optional sign, digits with an optional point (or a
// point and digits), an optional exponent; within the range of a double. Not nan, inf nor a
// hexadecimal float, which strtod would take.
bool is_decimal_number(std::string_view word);

// A value to echo in a message: cut to 40 characters (its first 37 and "...").
std::string echoed(std::string_view value);

#endif
