// The measures of an onset on one trace, which the first-break picker decides with.
#include "analysis/onset_scores.h"

#include <algorithm>
#include <cmath>

namespace onset_scores {

namespace {

// The onset along the arrival's first flank: the first sample above LN_HI noise levels whose
// half window holds LN_E times the noise energy; drawn back from where the flank crosses LN_LO
// levels towards zero (LN_X of the straight line through the two crossings, at most LN_CAP
// samples).
constexpr double LN_HI = 4.0, LN_LO = 2.75, LN_E = 5.85, LN_X = 1.2, LN_CAP = 1.62;

}  // namespace

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const std::size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(m), v.end());
    return v[m];
}

long sample_at(const Trace_Work& w, double t) {
    return std::lround((t - w.time.first) / w.time.interval);
}

// Mean square after over before a sample: the contrast of an onset there.
double contrast(const Trace_Work& w, long s, long after, long before) {
    const double e = std::max(w.noise * 0.05, 1e-30);
    const double a = w.sums.mean_energy(s, s + after, w.noise);
    const double b = w.sums.mean_energy(s - before, s, w.noise);
    return (a + e) / (b + e);
}

// Normalised cross-correlation of trace a around sample sa with trace b around sb + lag,
// over [-lead, len) samples; the lag in [-reach, reach] of largest |cc|.
double best_lag(const Trace_Work& a, long sa, const Trace_Work& b, long sb, long lead, long len, long reach,
                long& lag) {
    const long na = static_cast<long>(a.x.size()), nb = static_cast<long>(b.x.size());
    double best = 0.0;
    lag = 0;
    const double* x = a.x.data();
    const double* y = b.x.data();
    for (long d = -reach; d <= reach; ++d) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        // The offsets k whose samples both traces hold, in the order they are summed.
        const long from = std::max({-lead, -sa, -(sb + d)}), to = std::min({len, na - sa, nb - sb - d});
        for (long k = from; k < to; ++k) {
            const double u = x[sa + k], v = y[sb + d + k];
            ab += u * v;
            aa += u * u;
            bb += v * v;
        }
        if (aa <= 0.0 || bb <= 0.0) continue;
        const double cc = ab / std::sqrt(aa * bb);
        if (std::fabs(cc) > std::fabs(best)) {
            best = cc;
            lag = d;
        }
    }
    return best;
}

// Where the arrival found near sample o leaves the noise: its first sample well above the noise
// before it, then back along its rising flank while it stays above the noise level.
long leave_noise(const Trace_Work& w, long o, long L, long first) {
    const long n = static_cast<long>(w.x.size());
    const double sigma = std::sqrt(w.sums.mean_energy(o - 3 * L, o - L / 4, w.noise));
    long j = -1;
    // The first sample above the noise that begins more than a passing peak of it: the half
    // window after it holds well more energy than the noise.
    for (long k = std::max(first, o - L / 2); k < std::min(n, o + 2 * L); ++k)
        if (std::fabs(w.x[k]) > LN_HI * sigma && w.sums.mean_energy(k, k + std::max(2L, L / 2), 0.0) > LN_E * sigma * sigma) {
            j = k;
            break;
        }
    if (j < 0) return o;
    // Along the flank: where it crosses 1.5 and 4 noise levels, drawn back to zero.
    const double sign = w.x[j] > 0.0 ? 1.0 : -1.0;
    long k = j;
    while (k > first && sign * w.x[k - 1] > LN_LO * sigma) --k;
    if (k == first) return k;
    auto crossing = [&](double level, long from) {
        for (long i = from; i <= j; ++i)
            if (sign * w.x[i] >= level) {
                const double a = sign * w.x[i - 1], b = sign * w.x[i];
                return static_cast<double>(i - 1) + (level - a) / std::max(b - a, 1e-30);
            }
        return static_cast<double>(j);
    };
    const double ta = crossing(LN_LO * sigma, k), tb = crossing(LN_HI * sigma, k);
    const double t0 = ta - LN_X * std::min(tb - ta, LN_CAP) * LN_LO / (LN_HI - LN_LO);
    return std::max(first, static_cast<long>(std::lround(t0)));
}

long rest_onset(const Trace_Work& w, long onset, long L, long first) {
    const long n = static_cast<long>(w.x.size());
    const double* x = w.x.data();
    // The slope at k: the change over the 2 h samples around it (a sixteenth of the window).
    const long h = std::max(1L, L / 32);
    const long a = onset - 3 * L, b = onset - L / 4;
    if (a - h < first || b <= a || onset + 4 * L >= n) return onset;
    auto slope = [&](long k) { return x[k + h] - x[k - h]; };
    double e = 0.0;
    for (long k = a; k < b; ++k) e += slope(k) * slope(k);
    const double noise_slope = std::sqrt(e / static_cast<double>(b - a));
    const double sigma = std::sqrt(w.sums.mean_energy(a, b, w.noise));
    const double sign = slope(onset) > 0.0 ? 1.0 : -1.0;
    if (!(sign * slope(onset) > LN_HI * noise_slope)) return onset;
    // The first two turns of the wave after the onset: each a peak or trough from which it
    // swings back by more than LN_LO noise levels.
    long turn[2] = {-1, -1};
    {
        int found = 0;
        double direction = sign, extreme = x[onset];
        long at = onset;
        for (long j = onset + 1; j < onset + 4 * L && found < 2; ++j) {
            if (direction * (x[j] - extreme) > 0.0) {
                extreme = x[j];
                at = j;
            } else if (direction * (extreme - x[j]) > LN_LO * sigma) {
                turn[found++] = at;
                direction = -direction;
                extreme = x[j];
                at = j;
            }
        }
        if (found < 2) return onset;
    }
    const long rest = std::max(first, turn[0] - (turn[1] - turn[0]));
    if (rest >= onset) return onset;
    long k = onset;
    while (k > rest && sign * slope(k - 1) > LN_LO * noise_slope) --k;
    if (k <= rest) return rest;
    // Where the slope crosses that level, to the nearest sample.
    const double u = sign * slope(k - 1), v = sign * slope(k), level = LN_LO * noise_slope;
    const double t0 = static_cast<double>(k - 1) + (level - u) / std::max(v - u, 1e-300);
    return std::clamp(static_cast<long>(std::lround(t0)), rest, onset);
}

// The period in samples of the wave that first rises above `level` in [k, end): four zero
// crossings after that sample span one and a half periods. 0 when nothing rises there, when
// fewer crossings follow, or when the sample lies within one such period of the record's start
// (an arrival there is shaped by the start of the drift filter).
double period_after(const Trace_Work& w, long k, long end, double level) {
    const long n = static_cast<long>(w.x.size());
    end = std::min(end, n);
    while (k < end && std::fabs(w.x[k]) <= level) ++k;
    if (k >= end) return 0.0;
    long crossings[4];
    int counted = 0;
    for (long j = k + 1; j < n && counted < 4; ++j)
        if ((w.x[j - 1] < 0.0) != (w.x[j] < 0.0)) crossings[counted++] = j;
    if (counted < 4) return 0.0;
    const double period = 2.0 * static_cast<double>(crossings[3] - crossings[0]) / 3.0;
    return static_cast<double>(k) < period ? 0.0 : period;
}

}  // namespace onset_scores
