// The first-arrival curve search against a plain scan of every step between neighbouring traces:
// the sliding maxima and the shared margins of the search must choose the very path the scan
// does, ties included (the latest of equal maxima, the rising part before the apex on a tie).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/traveltime_curve.h"

namespace {

constexpr float lowest = -std::numeric_limits<float>::infinity();

struct Best {
    float value = lowest;
    long at = -1;
};

// The largest of in[l0 .. l1] cut to the grid, the latest of equal ones, on top of `best`.
void scan(const std::vector<float>& in, long l0, long l1, Best& best) {
    const long n = static_cast<long>(in.size());
    for (long j = std::max(0L, l0); j <= std::min(n - 1, l1); ++j)
        if (in[j] >= best.value) best.value = in[j], best.at = j;
}

// The best previous time for time k: within [k + from, k + to] free, `tol` steps beyond at `pen`.
Best step(const std::vector<float>& in, long k, long from, long to, long tol, float pen) {
    Best band;
    if (pen <= 0.0f) {
        scan(in, k + from - tol, k + to + tol, band);
        return band;
    }
    scan(in, k + from, k + to, band);
    if (tol <= 0) return band;
    Best margin;
    scan(in, k + from - tol, k + from - 1, margin);
    scan(in, k + to + 1, k + to + tol, margin);
    if (margin.at >= 0 && margin.value != lowest && margin.value - pen > band.value)
        band = {margin.value - pen, margin.at};
    return band;
}

std::vector<long> plain_search(const std::vector<std::vector<float>>& scores, const std::vector<double>& positions,
                               const Curve_Bounds& b) {
    const std::size_t traces = scores.size();
    const long n = static_cast<long>(scores[0].size());
    std::vector<float> fall(scores[0]), rise(scores[0]);
    std::vector<std::vector<long>> back_fall(traces, std::vector<long>(n, -1)), back_rise = back_fall;
    for (std::size_t t = 1; t < traces; ++t) {
        long lo = 0, hi = b.free_step;
        if (b.bounded) {
            const double dx = std::fabs(positions[t] - positions[t - 1]);
            lo = static_cast<long>(std::floor(dx / b.vmax / b.step));
            hi = static_cast<long>(std::ceil(dx / b.vmin / b.step));
        }
        std::vector<float> next_fall(n), next_rise(n);
        for (long k = 0; k < n; ++k) {
            const float s = scores[t][k];
            const Best on_rise = step(rise, k, -hi, -lo, b.tolerance, b.penalty);
            const Best apex = step(fall, k, -hi, hi, b.tolerance, b.penalty);
            const Best on_fall = step(fall, k, lo, hi, b.tolerance, b.penalty);
            next_fall[k] = on_fall.value == lowest ? lowest : on_fall.value + s;
            back_fall[t][k] = on_fall.at;
            if (on_rise.value >= apex.value) {
                next_rise[k] = on_rise.value == lowest ? lowest : on_rise.value + s;
                back_rise[t][k] = on_rise.at;
            } else {
                next_rise[k] = apex.value + s;
                back_rise[t][k] = apex.at < 0 ? -1 : -2 - apex.at;
            }
        }
        fall.swap(next_fall);
        rise.swap(next_rise);
    }
    long k = 0;
    int phase = 0;
    float best = lowest;
    for (long j = 0; j < n; ++j) {
        if (fall[j] > best) best = fall[j], k = j, phase = 0;
        if (rise[j] > best) best = rise[j], k = j, phase = 1;
    }
    std::vector<long> path(traces);
    for (std::size_t t = traces; t-- > 0;) {
        path[t] = k;
        if (t == 0) break;
        long p = phase == 0 ? back_fall[t][k] : back_rise[t][k];
        if (p == -1) p = k;
        if (p <= -2) phase = 0, p = -2 - p;
        k = p;
    }
    return path;
}

TEST(TraveltimeCurve, FollowsThePathOfAPlainScanOfEveryStep) {
    std::mt19937 random(20261221);
    // A few score levels make many ties; blocked times (far below) and unreachable ones
    // (-infinity) as the picker's searches hold them.
    int mismatches = 0, searched = 0;
    for (int gather = 0; gather < 3000; ++gather) {
        const int traces = 1 + static_cast<int>(random() % 14), n = 1 + static_cast<int>(random() % 48);
        const int levels = 1 + static_cast<int>(random() % 6);
        std::vector<std::vector<float>> scores(traces, std::vector<float>(n));
        for (auto& row : scores)
            for (float& v : row) {
                const unsigned r = random() % 40;
                v = r == 0 ? lowest : r == 1 ? -1e30f : static_cast<float>(random() % levels) * 0.25f - 0.5f;
            }
        std::vector<double> positions(traces);
        double x = 0.0;
        for (double& p : positions) {
            p = x;
            x += static_cast<double>(random() % 5) * 1.5 - (random() % 6 == 0 ? 6.0 : 0.0);
        }
        Curve_Bounds bounds;
        bounds.bounded = random() % 2 == 0;
        bounds.vmin = 50.0 + random() % 400;
        bounds.vmax = bounds.vmin + random() % 4000;
        bounds.step = 0.001 * (1 + random() % 4);
        bounds.tolerance = static_cast<long>(random() % 4);
        bounds.penalty = static_cast<float>(random() % 3) * 0.25f;
        bounds.free_step = static_cast<long>(random() % 60);
        ++searched;
        if (follow_first_arrivals(scores, positions, bounds) != plain_search(scores, positions, bounds)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << "of " << searched << " searches";
}

}  // namespace
