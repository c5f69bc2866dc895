#ifndef QUARRIX_FORMATS_SEGY_HEADERS_H
#define QUARRIX_FORMATS_SEGY_HEADERS_H

// What the SEG-Y headers hold of a SEG-2 record: the 240-byte trace header of each trace from its
// keywords (and the file descriptor's), the date and time forms field instruments write, and the
// coordinate scalar shared by the whole output. Byte positions are segyio's field constants.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "seg2/trace_parameters.h"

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
// 50 up, else 20yy. The time "hh:mm:ss", a fraction of the second dropped, a time zone after it
// ("16:55:36 UTC") set apart. A part that cannot be read is 0 (the date as a whole, or the time
// as a whole).
Acquisition_Time read_acquisition_time(const std::string& date, const std::string& time);

// The time basis code of SEG-Y rev 1 (bytes 167-168) from the zone written after the time, else
// from the TIME_ZONE keyword some instruments write: "UTC" or "Z" 4, "GMT" 2, another zone 1
// (local), none 0.
int time_basis_code(const std::string& time, const std::string& time_zone);

// The date and time as SEG-2 writes them, from the SEG-Y fields: "07/MAR/2018" and "16:55:36";
// empty when the fields do not make a date (or a time).
std::string seg2_date(int year, int day_of_year);
std::string seg2_time(int hour, int minute, int second);

// The record's lengths in SEG-Y's terms: the measurement system of the binary header (1 metres,
// 2 feet, 0 unknown) and the factor that turns the record's lengths into that system's unit.
// METER(S), METRE(S) 1; FOOT, FEET 2; centimetres, millimetres, kilometres in metres and inches
// in feet; NONE or no UNITS 0. `known` is false for units this list lacks (system 0, factor 1).
struct Length_Units {
    int system = 0;
    double factor = 1.0;
    bool known = true;
};
Length_Units length_units(const std::string& units);

// The factor from a record's lengths to the output's unit: the record's own factor, and a
// conversion between metres and feet when the output's system is the other one.
double length_factor(const Length_Units& record, int output_system);

// TRACE_TYPE (any case) as the trace identification code (bytes 29-30) and the data use
// (bytes 35-36): SEISMIC_DATA 1, DEAD 2, TIMEBREAK or TIME_BREAK 4, UPHOLE 5, RADIO -1 (other),
// TEST_DATA 1 with data use 2 (test); anything else 1 with data use 1 (production).
int trace_identification(const std::string& trace_type, int& data_use);
// The inverse, for a SEG-2 record: the TRACE_TYPE value, or empty for seismic data.
std::string trace_type_of(int identification, int data_use);

// TRACE_SORT (any case) as the trace sorting code (bytes 3229-3230): AS_ACQUIRED 1, CDP_GATHER 2,
// CDP_STACK 4, COMMON_SOURCE 5, COMMON_RECEIVER 6, COMMON_OFFSET 7; anything else 1.
int trace_sorting(const std::string& trace_sort);
// The inverse: the TRACE_SORT value of a code, or empty.
std::string trace_sort_of(int code);

// The last run of digits in the file-name part of a path (after the last / or \, before its
// extension): "C:\DATA2017\1041.DAT" gives 1041; nothing when there is none.
std::optional<std::int64_t> record_number_of_path(const std::string& path);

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

// The time scalar (bytes 215-216), of 1, -10, -100 and -1000, for a time in milliseconds: the
// coarsest that writes it exactly within 16 bits (1 for whole milliseconds, -10 for -12.5 ms),
// else the finest at which it fits 16 bits, else 1. Returns k, with the time stored as
// round(ms x 10^k).
int time_exponent(double milliseconds);

// Where a trace stands in the output.
struct Trace_Place {
    std::int64_t sequence_number = 1;  // 1, 2, ... over the whole output
    std::int64_t record_position = 1;  // the record's place in the list, from 1
    std::int64_t trace_number = 1;     // the trace's number in its record, from 1
};

