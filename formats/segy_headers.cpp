/*
 * Converts between the keyword texts of SEG-2 records and the fixed headers of SEG-Y: the binary,
 * trace and textual headers on the way out, and keyword values made from header codes on the way
 * back. Small parsers read dates, units, sort names and numbers, and fill_trace_header draws on
 * them to write one trace. Coordinates depend on an order of calls: add_coordinates widens a
 * Coordinate_Scalar with the values to be written, its exponent then goes into Trace_Frame, and
 * only after that can headers be filled on one common scale. Values too large for a field are
 * mostly clamped rather than wrapped.
 */
#include "formats/segy_headers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <limits>
#include <vector>

#include <iconv.h>
#include <segyio/segy.h>

#include "seg2/file_descriptor.h"
#include "seg2/trace_block.h"
#include "ops/sample_time.h"
#include "ops/shot_number.h"

namespace segy {

// The limits sit just inside the 64-bit range (about 9.223e18), because llround has no defined
// result for a value it cannot represent. NaN is caught first, since it would fail both
// comparisons and reach llround.
std::int64_t round_half_away(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return std::llround(value);  // halves go away from zero
}

// The binary product of 0.0000625 and 1e6 may land a hair below 62.5 and would then round to 62;
// snapping it to 62.5 first gives 63. From 1e12 up the snap is skipped, as doubles there are
// spaced more than 1e-6 apart and the grid could add nothing. NaN also skips it and ends as 0.
std::int64_t round_scaled(double value, double scale) {
    double product = value * scale;
    if (std::fabs(product) < 1e12) product = std::round(product * 1e6) / 1e6;
    return round_half_away(product);
}

namespace {

// Narrows the range [first, last) from both ends. A text of blanks only ends with first == last
// and gives an empty string. The casts to unsigned char matter because isspace is undefined for
// negative values, which bytes from 0x80 up become where char is signed.
std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// A run of decimal digits and nothing else, as a number; -1 otherwise.
int digits_value(const std::string& text) {
    const std::string t = trimmed(text);
    // The limit of six characters keeps the sum below within int: 999999 is the largest result.
    // Leading zeros count towards the limit, so "0000012" gives -1. A sign is refused too, which
    // leaves -1 free to mean failure.
    if (t.empty() || t.size() > 6) return -1;
    int value = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Starts with one empty part, so the result is never empty. Separators side by side yield empty
// parts: "26//2020" gives "26", "" and "2020". Callers can therefore test for exactly three parts
// and let digits_value refuse the empty ones.
std::vector<std::string> split_at(const std::string& text, const char* separators) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (std::char_traits<char>::find(separators, std::char_traits<char>::length(separators), c))
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Compares only the first three letters, so "March" and "MAR" both give 3. When a fourth character
// exists it must be a letter, which turns away "MAR7". Plain numbers such as "02" are too short or
// match no name and give -1, the sign for the caller to read the month as digits.
int month_by_name(const std::string& text) {
    static const char* const names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::string t = trimmed(text);
    if (t.size() < 3) return -1;
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int m = 0; m < 12; ++m)
        if (t.compare(0, 3, names[m]) == 0 && (t.size() == 3 || std::isalpha(static_cast<unsigned char>(t[3]))))
            return m + 1;
    return -1;
}

// Gregorian rule: 2000 and 2020 are leap years, 1900 is not.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Day of the year (1-366), or 0 for a day that does not exist.
int day_of_year(int year, int month, int day) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table. A -1 from digits_value or month_by_name
    // ends here as 0, so callers need not test each part themselves.
    if (year < 1 || month < 1 || month > 12 || day < 1) return 0;
    const int length = lengths[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    if (day > length) return 0;
    int days = day;
    // Adds the full months before this one: 7 March 2018 is 7 + 31 + 28 = 66, and in 2020 it is
    // 67.
    for (int m = 1; m < month; ++m) days += lengths[m - 1] + (m == 2 && leap(year) ? 1 : 0);
    return days;
}

// Sets apart a time zone written after a time: "16:55:36 UTC", "16:55:36Z", "16:55:36.5 +01:00"
// give the clock and "UTC", "Z", "+01:00". The clock is the leading run of digits, colons and a
// fraction.
std::string split_zone(const std::string& time, std::string& clock) {
    // Trimming first lets a time with leading blanks still start with its digits; otherwise the
    // run would be empty and the whole text would be taken for the zone.
    const std::string t = trimmed(time);
    std::size_t end = 0;
    while (end < t.size() && (std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == ':' || t[end] == '.' ||
                              t[end] == ','))
        ++end;
    clock = t.substr(0, end);
    return trimmed(t.substr(end));
}

}  // namespace

std::optional<std::int64_t> whole_number(const std::string& value) {
    const std::optional<long long> n = keyword_whole_number(value);
    if (!n) return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

std::string value_of(const String_Block& strings, const char* keyword) {
    return strings.has(keyword) ? strings.get_value(keyword) : std::string();
}

// Gives 0.0 for an empty value, the same figure that a zeroed header field holds.
double first_number(const std::string& value) {
    const std::vector<std::string> words = split_words(value);
    return words.empty() ? 0.0 : value_as_double(words.front());
}

// Date and time are read independently, so a bad date does not lose a good time. Each group of
// fields is assigned only after all its parts have passed, which means that a result never holds
// half a date or half a clock.
Acquisition_Time read_acquisition_time(const std::string& date, const std::string& time) {
    Acquisition_Time result;
    const std::vector<std::string> parts = split_at(date, "/-.");
    if (parts.size() == 3) {
        int day = -1;
        int month = month_by_name(parts[1]);
        int year = digits_value(parts[2]);
        const int first = digits_value(parts[0]);
        // A month name settles the order as day, month, year. Without one, "2020/02/26" is year
        // first, "26/02/2020" is day first because 26 cannot be a month, and "05/06/2020" is taken
        // as month first: 6 May.
        if (month > 0) {
            day = first;
        } else if (first > 31 && parts[0].find_first_not_of(" ") != std::string::npos &&
                   trimmed(parts[0]).size() == 4) {  // yyyy/mm/dd
            year = first;
            month = digits_value(parts[1]);
            day = digits_value(parts[2]);
        } else {
            const int second = digits_value(parts[1]);
            if (first > 12) {
                day = first;
                month = second;
            } else {
                month = first;
                day = second;
            }
        }
        // Only a year written with at most two characters gets a century: "75" becomes 1975 and
        // "20" becomes 2020, while "0075" stays 75. A failed year is -1 and is left alone, for
        // day_of_year to refuse.
        if (year >= 0 && year < 100 && trimmed(parts[2]).size() <= 2) year += year >= 50 ? 1900 : 2000;
        const int days = day_of_year(year, month, day);
        if (days > 0 && year <= 9999) {
            result.year = year;
            result.day_of_year = days;
        }
    }
    std::string clock_text;
    split_zone(time, clock_text);
    std::vector<std::string> clock = split_at(clock_text, ":");
    if (clock.size() == 3) {
        // When there is no fraction, find_first_of returns npos and substr keeps the whole text.
        // "36.5" becomes "36", which digits_value can read; it would refuse the point.
        clock[2] = clock[2].substr(0, clock[2].find_first_of(".,"));  // fractions dropped
        const int hour = digits_value(clock[0]);
        const int minute = digits_value(clock[1]);
        const int second = digits_value(clock[2]);
        // A second of 60 is let through for leap seconds, as it is in seg2_time.
        if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second <= 60) {
            result.hour = hour;
            result.minute = minute;
            result.second = second;
        }
    }
    return result;
}

// A zone written after the time wins over the keyword. "16:55:36Z" gives 4 even if time_zone says
// "GMT"; with a bare "16:55:36" the same keyword gives 2. A numeric offset such as "+01:00" counts
// as another zone and gives 1, and so does "+00:00".
int time_basis_code(const std::string& time, const std::string& time_zone) {
    std::string clock;
    std::string zone = split_zone(time, clock);
    if (zone.empty()) zone = trimmed(time_zone);
    if (zone.empty()) return 0;
    for (char& c : zone) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (zone == "UTC" || zone == "Z") return 4;
    if (zone == "GMT") return 2;
    return 1;
}

// Moves month forward until the day falls within it. Day 66 of 2018 passes the month ends 31 and
// 59 and stops at March, whose first day is number 60, so the day in the month is 66 - 59 = 7.
std::string seg2_date(int year, int day) {
    static const char* const names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Day 366 passes only in a leap year. A zero year or day, as an unset header holds, gives an
    // empty text.
    if (year < 1 || year > 9999 || day < 1 || day > (leap(year) ? 366 : 365)) return std::string();
    int month = 1;
    while (day > day_of_year(year, month + 1, 1) - 1 && month < 12) ++month;
    const int in_month = day - (day_of_year(year, month, 1) - 1);
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%s/%04d", in_month, names[month - 1], year);
    return text;
}

std::string seg2_time(int hour, int minute, int second) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return std::string();
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    return text;
}

