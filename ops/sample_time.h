#ifndef QUARRIX_OPS_SAMPLE_TIME_H
#define QUARRIX_OPS_SAMPLE_TIME_H

#include <cstddef>
#include <string_view>

class File_Descriptor;
class Trace_Block;

// How a trace's DELAY gives the time of its first sample after the shot.
//   rule:       SEG-2's reading (the first sample at DELAY, negative for pre-trigger data),
//               except in the records of instruments that store the pre-trigger length as a
//               positive DELAY (INSTRUMENT beginning with "SUMMIT X", any case): there the
//               first sample is at -DELAY.
//   as_written: the first sample at DELAY, whatever the instrument.
enum class Delay_Reading { rule, as_written };

// Reads "rule" or "as_written" (any case); false for anything else.
bool parse_delay_reading(std::string_view word, Delay_Reading& reading);

// True when the record's INSTRUMENT begins with "SUMMIT X" (any case, leading blanks skipped).
bool instrument_writes_pretrigger_delay(const File_Descriptor& record);

// The time base of one trace. Sample k lies at first + k * interval seconds after the shot.
struct Sample_Time {
    double first = 0.0;          // seconds; 0 when DELAY is missing or not a finite number
    double interval = 0.0;       // SAMPLE_INTERVAL in seconds; 0 when missing, not finite or not above 0
    double delay_as_written = 0.0;  // DELAY as stored (0 when missing or not finite)
    bool has_interval = false;
    bool pretrigger = false;     // the rule turned a positive DELAY into a pre-trigger length

    double at(std::size_t k) const { return first + static_cast<double>(k) * interval; }
};

// The time base of a trace of `record`, with no notice for a missing keyword.
Sample_Time sample_time(const File_Descriptor& record, const Trace_Block& trace,
                        Delay_Reading reading = Delay_Reading::rule);

// The same, once the instrument test has been made for the record.
Sample_Time sample_time(const Trace_Block& trace, bool pretrigger_delay);

#endif
