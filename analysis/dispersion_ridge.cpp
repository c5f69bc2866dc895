/*
 * Picks two curves from an image whose columns are already normalised. One takes each frequency's
 * largest power by itself; the other follows a ridge upwards in frequency, carrying the last
 * velocity from column to column. A ridge is provisional until it has enough points, and is taken
 * back off the end of the curve if it is lost sooner. Clearness is judged against the median of
 * the same column, so a broad, flat column gives no point.
 */
#include "analysis/dispersion_ridge.h"

#include <algorithm>
#include <cmath>

std::vector<std::optional<double>> image_peaks(const Dispersion_Image& image) {
    const std::size_t nf = image.frequencies.size(), nv = image.velocities.size();
    std::vector<std::optional<double>> peaks(nf);
    for (std::size_t k = 0; k < nf; ++k) {
        std::size_t best = 0;
        double top = 0.0;
        for (std::size_t j = 0; j < nv; ++j) {
            const double p = image.power_at(j, k);
            // The strict comparison gives a tie to the first velocity of the grid, and leaves a
            // column of zeros without a peak.
            if (p > top) {
                top = p;
                best = j;
            }
        }
        if (top > 0.0) peaks[k] = image.velocities[best];
    }
    return peaks;
}

namespace {

double column_median(const Dispersion_Image& image, std::size_t k, std::vector<double>& scratch) {
    const std::size_t nv = image.velocities.size();
    scratch.resize(nv);
    for (std::size_t j = 0; j < nv; ++j) scratch[j] = image.power_at(j, k);
    const std::size_t mid = nv / 2;
    // Only the middle element is put in place, with nothing larger before it. For an even count
    // the lower middle value is therefore the largest of the front part: 0.1, 0.2, 0.4, 1.0 gives
    // 0.3.
    std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(mid), scratch.end());
    if (nv % 2 == 1) return scratch[mid];
    const double upper = scratch[mid];
    return 0.5 * (upper + *std::max_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(mid)));
}

// The point of the parabola's top through grid velocities j - 1, j, j + 1.
Curve_Point refined(const Dispersion_Image& image, std::size_t j, std::size_t k) {
    // Needs a neighbour on both sides, so j must lie from 1 to nv - 2; both callers keep to that.
    const double a = image.power_at(j - 1, k), b = image.power_at(j, k), c = image.power_at(j + 1, k);
    const double curvature = a - 2.0 * b + c;
    double shift = 0.0;
    // Powers 0.6, 1.0, 0.8 give a curvature of -0.6, a shift of 0.167 grid steps and a power of
    // 1.008, so a refined power can exceed 1. Without downward curvature the grid point stands.
    if (curvature < 0.0) shift = std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
    const double dv = image.velocities[j + 1] - image.velocities[j];
    Curve_Point p;
    p.frequency = image.frequencies[k];
    p.velocity = image.velocities[j] + shift * dv;
    p.power = b - 0.25 * (a - c) * shift;
    return p;
}

bool local_maximum(const Dispersion_Image& image, std::size_t j, std::size_t k) {
    const double p = image.power_at(j, k);
    // Unequal comparisons let a flat top count once, at its last point.
    return p > 0.0 && p >= image.power_at(j - 1, k) && p > image.power_at(j + 1, k);
}

}  // namespace

std::vector<Curve_Point> fundamental_mode(const Dispersion_Image& image) {
    std::vector<Curve_Point> curve;
    const std::size_t nf = image.frequencies.size(), nv = image.velocities.size();
    if (nv < 3) return curve;
    std::vector<double> scratch;
    std::size_t start = 0;  // the curve's first point of the ridge being followed
    bool started = false;
    double last = 0.0;
    // A start at column k: its largest power, a clear local maximum inside the grid.
    const auto try_start = [&](std::size_t k, double level) {
        std::size_t best = 0;
        double top = 0.0;
        for (std::size_t j = 0; j < nv; ++j)
            if (image.power_at(j, k) > top) {
                top = image.power_at(j, k);
                best = j;
            }
        // The tests for the two ends come before local_maximum, which reads both neighbours.
        if (!(top > 0.0) || top < level || best == 0 || best + 1 == nv || !local_maximum(image, best, k)) return;
        started = true;
        start = curve.size();
        curve.push_back(refined(image, best, k));
        last = curve.back().velocity;
    };
    for (std::size_t k = 0; k < nf; ++k) {
        // In a column whose top is 1, a median above 2/3 puts this level out of reach.
        const double level = clear_peak_ratio * column_median(image, k, scratch);
        if (!started) {
            try_start(k, level);
            continue;
        }
        // The clear local maximum nearest the last velocity, within reach.
        std::size_t best = 0;
        // Serves first as the reach and then as the smallest distance so far: from 300 the search
        // begins with 30.
        double nearest = ridge_reach * last;
        bool found = false;
        for (std::size_t j = 1; j + 1 < nv; ++j) {
            const double d = std::fabs(image.velocities[j] - last);
            if (d > nearest || !local_maximum(image, j, k) || image.power_at(j, k) < level) continue;
            // Of two maxima equally far away, the one earlier in the grid stays.
            if (found && d == nearest) continue;
            nearest = d;
            best = j;
            found = true;
        }
        if (found) {
            curve.push_back(refined(image, best, k));
            last = curve.back().velocity;
        } else if (curve.size() - start < ridge_run) {
            // A start that the ridge does not follow over ridge_run frequencies was no ridge:
            // its points go, and a start is looked for again from here.
            curve.resize(start);
            started = false;
            try_start(k, level);
        }
    }
    // A ridge begun too near the highest frequency to gain enough points is dropped as well.
    if (started && curve.size() - start < ridge_run) curve.resize(start);
    return curve;
}
