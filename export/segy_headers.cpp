/*
 * Turns SEG-2 keyword values into the fields of SEG-Y headers. The first half holds the parsing
 * and rounding helpers, which answer bad input with a neutral value or an empty result and do not
 * throw. Coordinate_Scalar collects the range of all locations first; its exponent is then handed
 * to fill_trace_header, which must use the same one for every trace of a file. The textual and
 * binary headers are built from values the caller has gathered.
 */
#include "export/segy_headers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <segyio/segy.h>

#include "seg2/file_descriptor.h"
#include "seg2/trace_block.h"

namespace segy {

// Saturates where llround would have no valid result. The bounds of 9.2e18 lie just inside the
// 64-bit range, about 9.223e18. NaN becomes 0, 2.5 becomes 3 and -2.5 becomes -3.
std::int64_t round_half_away(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return std::llround(value);  // halves go away from zero
}

std::int64_t round_scaled(double value, double scale) {
    double product = value * scale;
    // Removes binary noise before the halves are decided: 1.005 times 100 comes out as
    // 100.49999999999999, is first brought to 100.5 and then rounds to 101 and not 100. From 1e12
    // up a double has too few digits left for six decimals, so the step is skipped.
    if (std::fabs(product) < 1e12) product = std::round(product * 1e6) / 1e6;
    return round_half_away(product);
}

namespace {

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
    // Six digits keep the value below 1000000, so the sum cannot overflow an int. A sign is not a
    // digit, so "-5" gives -1 as well.
    if (t.empty() || t.size() > 6) return -1;
    int value = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<std::string> split_at(const std::string& text, const char* separators) {
    // Starts with one empty part and adds one per separator, so empty parts are kept: "10//2020"
    // has three parts, and an empty text has one.
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (std::char_traits<char>::find(separators, std::char_traits<char>::length(separators), c))
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Accepts the three-letter name or a longer word that starts with it, such as "Sept" or "january";
// "MAR5" is refused because the fourth character must be a letter. The result is 1 to 12, or -1.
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

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Day of the year (1-366), or 0 for a day that does not exist.
int day_of_year(int year, int month, int day) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The -1 of an unreadable year, month or day ends here as 0, and lengths is never indexed
    // outside its range.
    if (year < 1 || month < 1 || month > 12 || day < 1) return 0;
    const int length = lengths[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    if (day > length) return 0;
    int days = day;
    // For 1 March 2024 the sum is 1 + 31 + 29 = 61, the 29 because of the leap year.
    for (int m = 1; m < month; ++m) days += lengths[m - 1] + (m == 2 && leap(year) ? 1 : 0);
    return days;
}

}  // namespace

std::optional<std::int64_t> whole_number(const std::string& value) {
    const std::string t = trimmed(value);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(t.c_str(), &end);
    // The whole text must be used up and have no fraction: "12.0" and "1e3" pass as 12 and 1000,
    // while "12a" and "12.5" do not. The limit stays below 2 to the power 53, where a double still
    // holds every whole number exactly.
    if (end != t.c_str() + t.size() || !std::isfinite(number) || number != std::floor(number) ||
        std::fabs(number) > 9.0e15)
        return std::nullopt;
    // Hexadecimal, inf and nan are not whole numbers a record means.
    for (const char c : t)
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::string value_of(const String_Block& strings, const char* keyword) {
    return strings.has(keyword) ? strings.get_value(keyword) : std::string();
}

// For values that may hold several words: "250 24" gives 250. A value without words gives 0.
double first_number(const std::string& value) {
    const std::vector<std::string> words = split_words(value);
    return words.empty() ? 0.0 : value_as_double(words.front());
}

// Date and time are judged apart, so a bad date does not cost a good time. A part that fails keeps
// the defaults of Acquisition_Time as a whole; no half-read date or clock is returned.
Acquisition_Time read_acquisition_time(const std::string& date, const std::string& time) {
    Acquisition_Time result;
    const std::vector<std::string> parts = split_at(date, "/-.");
    if (parts.size() == 3) {
        int day = -1;
        int month = month_by_name(parts[1]);
        // Assumes that the year comes last; only the yyyy/mm/dd branch replaces it.
        int year = digits_value(parts[2]);
        const int first = digits_value(parts[0]);
        if (month > 0) {
            // A month given by name settles the order: in "17/MAR/2021" the first part is the day.
            day = first;
        } else if (first > 31 && parts[0].find_first_not_of(" ") != std::string::npos &&
                   trimmed(parts[0]).size() == 4) {  // yyyy/mm/dd
            year = first;
            month = digits_value(parts[1]);
            day = digits_value(parts[2]);
        } else {
            const int second = digits_value(parts[1]);
            // Only a first number over 12 proves that the day leads: "17/03/2021" is 17 March.
            // Otherwise the month is taken to lead, so "03/04/2021" is 4 March.
            if (first > 12) {
                day = first;
                month = second;
            } else {
                month = first;
                day = second;
            }
        }
        // Two-digit years from 50 to 99 belong to the 1900s and those from 00 to 49 to the 2000s:
        // 87 becomes 1987 and 21 becomes 2021. The length test leaves a last part such as "0087"
        // as the year 87.
        if (year >= 0 && year < 100 && trimmed(parts[2]).size() <= 2) year += year >= 50 ? 1900 : 2000;
        const int days = day_of_year(year, month, day);
        if (days > 0 && year <= 9999) {
            result.year = year;
            result.day_of_year = days;
        }
    }
    std::vector<std::string> clock = split_at(time, ":");
    if (clock.size() == 3) {
        // Without a fraction find_first_of returns npos and substr keeps the whole part; "45.250"
        // becomes "45".
        clock[2] = clock[2].substr(0, clock[2].find_first_of(".,"));  // fractions dropped
        const int hour = digits_value(clock[0]);
        const int minute = digits_value(clock[1]);
        const int second = digits_value(clock[2]);
        // A second of 60 is let through for leap seconds.
        if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second <= 60) {
            result.hour = hour;
            result.minute = minute;
            result.second = second;
        }
    }
    return result;
}

void Coordinate_Scalar::add(double value) {
    if (!std::isfinite(value)) return;  // stored as the field's nearest value whatever the scalar
    // The two extremes are enough, because if both fit the field at some scale, every value
    // between them fits too.
    lowest_ = std::min(lowest_, value);
    highest_ = std::max(highest_, value);
}

// Finds the most decimals, 3 at best, with which both extremes fit a signed 32-bit field. A
// highest value of 3000000 overflows with 1000 but fits with 100, so the result is 2. The rounding
// is the one the header fields use, so the test sees the very numbers that get stored. With 0 a
// value may still be too large and is clamped later.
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
    // In SEG-Y a negative scalar is a divisor: an exponent of 2 gives -100, and a stored 1234 is
    // read as 12.34. Without decimals it is 1.
    return k == 0 ? 1 : -static_cast<int>(std::lround(std::pow(10.0, k)));
}

void add_coordinates(Coordinate_Scalar& scalar, const Trace_Block& trace) {
    // The heights count as well, because the elevations are written with the same exponent as x
    // and y.
    for (const char* keyword : {"SOURCE_LOCATION", "RECEIVER_LOCATION"}) {
        if (!trace.strings.has(keyword)) continue;  // 0, 0, 0
        const Location l = trace.get_location(keyword);
        scalar.add(l.x);
        scalar.add(l.y);
        scalar.add(l.z);
    }
}

namespace {

Location location_of(const Trace_Block& trace, const char* keyword) {
    return trace.strings.has(keyword) ? trace.get_location(keyword) : Location{};
}

// Sets a field, storing the nearest value it holds (signed 16 or 32 bits) when the value is
// beyond it.
class Header_Fields {
public:
    Header_Fields(char* header, const Clamp_Notice& clamped) : header_(header), clamped_(clamped) {}