namespace {

// Makes keyword values comparable with the capital names in the tables, whatever their case or
// surrounding blanks.
std::string upper_trimmed(const std::string& text) {
    std::string t = trimmed(text);
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

}  // namespace

// Looks the name up exactly, after trimming and raising its case; abbreviations such as "M" are
// not in the table and come back with known false. An empty value or "NONE" is different: it
// leaves the defaults, system 0 and factor 1, with known still true.
Length_Units length_units(const std::string& units) {
    struct Unit {
        const char* name;
        int system;
        double factor;
    };
    static const Unit table[] = {
        {"METER", 1, 1.0},       {"METERS", 1, 1.0},       {"METRE", 1, 1.0},       {"METRES", 1, 1.0},
        {"FOOT", 2, 1.0},        {"FEET", 2, 1.0},         {"CENTIMETER", 1, 0.01}, {"CENTIMETERS", 1, 0.01},
        {"CENTIMETRE", 1, 0.01}, {"CENTIMETRES", 1, 0.01}, {"MILLIMETER", 1, 0.001}, {"MILLIMETERS", 1, 0.001},
        {"MILLIMETRE", 1, 0.001}, {"MILLIMETRES", 1, 0.001}, {"KILOMETER", 1, 1000.0}, {"KILOMETERS", 1, 1000.0},
        {"KILOMETRE", 1, 1000.0}, {"KILOMETRES", 1, 1000.0}, {"INCH", 2, 1.0 / 12.0}, {"INCHES", 2, 1.0 / 12.0},
    };
    const std::string t = upper_trimmed(units);
    Length_Units result;
    if (t.empty() || t == "NONE") return result;
    for (const Unit& u : table)
        if (t == u.name) {
            result.system = u.system;
            result.factor = u.factor;
            return result;
        }
    result.known = false;
    return result;
}

// The record's own factor brings a length to metres or feet first, and the foot conversion follows
// if needed. Inches for an output in metres: 1/12 x 0.3048 = 0.0254. Centimetres for an output in
// feet: 0.01 / 0.3048, about 0.0328. If either system is 0 there is nothing to convert between,
// and the record's factor is returned as it is.
double length_factor(const Length_Units& record, int output_system) {
    constexpr double foot = 0.3048;
    if (record.system == 0 || output_system == 0 || record.system == output_system) return record.factor;
    return output_system == 1 ? record.factor * foot : record.factor / foot;
}

// Sets data_use on every path, before any return, so the caller need not rely on what it held.
// Test data keeps identification 1 and differs from production data only through data_use.
int trace_identification(const std::string& trace_type, int& data_use) {
    const std::string t = upper_trimmed(trace_type);
    data_use = t == "TEST_DATA" ? 2 : 1;
    if (t == "DEAD") return 2;
    if (t == "TIMEBREAK" || t == "TIME_BREAK") return 4;
    if (t == "UPHOLE") return 5;
    if (t == "RADIO") return -1;
    return 1;
}

// data_use matters only when no special identification matches, so a dead trace marked as test
// data comes back as "DEAD". Both spellings of the time break come back as "TIMEBREAK".
std::string trace_type_of(int identification, int data_use) {
    switch (identification) {
    case 2: return "DEAD";
    case 4: return "TIMEBREAK";
    case 5: return "UPHOLE";
    case -1: return "RADIO";
    default: return data_use == 2 ? "TEST_DATA" : std::string();
    }
}

namespace {

struct Sort_Code {
    const char* name;
    int code;
};
// Searched in both directions, by trace_sorting and trace_sort_of. Names and codes must stay
// unique, or the first match would hide the later one.
const Sort_Code sort_codes[] = {{"AS_ACQUIRED", 1},     {"CDP_GATHER", 2},      {"CDP_STACK", 4},
                                {"COMMON_SOURCE", 5},   {"COMMON_RECEIVER", 6}, {"COMMON_OFFSET", 7}};

}  // namespace

// Falls back to 1, the code of "AS_ACQUIRED", so an unknown text does not survive a round trip:
// trace_sort_of would return "AS_ACQUIRED" for it.
int trace_sorting(const std::string& trace_sort) {
    const std::string t = upper_trimmed(trace_sort);
    for (const Sort_Code& s : sort_codes)
        if (t == s.name) return s.code;
    return 1;
}

std::string trace_sort_of(int code) {
    for (const Sort_Code& s : sort_codes)
        if (code == s.code) return s.name;
    return std::string();
}

std::optional<std::int64_t> record_number_of_path(const std::string& path) {
    const std::optional<long long> n = raw_record_number(path);
    if (!n) return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

int time_exponent(double milliseconds) {
    if (!std::isfinite(milliseconds)) return 0;
    auto fits = [](std::int64_t v) {
        return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
    };
    // The coarsest scalar that writes the time exactly: a reader that ignores the scalar then
    // errs by 10 x at most, and not at all for whole milliseconds.
    for (int k = 0; k <= 3; ++k) {
        const double scale = std::pow(10.0, k);
        const std::int64_t v = round_scaled(milliseconds, scale);
        // A larger k only makes the number larger, so once one does not fit the rest cannot
        // either.
        if (!fits(v)) break;
        // The tolerance is relative for large values and absolute below 1, because the product
        // carries binary error and an equality test would miss times that are exact in decimal.
        if (std::fabs(milliseconds * scale - static_cast<double>(v)) <= 1e-9 * std::max(1.0, std::fabs(milliseconds * scale)))
            return k;
    }
    // No scalar writes it exactly: the finest at which it fits.
    for (int k = 3; k > 0; --k)
        if (fits(round_scaled(milliseconds, std::pow(10.0, k)))) return k;
    return 0;
}

// The range starts at 0 to 0 and only grows, so it always includes zero. That does not narrow the
// choice of scalar, as zero fits at every scale.
void Coordinate_Scalar::add(double value) {
    if (!std::isfinite(value)) return;  // stored as the field's nearest value whatever the scalar
    lowest_ = std::min(lowest_, value);
    highest_ = std::max(highest_, value);
}

// Checking the two extremes is enough, since every value added lies between them. With a highest
// value of 3,000,000, k = 3 would need 3e9, above 2147483647, while k = 2 needs 3e8 and fits; the
// scalar is then -100. k = 0 is returned without a check, and values that still do not fit are
// clamped when the header is written.
int Coordinate_Scalar::exponent() const {
    for (int k = 3; k > 0; --k) {
        const double scale = std::pow(10.0, k);
        if (round_scaled(lowest_, scale) >= std::numeric_limits<std::int32_t>::min() &&
            round_scaled(highest_, scale) <= std::numeric_limits<std::int32_t>::max())
            return k;
    }
    return 0;
}

int Coordinate_Scalar::scalar() const {
    const int k = exponent();
    return k == 0 ? 1 : -static_cast<int>(std::lround(std::pow(10.0, k)));
}

namespace {

// A missing keyword counts as the origin, so a trace without locations gets zero coordinates and
// offset instead of stopping the output.
Location location_of(const Trace_Block& trace, const char* keyword) {
    return trace.strings.has(keyword) ? trace.get_location(keyword) : Location{};
}

// The trace's value of a keyword, or the file descriptor's when the trace has none.
std::string trace_or_file(const Trace_Block& trace, const File_Descriptor& file, const char* keyword) {
    return trace.strings.has(keyword) ? trace.strings.get_value(keyword) : value_of(file.strings, keyword);
}

Location scaled(Location l, double factor) {
    if (factor != 1.0) {
        l.x *= factor;
        l.y *= factor;
        l.z *= factor;
    }
    return l;
}

// The n-th number of a value (from 0), or nothing.
std::optional<double> nth_number(const std::string& value, std::size_t n) {
    const std::vector<std::string> words = split_words(value);
    if (words.size() <= n) return std::nullopt;
    return value_as_double(words[n]);
}

}  // namespace

// Must cover the same values, with the same length factor, as fill_trace_header multiplies by the
// scale. A scaled field added there but not here could overflow at the chosen exponent and be
// clamped.
void add_coordinates(Coordinate_Scalar& scalar, const Trace_Block& trace, const File_Descriptor& file,
                     double length_factor) {
    for (const char* keyword : {"SOURCE_LOCATION", "RECEIVER_LOCATION"}) {
        if (!trace.strings.has(keyword)) continue;  // 0, 0, 0
        const Location l = scaled(trace.get_location(keyword), length_factor);
        scalar.add(l.x);
        scalar.add(l.y);
        scalar.add(l.z);
    }
    const std::string datum = trace_or_file(trace, file, "DATUM");
    if (!datum.empty()) scalar.add(value_as_double(datum) * length_factor);
}

// With the source at 0, 0 and the receiver at -3, 4, |dy| is the larger, so its sign counts and
// the offset is +5. At equal sizes dx decides. Elevation plays no part.
double signed_offset(const Location& source, const Location& receiver) {
    const double dx = receiver.x - source.x;
    const double dy = receiver.y - source.y;
    const double distance = std::hypot(dx, dy);
    const double sign = std::fabs(dx) >= std::fabs(dy) ? dx : dy;
    return sign < 0 ? -distance : distance;
}

namespace {

// Sets a field, storing the nearest value it holds (signed 16 or 32 bits) when the value is
// beyond it.
class Header_Fields {
public:
    // Keeps the pointer and the reference without copying, so both must outlive this object.
    Header_Fields(char* header, const Clamp_Notice& clamped) : header_(header), clamped_(clamped) {}

    void set32(SEGY_FIELD field, std::int64_t value, const char* name) {
        set(field, value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), name);
    }
    void set16(SEGY_FIELD field, std::int64_t value, const char* name) {
        set(field, value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), name);
    }

private:
    void set(SEGY_FIELD field, std::int64_t value, std::int64_t lowest, std::int64_t highest, const char* name) {
        // The comparison is made in 64 bits, before the cast to 32. Casting first could wrap a
        // large value into a plausible wrong one. The notice is optional: an empty function is
        // skipped and the value is clamped all the same.
        if (value < lowest || value > highest) {
            value = std::clamp(value, lowest, highest);
            if (clamped_) clamped_(name);
        }
        segy_set_field(header_, field, static_cast<std::int32_t>(value));
    }

    char* header_;
    const Clamp_Notice& clamped_;
};

}  // namespace

