// The concave envelope of first arrivals: fitted through picks with outliers of either sign,
// it keeps to the straight branches the good picks lie on.
#include "analysis/arrival_envelope.h"

#include <algorithm>
#include <cmath>
#include <numeric>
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

// The envelope by its definition: every split of the picks into up to three runs, each run's
// branch by 24 rounds of reweighted least squares from all its picks and from the surer ones,
// the concave envelope of least capped misfit (the first of equal ones).
namespace by_definition {

Arrival_Envelope::Branch capped_line(const std::vector<double>& x, const std::vector<double>& t,
                                     const std::vector<double>& w, std::size_t a, std::size_t b, double floor,
                                     double cap, std::vector<double> u) {
    Arrival_Envelope::Branch line;
    for (int round = 0; round < 24; ++round) {
        double sw = 0.0, sx = 0.0, st = 0.0, sxx = 0.0, sxt = 0.0;
        for (std::size_t k = a; k < b; ++k) {
            const double v = u[k - a];
            sw += v, sx += v * x[k], st += v * t[k], sxx += v * x[k] * x[k], sxt += v * x[k] * t[k];
        }
        const double det = sw * sxx - sx * sx;
        if (!(sw > 0.0)) break;
        if (std::fabs(det) <= 1e-12 * sw * sxx) {
            line.slope = 0.0;
            line.intercept = st / sw;
        } else {
            line.slope = (sw * sxt - sx * st) / det;
            line.intercept = (st - line.slope * sx) / sw;
        }
        for (std::size_t k = a; k < b; ++k) {
            const double r = std::fabs(t[k] - (line.slope * x[k] + line.intercept));
            u[k - a] = (r > cap ? 1e-3 : 1.0) * w[k] / std::max(floor, r);
        }
    }
    return line;
}

Arrival_Envelope::Branch lad_line(const std::vector<double>& x, const std::vector<double>& t,
                                  const std::vector<double>& w, std::size_t a, std::size_t b, double floor,
                                  double cap) {
    std::vector<double> all(w.begin() + static_cast<long>(a), w.begin() + static_cast<long>(b));
    const double mean = std::accumulate(all.begin(), all.end(), 0.0) / static_cast<double>(all.size());
    std::vector<double> surer = all;
    for (double& v : surer) v = v > mean ? v : 0.0;
    const auto cost = [&](const Arrival_Envelope::Branch& l) {
        double c = 0.0;
        for (std::size_t k = a; k < b; ++k) c += w[k] * std::min(cap, std::fabs(t[k] - (l.slope * x[k] + l.intercept)));
        return c;
    };
    const Arrival_Envelope::Branch one = capped_line(x, t, w, a, b, floor, cap, all);
    const Arrival_Envelope::Branch two = capped_line(x, t, w, a, b, floor, cap, surer);
    return cost(two) < cost(one) ? two : one;
}

// The picks in distance order.
Arrival_Envelope fit(const std::vector<double>& x, const std::vector<double>& t, const std::vector<double>& w,
                     double cap) {
    Arrival_Envelope best;
    const std::size_t n = x.size();
    const double floor = 0.05 * cap;
    double best_cost = 0.0;
    bool have = false;
    for (std::size_t i = 3; i <= n; ++i)
        for (std::size_t j = i; j <= n; ++j) {
            if (i < n && n - i < 3) continue;
            if (j < n && (j - i < 3 || n - j < 3)) continue;
            if (i == n && j != n) continue;
            Arrival_Envelope e;
            e.branches.push_back(lad_line(x, t, w, 0, i, floor, cap));
            if (i < n) e.branches.push_back(lad_line(x, t, w, i, j == n || j == i ? n : j, floor, cap));
            if (j < n && j > i) e.branches.push_back(lad_line(x, t, w, j, n, floor, cap));
            bool concave = true;
            for (std::size_t k = 1; k < e.branches.size(); ++k)
                if (e.branches[k].slope > e.branches[k - 1].slope) concave = false;
            if (!concave) continue;
            double cost = cap * static_cast<double>(e.branches.size() - 1);
            for (std::size_t k = 0; k < n; ++k) cost += w[k] * std::min(cap, std::fabs(t[k] - e.at(x[k])));
            if (!have || cost < best_cost) best_cost = cost, best = e, have = true;
        }
    return best;
}

}  // namespace by_definition

TEST(ArrivalEnvelope, TheEnvelopeItsDefinitionGives) {
    // Irregular spreads of three to forty picks on one to three branches, with scattered
    // picks, runs on later waves and early picks in noise, of varied weights: the same
    // branches to the last bit.
    unsigned seed = 5;
    auto uniform = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0;
    };
    for (int c = 0; c < 60; ++c) {
        const std::size_t n = 3 + static_cast<std::size_t>(uniform() * 38);
        const std::vector<Arrival_Envelope::Branch> truth = {
            {0.004 + 0.002 * uniform(), 0.0}, {0.0015, 0.012 + 0.01 * uniform()}, {0.0004, 0.03 + 0.01 * uniform()}};
        std::vector<double> d, t, w;
        double at = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            at += 0.5 + 2.0 * uniform();
            const double u = uniform();
            d.push_back(at);
            t.push_back(branches_at(truth, at) + (u < 0.1 ? 0.03 * uniform() : u < 0.15 ? -0.01 : 0.0005 * uniform()));
            w.push_back(0.2 + (u < 0.15 ? 0.1 : uniform()));
        }
        const double cap = 0.002 + 0.008 * uniform();
        const Arrival_Envelope e = fit_arrival_envelope(d, t, w, cap);
        const Arrival_Envelope expected = by_definition::fit(d, t, w, cap);
        ASSERT_EQ(e.branches.size(), expected.branches.size()) << c;
        for (std::size_t b = 0; b < e.branches.size(); ++b) {
            EXPECT_EQ(e.branches[b].slope, expected.branches[b].slope) << c << " branch " << b;
            EXPECT_EQ(e.branches[b].intercept, expected.branches[b].intercept) << c << " branch " << b;
        }
    }
}

}  // namespace
