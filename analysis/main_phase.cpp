/*
 * Two passes over the same window, at most two periods long: the first finds the largest swing,
 * the second steps from lobe to lobe until one peaks at half of it.
 */
#include "analysis/main_phase.h"

#include <algorithm>
#include <cmath>

long main_phase_start(const std::vector<double>& x, long onset, double period) {
    const long n = static_cast<long>(x.size());
    if (onset < 0 || onset >= n) return onset;
    const long end = std::min(n, onset + std::max(2L, std::lround(2.0 * period)));
    double largest = 0.0;
    for (long k = onset; k < end; ++k) largest = std::max(largest, std::fabs(x[static_cast<std::size_t>(k)]));
    if (!(largest > 0.0)) return onset;
    long k = onset;
    while (k < end) {
        const bool positive = x[static_cast<std::size_t>(k)] >= 0.0;
        long j = k;
        double peak = 0.0;
        while (j < end && (x[static_cast<std::size_t>(j)] >= 0.0) == positive) {
            peak = std::max(peak, std::fabs(x[static_cast<std::size_t>(j)]));
            ++j;
        }
        // From the onset, samples 1, 2, -6, -10 give a largest of 10: the first lobe peaks at 2,
        // below 5, so the second is returned, at onset + 2.
        if (peak >= 0.5 * largest) return k;
        k = j;
    }
    return onset;
}
