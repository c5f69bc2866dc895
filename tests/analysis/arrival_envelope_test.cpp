// The concave envelope of first arrivals: fitted through picks with outliers of either sign,
// it keeps to the straight branches the good picks lie on.
#include "analysis/arrival_envelope.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The first arrivals of layers under a shot: the earliest of the branches' times.
double branches_at(const std::vector<Arrival_Envelope::Branch>& b, double d) {
    double t = b[0].slope * d + b[0].intercept;
    for (const auto& l : b) t = std::min(t, l.slope * d + l.intercept);
    return t;
}

struct Case {
    std::string name;
    std::vector<Arrival_Envelope::Branch> truth;
    int picks;                   // at distances 1, 2, ... (metres)
    std::vector<int> outliers;   // distances whose pick is off by `shift`, with weight 0.2
    double shift;
};

TEST(ArrivalEnvelope, FollowsTheBranchesOfTheGoodPicksWhateverTheOutliers) {
    const std::vector<Case> cases = {
        {"one branch, late picks on a slower wave", {{0.004, 0.0}}, 12, {9, 10, 11, 12}, 0.030},
        {"two branches, early picks in noise", {{0.004, 0.0}, {0.001, 0.024}}, 20, {3, 4, 14}, -0.015},
        {"two branches, the far ones on a later wave", {{0.004, 0.0}, {0.001, 0.024}}, 24, {19, 20, 21, 22}, 0.040},
        {"three branches", {{0.005, 0.0}, {0.002, 0.021}, {0.0005, 0.045}}, 30, {5, 25}, 0.020},
    };
    for (const Case& c : cases) {
        std::vector<double> d, t, w;
        for (int k = 1; k <= c.picks; ++k) {
            bool off = false;
            for (int o : c.outliers) off = off || o == k;
            d.push_back(k);
            // A small scatter of a fraction of a millisecond on the good picks.
            t.push_back(branches_at(c.truth, k) + (off ? c.shift : 0.0003 * ((k * 7) % 3 - 1)));
            w.push_back(off ? 0.2 : 1.0);
        }
        const Arrival_Envelope e = fit_arrival_envelope(d, t, w, 0.008);
        ASSERT_FALSE(e.branches.empty()) << c.name;
        EXPECT_LE(e.branches.size(), 3u) << c.name;
        for (std::size_t b = 1; b < e.branches.size(); ++b)
            EXPECT_LE(e.branches[b].slope, e.branches[b - 1].slope) << c.name << ": not concave";
        for (int k = 1; k <= c.picks; ++k)
            EXPECT_NEAR(e.at(k), branches_at(c.truth, k), 0.001) << c.name << " at " << k << " m";
    }
}

// A long run of far picks on a later, slower wave, less sure than the near picks but nearly as
// many: the branch keeps to the near picks and goes on beneath the run.
TEST(ArrivalEnvelope, ARunOfPicksOnALaterWaveDoesNotDrawTheBranch) {
    std::vector<double> d, t, w;
    for (int k = 1; k <= 14; ++k) {
        const bool late = k > 5;
        d.push_back(k);
        t.push_back(late ? 0.012 + 0.006 * k : 0.0015 * k + 0.0002 * (k % 2));
        w.push_back(late ? 0.5 : 1.2);
    }
    const Arrival_Envelope e = fit_arrival_envelope(d, t, w, 0.008);
    ASSERT_FALSE(e.branches.empty());
    for (int k = 1; k <= 14; ++k) EXPECT_NEAR(e.at(k), 0.0015 * k, 0.001) << k << " m";
}

TEST(ArrivalEnvelope, NeedsThreePicks) {
    EXPECT_TRUE(fit_arrival_envelope({1.0, 2.0}, {0.01, 0.02}, {1.0, 1.0}, 0.008).branches.empty());
    EXPECT_TRUE(fit_arrival_envelope({}, {}, {}, 0.008).branches.empty());
    // Three picks in any order make one branch through them.
    const Arrival_Envelope e = fit_arrival_envelope({3.0, 1.0, 2.0}, {0.03, 0.01, 0.02}, {1.0, 1.0, 1.0}, 0.008);
    ASSERT_EQ(e.branches.size(), 1u);
    EXPECT_NEAR(e.at(4.0), 0.04, 1e-9);
}

}  // namespace
