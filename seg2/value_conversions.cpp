// Numbers inside keyword values, read as the C library reads them: strtod and strtoul.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "seg2/trace_parameters.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the plain decimal number at the start of the text: an optional minus sign,
// digits with at most one point among them, and an exponent with its digits; 0 when the text
// does not start with one, or when strtod could read more from it than from_chars does (a
// letter, point or sign right after it: "1.5e", "0x10", "1e5.2"). Leading blanks, a plus sign,
// hexadecimal, inf and nan are left to strtod.
std::size_t plain_decimal(const char* p, std::size_t n) {
    std::size_t i = 0;
    if (i < n && p[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < n && is_digit(p[i])) ++i, ++digits;
    if (i < n && p[i] == '.') {
        ++i;
        while (i < n && is_digit(p[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (p[j] == '+' || p[j] == '-')) ++j;
        if (j == n || !is_digit(p[j])) return 0;
        while (j < n && is_digit(p[j])) ++j;
        i = j;
    }
    if (i < n) {
        const char c = p[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-' || is_digit(c)) return 0;
    }
    return i;
}

}  // namespace

double value_as_double(std::string_view value) {
    const char* text = value.data();
    const std::size_t length = value.size();
    // Plain decimal text, which nearly every value is, goes to from_chars: the same correctly
    // rounded value as strtod without its locale and white-space handling.
    if (const std::size_t n = plain_decimal(text, length)) {
        double number = 0.0;
        const std::from_chars_result r = std::from_chars(text, text + n, number);
        if (r.ec == std::errc() && r.ptr == text + n) return number;
    }
    // strtod needs a terminated text; values are short, so a copy on the stack mostly does.
    char small[64];
    if (length < sizeof small) {
        for (std::size_t i = 0; i < length; ++i) small[i] = text[i];
        small[length] = '\0';
        return std::strtod(small, nullptr);
    }
    return std::strtod(std::string(text, length).c_str(), nullptr);
}

// strtoul in base 10 for a 32-bit unsigned long: leading white space, an optional sign, digits;
// a minus sign negates in 32-bit arithmetic; a magnitude past 2^32 - 1 gives 2^32 - 1.
std::uint32_t value_as_count(std::string_view value) {
    std::size_t i = 0;
    const std::size_t n = value.size();
    while (i < n && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    std::uint64_t magnitude = 0;
    bool any = false;
    for (; i < n && value[i] >= '0' && value[i] <= '9'; ++i) {
        any = true;
        if (magnitude <= UINT32_MAX) magnitude = magnitude * 10 + static_cast<unsigned>(value[i] - '0');
    }
    if (!any) return 0;
    if (magnitude > UINT32_MAX) return UINT32_MAX;
    const std::uint32_t m = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0u - m) : m;
}
