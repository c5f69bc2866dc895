#ifndef QUARRIX_BENCH_SYNTHETIC_GATHER_H
#define QUARRIX_BENCH_SYNTHETIC_GATHER_H

#include <cstdint>
#include <string>
#include <vector>

#include "seg2/seg2record.h"

// A synthetic refraction shot gather with known first-break onsets.
struct Synthetic_Gather {
    seg2record record;
    std::vector<double> onset;    // seconds after the shot; NaN for a trace without an arrival
    std::vector<bool> live;       // an arrival within the record, scored
    std::vector<bool> dead;       // dead, noise-only or auxiliary channel: no pick wanted
                                  // (neither: an arrival at the record's very start, not scored)
    double interval = 0.0;        // seconds
    bool far_weak = false;        // the far arrivals weak and low under long-period noise, an air wave behind
    std::string description;      // the drawn parameters, for a look at a failing case
};

// One gather drawn from `seed`, its first arrival at the given peak signal-to-noise ratio
// (peak amplitude of the first arrival over the RMS of the noise before it, per trace; for a
// far-weak gather, of its median trace). Without far_weak_share, no gather is far-weak: the
// gathers of earlier versions of the benchmark.
Synthetic_Gather make_synthetic_gather(std::uint64_t seed, double snr, bool far_weak_share = true);

#endif
