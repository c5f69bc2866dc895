// The running sums of a trace and Maeda's AIC over them: the same numbers as sums taken sample by
// sample from the trace's start, for every range, on traces whose lengths fall on either side of
// the places where the plain sums are held, and after the drift is taken off in place.

#include "analysis/characteristic_functions.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A trace of n samples with an offset, so that the running sum grows and its rounding matters.
std::vector<double> trace_of(std::size_t n) {
    std::vector<double> x(n);
    unsigned seed = 7;
    for (std::size_t k = 0; k < n; ++k) {
        seed = seed * 1103515245u + 12345u;
        x[k] = 3.3 + 0.01 * static_cast<double>((seed >> 16) & 0x7FFF) / 7.0 + (k > n / 2 ? std::sin(0.3 * k) : 0.0);
    }
    return x;
}

// The sum and the energy of x[0, k), added one sample at a time.
void running(const std::vector<double>& x, std::vector<double>& sum, std::vector<double>& energy) {
    sum.assign(x.size() + 1, 0.0);
    energy.assign(x.size() + 1, 0.0);
    for (std::size_t k = 0; k < x.size(); ++k) {
        sum[k + 1] = sum[k] + x[k];
        energy[k + 1] = energy[k] + x[k] * x[k];
    }
}

// Every range [a, b) of the trace, and ranges reaching past either end (cut to the trace).
void expect_sums(const Running_Sums& sums, const std::vector<double>& x) {
    std::vector<double> s, e;
    running(x, s, e);
    const long n = static_cast<long>(x.size());
    ASSERT_EQ(sums.size(), n);
    auto cut = [&](long k) { return k < 0 ? 0 : k > n ? n : k; };
    for (long a = -3; a <= n + 3; ++a)
        for (long b = a; b <= n + 3; ++b) {
            ASSERT_EQ(sums.sum(a, b), s[cut(b)] - s[cut(a)]) << "n " << n << " [" << a << ", " << b << ")";
            ASSERT_EQ(sums.energy(a, b), e[cut(b)] - e[cut(a)]) << "n " << n << " [" << a << ", " << b << ")";
        }
}

// Maeda's AIC by its definition, from the sums added sample by sample.
long aic_by_definition(const std::vector<double>& x, long a, long b, long lo, long hi) {
    std::vector<double> s, e;
    running(x, s, e);
    double best = 0.0;
    long at = lo;
    for (long k = lo; k <= hi; ++k) {
        const double n1 = static_cast<double>(k - a), n2 = static_cast<double>(b + 1 - k);
        const double m1 = (s[k] - s[a]) / n1, m2 = (s[b + 1] - s[k]) / n2;
        const double v1 = std::max((e[k] - e[a]) / n1 - m1 * m1, 1e-30);
        const double v2 = std::max((e[b + 1] - e[k]) / n2 - m2 * m2, 1e-30);
        const double aic = n1 * std::log(v1) + n2 * std::log(v2);
        if (k == lo || aic < best) best = aic, at = k;
    }
    return at;
}

TEST(RunningSums, EveryRangeAsSummedSampleBySample) {
    for (std::size_t n : {0, 1, 2, 63, 64, 65, 127, 128, 129, 200}) expect_sums(Running_Sums(trace_of(n)), trace_of(n));
}

TEST(RunningSums, MadeWithTheDriftTakenOffAreThoseOfTheResult) {
    for (std::size_t n : {1, 64, 65, 300}) {
        std::vector<double> x = trace_of(n);
        Running_Sums sums{std::vector<double>()};
        remove_drift_in_place(x, 5, sums);
        expect_sums(sums, x);
        std::vector<double> y = trace_of(n);
        remove_drift_in_place(y, 5);
        EXPECT_EQ(x, y) << n;
    }
}

TEST(RunningSums, AicOnsetIsTheSplitItsDefinitionGives) {
    // An arrival at sample 150 of a trace of 300, windows on either side of held sums (each split
    // leaving at least two samples before it and one after, as aic_onset keeps them).
    std::vector<double> x = trace_of(300);
    for (std::size_t k = 0; k < 150; ++k) x[k] = 3.3 + 0.001 * std::sin(1.7 * k);
    const Running_Sums sums(x);
    struct Window {
        long a, b, lo, hi;
    };
    for (const Window& w : {Window{100, 200, 110, 190}, Window{0, 299, 2, 298}, Window{61, 129, 64, 128},
                            Window{140, 160, 145, 155}})
        EXPECT_EQ(aic_onset(sums, w.a, w.b, w.lo, w.hi), aic_by_definition(x, w.a, w.b, w.lo, w.hi))
            << w.a << " " << w.b;
    EXPECT_NEAR(aic_onset(sums, 0, 299, 2, 298), 150, 3);
}

}  // namespace
