#ifndef QUARRIX_EXPORT_SEGY_HEADERS_H
#define QUARRIX_EXPORT_SEGY_HEADERS_H

// What the SEG-Y headers hold of a SEG-2 record: the 240-byte trace header of each trace from its
// keywords (and the file descriptor's), the date and time forms field instruments write, and the
// coordinate scalar shared by the whole output. Byte positions are segyio's field constants.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class String_Block;
class Trace_Block;
class File_Descriptor;

namespace segy {

// Half away from zero; values beyond the 64-bit range saturate, NaN gives 0.
std::int64_t round_half_away(double value);

// value x scale rounded half away from zero, after the product has been put on a grid of 1e-6,
// so that 0.0000625 s gives 62.5 and then 63 microseconds whatever the binary error of the text.
std::int64_t round_scaled(double value, double scale);

// A keyword value that is a whole number ("12", " -3 ", "7.0"), or nothing ("1.5", "00-00", "").
std::optional<std::int64_t> whole_number(const std::string& value);

// The keyword's value, or an empty text when the block does not hold it (no notice is written).
std::string value_of(const String_Block& strings, const char* keyword);

// The first number of a value ("416.66 0" gives 416.66); 0 when there is none.
double first_number(const std::string& value);

struct Acquisition_Time {
    int year = 0;
    int day_of_year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The date forms real records hold: "26/FEB/2020" and "10/Jul/2018" (day, month name, year),
// "mm/dd/yyyy", and "dd/mm/yyyy" when the first number is over 12; a two-digit year is 19yy from
// 50 up, else 20yy. The time "hh:mm:ss", a fraction of the second dropped. A part that cannot be
// read is 0 (the date as a whole, or the time as a whole).
Acquisition_Time read_acquisition_time(const std::string& date, const std::string& time);

// The finest coordinate scalar, of -1000, -100, -10 and 1, at which every coordinate and
// elevation given fits a signed 32-bit field.
class Coordinate_Scalar {
public:
    void add(double value);
    // k, with values stored as round(value x 10^k): 3, 2, 1 or 0.
    int exponent() const;
    // The SEG-Y scalar for it: -10^k, or 1 for k = 0 (a negative scalar divides).
    int scalar() const;

private:
    double lowest_ = 0.0;
    double highest_ = 0.0;
};

// Where a trace stands in the output.
struct Trace_Place {
    std::int64_t sequence_number = 1;  // 1, 2, ... over the whole output
    std::int64_t record_position = 1;  // the record's place in the list, from 1
    std::int64_t trace_number = 1;     // the trace's number in its record, from 1
};

// The field's name and bytes ("delay recording time (bytes 109-110)"), for a warning.
using Clamp_Notice = std::function<void(const char* field)>;

// Fills the 240-byte trace header (zeroed first) from the trace's keywords. A value beyond its
// field is stored as the nearest value the field holds and reported through `clamped`.
// samples and interval_us have been checked by the caller to fit their fields.
void fill_trace_header(char* header, const Trace_Block& trace, const File_Descriptor& file,
                       const Trace_Place& place, int scalar_exponent, std::uint32_t samples,
                       std::int64_t interval_us, const Clamp_Notice& clamped);

// Every coordinate and elevation of the trace that the header stores with the scalar.
void add_coordinates(Coordinate_Scalar& scalar, const Trace_Block& trace);

// The factor that makes the trace's stored samples the values -extract_traces writes
// (DESCALING_FACTOR / STACK in single precision), except that a DESCALING_FACTOR that is
// missing, not a number or 0 counts as 1; `unscaled` tells which.
float sample_factor(const Trace_Block& trace, bool& unscaled);

// The measurement system of the binary header from UNITS: METERS 1, FEET 2, else 0.
int measurement_system(const std::string& units);

// The 3200-character textual header (before its conversion to EBCDIC): the texts of cards 1 to
// 39 ("C 1 " ... "C39 " put before each), each cut to fit its 80 columns, bytes that are not
// printable ASCII as blanks or "?", missing cards blank, card 40 "C40 END TEXTUAL HEADER".
std::string textual_header(const std::vector<std::string>& cards);

struct Binary_Header_Values {
    std::int64_t traces_per_ensemble = 0;
    std::int64_t interval_us = 0;
    std::int64_t samples = 0;
    int measurement_system = 0;
    std::optional<std::int64_t> line_number;
};

// The 400-byte binary header: the values above, format 5 (IEEE floats), sorting 1 (as
// recorded), revision 1 (0x0100), fixed-length traces, no extended textual headers.
void fill_binary_header(char* header, const Binary_Header_Values& values);

}  // namespace segy

#endif
