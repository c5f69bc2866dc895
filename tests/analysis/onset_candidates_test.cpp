// The onset candidates of a trace: where an arrival could begin, found near each arrival of a
// synthetic trace and nowhere on a trace without one.

#include "analysis/onset_candidates.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Weak noise, then decaying 50 Hz arrivals at the given samples (1 ms apart).
std::vector<float> trace_with(const std::vector<std::size_t>& onsets, std::size_t n = 1000, double noise = 0.01) {
    std::vector<float> x(n);
    // The fixed seed makes the noise the same on every run. Each draw is scaled to 0..1 and
    // centred, so a noise of 0.01 stays within 0.005 either side of zero.
    unsigned seed = 3;
    for (std::size_t k = 0; k < n; ++k) {
        seed = seed * 1103515245u + 12345u;
        double v = noise * ((static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0) - 0.5);
        for (std::size_t j = 0; j < onsets.size(); ++j) {
            // Both indices are unsigned: without this skip, k - onsets[j] would wrap to a huge
            // time before the arrival begins.
            if (k < onsets[j]) continue;
            const double t = (k - onsets[j]) * 0.001;
            // Arrival j has amplitude j + 1 and adds to the tails of earlier ones. The sine is
            // zero at the onset itself, so the first arrival shows one sample later, at about 0.31
            // * 0.98 = 0.30.
            v += (j + 1) * std::sin(2 * M_PI * 50 * t) * std::exp(-t / 0.04);
        }
        x[k] = static_cast<float>(v);
    }
    return x;
}

// An empty list gives the largest size_t, so callers check for that first. On a tie the strict
// comparison keeps the earlier entry.
std::size_t nearest(const std::vector<std::size_t>& found, std::size_t k) {
    std::size_t best = static_cast<std::size_t>(-1);
    for (const std::size_t f : found)
        if (best == static_cast<std::size_t>(-1) || std::labs(long(f) - long(k)) < std::labs(long(best) - long(k))) best = f;
    return best;
}

TEST(OnsetCandidates, OneNearEachArrivalInIncreasingOrder) {
    const std::vector<std::size_t> onsets = {200, 600};
    const std::vector<float> x = trace_with(onsets);
    const std::vector<std::size_t> found = onset_candidates(x.data(), x.size(), 0.001);
    ASSERT_FALSE(found.empty());
    for (std::size_t i = 1; i < found.size(); ++i) EXPECT_LT(found[i - 1], found[i]);
    for (const std::size_t onset : onsets) {
        const std::size_t f = nearest(found, onset);
        EXPECT_LE(std::labs(long(f) - long(onset)), 3) << onset;
    }
}

TEST(OnsetCandidates, NoneWithoutAnArrivalOrWithoutATrace) {
    // The level is constant but not zero: an offset alone must not count as an arrival.
    const std::vector<float> flat(1000, 2.5f);
    EXPECT_TRUE(onset_candidates(flat.data(), flat.size(), 0.001).empty());
    const std::vector<float> x = trace_with({200});
    EXPECT_TRUE(onset_candidates(x.data(), 10, 0.001).empty());      // too short
    EXPECT_TRUE(onset_candidates(x.data(), x.size(), 0.0).empty());  // no sample interval
    // The same trace with its arrival at 200, but a limit of zero candidates.
    EXPECT_TRUE(onset_candidates(x.data(), x.size(), 0.001, 0).empty());
}

TEST(OnsetCandidates, AtMostTheStrongestAsked) {
    const std::vector<float> x = trace_with({100, 300, 500, 700, 900}, 1000, 0.001);
    EXPECT_LE(onset_candidates(x.data(), x.size(), 0.001, 2).size(), 2u);
    const std::vector<float> noisy = [] {
        std::vector<float> v(1000);
        unsigned seed = 9;
        for (float& s : v) {
            seed = seed * 1103515245u + 12345u;
            s = static_cast<float>((seed >> 16) & 0x7FFF);
        }
        v[400] = NAN;  // not a number counts as 0
        return v;
    }();
    // The limit is left out here, so this checks the default one on a trace that is noise
    // throughout.
    EXPECT_LE(onset_candidates(noisy.data(), noisy.size(), 0.001).size(), 24u);
}

}  // namespace
