// The picks of a line taken together: which shots form a line, the reciprocal pairs of their
// picks (at receivers or drawn between two), the outlier that reciprocity and its own shot's
// neighbours single out and the time it is to be picked again near, and the source position
// the first arrivals give.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/line_picks.h"

namespace {

// Receivers every 2 m from 0 to 46; a ground whose first arrival from a source at s reaches a
// receiver at x at 5 ms + |x - s| / 800 m/s (the same both ways: reciprocal).
double arrival(double s, double x) { return 0.005 + std::fabs(x - s) / 800.0; }

Line_Shot shot_at(double s, double first = 0.0) {
    Line_Shot shot;
    shot.source = s;
    for (int i = 0; i < 24; ++i) {
        const double x = first + 2.0 * i;
        shot.receiver.push_back(x);
        Trace_Pick p;
        p.picked = true;
        p.time = x == s ? 0.0 : arrival(s, x);
        p.quality = 0.9;
        shot.picks.push_back(p);
    }
    return shot;
}

TEST(LinePicks, ShotsSharingReceiversFormALineAndTheOthersStandAlone) {
    std::vector<Line_Shot> shots = {shot_at(0.0), shot_at(24.0), shot_at(1000.0, 1000.0), shot_at(46.0),
                                    shot_at(0.0, 500.0)};
    // A record without positions shares nothing.
    shots.push_back(Line_Shot{});
    shots.back().receiver.assign(24, std::nullopt);
    shots.back().picks.assign(24, Trace_Pick());
    const auto lines = lines_of(shots);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(lines[1], (std::vector<std::size_t>{2}));
    EXPECT_EQ(lines[2], (std::vector<std::size_t>{4}));
    EXPECT_EQ(lines[3], (std::vector<std::size_t>{5}));
}

TEST(LinePicks, ReciprocalPairsAtReceiversAndBetweenThem) {
    std::vector<Line_Shot> shots = {shot_at(0.0), shot_at(24.0), shot_at(45.0)};
    shots[1].picks[0].time += 0.0004;  // shot 2's pick at x = 0, the source of shot 1
    const std::vector<std::size_t> line = {0, 1, 2};
    const Reciprocity r0 = reciprocity_of(shots, line, 0);
    EXPECT_EQ(r0.pairs, 2u);  // with shot 2 at receivers, with shot 3 drawn between 44 and 46
    EXPECT_NEAR(r0.max, 0.0004, 1e-12);
    EXPECT_NEAR(r0.median, 0.0002, 1e-12);
    const Reciprocity r2 = reciprocity_of(shots, line, 2);
    EXPECT_EQ(r2.pairs, 2u);
    EXPECT_NEAR(r2.max, 0.0, 1e-12);
    // No pairs: a shot alone, or sources off the spread.
    const std::vector<Line_Shot> off = {shot_at(-20.0), shot_at(-4.0)};
    EXPECT_EQ(reciprocity_of(off, {0, 1}, 0).pairs, 0u);
}

// A three-shot line with one outlier pick: of the two picks of the pair, the one off its own
// shot's neighbours is picked again near the time its reciprocal gives; agreeing pairs and
// small differences are left alone.
TEST(LinePicks, TheOutlierOfAReciprocalPairIsFoundAndItsTimeGiven) {
    std::vector<Line_Shot> shots = {shot_at(0.0), shot_at(24.0), shot_at(46.0)};
    const std::vector<std::size_t> line = {0, 1, 2};
    EXPECT_TRUE(line_outliers(shots, line, 0.002).empty());
    shots[0].picks[12].time = arrival(0.0, 24.0) - 0.009;  // shot 1 at x = 24: 9 ms early
    shots[2].picks[12].time += 0.001;                       // within the error: left alone
    const std::vector<Line_Repick> repicks = line_outliers(shots, line, 0.002);
    ASSERT_EQ(repicks.size(), 1u);
    EXPECT_EQ(repicks[0].shot, 0u);
    EXPECT_EQ(repicks[0].trace, 12u);
    EXPECT_NEAR(repicks[0].time, arrival(24.0, 0.0), 1e-12);
    // The same early pick in shot 2 at the source of shot 1 (x = 0, the spread's end: no
    // neighbours across it) is not told from its partner: neither is picked again.
    shots[0].picks[12].time = arrival(0.0, 24.0);
    shots[1].picks[0].time -= 0.009;
    EXPECT_TRUE(line_outliers(shots, line, 0.002).empty());
}

TEST(LinePicks, TheSourcePositionFromTheArrivals) {
    struct Case {
        double source;
        bool found;
    };
    for (const Case c : {Case{25.0, true}, Case{30.5, true}, Case{-3.0, true}, Case{-200.0, false}}) {
        std::vector<double> x, t;
        for (int i = 0; i < 24; ++i) {
            x.push_back(2.0 + 2.0 * i);
            t.push_back(std::fabs(x.back() - c.source) / 500.0);
        }
        double s = 0.0, misfit = 1.0;
        EXPECT_EQ(source_from_arrivals(x, t, s, misfit), c.found) << c.source;
        if (!c.found) continue;
        EXPECT_NEAR(s, c.source, 0.1) << c.source;
        EXPECT_LT(misfit, 1e-4) << c.source;
        EXPECT_GT(source_misfit(x, t, c.source + 30.0), 0.005) << c.source;
    }
    double s = 0.0, misfit = 0.0;
    EXPECT_FALSE(source_from_arrivals({1.0, 1.0, 1.0}, {0.1, 0.2, 0.3}, s, misfit));
    EXPECT_FALSE(source_from_arrivals({1.0, 2.0}, {0.1, 0.2}, s, misfit));
}

// The search for the source by its definition: at every trial place, the four picks nearest to
// it by a partial sort of all of them by (distance, index).
bool source_by_definition(const std::vector<double>& x, const std::vector<double>& t, double& source, double& misfit) {
    const std::size_t n = x.size();
    const double lo = *std::min_element(x.begin(), x.end()), hi = *std::max_element(x.begin(), x.end());
    std::vector<double> sorted = x, gaps;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < n; ++i)
        if (sorted[i] - sorted[i - 1] > 0.001) gaps.push_back(sorted[i] - sorted[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    const double spacing = gaps[gaps.size() / 2], step = spacing / 20.0;
    const long trials = static_cast<long>(std::ceil((hi - lo + 20.0 * spacing) / step));
    double best = std::numeric_limits<double>::infinity();
    for (long k = 0; k <= trials; ++k) {
        const double xs = lo - 10.0 * spacing + static_cast<double>(k) * step;
        std::vector<std::pair<double, std::size_t>> by(n);
        for (std::size_t i = 0; i < n; ++i) by[i] = {std::fabs(x[i] - xs), i};
        std::partial_sort(by.begin(), by.begin() + 4, by.end());
        double dd = 0.0, dt = 0.0;
        for (std::size_t j = 0; j < 4; ++j) dd += by[j].first * by[j].first, dt += by[j].first * t[by[j].second];
        if (!(dd > 0.0)) continue;
        const double slowness = std::max(0.0, dt / dd);
        double e = 0.0;
        for (std::size_t j = 0; j < 4; ++j) {
            const double r = t[by[j].second] - slowness * by[j].first;
            e += r * r;
        }
        if (e < best - 1e-15) best = e, source = xs;
    }
    misfit = std::sqrt(best / 4.0);
    return source >= lo - 9.0 * spacing && source <= hi + 9.0 * spacing;
}

TEST(LinePicks, TheSourceSearchTakesTheFourNearestPicksAtEveryPlace) {
    // Irregular spreads with receivers at one place (two geophones on one stake, an overlap
    // of two spreads), with noisy picks, in increasing order and in any order.
    unsigned seed = 11;
    auto uniform = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0;
    };
    for (int c = 0; c < 200; ++c) {
        std::vector<double> x, t;
        double at = 0.0;
        const double source = 60.0 * uniform() - 10.0;
        for (int i = 0; i < 30; ++i) {
            const double u = uniform();
            at += u < 0.3 ? 0.0 : u < 0.4 ? 0.25 : 2.0;  // the same place, a quarter spacing, or a spacing on
            x.push_back(at);
            t.push_back(std::fabs(at - source) / 600.0 + 0.0005 * uniform());
        }
        if (c % 2) {
            std::reverse(x.begin(), x.end());
            std::reverse(t.begin(), t.end());
        }
        double s = 0.0, misfit = 0.0, s0 = 0.0, misfit0 = 0.0;
        const bool found0 = source_by_definition(x, t, s0, misfit0);
        ASSERT_EQ(source_from_arrivals(x, t, s, misfit), found0) << c;
        if (!found0) continue;
        EXPECT_EQ(s, s0) << c;
        EXPECT_EQ(misfit, misfit0) << c;
    }
}

}  // namespace
