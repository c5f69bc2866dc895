#ifndef QUARRIX_ANALYSIS_DISPERSION_RIDGE_H
#define QUARRIX_ANALYSIS_DISPERSION_RIDGE_H

#include <optional>
#include <vector>

#include "analysis/dispersion.h"

// The curves picked from a normalised image.

// Per frequency the velocity of the grid's largest power, as the MASW packages report it (not
// refined); none where the column is all zero.
std::vector<std::optional<double>> image_peaks(const Dispersion_Image& image);

// A peak is clear where its power is at least this many times the median of its column.
constexpr double clear_peak_ratio = 1.5;
// From one frequency to the next the ridge moves to a local maximum within this fraction of
// its last velocity, or is left out there.
constexpr double ridge_reach = 0.10;

// A start of the ridge counts once the ridge has been followed from it over this many
// frequencies in a row.
constexpr std::size_t ridge_run = 5;

// The fundamental mode: from the lowest frequency whose largest power is a clear peak (inside
// the grid, not at its first or last velocity) and from which the ridge goes on over ridge_run
// frequencies in a row (a start that it does not follow so far is dropped and a start looked
// for again from the frequency where it was lost), upwards, each frequency taking the clear local
// maximum nearest the last velocity found, within ridge_reach of it, so that a higher mode that
// is stronger over some band does not pull the curve away; each point refined by the parabola
// through the peak and its two neighbours. A frequency without such a maximum is left out and
// the next one is compared with the last velocity found.
std::vector<Curve_Point> fundamental_mode(const Dispersion_Image& image);

#endif