    void set32(SEGY_FIELD field, std::int64_t value, const char* name) {
        set(field, value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), name);
    }
    void set16(SEGY_FIELD field, std::int64_t value, const char* name) {
        set(field, value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), name);
    }
    // A 16-bit count the caller has checked (0-65535); segyio stores its low 16 bits.
    void set_count16(SEGY_FIELD field, std::int64_t value) { segy_set_field(header_, field, static_cast<std::int32_t>(value)); }

private:
    void set(SEGY_FIELD field, std::int64_t value, std::int64_t lowest, std::int64_t highest, const char* name) {
        if (value < lowest || value > highest) {
            value = std::clamp(value, lowest, highest);
            // The notice is optional, and an empty function must not be called. The value is
            // clamped either way, so the cast below loses nothing.
            if (clamped_) clamped_(name);
        }
        segy_set_field(header_, field, static_cast<std::int32_t>(value));
    }

    char* header_;
    // Held by reference, so the function passed in must outlive this object; here both last for
    // one call of fill_trace_header.
    const Clamp_Notice& clamped_;
};

// The trace's value of a keyword, or the file descriptor's when the trace has none.
std::string trace_or_file(const Trace_Block& trace, const File_Descriptor& file, const char* keyword) {
    return trace.strings.has(keyword) ? trace.strings.get_value(keyword) : value_of(file.strings, keyword);
}

}  // namespace

