#ifndef QUARRIX_ANALYSIS_DISPERSION_RECORD_H
#define QUARRIX_ANALYSIS_DISPERSION_RECORD_H

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/dispersion.h"

class seg2record;

// Which traces of a record make its dispersion image, and the samples of each, worked out from
// the headers before the samples are read.
//   - the offset of a trace: the horizontal distance from its SOURCE_LOCATION to its
//     RECEIVER_LOCATION (x and y); the traces within -offset, ordered near to far (equal offsets
//     in trace order);
//   - the time of sample m: by the delay reading (ops/sample_time.h); the window from the sample
//     nearest TMIN to the one nearest TMAX, both kept, by default from the sample nearest the
//     shot to the trace's last;
//   - the frequencies: dispersion_frequencies for the longest window.
struct Dispersion_Plan {
    std::vector<std::size_t> traces;   // indices into the record, near to far
    std::vector<double> offsets;
    std::vector<std::size_t> first;    // the window's first sample, per used trace
    std::vector<std::size_t> count;    // its number of samples
    std::vector<double> first_time;    // the time of that sample after the shot
    double interval = 0.0;
    Frequency_Bins bins;
    std::vector<std::string> warnings; // FMAX brought down to the Nyquist frequency
};

// Refuses (std::invalid_argument, the message naming the record as `name`) a record without a
// SAMPLE_INTERVAL, with traces of different sample intervals, a trace without SOURCE_LOCATION
// or RECEIVER_LOCATION, fewer than 3 traces in the offset range, offsets all equal, a window
// outside the record, or frequencies above its Nyquist frequency.
Dispersion_Plan plan_dispersion(const seg2record& record, const Dispersion_Settings& settings, const std::string& name);

// The gather of the plan from the record's samples (loaded): each used trace in physical units
// (DESCALING_FACTOR / STACK, a missing factor 1), linearly detrended over its whole length, then
// cut to its window.
Surface_Gather dispersion_gather(const seg2record& record, const Dispersion_Plan& plan);

// Both, and the image.
Dispersion_Image record_dispersion(const seg2record& record, const Dispersion_Plan& plan,
                                   const Dispersion_Settings& settings);

#endif
