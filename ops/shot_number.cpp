/*
 * Finds a record's shot number by trying its keywords in order of preference. SHOT_SEQUENCE_NUMBER
 * values go through a strict strtod parse, while a RAW_RECORD path is cut down to the last digits
 * of its file name. A sequence number that fails to parse gives an empty optional, just as an
 * absent keyword does, and that lets the search move on to the next source.
 */
#include "ops/shot_number.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "seg2/seg2record.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits as a number; nothing when there are none or they do not fit.
std::optional<long long> digits_value(std::string_view digits) {
    // Eighteen digits reach at most 999999999999999999, which fits a long long, so the loop cannot
    // overflow. Leading zeros count toward the 18.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    long long n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

std::optional<long long> keyword_number(const String_Block& strings, std::string_view keyword) {
    std::size_t length = 0;
    const char* text = strings.find(keyword, length);
    if (!text) return std::nullopt;
    return keyword_whole_number(std::string_view(text, length));
}

}  // namespace

std::optional<long long> keyword_whole_number(std::string_view value) {
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= 0x20) value.remove_prefix(1);
    while (!value.empty() && static_cast<unsigned char>(value.back()) <= 0x20) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    // Letters other than e are refused here because strtod itself would accept "0x10", "inf" and
    // "nan".
    for (char c : value)
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') return std::nullopt;
    const std::string text(value);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "12 13" fails. Up to 9e15 a double holds each whole
    // number exactly, and the cast below fits.
    if (end != text.c_str() + text.size() || !std::isfinite(number) || number != std::floor(number) ||
        std::fabs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<long long>(number);
}

std::optional<long long> raw_record_number(std::string_view value) {
    const std::size_t slash = value.find_last_of("/\\");
    if (slash != std::string_view::npos) value.remove_prefix(slash + 1);
    // The folder is already gone, so a dot in a folder name cannot cut the value.
    // "line2_0041b.sg2" becomes "line2_0041b", the scan steps back over the b, and 0041 gives 41.
    const std::size_t dot = value.rfind('.');
    if (dot != std::string_view::npos) value = value.substr(0, dot);
    std::size_t end = value.size();
    while (end > 0 && !is_digit(value[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && is_digit(value[begin - 1])) --begin;
    return digits_value(value.substr(begin, end - begin));
}

std::optional<long long> record_shot_number(const seg2record& record) {
    if (!record.traces.empty())
        if (auto n = keyword_number(record.traces.front().strings, "SHOT_SEQUENCE_NUMBER")) return n;
    if (auto n = keyword_number(record.strings, "SHOT_SEQUENCE_NUMBER")) return n;
    // RAW_RECORD is a trace keyword; some programs write it in the file descriptor block.
    std::size_t length = 0;
    const char* text = record.traces.empty() ? nullptr : record.traces.front().strings.find("RAW_RECORD", length);
    if (!text) text = record.strings.find("RAW_RECORD", length);
    // The first RAW_RECORD found decides, even when its file name holds no digits.
    if (text) return raw_record_number(std::string_view(text, length));
    return std::nullopt;
}
