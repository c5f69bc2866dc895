#ifndef QUARRIX_ANALYSIS_TRAVELTIME_CURVE_H
#define QUARRIX_ANALYSIS_TRAVELTIME_CURVE_H

#include <vector>

// The first-arrival curve of a shot gather, followed across the traces by dynamic programming.
//
// The traces come in their order along the line, each with a score for every time of a common
// grid (higher: more like a first break there). The curve is the path of highest total score
// that falls towards its apex and then rises away from it (either part may be empty), with the
// time between neighbouring traces within the apparent velocities: |dt| between |dx| / vmax and
// |dx| / vmin (up to `tolerance` grid steps beyond them at a cost). Without bounds (no positions), any step up to
// `free_step` grid steps keeps the same fall-then-rise shape.
struct Curve_Bounds {
    bool bounded = true;
    double vmin = 100.0, vmax = 8000.0;
    double step = 0.001;      // seconds per grid step
    long tolerance = 1;       // grid steps beyond the bounds, each step there costing `penalty`
    float penalty = 0.5f;
    long free_step = 100;     // grid steps, when not bounded
};

// scores[t][k]: trace t (in line order), grid time k (a number or -infinity, never NaN); positions[t]
// along the line.
// Returns the grid time of each trace on the best path.
std::vector<long> follow_first_arrivals(const std::vector<std::vector<float>>& scores,
                                        const std::vector<double>& positions, const Curve_Bounds& bounds);

#endif
