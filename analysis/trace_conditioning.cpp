#include "analysis/trace_conditioning.h"

#include <algorithm>
#include <cmath>

double period_of_piece(const std::vector<double>& x, long a, long b) {
    const long n = static_cast<long>(x.size());
    a = std::max(0L, a);
    b = std::min(n, b);
    if (b - a < 3) return 0.0;
    double mean = 0.0;
    for (long k = a; k < b; ++k) mean += x[k];
    mean /= static_cast<double>(b - a);
    double e = 0.0, d = 0.0;
    for (long k = a + 1; k < b; ++k) {
        const double v = x[k] - mean, u = x[k - 1] - mean;
        e += v * v;
        d += (v - u) * (v - u);
    }
    if (!(e > 0.0)) return 0.0;
    // A narrow band at period P gives d / e = 2 (1 - cos(2 pi / P)).
    const double c = std::clamp(1.0 - 0.5 * d / e, -1.0, 1.0);
    const double w = std::acos(c);
    return w > 0.0 ? 2.0 * 3.14159265358979323846 / w : 0.0;
}

double trigger_burst_period(const std::vector<double>& x, long start, double ground_period) {
    const long n = static_cast<long>(x.size());
    start = std::max(0L, start);
    // The burst is looked for over its first 16 samples (enough for a few of its periods; ten
    // times the energy of the quiet part, 10 dB), its
    // period over 64; the quiet part of the trace is the lowest tenth of its blocks of 64.
    const long head = 16, block = 64;
    if (n - start < 8 * block) return 0.0;
    double burst = 0.0;
    for (long k = start; k < start + head; ++k) burst += x[k] * x[k];
    burst /= static_cast<double>(head);
    std::vector<double> blocks;
    for (long a = start; a + block <= n; a += block) {
        double e = 0.0;
        for (long k = a; k < a + block; ++k) e += x[k] * x[k];
        blocks.push_back(e / static_cast<double>(block));
    }
    const std::size_t q = blocks.size() / 10;
    std::nth_element(blocks.begin(), blocks.begin() + static_cast<long>(q), blocks.end());
    const double quiet = blocks[q];
    if (!(burst > 10.0 * quiet)) return 0.0;
    const double own = period_of_piece(x, start, start + block);
    const double trace = period_of_piece(x, start + 2 * block, n);
    // Much shorter than the trace's waves after it: no arrival from the shot, which carries the
    // frequencies of the ground.
    return own > 0.0 && std::max(trace, ground_period) > 4.0 * own ? own : 0.0;
}

void smooth_zero_phase(std::vector<double>& x, long length) {
    const long n = static_cast<long>(x.size());
    if (length < 2 || n < 2) return;
    std::vector<double> sum(static_cast<std::size_t>(n) + 1);
    const long left = length / 2, right = length - 1 - left;
    for (int pass = 0; pass < 2; ++pass) {
        sum[0] = 0.0;
        for (long k = 0; k < n; ++k) sum[k + 1] = sum[k] + x[k];
        // Each pass shifted by half a sample the other way, so that the two are centred.
        const long l = pass == 0 ? left : right, r = pass == 0 ? right : left;
        for (long k = 0; k < n; ++k) {
            const long a = std::max(0L, k - l), b = std::min(n, k + r + 1);
            x[k] = (sum[b] - sum[a]) / static_cast<double>(b - a);
        }
    }
}

long trigger_burst_end(const std::vector<double>& x, long start, double period) {
    const long n = static_cast<long>(x.size());
    start = std::max(0L, start);
    const long block = std::max(8L, 4 * std::lround(period));
    // The share of a block's energy in its differences: high in the burst's band, low in the
    // ground's.
    auto sharpness = [&](long a) {
        double e = 0.0, d = 0.0;
        for (long k = std::max(a, 1L); k < std::min(n, a + block); ++k) {
            e += x[k] * x[k];
            d += (x[k] - x[k - 1]) * (x[k] - x[k - 1]);
        }
        return e > 0.0 ? d / e : 0.0;
    };
    const double burst = sharpness(start);
    long a = start + block;
    while (a < n && sharpness(a) > 0.25 * burst) a += block;
    return std::min(a, n);
}
