#ifndef QUARRIX_ANALYSIS_ONSET_CANDIDATES_H
#define QUARRIX_ANALYSIS_ONSET_CANDIDATES_H

#include <cstddef>
#include <vector>

// The places in a trace where an arrival could begin: where the energy of a short window after
// a sample rises well above that of a longer window before it, each placed by Maeda's AIC on
// the samples around the rise. A reviewer who points near an onset is taken to the nearest of
// them; they are not picks (a trace has several: the first break, later arrivals, noise bursts).
//
// `samples` are the trace's n values; `interval` its sample interval in seconds (above 0).
// Returns sample indices in increasing order, at most `most` of them (the strongest rises kept).
std::vector<std::size_t> onset_candidates(const float* samples, std::size_t n, double interval,
                                          std::size_t most = 24);

#endif
