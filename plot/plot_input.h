#ifndef QUARRIX_PLOT_PLOT_INPUT_H
#define QUARRIX_PLOT_PLOT_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "ops/sample_time.h"

class seg2record;
class Trace_Block;

// What a picture needs of one trace: its time base and its receiver position.
struct Plot_Trace {
    std::uint32_t samples = 0;
    double delay = 0.0;       // the time of the first sample after the shot, seconds (from DELAY;
                              // 0 when missing or not a finite number)
    double interval = 0.0;    // SAMPLE_INTERVAL, seconds; 0 when missing or not above 0
    bool has_receiver_x = false;
    double receiver_x = 0.0;  // the first number of RECEIVER_LOCATION
    bool has_pick = false;    // a first break to mark
    double pick = 0.0;        // its time after the shot, seconds
};

// What a picture needs of a whole record, read without a word on standard error for a
// keyword that is missing.
struct Plot_Record {
    std::string name;             // the file name shown in the title
    std::string instrument;       // INSTRUMENT
    std::string acquisition_date; // ACQUISITION_DATE
    std::string acquisition_time; // ACQUISITION_TIME
    std::string units;            // UNITS
    std::string shot;             // the shot number shown in the title; empty: none shown
    bool pretrigger = false;      // a positive DELAY was read as the pre-trigger length
    std::string picks;            // where the marked first breaks come from; empty: none marked
    std::vector<Plot_Trace> traces;
};

// The record's headers as a picture needs them, the time of each trace's first sample by
// `reading`.
Plot_Record plot_record(const seg2record& record, const std::string& name,
                        Delay_Reading reading = Delay_Reading::rule);

// The factor from a trace's stored samples to physical units: DESCALING_FACTOR / STACK where
// the trace has them. A missing or zero DESCALING_FACTOR counts as 1 (0 would flatten the
// picture), a missing or zero STACK as 1.
double plot_factor(const Trace_Block& trace);

// A trace's samples in physical units, as floats in out[0 .. number_of_samples - 1]; format 3
// decoded from its 20-bit groups.
void plot_samples(const Trace_Block& trace, std::vector<float>& out);

#endif
