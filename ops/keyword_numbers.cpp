#include "ops/keyword_numbers.h"

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

Location location_of(std::string_view value, Number_Memo* words) {
    // strtod started on a word stops at the white space after it, so each word is read in place.
    Location l;
    double* const targets[3] = {&l.x, &l.y, &l.z};
    std::size_t i = 0;
    for (double* target : targets) {
        while (i < value.size() && is_white(value[i])) ++i;
        if (i == value.size()) break;
        const std::size_t start = i;
        while (i < value.size() && !is_white(value[i])) ++i;
        const std::string_view word = value.substr(start, i - start);
        *target = words ? (*words++)(word) : value_as_double(word);
    }
    return l;
}
