#ifndef QUARRIX_ANALYSIS_FIRST_BREAKS_H
#define QUARRIX_ANALYSIS_FIRST_BREAKS_H

#include <cstddef>
#include <string>
#include <vector>

#include "ops/sample_time.h"

class seg2record;

// What the first-break picker searches, and how it reads the record's times.
struct Pick_Settings {
    double velocity_min = 100.0;   // apparent velocities, in the record's units per second
    double velocity_max = 8000.0;
    bool has_window = false;       // false: the whole record after time 0
    double window_min = 0.0;       // seconds after the shot
    double window_max = 0.0;
    Delay_Reading delay = Delay_Reading::rule;
};

// The first break of one trace: the time after the shot (by the delay reading of the settings)
// at which its first arrival leaves the noise, or none.
struct Trace_Pick {
    bool picked = false;
    double time = 0.0;     // seconds after the shot
    double quality = 0.0;  // 0..1, higher is surer
};

struct Record_Picks {
    std::vector<Trace_Pick> traces;  // one per trace, in trace order
    bool used_positions = false;     // false: no distinct receiver offsets, picked in trace order
    // What is to be told about the record, each a sentence that follows "NAME: " (e.g. times or
    // positions beyond what the search can represent, when no trace was picked).
    std::vector<std::string> warnings;
    // Where the first arrivals put the source (x and y in the record's units, on the line of
    // the receivers), when their picks near it move out from one place through time zero.
    bool has_source_estimate = false;
    double source_estimate = 0.0, source_estimate_y = 0.0;
};

// Picks every trace of a record whose samples are in memory. Deterministic: the same record
// and settings give the same picks on every machine. Throws std::runtime_error when a trace has
// no sample interval.
Record_Picks pick_first_breaks(const seg2record& record, const Pick_Settings& settings);

// Picks trace `trace` (from 0) of a record again within `reach` seconds of `time` (the time a
// reciprocal pick or the line gives): the onset that leaves the noise there, or none when no
// clear one does. Its quality is lower than the same contrast gets in a shot's own picking.
Trace_Pick pick_near(const seg2record& record, const Pick_Settings& settings, std::size_t trace, double time,
                     double reach);

// Refuses, with std::invalid_argument and a message naming the record as `name`, a record that
// cannot be picked with these settings (its headers are enough):
//   "NAME has no SAMPLE_INTERVAL; first breaks need the time of each sample."
//   "The window TMIN TMAX s lies outside the record NAME, whose samples after the shot run
//    from A to B s."
void check_pickable(const seg2record& record, const Pick_Settings& settings, const std::string& name);

// The warning for a record picked without positions (Record_Picks::used_positions false):
//   "NAME: no receiver positions; picks made without -velocity."
std::string no_positions_warning(const std::string& name);

#endif
