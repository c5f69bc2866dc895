#include "analysis/traveltime_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float lowest = -std::numeric_limits<float>::infinity();

// The buffers of one search, kept by each thread from gather to gather: a line of records
// allocates them once.
struct Curve_Work {
    std::vector<float> fall, rise, next_fall, next_rise, m1, m2, m3, fall_margin, rise_margin, queue_values;
    std::vector<std::int32_t> w1, w2, w3, queue, fall_margin_at, rise_margin_at;
    std::vector<std::int32_t> back_fall, back_rise;  // trace t's row at t * n
};

template <class T>
void fit(std::vector<T>& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
}

// out[k] = max of in[k + from .. k + to] (cut to the grid), with the latest index holding it;
// lowest and -1 when the window is empty. A monotone queue of candidate indices (values
// falling): each index enters and leaves once.
void window_max(const float* in, long n, long from, long to, float* out, std::int32_t* where, std::int32_t* q,
                float* qv) {
    // The times whose window holds part of the grid: k + to >= 0 and k + from <= n - 1.
    const long k0 = from > to ? n : std::max(0L, -to), k1 = from > to ? -1 : std::min(n - 1, n - 1 - from);
    for (long k = 0; k < std::min(k0, n); ++k) out[k] = lowest, where[k] = -1;
    for (long k = std::max(k1 + 1, 0L); k < n; ++k) out[k] = lowest, where[k] = -1;
    if (k0 > k1) return;
    long head = 0, tail = 0;  // q[head .. tail), their values in qv
    long next = std::max(0L, k0 + from);
    for (long k = k0; k <= k1; ++k) {
        const long b = std::min(n - 1, k + to);
        for (; next <= b; ++next) {
            const float v = in[next];
            while (tail > head && qv[tail - 1] <= v) --tail;
            q[tail] = static_cast<std::int32_t>(next);
            qv[tail] = v;
            ++tail;
        }
        // The last index pushed lies in the window, so the queue never empties here.
        const long a = k + from;
        while (q[head] < a) ++head;
        out[k] = qv[head];
        where[k] = q[head];
    }
}

// The largest of in[j .. j + tol - 1] (cut to the grid) for every j, the latest of equal ones:
// the margins of band_max, found once for each array.
void margin_max(const float* in, long n, long tol, float* out, std::int32_t* where) {
    if (tol == 2) {  // the picker's: a pair, the later on a tie
        for (long j = 0; j + 1 < n; ++j) {
            const bool later = in[j + 1] >= in[j];
            out[j] = later ? in[j + 1] : in[j];
            where[j] = static_cast<std::int32_t>(later ? j + 1 : j);
        }
        out[n - 1] = in[n - 1];
        where[n - 1] = static_cast<std::int32_t>(n - 1);
        return;
    }
    for (long j = 0; j < n; ++j) {
        float best = lowest;
        long at = -1;
        const long e = std::min(n - 1, j + tol - 1);
        for (long i = j; i <= e; ++i)
            if (in[i] >= best) best = in[i], at = i;
        out[j] = best;
        where[j] = static_cast<std::int32_t>(at);
    }
}

// The largest of in[l0 .. l1] cut to the grid, the latest of equal ones (at -1 when empty).
void scan_max(const float* in, long n, long l0, long l1, float& best, long& at) {
    best = lowest;
    at = -1;
    for (long j = std::max(0L, l0); j <= std::min(n - 1, l1); ++j)
        if (in[j] >= best) best = in[j], at = j;
}

// The largest of in[k + from .. k + from + tol - 1] cut to the grid: from the margins where the
// range starts on the grid, else scanned.
inline void margin_at(const float* in, long n, long tol, const float* mv, const std::int32_t* mw, long start,
                      float& best, long& at) {
    if (start >= 0 && start < n) {
        best = mv[start];
        at = mw[start];
    } else {
        scan_max(in, n, start, start + tol - 1, best, at);
    }
}

// window_max over [k + from, k + to], and over `tol` steps beyond either end less `pen`
// (mv, mw: the array's margin_max).
void band_max(const std::vector<float>& values, long n, long from, long to, long tol, float pen, const float* mv,
              const std::int32_t* mw, std::vector<float>& out_v, std::vector<std::int32_t>& where_v, std::int32_t* q,
              float* qv) {
    const float* in = values.data();
    float* out = out_v.data();
    std::int32_t* where = where_v.data();
    if (pen <= 0.0f) {  // the tolerance free: one window
        window_max(in, n, from - tol, to + tol, out, where, q, qv);
        return;
    }
    window_max(in, n, from, to, out, where, q, qv);
    if (tol <= 0) return;
    // The margins of `tol` steps on either side less the cost, where they beat the band: the
    // latest of equal maxima, as the sliding maximum takes (the right margin's when it reaches
    // the left one's).
    auto better = [&](long k, float left, long left_at, float right, long right_at) {
        const bool right_wins = (right_at >= 0) & (right >= left);
        const float best = right_wins ? right : left;
        const long at = right_wins ? right_at : left_at;
        const bool take = (at >= 0) & (best != lowest) & (best - pen > out[k]);
        out[k] = take ? best - pen : out[k];
        where[k] = take ? static_cast<std::int32_t>(at) : where[k];
    };
    // Where both margins start on the grid, straight from them; elsewhere through margin_at.
    const long inner0 = std::max({0L, tol - from, -to - 1}), inner1 = std::min({n - 1, n - 1 - from + tol, n - 2 - to});
    auto edge = [&](long k) {
        float left, right;
        long left_at, right_at;
        margin_at(in, n, tol, mv, mw, k + from - tol, left, left_at);
        margin_at(in, n, tol, mv, mw, k + to + 1, right, right_at);
        better(k, left, left_at, right, right_at);
    };
    if (inner0 > inner1) {
        for (long k = 0; k < n; ++k) edge(k);
        return;
    }
    for (long k = 0; k < inner0; ++k) edge(k);
    for (long k = inner0; k <= inner1; ++k) {
        const long l = k + from - tol, r = k + to + 1;
        better(k, mv[l], mw[l], mv[r], mw[r]);
    }
    for (long k = inner1 + 1; k < n; ++k) edge(k);
}

}  // namespace