void fill_trace_header(char* header, const Trace_Block& trace, const File_Descriptor& file,
                       const Trace_Place& place, int scalar_exponent, std::uint32_t samples,
                       std::int64_t interval_us, const Clamp_Notice& clamped) {
    // Fields not set below read as 0, whatever an earlier trace left in a reused buffer.
    std::fill_n(header, SEGY_TRACE_HEADER_SIZE, 0);
    Header_Fields f(header, clamped);
    const String_Block& s = trace.strings;

    f.set32(SEGY_TR_SEQ_LINE, place.sequence_number, "trace sequence number within line (bytes 1-4)");
    f.set32(SEGY_TR_SEQ_FILE, place.sequence_number, "trace sequence number within file (bytes 5-8)");
    // The trace's own number comes first, then the file's, and last the position of the record in
    // the output. A value that is not a whole number counts as missing.
    std::optional<std::int64_t> record = whole_number(value_of(s, "SHOT_SEQUENCE_NUMBER"));
    if (!record) record = whole_number(value_of(file.strings, "SHOT_SEQUENCE_NUMBER"));
    f.set32(SEGY_TR_FIELD_RECORD, record.value_or(place.record_position), "field record number (bytes 9-12)");
    f.set32(SEGY_TR_NUMBER_ORIG_FIELD, whole_number(value_of(s, "CHANNEL_NUMBER")).value_or(place.trace_number),
            "trace number within the field record (bytes 13-16)");
    // An empty name marks a value that always fits its field, so no notice can arise from it.
    f.set16(SEGY_TR_TRACE_ID, 1, "");
    std::int64_t stack = s.has("STACK") ? value_as_count(s.get_value("STACK")) : 0;
    // A missing or zero stack means a single recording.
    if (stack == 0) stack = 1;
    f.set16(SEGY_TR_SUMMED_TRACES, stack, "vertically summed traces (bytes 31-32)");
    f.set16(SEGY_TR_DATA_USE, 1, "");

    const Location receiver = location_of(trace, "RECEIVER_LOCATION");
    const Location source = location_of(trace, "SOURCE_LOCATION");
    // Distance along x only, with its sign and without the coordinate scalar: a receiver at 12.5
    // and a source at 2.0 give 10.5, stored as 11.
    f.set32(SEGY_TR_OFFSET, round_half_away(receiver.x - source.x), "offset (bytes 37-40)");
    const double scale = std::pow(10.0, scalar_exponent);
    f.set32(SEGY_TR_RECV_GROUP_ELEV, round_scaled(receiver.z, scale), "receiver group elevation (bytes 41-44)");
    f.set32(SEGY_TR_SOURCE_SURF_ELEV, round_scaled(source.z, scale), "source elevation (bytes 45-48)");
    // Must be the counterpart of scale. With an exponent of 3 a height of 12.345 is stored as
    // 12345 beside a scalar of -1000.
    const std::int64_t scalar = scalar_exponent == 0 ? 1 : -std::llround(scale);
    f.set16(SEGY_TR_ELEV_SCALAR, scalar, "");
    f.set16(SEGY_TR_SOURCE_GROUP_SCALAR, scalar, "");
    f.set32(SEGY_TR_SOURCE_X, round_scaled(source.x, scale), "source x (bytes 73-76)");
    f.set32(SEGY_TR_SOURCE_Y, round_scaled(source.y, scale), "source y (bytes 77-80)");
    f.set32(SEGY_TR_GROUP_X, round_scaled(receiver.x, scale), "group x (bytes 81-84)");
    f.set32(SEGY_TR_GROUP_Y, round_scaled(receiver.y, scale), "group y (bytes 85-88)");
    f.set16(SEGY_TR_COORD_UNITS, 1, "");

    // Seconds become whole milliseconds, so a DELAY of -0.01 is stored as -10.
    f.set16(SEGY_TR_DELAY_REC_TIME, round_scaled(value_as_double(value_of(s, "DELAY")), 1000.0),
            "delay recording time (bytes 109-110)");
    f.set_count16(SEGY_TR_SAMPLE_COUNT, samples);
    f.set_count16(SEGY_TR_SAMPLE_INTER, interval_us);

    f.set16(SEGY_TR_ALIAS_FILT_FREQ, round_half_away(first_number(value_of(s, "ALIAS_FILTER"))),
            "alias filter frequency (bytes 141-142)");
    f.set16(SEGY_TR_NOTCH_FILT_FREQ, round_half_away(first_number(value_of(s, "NOTCH_FREQUENCY"))),
            "notch filter frequency (bytes 145-146)");
    f.set16(SEGY_TR_LOW_CUT_FREQ, round_half_away(first_number(value_of(s, "LOW_CUT_FILTER"))),
            "low-cut frequency (bytes 149-150)");
    f.set16(SEGY_TR_HIGH_CUT_FREQ, round_half_away(first_number(value_of(s, "HIGH_CUT_FILTER"))),
            "high-cut frequency (bytes 151-152)");

    // Each of the two keywords falls back by itself, so the date may come from the file and the
    // time from the trace.
    const Acquisition_Time t = read_acquisition_time(trace_or_file(trace, file, "ACQUISITION_DATE"),
                                                     trace_or_file(trace, file, "ACQUISITION_TIME"));
    f.set16(SEGY_TR_YEAR_DATA_REC, t.year, "");
    f.set16(SEGY_TR_DAY_OF_YEAR, t.day_of_year, "");
    f.set16(SEGY_TR_HOUR_OF_DAY, t.hour, "");
    f.set16(SEGY_TR_MIN_OF_HOUR, t.minute, "");
    f.set16(SEGY_TR_SEC_OF_MIN, t.second, "");
}