int fill_trace_header(char* header, const Trace_Block& trace, const File_Descriptor& file,
                      const Trace_Place& place, const Trace_Frame& frame, const Clamp_Notice& clamped) {
    // Zeroing comes first because the optional fields below are written only when their keyword is
    // present; otherwise bytes already in the buffer would show up as values.
    std::fill_n(header, SEGY_TRACE_HEADER_SIZE, 0);
    Header_Fields f(header, clamped);
    const String_Block& s = trace.strings;

    f.set32(SEGY_TR_SEQ_LINE, place.sequence_number, "trace sequence number within line (bytes 1-4)");
    f.set32(SEGY_TR_SEQ_FILE, place.sequence_number, "trace sequence number within file (bytes 5-8)");
    // The record number comes from the first source that yields one: the trace's shot number, the
    // file descriptor's, the digits in the RAW_RECORD file name, and finally the record's place in
    // the list. A shot number that is not whole, such as "1.5", counts as absent and moves on to
    // the next source.
    std::optional<std::int64_t> record = whole_number(value_of(s, "SHOT_SEQUENCE_NUMBER"));
    if (!record) record = whole_number(value_of(file.strings, "SHOT_SEQUENCE_NUMBER"));
    if (!record) record = record_number_of_path(trace_or_file(trace, file, "RAW_RECORD"));
    f.set32(SEGY_TR_FIELD_RECORD, record.value_or(place.record_position), "field record number (bytes 9-12)");
    f.set32(SEGY_TR_NUMBER_ORIG_FIELD, whole_number(value_of(s, "CHANNEL_NUMBER")).value_or(place.trace_number),
            "trace number within the field record (bytes 13-16)");
    if (const auto n = whole_number(value_of(s, "SOURCE_STATION_NUMBER")))
        f.set32(SEGY_TR_ENERGY_SOURCE_POINT, *n, "energy source point number (bytes 17-20)");
    if (const auto n = whole_number(value_of(s, "CDP_NUMBER"))) f.set32(SEGY_TR_ENSEMBLE, *n, "ensemble number (bytes 21-24)");
    if (const auto n = whole_number(value_of(s, "CDP_TRACE")))
        f.set32(SEGY_TR_NUM_IN_ENSEMBLE, *n, "trace number within the ensemble (bytes 25-28)");
    int data_use = 1;
    // The call also sets data_use, which is stored a few lines below, so it has to come before
    // that.
    f.set16(SEGY_TR_TRACE_ID, trace_identification(value_of(s, "TRACE_TYPE"), data_use), "");
    std::int64_t stack = s.has("STACK") ? value_as_count(s.get_value("STACK")) : 0;
    // A missing or zero count is stored as 1. sample_factor applies the same rule to its divisor;
    // keep the two in step, so that the header states the stack the samples were divided by.
    if (stack == 0) stack = 1;
    f.set16(SEGY_TR_SUMMED_TRACES, stack, "vertically summed traces (bytes 31-32)");
    f.set16(SEGY_TR_DATA_USE, data_use, "");

    // Both locations are brought to the output's unit before the offset and the scaled fields are
    // taken from them, so all of these share one unit.
    const Location receiver = scaled(location_of(trace, "RECEIVER_LOCATION"), frame.length_factor);
    const Location source = scaled(location_of(trace, "SOURCE_LOCATION"), frame.length_factor);
    // The offset is rounded to whole units and does not use the coordinate scalar: 12.5 is stored
    // as 13.
    f.set32(SEGY_TR_OFFSET, round_half_away(signed_offset(source, receiver)), "offset (bytes 37-40)");
    const double scale = std::pow(10.0, frame.scalar_exponent);
    f.set32(SEGY_TR_RECV_GROUP_ELEV, round_scaled(receiver.z, scale), "receiver group elevation (bytes 41-44)");
    f.set32(SEGY_TR_SOURCE_SURF_ELEV, round_scaled(source.z, scale), "source elevation (bytes 45-48)");
    const std::string datum = trace_or_file(trace, file, "DATUM");
    // One datum fills both fields. Without it they stay 0.
    if (!datum.empty()) {
        const std::int64_t d = round_scaled(value_as_double(datum) * frame.length_factor, scale);
        f.set32(SEGY_TR_RECV_DATUM_ELEV, d, "datum elevation at the receiver group (bytes 53-56)");
        f.set32(SEGY_TR_SOURCE_DATUM_ELEV, d, "datum elevation at the source (bytes 57-60)");
    }
    // Must match the scale used above: with k = 3 an elevation of 12.345 is stored as 12345 and
    // the scalar -1000 tells the reader to divide. Elevations and coordinates share the one
    // exponent, so both scalar fields get the same value.
    const std::int64_t scalar = frame.scalar_exponent == 0 ? 1 : -std::llround(scale);
    f.set16(SEGY_TR_ELEV_SCALAR, scalar, "");
    f.set16(SEGY_TR_SOURCE_GROUP_SCALAR, scalar, "");
    f.set32(SEGY_TR_SOURCE_X, round_scaled(source.x, scale), "source x (bytes 73-76)");
    f.set32(SEGY_TR_SOURCE_Y, round_scaled(source.y, scale), "source y (bytes 77-80)");
    f.set32(SEGY_TR_GROUP_X, round_scaled(receiver.x, scale), "group x (bytes 81-84)");
    f.set32(SEGY_TR_GROUP_Y, round_scaled(receiver.y, scale), "group y (bytes 85-88)");
    f.set16(SEGY_TR_COORD_UNITS, 1, "");

    const double delay_ms = sample_time(trace, frame.pretrigger_delay).first * 1000.0;
    // The delay has its own scale, chosen for each trace apart from the coordinates. For -12.5 ms
    // the exponent is 1, the field holds -125 and the scalar is -10.
    const int time_k = time_exponent(delay_ms);
    f.set16(SEGY_TR_DELAY_REC_TIME, round_scaled(delay_ms, std::pow(10.0, time_k)),
            "delay recording time (bytes 109-110)");
    const int time_scalar = time_k == 0 ? 1 : -static_cast<int>(std::lround(std::pow(10.0, time_k)));
    f.set16(SEGY_TR_SCALAR_TRACE_HEADER, time_scalar, "");
    f.set16(SEGY_TR_SAMPLE_COUNT, frame.samples, "");
    // Written without set16, whose signed limit would cut an interval of 40000 down to 32767.
    // Stored this way the 16 bits keep the number, to be read as unsigned.
    segy_set_field(header, SEGY_TR_SAMPLE_INTER, static_cast<std::int32_t>(frame.interval_us));  // 0-65535

    // The gain type is set only together with a gain, so a zero type means that none was given.
    if (const auto gain = nth_number(value_of(s, "FIXED_GAIN"), 0)) {
        f.set16(SEGY_TR_GAIN_TYPE, 1, "");
        f.set16(SEGY_TR_INSTR_GAIN_CONST, round_half_away(*gain), "instrument gain constant (bytes 121-122)");
    }
    // Each filter keyword holds a frequency and then a slope: "416.66 0" is stored as 417 and 0. A
    // missing second number gives a slope of 0.
    const std::string alias = value_of(s, "ALIAS_FILTER");
    const std::string low = value_of(s, "LOW_CUT_FILTER");
    const std::string high = value_of(s, "HIGH_CUT_FILTER");
    f.set16(SEGY_TR_ALIAS_FILT_FREQ, round_half_away(first_number(alias)), "alias filter frequency (bytes 141-142)");
    f.set16(SEGY_TR_ALIAS_FILT_SLOPE, round_half_away(nth_number(alias, 1).value_or(0.0)),
            "alias filter slope (bytes 143-144)");
    f.set16(SEGY_TR_NOTCH_FILT_FREQ, round_half_away(first_number(value_of(s, "NOTCH_FREQUENCY"))),
            "notch filter frequency (bytes 145-146)");
    f.set16(SEGY_TR_LOW_CUT_FREQ, round_half_away(first_number(low)), "low-cut frequency (bytes 149-150)");
    f.set16(SEGY_TR_HIGH_CUT_FREQ, round_half_away(first_number(high)), "high-cut frequency (bytes 151-152)");
    f.set16(SEGY_TR_LOW_CUT_SLOPE, round_half_away(nth_number(low, 1).value_or(0.0)), "low-cut slope (bytes 153-154)");
    f.set16(SEGY_TR_HIGH_CUT_SLOPE, round_half_away(nth_number(high, 1).value_or(0.0)),
            "high-cut slope (bytes 155-156)");

    // The raw time text is kept because it is used twice: for the clock here, and below for the
    // zone that may follow it.
    const std::string time = trace_or_file(trace, file, "ACQUISITION_TIME");
    const Acquisition_Time t = read_acquisition_time(trace_or_file(trace, file, "ACQUISITION_DATE"), time);
    f.set16(SEGY_TR_YEAR_DATA_REC, t.year, "");
    f.set16(SEGY_TR_DAY_OF_YEAR, t.day_of_year, "");
    f.set16(SEGY_TR_HOUR_OF_DAY, t.hour, "");
    f.set16(SEGY_TR_MIN_OF_HOUR, t.minute, "");
    f.set16(SEGY_TR_SEC_OF_MIN, t.second, "");
    f.set16(SEGY_TR_TIME_BASE_CODE, time_basis_code(time, trace_or_file(trace, file, "TIME_ZONE")), "");
    return time_scalar;
}

