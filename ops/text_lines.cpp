/*
 * Reads text byte by byte straight from the stream buffer into a bounded line, checks a word's
 * grammar by hand before strtod judges its range, and shortens values for messages. The functions
 * share no state, so the caller has to say which line is the first.
 */
#include "ops/text_lines.h"

#include <cerrno>
#include <cstdlib>

Line_Read read_text_line(std::istream& in, std::string& line, bool first, std::size_t limit) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) return Line_Read::end;
    bool any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // A last line without LF is returned as a line; the next call then gives end.
            if (!any) in.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
        // With limit 4, "abcd" and a CR pass here, while "abcde" is refused after the CR check.
        if (line.size() > limit + 1) return Line_Read::too_long;  // room for a CR after the limit
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > limit) return Line_Read::too_long;
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return any ? Line_Read::line : Line_Read::end;
}

bool is_decimal_number(std::string_view w) {
    std::size_t i = 0;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass but "." does not.
    std::size_t digits = 0;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i, ++digits;
    if (i < w.size() && w[i] == '.') {
        ++i;
        while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    if (i != w.size()) return false;
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string text(w);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // An underflow to a tiny value is still the number written; an overflow is not.
    return !(errno == ERANGE && (v > 1.0 || v < -1.0));
}

std::string echoed(std::string_view value) {
    if (value.size() <= 40) return std::string(value);
    return std::string(value.substr(0, 37)) + "...";
}
