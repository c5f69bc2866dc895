/*
 * Turns finite doubles into text through one to_chars helper, after nan and the infinities have
 * been written as words. Rounding happens on the double, before the digits are made, so the
 * shortest digits are those of the rounded value.
 */
#include "ops/number_text.h"

#include <charconv>
#include <cmath>

namespace {

std::string non_finite(double v) { return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf"; }

std::string shortest(double v, std::chars_format form) {
    char text[400];  // a fixed double of 1e308 has 309 digits
    const auto end = std::to_chars(text, text + sizeof text, v, form).ptr;
    return std::string(text, end);
}

}  // namespace

std::string number_text(double v) {
    if (!std::isfinite(v)) return non_finite(v);
    // Catches -0.0 as well, which to_chars would write as "-0".
    if (v == 0.0) return "0";
    const double magnitude = std::fabs(v);
    const bool plain = magnitude >= 1e-5 && magnitude < 1e15;
    return shortest(v, plain ? std::chars_format::fixed : std::chars_format::scientific);
}

double round_to_nanosecond(double seconds) {
    // Below 1e6 seconds the count of nanoseconds stays under 1e15, where a double still holds
    // every whole number.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e6) return seconds;
    const double r = std::round(seconds * 1e9) / 1e9;
    return r == 0.0 ? 0.0 : r;
}

std::string time_text(double seconds) {
    if (!std::isfinite(seconds)) return non_finite(seconds);
    const double r = round_to_nanosecond(seconds);
    if (r == 0.0) return "0";
    return shortest(r, std::chars_format::fixed);
}

std::string quality_text(double quality) {
    if (!std::isfinite(quality)) return non_finite(quality);
    const double r = std::round(quality * 1000.0) / 1000.0;
    return number_text(r);
}