// The result is divided in single precision and exact in double, from the same two inputs, so they
// differ only by rounding: a factor of 0.001 with a stack of 4 gives about 0.00025 in both.
float sample_factor(const Trace_Block& trace, bool& unscaled, double& exact) {
    const String_Block& s = trace.strings;
    unscaled = false;
    double descaling = 1.0;
    if (s.has("DESCALING_FACTOR")) {
        descaling = value_as_double(s.get_value("DESCALING_FACTOR"));
        // A factor of zero would wipe out every sample, and an infinite or NaN one would spoil
        // them, so such a factor is replaced by 1 and reported through unscaled. A missing keyword
        // also uses 1 but leaves unscaled false.
        unscaled = !std::isfinite(descaling) || descaling == 0.0;
        if (unscaled) descaling = 1.0;
    }
    const float d = static_cast<float>(descaling);
    float stack = s.has("STACK") ? static_cast<float>(value_as_count(s.get_value("STACK"))) : 0.0f;
    if (stack == 0.0f) stack = 1.0f;
    exact = descaling / static_cast<double>(stack);
    return d / stack;
}

// Each card ends up exactly 80 characters long, so the result is 40 x 80 = 3200. cards[0] is card
// 1, and entries past the 38th are ignored because cards 39 and 40 have fixed texts.
std::string textual_header(const std::vector<std::string>& cards, int revision) {
    std::string text;
    text.reserve(SEGY_TEXT_HEADER_SIZE);
    for (int card = 1; card <= 40; ++card) {
        // The prefix takes four columns in both forms, "C 9 " and "C10 ", which leaves the 76 that
        // first_card works to.
        std::string line = card < 10 ? "C " + std::to_string(card) + " " : "C" + std::to_string(card) + " ";
        if (card == 39) {
            line += revision == 2 ? "SEG-Y_REV2.0" : "SEG Y REV1";
        } else if (card == 40) {
            line += "END TEXTUAL HEADER";
        } else if (static_cast<std::size_t>(card) <= cards.size()) {
            for (const char c : cards[card - 1]) {
                if (line.size() == 80) break;
                const unsigned char u = static_cast<unsigned char>(c);
                line += u >= 0x20 && u < 0x7F ? c : u >= 0x80 ? '?' : ' ';
            }
        }
        line.resize(80, ' ');
        text += line;
    }
    return text;
}

