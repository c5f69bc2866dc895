#ifndef QUARRIX_ANALYSIS_ONSET_SCORES_H
#define QUARRIX_ANALYSIS_ONSET_SCORES_H

// What the first-break picker measures on one trace: where an arrival leaves the noise, how
// clearly (the contrast of the energy after over before), how it matches a neighbour's, and the
// period of the wave that rises there. The record-level picking (analysis/first_breaks.cpp)
// decides with these.
#include <vector>

#include "analysis/characteristic_functions.h"
#include "ops/keyword_numbers.h"
#include "ops/sample_time.h"

namespace onset_scores {

// One trace as the picker works on it.
struct Trace_Work {
    std::vector<double> x;   // samples less their drift
    Running_Sums sums{std::vector<double>()};
    Sample_Time time;
    bool dead = true;
    bool has_position = false;
    Location receiver;
    double position = 0.0;   // along the line, or the trace number
    double noise = 0.0;      // noise floor, mean square
    long onset = -1;         // sample index of the pick
    long quiet_from = 0;     // the first sample after a trigger burst at the record's start
    double quality = 0.0;
};

// The median of the values (0 for none).
double median(std::vector<double> v);

// The sample nearest time t of the trace.
long sample_at(const Trace_Work& w, double t);

// Mean square of `after` samples from s over that of `before` samples up to s: the contrast of
// an onset at s.
double contrast(const Trace_Work& w, long s, long after, long before);

// Normalised cross-correlation of trace a around sample sa with trace b around sb + lag,
// over [-lead, len) samples; the lag in [-reach, reach] of largest |cc|, and that cc.
double best_lag(const Trace_Work& a, long sa, const Trace_Work& b, long sb, long lead, long len, long reach,
                long& lag);

// Where the arrival found near sample o (with a window of L samples) leaves the noise: its first
// sample well above the noise before it, then back along its rising flank while it stays above
// the noise level; no earlier than `first`.
long leave_noise(const Trace_Work& w, long o, long L, long first);

// An onset on the first flank of an arrival taken back to where the arrival rises from rest: a
// wave that starts from rest leaves it with no slope, and its first swing, from rest to its
// first peak, lasts about as long as the swing after that peak (half a period). Walking back
// from `onset` no further than that, the onset is where the slope of the trace (over a
// sixteenth of the window L) falls to LN_LO times the slope of the noise before it; where it
// stays above, the point that swing before the peak. Noise slower than the arrivals (the
// ground's unrest) keeps the trace off zero and raises its level, which puts the first sample
// well above that level far up an emergent flank, while its slope stays small. `onset` itself
// where the flank does not stand out of the noise's slope or its turns cannot be told; never
// later than `onset`.
long rest_onset(const Trace_Work& w, long onset, long L, long first);

// The period in samples of the wave that first rises above `level` in [k, end); 0 when nothing
// rises there, when fewer than four zero crossings follow, or when the sample lies within one
// such period of the record's start.
double period_after(const Trace_Work& w, long k, long end, double level);

}  // namespace onset_scores

#endif