std::vector<long> follow_first_arrivals(const std::vector<std::vector<float>>& scores,
                                        const std::vector<double>& positions, const Curve_Bounds& bounds) {
    const std::size_t traces = scores.size();
    std::vector<long> path(traces, 0);
    if (traces == 0) return path;
    const long n = static_cast<long>(scores[0].size());
    if (n == 0) return path;
    const std::size_t un = static_cast<std::size_t>(n);
    thread_local Curve_Work work;
    Curve_Work& c = work;
    for (auto* v : {&c.fall, &c.rise, &c.next_fall, &c.next_rise, &c.m1, &c.m2, &c.m3, &c.fall_margin, &c.rise_margin})
        fit(*v, un);
    for (auto* v : {&c.w1, &c.w2, &c.w3, &c.fall_margin_at, &c.rise_margin_at}) fit(*v, un);
    fit(c.queue, un + 1);
    fit(c.queue_values, un + 1);
    fit(c.back_fall, traces * un);
    fit(c.back_rise, traces * un);
    // Totals of the falling (0) and rising (1) parts; back_*[t][k] = the previous trace's k',
    // -2 - k' when the rise comes from the fall, -1 when unreachable.
    std::copy(scores[0].begin(), scores[0].end(), c.fall.begin());
    std::copy(scores[0].begin(), scores[0].end(), c.rise.begin());
    for (std::size_t t = 1; t < traces; ++t) {
        long lo = 0, hi = bounds.free_step;
        if (bounds.bounded) {
            const double dx = std::fabs(positions[t] - positions[t - 1]);
            // In steps of the grid, cut to its length before they are whole numbers (a spacing
            // beyond what the grid can span is any step at all).
            const double top = static_cast<double>(n) + 1.0 + static_cast<double>(std::max(0L, bounds.tolerance));
            const double a = dx / bounds.vmax / bounds.step, b = dx / bounds.vmin / bounds.step;
            lo = a == a ? static_cast<long>(std::floor(std::clamp(a, 0.0, top))) : 0;
            hi = b == b ? static_cast<long>(std::ceil(std::clamp(b, 0.0, top))) : static_cast<long>(top);
        }
        // Steps within [lo, hi] are free; up to `tolerance` steps beyond either end cost
        // `penalty` (the statics of single receivers, a time between grid points).
        const long tol = bounds.tolerance;
        const float pen = bounds.penalty;
        if (pen > 0.0f && tol > 0) {
            margin_max(c.rise.data(), n, tol, c.rise_margin.data(), c.rise_margin_at.data());
            margin_max(c.fall.data(), n, tol, c.fall_margin.data(), c.fall_margin_at.data());
        }
        const float *rm = c.rise_margin.data(), *fm = c.fall_margin.data();
        const std::int32_t *rw = c.rise_margin_at.data(), *fw = c.fall_margin_at.data();
        std::int32_t* q = c.queue.data();
        float* qv = c.queue_values.data();
        band_max(c.rise, n, -hi, -lo, tol, pen, rm, rw, c.m1, c.w1, q, qv);  // rising on: k' in [k - hi, k - lo]
        band_max(c.fall, n, -hi, hi, tol, pen, fm, fw, c.m2, c.w2, q, qv);   // the apex between the two traces
        band_max(c.fall, n, lo, hi, tol, pen, fm, fw, c.m3, c.w3, q, qv);    // falling on: k' in [k + lo, k + hi]
        const float* s = scores[t].data();
        const float *m1 = c.m1.data(), *m2 = c.m2.data(), *m3 = c.m3.data();
        const std::int32_t *w1 = c.w1.data(), *w2 = c.w2.data(), *w3 = c.w3.data();
        float *new_fall = c.next_fall.data(), *new_rise = c.next_rise.data();
        std::int32_t* back_fall = c.back_fall.data() + t * un;
        std::int32_t* back_rise = c.back_rise.data() + t * un;
        for (long k = 0; k < n; ++k) {
            new_fall[k] = m3[k] == lowest ? lowest : m3[k] + s[k];
            back_fall[k] = w3[k];
            if (m1[k] >= m2[k]) {
                new_rise[k] = m1[k] == lowest ? lowest : m1[k] + s[k];
                back_rise[k] = w1[k];  // from rising
            } else {
                new_rise[k] = m2[k] + s[k];
                back_rise[k] = w2[k] < 0 ? -1 : -2 - w2[k];  // from falling
            }
        }
        c.fall.swap(c.next_fall);
        c.rise.swap(c.next_rise);
    }
    // The best end, then back along the path.
    long k = 0;
    int phase = 0;
    float best = lowest;
    for (long j = 0; j < n; ++j) {
        if (c.fall[j] > best) best = c.fall[j], k = j, phase = 0;
        if (c.rise[j] > best) best = c.rise[j], k = j, phase = 1;
    }
    for (std::size_t t = traces; t-- > 0;) {
        path[t] = k;
        if (t == 0) break;
        const std::size_t at = t * un + static_cast<std::size_t>(k);
        std::int32_t b = phase == 0 ? c.back_fall[at] : c.back_rise[at];
        if (b == -1) b = static_cast<std::int32_t>(k);  // unreachable: stay
        if (b <= -2) {
            phase = 0;
            b = -2 - b;
        }
        k = b;
    }
    return path;
}
