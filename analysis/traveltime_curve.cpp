#include "analysis/traveltime_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>

namespace {

constexpr float lowest = -std::numeric_limits<float>::infinity();

// out[k] = max of in[k + from .. k + to] (cut to the grid), with where it was; lowest when empty.
void window_max(const std::vector<float>& in, long from, long to, std::vector<float>& out, std::vector<std::int32_t>& where) {
    const long n = static_cast<long>(in.size());
    out.assign(in.size(), lowest);
    where.assign(in.size(), -1);
    if (from > to) return;
    std::deque<long> q;  // candidate indices, values falling
    long next = 0;       // next index to push
    for (long k = 0; k < n; ++k) {
        const long a = std::max(0L, k + from), b = std::min(n - 1, k + to);
        if (b < a) continue;
        if (next < a) {
            next = a;
            q.clear();
        }
        while (next <= b) {
            while (!q.empty() && in[q.back()] <= in[next]) q.pop_back();
            q.push_back(next++);
        }
        while (!q.empty() && q.front() < a) q.pop_front();
        if (!q.empty()) {
            out[k] = in[q.front()];
            where[k] = static_cast<std::int32_t>(q.front());
        }
    }
}

}  // namespace

std::vector<long> follow_first_arrivals(const std::vector<std::vector<float>>& scores,
                                        const std::vector<double>& positions, const Curve_Bounds& bounds) {
    const std::size_t traces = scores.size();
    std::vector<long> path(traces, 0);
    if (traces == 0) return path;
    const long n = static_cast<long>(scores[0].size());
    if (n == 0) return path;
    // Totals of the falling (0) and rising (1) parts; back[t][phase][k] = (phase', k') packed.
    std::vector<float> fall(scores[0]), rise(scores[0]);
    std::vector<std::vector<std::int32_t>> back_fall(traces), back_rise(traces);
    std::vector<float> m1, m2, m3;
    std::vector<std::int32_t> w1, w2, w3;
    for (std::size_t t = 1; t < traces; ++t) {
        long lo = 0, hi = bounds.free_step;
        if (bounds.bounded) {
            const double dx = std::fabs(positions[t] - positions[t - 1]);
            lo = static_cast<long>(std::floor(dx / bounds.vmax / bounds.step)) - bounds.tolerance;
            hi = static_cast<long>(std::ceil(dx / bounds.vmin / bounds.step)) + bounds.tolerance;
            lo = std::max(lo, -bounds.tolerance);
        } else {
            lo = -bounds.tolerance;
        }
        window_max(rise, -hi, -lo, m1, w1);   // rising on: k' in [k - hi, k - lo]
        window_max(fall, -hi, hi, m2, w2);    // the apex between the two traces
        window_max(fall, lo, hi, m3, w3);     // falling on: k' in [k + lo, k + hi]
        std::vector<float> new_fall(n), new_rise(n);
        back_fall[t].assign(n, -1);
        back_rise[t].assign(n, -1);
        const std::vector<float>& s = scores[t];
        for (long k = 0; k < n; ++k) {
            new_fall[k] = m3[k] == lowest ? lowest : m3[k] + s[k];
            back_fall[t][k] = w3[k];
            if (m1[k] >= m2[k]) {
                new_rise[k] = m1[k] == lowest ? lowest : m1[k] + s[k];
                back_rise[t][k] = w1[k];  // from rising
            } else {
                new_rise[k] = m2[k] + s[k];
                back_rise[t][k] = w2[k] < 0 ? -1 : -2 - w2[k];  // from falling
            }
        }
        fall.swap(new_fall);
        rise.swap(new_rise);
    }
    // The best end, then back along the path.
    long k = 0;
    int phase = 0;
    float best = lowest;
    for (long j = 0; j < n; ++j) {
        if (fall[j] > best) best = fall[j], k = j, phase = 0;
        if (rise[j] > best) best = rise[j], k = j, phase = 1;
    }
    for (std::size_t t = traces; t-- > 0;) {
        path[t] = k;
        if (t == 0) break;
        std::int32_t b = phase == 0 ? back_fall[t][k] : back_rise[t][k];
        if (b == -1) b = static_cast<std::int32_t>(k);  // unreachable: stay
        if (b <= -2) {
            phase = 0;
            b = -2 - b;
        }
        k = b;
    }
    return path;
}