namespace {

std::string base_name(const std::string& path) {
    // Accepts both kinds of slash, since paths may come from either Windows or Unix.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The end of a name in at most `room` columns, its start replaced by "...".
std::string name_end(const std::string& name, std::size_t room) {
    if (name.size() <= room) return name;
    // Below three columns not even the dots fit, and room - 3 would wrap around as an unsigned
    // number.
    if (room <= 3) return std::string(room, '.');
    return "..." + name.substr(name.size() - (room - 3));
}

}  // namespace

// Tries three forms in turn and returns the first that fits: full paths, file names alone, then
// file names with their start cut off. With one record or none, last and the count are left out.
std::string first_card(const std::string& version, const std::string& first, const std::string& last,
                       std::size_t records, int revision) {
    constexpr std::size_t columns = 76;
    const std::string head = "quarrix " + version + (revision == 2 ? " SEG-Y rev 2.0 from " : " SEG-Y rev 1 from ");
    const std::string count = records > 1 ? " (" + std::to_string(records) + " records)" : std::string();
    auto make = [&](const std::string& a, const std::string& b) {
        return records > 1 ? head + a + " to " + b + count : head + a;
    };
    std::string card = make(first, last);
    if (card.size() <= columns) return card;
    const std::string a = base_name(first);
    const std::string b = base_name(last);
    card = make(a, b);
    if (card.size() <= columns) return card;
    // Measures the card with empty names to find the columns taken by the fixed text. The
    // comparison before the subtraction keeps the unsigned result from wrapping when the version
    // text is very long.
    const std::size_t fixed = make("", "").size();
    const std::size_t room = columns > fixed ? columns - fixed : 0;
    if (records > 1) {
        // The room shared between the two names, the shorter one whole when it fits in its half.
        std::size_t room_a = room / 2;
        std::size_t room_b = room - room_a;
        // With 40 columns and names of 10 and 60, each half is 20; the first name keeps its 10 and
        // the second gets 30. The spare columns must be handed over before room_a is changed. At
        // most one name can be shorter than its half, because two such names would have fitted
        // already.
        if (a.size() < room_a) room_b += room_a - a.size(), room_a = a.size();
        else if (b.size() < room_b) room_a += room_b - b.size(), room_b = b.size();
        return make(name_end(a, room_a), name_end(b, room_b));
    }
    return make(name_end(a, room), "");
}

std::string to_ebcdic(const std::string& ascii) {
    // Both code pages use one byte for each character, so the output needs exactly as many bytes
    // as the input.
    std::string out(ascii.size(), '\x40');
    iconv_t cd = iconv_open("IBM037", "ISO-8859-1");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("The EBCDIC code page IBM037 is not available.");
    // iconv takes a non-const pointer for its input but only reads through it.
    char* in = const_cast<char*>(ascii.data());
    std::size_t in_left = ascii.size();
    char* to = &out[0];
    std::size_t out_left = out.size();
    const std::size_t done = iconv(cd, &in, &in_left, &to, &out_left);
    // Closed before the result is tested, so the descriptor is released on the throwing path too.
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || in_left != 0)
        throw std::runtime_error("The textual header could not be converted to EBCDIC.");
    return out;
}

