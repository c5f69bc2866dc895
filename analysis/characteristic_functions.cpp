/*
 * Prepares a trace for picking and measures it: drift is taken off, the dominant period and noise
 * floor are estimated, and an onset is placed by an information criterion. Running sums carry the
 * work, so that the mean and variance of a window need no pass over its samples. They can be built
 * from a finished trace or during drift removal, and they keep a pointer to the trace, which must
 * stay in place and unchanged while they are used.
 */
#include "analysis/characteristic_functions.h"

#include <algorithm>
#include <cmath>

// Entry 0 of each array stands for the empty sum, hence the extra one: 130 samples need 131
// energies and 3 held sums, at 0, 64 and 128. The energies may be unset until the caller fills
// them.
void Running_Sums::make_room(const std::vector<double>& x) {
    e_.resize(x.size() + 1);
    p_.assign((x.size() >> held_every) + 1, 0.0);
    x_ = x.data();
}

Running_Sums::Running_Sums(const std::vector<double>& x) {
    make_room(x);
    double* e = e_.data();
    double* p = p_.data();
    double s1 = 0.0, s2 = 0.0;
    e[0] = s2;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double v = x[k];
        s1 = s1 + v;
        s2 = s2 + v * v;
        e[k + 1] = s2;
        // True when k + 1 is a multiple of 64: k = 63 stores the sum of the first 64 samples in
        // p[1].
        if (((k + 1) & ((std::size_t(1) << held_every) - 1)) == 0) p[(k + 1) >> held_every] = s1;
    }
}

std::vector<double> remove_drift(const std::vector<double>& x, long half) {
    std::vector<double> out(x);
    remove_drift_in_place(out, half);
    return out;
}

namespace {

// remove_drift_in_place, with the running energies of the result written to `energies`
// (n + 1 numbers) and its running sums at every 64th sample to `held` when they are not null.
double drift_off(std::vector<double>& x, long half, double* energies, double* held) {
    const long n = static_cast<long>(x.size());
    if (energies) energies[0] = held[0] = 0.0;
    if (n == 0) return 0.0;
    // The running sums of the trace as it was, in a buffer each thread keeps from trace to
    // trace; each sample is replaced only once the sums hold it.
    thread_local std::vector<double> s;
    // The buffer only grows, so it may be longer than this trace; n, not its size, bounds the
    // loops.
    if (s.size() < x.size() + 1) s.resize(x.size() + 1);
    double* sum = s.data();
    double* v = x.data();
    sum[0] = 0.0;
    for (long k = 0; k < n; ++k) sum[k + 1] = sum[k] + v[k];
    const long width = 2 * half;
    double e = 0.0, d = 0.0, previous = 0.0, s1 = 0.0, s2 = 0.0;
    for (long k = 0; k < n; ++k) {
        // The window is cut at the start of the trace: with half = 2, sample 10 averages samples 6
        // to 10, while sample 0 averages itself alone and becomes 0.
        const long a = std::max(0L, k - width), b = k + 1;
        const double out = v[k] - (sum[b] - sum[a]) / static_cast<double>(b - a);
        v[k] = out;
        // Starts at the second sample, as dominant_period does, so both give the same period.
        if (k > 0) {
            e += out * out;
            d += (out - previous) * (out - previous);
        }
        previous = out;
        if (energies) {
            s1 = s1 + out;
            s2 = s2 + out * out;
            energies[k + 1] = s2;
            if (((k + 1) & 63) == 0) held[(k + 1) >> 6] = s1;
        }
    }
    return dominant_period_of(e, d);
}

}  // namespace

double remove_drift_in_place(std::vector<double>& x, long half) {
    return drift_off(x, half, nullptr, nullptr);
}

double remove_drift_in_place(std::vector<double>& x, long half, Running_Sums& sums) {
    // drift_off writes the mask 63 and the shift 6 as literals, so a change to held_every must be
    // made there too.
    static_assert(Running_Sums::held_every == 6, "drift_off holds the sums of every 64 samples");
    sums.make_room(x);
    return drift_off(x, half, sums.e_.data(), sums.p_.data());
}

double dominant_period(const std::vector<double>& x) {
    double e = 0.0, d = 0.0;
    for (std::size_t k = 1; k < x.size(); ++k) {
        e += x[k] * x[k];
        d += (x[k] - x[k - 1]) * (x[k] - x[k - 1]);
    }
    return dominant_period_of(e, d);
}

// Solves w = 2 sin(pi f dt) for the period 1 / (f dt). A ratio d / e of 2 gives s = 0.7071, an
// angle of pi / 4 and a period of 4 samples. Capping s at 1 makes 2 samples the shortest period; 0
// means no energy or no change.
double dominant_period_of(double e, double d) {
    if (e <= 0.0 || d <= 0.0) return 0.0;
    const double w = std::sqrt(d / e);  // 2 sin(pi f dt) for a pure tone
    const double s = std::min(w / 2.0, 1.0);
    return 3.14159265358979323846 / std::max(std::asin(s), 1e-6);
}

double noise_floor(const Running_Sums& sums, long block) {
    const long n = sums.size();
    block = std::max(1L, block);
    thread_local std::vector<double> m;
    m.clear();
    for (long a = 0; a + block <= n; a += block) m.push_back(sums.energy(a, a + block) / static_cast<double>(block));
    if (m.empty()) return sums.mean_energy(0, n, 0.0);
    // The lowest tenth: 25 blocks give q = 2, the third smallest, and fewer than ten give the
    // smallest. A last partial block is not counted.
    const std::size_t q = m.size() / 10;
    std::nth_element(m.begin(), m.begin() + static_cast<long>(q), m.end());
    return m[q];
}

long aic_onset(const Running_Sums& sums, long a, long b, long lo, long hi) {
    a = std::max(0L, a);
    b = std::min(sums.size() - 1, b);
    // Leaves at least two samples on each side of the split, b itself being part of the window.
    lo = std::max(lo, a + 2);
    hi = std::min(hi, b - 1);
    if (hi < lo) return std::clamp(lo, a, b);
    double best = 0.0;
    long at = lo;
    const double tiny = 1e-30;
    // The running sum at k, walked on from lo one sample at a time.
    const double sum_a = sums.prefix(a), sum_b = sums.prefix(b + 1);
    double sum_k = sums.prefix(lo);
    // The sample at k must be added before k moves on, so that sum_k is the sum of x[0, k) in each
    // round.
    for (long k = lo; k <= hi; sum_k = sum_k + sums.sample(k), ++k) {
        const double n1 = static_cast<double>(k - a), n2 = static_cast<double>(b + 1 - k);
        const double m1 = (sum_k - sum_a) / n1, m2 = (sum_b - sum_k) / n2;
        // Variance as mean square less squared mean; the floor keeps the logarithm finite when a
        // side is constant or rounding takes the difference below zero.
        const double v1 = std::max(sums.energy(a, k) / n1 - m1 * m1, tiny);
        const double v2 = std::max(sums.energy(k, b + 1) / n2 - m2 * m2, tiny);
        const double aic = n1 * std::log(v1) + n2 * std::log(v2);
        if (k == lo || aic < best) {
            best = aic;
            at = k;
        }
    }
    return at;
}