// The field's name and bytes ("delay recording time (bytes 109-110)"), for a warning.
using Clamp_Notice = std::function<void(const char* field)>;

// What the trace header takes from the output and the record rather than from the trace.
struct Trace_Frame {
    int scalar_exponent = 3;     // the coordinate scalar's k
    double length_factor = 1.0;  // the record's lengths to the output's unit
    bool pretrigger_delay = false;  // the record's DELAY is the pre-trigger length (ops/sample_time.h)
    std::uint32_t samples = 0;   // checked by the caller to fit 16 bits
    std::int64_t interval_us = 0;
};

// Fills the 240-byte trace header (zeroed first) from the trace's keywords. A value beyond its
// field is stored as the nearest value the field holds and reported through `clamped`.
// Returns the time scalar written at bytes 215-216 (1, -10, -100 or -1000).
int fill_trace_header(char* header, const Trace_Block& trace, const File_Descriptor& file,
                      const Trace_Place& place, const Trace_Frame& frame, const Clamp_Notice& clamped);

// Every coordinate and elevation of the trace that the header stores with the scalar, times
// the length factor.
void add_coordinates(Coordinate_Scalar& scalar, const Trace_Block& trace, const File_Descriptor& file,
                     double length_factor = 1.0);

// The horizontal distance from source to receiver, negative when the receiver lies behind the
// source: by the sign of dx when |dx| >= |dy|, else of dy.
double signed_offset(const Location& source, const Location& receiver);

// The factor that makes the trace's stored samples the values -extract_traces writes
// (DESCALING_FACTOR / STACK in single precision); a missing DESCALING_FACTOR counts as 1, and
// so does one that is not a number or 0 (`unscaled` tells that case). `exact` is the same
// factor in double precision, for samples whose product goes beyond single precision.
float sample_factor(const Trace_Block& trace, bool& unscaled, double& exact);

// The 3200-character textual header (before its conversion to EBCDIC): the texts of cards 1 to
// 38 ("C 1 " ... "C38 " put before each), each cut to fit its 80 columns, bytes that are not
// printable ASCII as blanks (control bytes) or "?", missing cards blank, card 39 "C39 SEG Y
// REV1" (revision 2: "C39 SEG-Y_REV2.0") and card 40 "C40 END TEXTUAL HEADER".
std::string textual_header(const std::vector<std::string>& cards, int revision = 1);

// Card 1's text: "quarrix VERSION SEG-Y rev 1 from FIRST" or "... from FIRST to LAST (N
// records)", the names shortened (folders dropped, then the start of a name replaced by "...")
// so that it fits 76 columns whole.
std::string first_card(const std::string& version, const std::string& first, const std::string& last,
                       std::size_t records, int revision = 1);

// The textual header in EBCDIC (code page 037, glibc's "IBM037"), and back to ASCII (characters
// that have no ASCII form as "?"). A header whose bytes are mostly printable ASCII is read as
// ASCII (more ASCII blanks than EBCDIC ones), as some writers leave it.
std::string to_ebcdic(const std::string& ascii);
std::string from_ebcdic(const char* text, std::size_t size);

struct Binary_Header_Values {
    std::int64_t traces_per_ensemble = 0;  // also the ensemble fold
    std::int64_t interval_us = 0;
    std::int64_t samples = 0;
    int measurement_system = 0;
    int sorting = 1;
    std::optional<std::int64_t> line_number;
    int revision = 1;                  // 1, or 2 for SEG-Y rev 2.0
    double extended_interval_us = 0;   // revision 2: the exact sample interval
};

// The 400-byte binary header: the values above, format 5 (IEEE floats), revision 1 (0x0100) or
// 2.0 (0x0200, with the extended sample interval and the byte order constant), fixed-length
// traces, no extended textual headers.
void fill_binary_header(char* header, const Binary_Header_Values& values);

}  // namespace segy

#endif
