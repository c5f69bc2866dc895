#ifndef QUARRIX_CLI_HEADING_H
#define QUARRIX_CLI_HEADING_H

#include <cstddef>
#include <istream>
#include <string>

// The most traces a SEG-2 file holds (its trace pointer sub-block is at most 65532 bytes): a
// trace table or merge list that lists more is refused as soon as it does, unread beyond.
constexpr std::size_t max_traces_in_a_file = 16383;

// Reads and drops tokens up to and including the first one equal to `last`; false when the
// input ends first.
inline bool skip_heading(std::istream& in, const char* last) {
    std::string token;
    while (in >> token)
        if (token == last) return true;
    return false;
}

// Reads a whole number as stream extraction of an integer does (white space skipped, an
// optional sign, decimal digits up to the first other character, which stays in the stream),
// but keeps its text, however many digits it has, so that a number beyond the range of its
// field can be refused by name instead of ending the input. False, with the stream failed, when
// no digit comes.
inline bool read_whole_number(std::istream& in, std::string& text) {
    text.clear();
    if (!(in >> std::ws)) return false;
    std::streambuf& buf = *in.rdbuf();
    using traits = std::streambuf::traits_type;
    traits::int_type c = buf.sgetc();
    if (c == '+' || c == '-') {
        text.push_back(traits::to_char_type(c));
        c = buf.snextc();
    }
    while (!traits::eq_int_type(c, traits::eof()) && c >= '0' && c <= '9') {
        text.push_back(traits::to_char_type(c));
        c = buf.snextc();
    }
    if (traits::eq_int_type(c, traits::eof())) in.setstate(std::ios::eofbit);
    if (text.empty() || text.back() == '+' || text.back() == '-') {
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

// The value of a whole number's text when it lies from `low` to `high`; false otherwise.
inline bool whole_number_in(const std::string& text, long long low, long long high, long long& value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
    unsigned long long magnitude = 0;
    for (; i < text.size(); ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        if (magnitude > (1ull << 62)) return false;  // far beyond every field read here
    }
    const long long v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (v < low || v > high) return false;
    value = v;
    return true;
}

#endif
