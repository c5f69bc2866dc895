// Numbers inside keyword values, read as the C library reads them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "seg2/trace_parameters.h"

double value_as_double(const std::string& value) { return std::strtod(value.c_str(), nullptr); }

// strtoul in base 10 for a 32-bit unsigned long: leading white space, an optional sign, digits;
// a minus sign negates in 32-bit arithmetic; a magnitude past 2^32 - 1 gives 2^32 - 1.
std::uint32_t value_as_count(const std::string& value) {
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
