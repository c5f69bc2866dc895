// Dates and times as instruments write them in ACQUISITION_DATE and ACQUISITION_TIME.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/survey_checks.h"

namespace {

// Counts days from 1970-01-01, negative before it. The year is made to start in March, so that a
// leap day comes last in it and the month lengths fit one formula. For 1970-01-01, y becomes 1969,
// era 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 is 0.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Empty parts are kept, so "5//99" gives three and the callers can rely on the count; blanks and
// control characters are dropped.
std::vector<std::string> split_on(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (std::strchr(separators, c)) {
            parts.push_back(part);
            part.clear();
        } else if (static_cast<unsigned char>(c) > 0x20) {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// Nine digits at most keep std::stoi within a 32-bit int.
bool all_digits(const std::string& s) {
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number comes back unchecked, so the caller tests the range; a word counts by its first three
// letters in either case, and 0 means no month.
int month_of(const std::string& word) {
    if (all_digits(word)) return std::stoi(word);
    static const char* names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::string upper;
    for (char c : word.substr(0, 3)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int m = 0; m < 12; ++m)
        if (upper == names[m]) return m + 1;
    return 0;
}

}  // namespace

std::optional<double> acquisition_seconds(const std::string& date, const std::string& time) {
    std::vector<std::string> d = split_on(date, "/-.");
    if (d.size() != 3) return std::nullopt;
    long long year = 0;
    int month = 0, day = 0;
    // A four-digit first part means year, month, day; otherwise the day comes first and the year
    // last.
    if (d[0].size() == 4 && all_digits(d[0])) {
        year = std::stoll(d[0]);
        month = month_of(d[1]);
        day = all_digits(d[2]) ? std::stoi(d[2]) : 0;
    } else {
        if (!all_digits(d[0]) || !all_digits(d[2])) return std::nullopt;
        day = std::stoi(d[0]);
        month = month_of(d[1]);
        year = std::stoll(d[2]);
        // Two-digit years pivot at 70: 69 is 2069 and 70 is 1970.
        if (d[2].size() <= 2) year += year < 70 ? 2000 : 1900;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const std::vector<std::string> t = split_on(time, ":");
    if (t.size() < 2 || t.size() > 3 || !all_digits(t[0]) || !all_digits(t[1])) return std::nullopt;
    double seconds = 0.0;
    if (t.size() == 3) {
        char* end = nullptr;
        seconds = std::strtod(t[2].c_str(), &end);
        // strtod accepts an empty string without moving past its end, so emptiness is tested
        // separately; text after the number, "inf" and "nan" are refused too.
        if (t[2].empty() || *end != '\0' || !std::isfinite(seconds)) return std::nullopt;
    }
    const long long days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<double>(days) * 86400.0 + std::stoi(t[0]) * 3600.0 + std::stoi(t[1]) * 60.0 + seconds;
}
