#ifndef QUARRIX_SEG2_TRACE_PARAMETERS_H
#define QUARRIX_SEG2_TRACE_PARAMETERS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A position in the record's spatial units.
struct Location {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The acquisition parameters of one trace, from its header fields and keywords.
struct Trace_Parameters {
    std::uint8_t format_code = 0;
    std::uint32_t number_of_samples = 0;
    double sample_interval = 0.0;
    std::uint32_t number_of_stacks = 0;
    double delay = 0.0;
    double descaling_factor = 0.0;
    Location receiver_location;
    Location source_location;
};

// Which of the keywords behind a trace's parameters the trace has.
struct Parameter_Keywords_Found {
    bool delay = false;
    bool descaling_factor = false;
    bool sample_interval = false;
    bool stack = false;
    bool receiver_location = false;
    bool source_location = false;
};

// The words of a text separated by blank, tab, line feed, vertical tab, form feed and return.
std::vector<std::string> split_words(const std::string& text);

// A keyword value read as strtod and strtoul (base 10, unsigned 32-bit) read it.
// A value is read up to the first byte that cannot continue its number, or a NUL.
double value_as_double(std::string_view value);
std::uint32_t value_as_count(std::string_view value);

// The DESCALING_FACTOR of a trace from its value, null (data() == nullptr) when the trace has
// no such keyword: a trace without it holds its samples in their own units, factor 1; a value
// that is there is read as a double (a written 0 gives 0).
double descaling_factor_of(std::string_view value);

// The number of traces and the spatial units of a record.
struct Record_Info {
    std::uint16_t number_of_traces = 0;
    std::string units;
};

#endif
