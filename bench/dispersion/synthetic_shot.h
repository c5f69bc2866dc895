#ifndef QUARRIX_BENCH_SYNTHETIC_SHOT_H
#define QUARRIX_BENCH_SYNTHETIC_SHOT_H

#include <cstdint>
#include <string>

#include "seg2/seg2record.h"

// A synthetic MASW shot: surface waves whose phase velocity c(f) is known, synthesised trace by
// trace in the frequency domain with the phase delay x / c(f), geometric spreading 1 / sqrt(x)
// and attenuation exp(-pi f x / (Q c)), band-limited noise added at a signal-to-noise ratio.
struct Shot_Layout {
    int receivers = 24;
    double spacing = 1.0;         // m
    double source_offset = 5.0;   // m, to the first receiver
    double snr = 20.0;            // RMS of the waves over RMS of the noise, per trace, in their band
    bool higher_mode = false;     // a first higher mode from 20 Hz, stronger than the fundamental from about 30 to 50 Hz
    std::uint64_t seed = 1;
    double interval = 0.0005;     // s
    int samples = 4000;
};

// The fundamental mode's phase velocity: 500 m/s at 3 Hz falling smoothly to 148 m/s at 60 Hz.
double fundamental_velocity(double f);
// The higher mode's.
double higher_velocity(double f);

seg2record make_synthetic_shot(const Shot_Layout& layout);

std::string describe(const Shot_Layout& layout);

#endif
