#ifndef QUARRIX_ANALYSIS_TRACE_CONDITIONING_H
#define QUARRIX_ANALYSIS_TRACE_CONDITIONING_H

#include <vector>

// What the first-break picker does to a trace's samples before it looks for arrivals.

// The dominant period in samples of x[a, b) (cut to the trace), from the energy of its
// differences against its energy; 0 when the piece holds no energy.
double period_of_piece(const std::vector<double>& x, long a, long b);

// A burst at the start of a trace that is no arrival: the cross-talk of the trigger, energy
// from the trace's first samples on (at time 0, `start`) far above the quietest part of the
// trace and of a much shorter period than the trace's own waves, or than `ground_period` (the
// period in samples of the record's waves, when the trace's own later samples are noise of as
// high a frequency as the burst). Returns its period in samples, or 0 when the trace starts
// with no such burst.
double trigger_burst_period(const std::vector<double>& x, long start, double ground_period = 0.0);

// Where such a burst of the given period ends: the first block (of four periods) from `start`
// whose share of energy in the samples' differences has fallen to a quarter of the burst's.
long trigger_burst_end(const std::vector<double>& x, long start, double period);

// Zero-phase smoothing: a centred moving average of `length` samples run twice (a triangle of
// twice that length), which takes out what is of a period shorter than `length` and moves no
// arrival's time. In place; nothing happens for a length below 2.
void smooth_zero_phase(std::vector<double>& x, long length);

#endif