std::string from_ebcdic(const char* text, std::size_t size) {
    // Blanks fill most of a header: 0x40 in EBCDIC, 0x20 in ASCII.
    std::size_t ascii_blanks = 0;
    std::size_t ebcdic_blanks = 0;
    for (std::size_t i = 0; i < size; ++i) {
        ascii_blanks += text[i] == 0x20;
        ebcdic_blanks += text[i] == 0x40;
    }
    // A tie, including a header with neither kind of blank, is read as EBCDIC.
    const bool printable = ascii_blanks > ebcdic_blanks;
    std::string latin(size, ' ');
    if (printable) {
        latin.assign(text, size);  // written in ASCII
    } else {
        iconv_t cd = iconv_open("ISO-8859-1", "IBM037");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("The EBCDIC code page IBM037 is not available.");
        char* in = const_cast<char*>(text);
        std::size_t in_left = size;
        char* to = &latin[0];
        std::size_t out_left = latin.size();
        iconv(cd, &in, &in_left, &to, &out_left);  // IBM037 maps every byte
        iconv_close(cd);
    }
    // Applies to both branches, so a header stored as ASCII is cleaned as well: a line feed
    // becomes a blank. Each byte is replaced by one character, which keeps the card columns in
    // place.
    for (char& c : latin) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
        else if (u >= 0x80) c = '?';
    }
    return latin;
}

