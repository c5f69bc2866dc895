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

// Plain decimal text (as plain_decimal would measure it) whose digits, without the point, make
// an integer m below 2^53 and whose power of ten e lies within -22 .. 22: m and 10^|e| are then
// exact doubles, so one multiplication or division rounds the exact value once, correctly, as
// strtod does. False for any other text, which the slower readings then take.
bool exact_decimal(const char* p, std::size_t n, double& out) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t limit = std::uint64_t(1) << 53;
    std::size_t i = 0;
    const bool negative = n != 0 && p[0] == '-';
    if (negative) ++i;
    std::uint64_t m = 0;
    long e = 0;
    std::size_t digits = 0;
    for (; i < n && is_digit(p[i]); ++i, ++digits) {
        m = m * 10 + static_cast<unsigned>(p[i] - '0');
        if (m >= limit) return false;
    }
    if (i < n && p[i] == '.') {
        for (++i; i < n && is_digit(p[i]); ++i, ++digits, --e) {
            m = m * 10 + static_cast<unsigned>(p[i] - '0');
            if (m >= limit) return false;
        }
    }
    if (digits == 0) return false;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        std::size_t j = i + 1;
        bool down = false;
        if (j < n && (p[j] == '+' || p[j] == '-')) down = p[j++] == '-';
        if (j == n || !is_digit(p[j])) return false;
        long x = 0;
        for (; j < n && is_digit(p[j]); ++j) {
            x = x * 10 + (p[j] - '0');
            if (x > 1000) return false;
        }
        e += down ? -x : x;
        i = j;
    }
    if (i < n) {
        const char c = p[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-') return false;
    }
    if (e < -22 || e > 22) return false;
    double v = static_cast<double>(m);
    v = e < 0 ? v / powers[-e] : v * powers[e];
    out = negative ? -v : v;
    return true;
}

}  // namespace

double value_as_double(std::string_view value) {
    const char* text = value.data();
    const std::size_t length = value.size();
    // Plain decimal text, which nearly every value is, is read here when its value is exact
    // in one step, and by from_chars otherwise: both give strtod's correctly rounded value
    // without its locale and white-space handling.
    double number = 0.0;
    if (exact_decimal(text, length, number)) return number;
    if (const std::size_t n = plain_decimal(text, length)) {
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

double descaling_factor_of(std::string_view value) {
    // A trace without the keyword holds its samples in their own units.
    return value.data() ? value_as_double(value) : 1.0;
}