// Gives the factor that turns stored samples into amplitudes: descaling factor over stack, in
// single precision. The flag is set anew on each call, and when it is true the descaling part is 1
// but the stack still divides.
float sample_factor(const Trace_Block& trace, bool& unscaled) {
    const String_Block& s = trace.strings;
    const double descaling = s.has("DESCALING_FACTOR") ? value_as_double(s.get_value("DESCALING_FACTOR")) : 0.0;
    unscaled = !std::isfinite(descaling) || descaling == 0.0;
    const float d = unscaled ? 1.0f : static_cast<float>(descaling);
    float stack = s.has("STACK") ? static_cast<float>(value_as_count(s.get_value("STACK"))) : 0.0f;
    if (stack == 0.0f) stack = 1.0f;
    return d / stack;
}

int measurement_system(const std::string& units) {
    std::string t = trimmed(units);
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (t == "METERS") return 1;
    if (t == "FEET") return 2;
    return 0;
}

std::string textual_header(const std::vector<std::string>& cards) {
    std::string text;
    text.reserve(SEGY_TEXT_HEADER_SIZE);
    for (int card = 1; card <= 40; ++card) {
        // Both forms of the prefix are four characters long, which leaves 76 for the text of a
        // card.
        std::string line = card < 10 ? "C " + std::to_string(card) + " " : "C" + std::to_string(card) + " ";
        if (card == 40) {
            line += "END TEXTUAL HEADER";
        } else if (static_cast<std::size_t>(card) <= cards.size()) {
            for (const char c : cards[card - 1]) {
                if (line.size() == 80) break;
                const unsigned char u = static_cast<unsigned char>(c);
                // Works byte by byte: control characters become blanks and each byte from 0x80 up
                // a question mark, so a two-byte UTF-8 character shows as two.
                line += u >= 0x20 && u < 0x7F ? c : u >= 0x80 ? '?' : ' ';
            }
        }
        // Pads every card to exactly 80 characters, since there are no line ends to separate them;
        // 40 cards make 3200 bytes.
        line.resize(80, ' ');
        text += line;
    }
    return text;
}

void fill_binary_header(char* header, const Binary_Header_Values& values) {
    std::fill_n(header, SEGY_BINARY_HEADER_SIZE, 0);
    // Unlike the trace header fields, a line number out of range is clamped here without a notice.
    auto clamp32 = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
    if (values.line_number) segy_set_bfield(header, SEGY_BIN_LINE_NUMBER, clamp32(*values.line_number));
    // Counts of 16 bits, up to 65535 (the caller's checks; a record holds at most 65535 traces).
    segy_set_bfield(header, SEGY_BIN_TRACES, static_cast<std::int32_t>(std::min<std::int64_t>(values.traces_per_ensemble, 65535)));
    segy_set_bfield(header, SEGY_BIN_INTERVAL, static_cast<std::int32_t>(values.interval_us));
    segy_set_bfield(header, SEGY_BIN_SAMPLES, static_cast<std::int32_t>(values.samples));
    segy_set_bfield(header, SEGY_BIN_FORMAT, SEGY_IEEE_FLOAT_4_BYTE);
    segy_set_bfield(header, SEGY_BIN_SORTING_CODE, 1);
    segy_set_bfield(header, SEGY_BIN_MEASUREMENT_SYSTEM, values.measurement_system);
    // The high byte is the major revision and the low byte the minor one, so this is 1.0.
    segy_set_bfield(header, SEGY_BIN_SEGY_REVISION, 0x0100);
    // Declares that all traces have the same length, which holds only because the caller has
    // compared their sample counts.
    segy_set_bfield(header, SEGY_BIN_TRACE_FLAG, 1);
    segy_set_bfield(header, SEGY_BIN_EXT_HEADERS, 0);
}

}  // namespace segy