void fill_binary_header(char* header, const Binary_Header_Values& values) {
    // Fields not set below stay 0, including the line number when the caller has none.
    std::fill_n(header, SEGY_BINARY_HEADER_SIZE, 0);
    auto clamp32 = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    if (values.line_number) segy_set_bfield(header, SEGY_BIN_LINE_NUMBER, clamp32(*values.line_number));
    // Counts of 16 bits (the caller's checks; a record of SEG-2 holds at most 16383 traces).
    const auto per_ensemble = static_cast<std::int32_t>(std::min<std::int64_t>(values.traces_per_ensemble, 32767));
    segy_set_bfield(header, SEGY_BIN_TRACES, per_ensemble);
    segy_set_bfield(header, SEGY_BIN_ENSEMBLE_FOLD, per_ensemble);
    // Interval and sample count are cast without clamping, so the caller must have checked that
    // they fit their 16-bit fields.
    segy_set_bfield(header, SEGY_BIN_INTERVAL, static_cast<std::int32_t>(values.interval_us));
    segy_set_bfield(header, SEGY_BIN_SAMPLES, static_cast<std::int32_t>(values.samples));
    segy_set_bfield(header, SEGY_BIN_FORMAT, SEGY_IEEE_FLOAT_4_BYTE);
    segy_set_bfield(header, SEGY_BIN_SORTING_CODE, values.sorting);
    segy_set_bfield(header, SEGY_BIN_MEASUREMENT_SYSTEM, values.measurement_system);
    segy_set_bfield(header, SEGY_BIN_SEGY_REVISION, values.revision == 2 ? 0x0200 : 0x0100);
    segy_set_bfield(header, SEGY_BIN_TRACE_FLAG, 1);
    segy_set_bfield(header, SEGY_BIN_EXT_HEADERS, 0);
    if (values.revision == 2) {
        // Rev 2.0: the extended sample interval (bytes 3273-3280, an IEEE double, big-endian)
        // and the byte order constant 0x01020304 (bytes 3297-3300).
        std::uint64_t bits = 0;
        // Copying the bytes gives the double's bit pattern without breaking the aliasing rules, as
        // a pointer cast would.
        std::memcpy(&bits, &values.extended_interval_us, sizeof bits);
        // The header buffer starts at file byte 3201, so byte 3273 is index 72. Shifting takes the
        // highest byte first, whatever the machine's own order: 62.5 has the bits
        // 0x404F400000000000 and is written as 40 4F 40 and five zero bytes.
        for (int b = 0; b < 8; ++b)
            header[3272 - 3200 + b] = static_cast<char>((bits >> (8 * (7 - b))) & 0xFF);
        const unsigned char order[4] = {1, 2, 3, 4};
        std::memcpy(header + (3296 - 3200), order, sizeof order);
    }
}

}  // namespace segy
