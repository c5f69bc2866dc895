#include "analysis/onset_candidates.h"

#include <algorithm>
#include <cmath>

#include "analysis/characteristic_functions.h"

namespace {

// The drift is the moving average over this long before each sample.
constexpr double drift_seconds = 0.02;
// A rise counts when the short window after a sample holds this many times the energy of the
// long window before it (plus the trace's noise floor).
constexpr double least_ratio = 3.0;

}  // namespace

std::vector<std::size_t> onset_candidates(const float* samples, std::size_t n, double interval, std::size_t most) {
    std::vector<std::size_t> found;
    if (n < 16 || !(interval > 0.0) || most == 0) return found;
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k) x[k] = std::isfinite(samples[k]) ? samples[k] : 0.0;
    const long half = std::max(1L, static_cast<long>(std::lround(drift_seconds / interval / 2.0)));
    Running_Sums sums(x);
    const double period = remove_drift_in_place(x, half, sums);
    // The short window about one period of the trace's dominant frequency, the long one five.
    const long length = static_cast<long>(n);
    const long shorter = std::clamp(static_cast<long>(std::lround(period)), 3L, std::max(3L, length / 8));
    const long longer = 5 * shorter;
    const double floor = std::max(noise_floor(sums, shorter), 1e-30);

    // The ratio at every sample, then its local maxima above the least ratio, at least a short
    // window apart.
    std::vector<double> ratio(n, 0.0);
    for (long k = 1; k + 1 < length; ++k) {
        const double after = sums.mean_energy(k, k + shorter, 0.0);
        const double before = sums.mean_energy(k - longer, k, 0.0);
        ratio[static_cast<std::size_t>(k)] = after / (before + floor);
    }
    struct Rise {
        double strength;
        long at;
    };
    // The strongest sample of each run above the least ratio; of two closer than a short window
    // the stronger stays.
    std::vector<Rise> rises;
    for (long k = 1; k + 1 < length; ++k) {
        const double r = ratio[static_cast<std::size_t>(k)];
        if (r < least_ratio) continue;
        const bool continues = !rises.empty() && k - rises.back().at <= shorter;
        if (!continues) rises.push_back({r, k});
        else if (r > rises.back().strength) rises.back() = {r, k};
    }
    std::stable_sort(rises.begin(), rises.end(), [](const Rise& a, const Rise& b) { return a.strength > b.strength; });
    if (rises.size() > most) rises.resize(most);
    for (const Rise& rise : rises) {
        // The onset among the samples of the long window before the rise and the short one after.
        const long a = rise.at - longer, b = rise.at + shorter;
        const long onset = aic_onset(sums, a, b, rise.at - longer / 2, rise.at + shorter / 2);
        found.push_back(static_cast<std::size_t>(std::clamp(onset, 0L, length - 1)));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
