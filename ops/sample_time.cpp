/*
 * Works out when a trace's first sample falls and how far apart its samples are, from the trace's
 * DELAY and SAMPLE_INTERVAL. Under the rule reading, the record's INSTRUMENT value decides whether
 * a positive delay is taken as time before the trigger and changes sign. Missing or unusable
 * values leave the result's defaults in place.
 */
#include "ops/sample_time.h"

#include <cctype>
#include <cmath>
#include <string>

#include "seg2/file_descriptor.h"
#include "seg2/trace_block.h"
#include "seg2/trace_parameters.h"

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A keyword's value as a finite number; false when it is missing or not finite.
bool finite_value(const String_Block& strings, std::string_view keyword, double& value) {
    std::size_t length = 0;
    const char* text = strings.find(keyword, length);
    if (!text) return false;
    // Written even when the number is not finite, so callers use value only after a true return.
    value = value_as_double(std::string_view(text, length));
    return std::isfinite(value);
}

}  // namespace

// Case is ignored, so "Rule" is accepted; on false, reading keeps the value it had.
bool parse_delay_reading(std::string_view word, Delay_Reading& reading) {
    if (equal_ignoring_case(word, "rule")) {
        reading = Delay_Reading::rule;
        return true;
    }
    if (equal_ignoring_case(word, "as_written")) {
        reading = Delay_Reading::as_written;
        return true;
    }
    return false;
}

bool instrument_writes_pretrigger_delay(const File_Descriptor& record) {
    std::size_t length = 0;
    const char* text = record.strings.find("INSTRUMENT", length);
    if (!text) return false;
    std::string_view value(text, length);
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= 0x20) value.remove_prefix(1);
    constexpr std::string_view family = "SUMMIT X";
    // Only the start is compared, once leading blanks are dropped: "  summit x 24" matches, while
    // "SUMMIT" is too short.
    return value.size() >= family.size() && equal_ignoring_case(value.substr(0, family.size()), family);
}

Sample_Time sample_time(const Trace_Block& trace, bool pretrigger_delay) {
    Sample_Time t;
    double delay = 0.0;
    if (finite_value(trace.strings, "DELAY", delay)) t.delay_as_written = delay;
    t.first = t.delay_as_written;
    // With the flag set, a delay of 0.5 gives first = -0.5 and pretrigger true, while
    // delay_as_written stays 0.5. A zero or negative delay is kept as it stands.
    if (pretrigger_delay && t.delay_as_written > 0.0) {
        t.first = -t.delay_as_written;
        t.pretrigger = true;
    }
    double interval = 0.0;
    // Zero and negative intervals are treated as missing, so has_interval guarantees a positive,
    // finite interval.
    if (finite_value(trace.strings, "SAMPLE_INTERVAL", interval) && interval > 0.0) {
        t.interval = interval;
        t.has_interval = true;
    }
    return t;
}

Sample_Time sample_time(const File_Descriptor& record, const Trace_Block& trace, Delay_Reading reading) {
    return sample_time(trace, reading == Delay_Reading::rule && instrument_writes_pretrigger_delay(record));
}
