#ifndef QUARRIX_ANALYSIS_ARRIVAL_CURVE_H
#define QUARRIX_ANALYSIS_ARRIVAL_CURVE_H

#include <optional>
#include <vector>

// One shot's first-arrival curve, from its picks along the spread: `position` the receivers'
// places along the line, `time` their picks (seconds after the shot), in any order.

// Where the curve's two branches meet. The apex is the earliest pick; each branch is the line
// through the (up to 3) picks next to it on its side, and needs at least 2 of them, falling
// towards the apex on the one side and rising away from it on the other. Nothing for a curve
// with no such apex: a shot off the end of the spread, or arrivals that are no traveltime curve.
struct Arrival_Apex {
    double position = 0.0;  // where the branches meet, along the line
    double time = 0.0;      // their time there: the arrivals' time at the source
};
std::optional<Arrival_Apex> arrival_apex(const std::vector<double>& position, const std::vector<double>& time);

#endif
