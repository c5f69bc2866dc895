#ifndef QUARRIX_ANALYSIS_ARRIVAL_ENVELOPE_H
#define QUARRIX_ANALYSIS_ARRIVAL_ENVELOPE_H

#include <vector>

// The first arrivals on one side of a source as a function of the distance from it: a concave,
// piecewise-linear curve, the lower envelope of a few straight refracted branches (each faster
// layer takes over farther out, so each branch is flatter than the one before it).
struct Arrival_Envelope {
    struct Branch {
        double slope = 0.0;  // seconds per unit of distance
        double intercept = 0.0;
    };
    std::vector<Branch> branches;  // nearest first; empty when nothing could be fitted
    // The earliest of the branches' times at distance d (the curve's time there).
    double at(double d) const;
};

// The envelope of up to three branches that fits the picks (distance, time, weight) best,
// robustly: a pick's misfit counts by its weight up to `cap` seconds (an outlier costs no more
// than that), and each branch beyond the first costs `cap` as well, so that a branch is added
// only where it explains picks better. Each branch is fitted to a run of at least three picks
// in distance order by weighted least absolute deviations, the picks more than `cap` off it all
// but left out (a run of picks on a later wave does not draw it). The picks may come in any order;
// fewer than three give no envelope. Deterministic.
Arrival_Envelope fit_arrival_envelope(const std::vector<double>& distance, const std::vector<double>& time,
                                      const std::vector<double>& weight, double cap);

#endif
