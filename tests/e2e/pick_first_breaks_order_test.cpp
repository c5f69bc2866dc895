// -pick_first_breaks on records without receiver positions, picked in trace order: the first
// arrivals along the traces still make a concave curve (the lower envelope of straight refracted
// branches), and picks far off it, where noise or a later, stronger wave drew them, are picked
// again near it. Small records made here.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/csv_rows.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// One wave on a trace: from its onset, `cycles` periods of a sine of frequency f, tapered over
// its last half.
struct Wave {
    double onset, amplitude, frequency, cycles;
};

// A burst of noise far higher in frequency than the arrivals (a period of 4 samples) from `from` to `to` seconds.
struct Burst {
    double from = 0.0, to = 0.0, amplitude = 0.0;
};

constexpr double dt = 0.00025;
constexpr int samples = 2000;

// A record of the traces' waves over uniform noise of amplitude 1 (first sample at the shot),
// without positions; trace i scaled as a whole by gains[i] (1 where none is given).
Bytes record_of(const std::vector<std::vector<Wave>>& traces, const std::vector<Burst>& bursts = {},
                const std::vector<double>& gains = {}) {
    Seg2_Builder b;
    unsigned seed = 29;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        std::vector<float> s(samples);
        for (int k = 0; k < samples; ++k) {
            seed = seed * 1103515245u + 12345u;
            const double t = k * dt;
            double v = (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5) * 2.0;
            for (const Wave& w : traces[i]) {
                const double u = t - w.onset, length = w.cycles / w.frequency;
                if (u <= 0.0 || u >= length) continue;
                const double taper = u < 0.5 * length ? 1.0 : 0.5 * (1.0 + std::cos(M_PI * (u - 0.5 * length) / (0.5 * length)));
                v += w.amplitude * std::sin(2.0 * M_PI * w.frequency * u) * taper;
            }
            if (i < bursts.size() && t >= bursts[i].from && t < bursts[i].to)
                v += bursts[i].amplitude * std::sin(2.0 * M_PI * t / (4.0 * dt) + 0.3);
            s[static_cast<std::size_t>(k)] = static_cast<float>(i < gains.size() ? gains[i] * v : v);
        }
        b.add_trace()
            .keyword("SAMPLE_INTERVAL", "0.00025")
            .keyword("CHANNEL_NUMBER", std::to_string(i + 1))
            .float32_samples(s);
    }
    return b.bytes();
}

struct Pick {
    bool picked = false;
    double time = 0.0, quality = 0.0;
};

std::vector<Pick> picks_in(const std::string& csv) {
    std::vector<Pick> out;
    for (const std::vector<std::string>& f : csv_rows(csv)) {
        Pick p;
        if (f.size() >= 12 && !f[10].empty()) p = {true, std::stod(f[10]), std::stod(f[11])};
        out.push_back(p);
    }
    return out;
}

// A run of far traces whose weak arrivals lie under a loud burst of high-frequency noise: the
// picks of the traces beside the run, drawn by that noise ahead of their own arrivals, are
// picked again on the branch that the other picks make.
TEST(PickFirstBreaksOrder, PicksAheadOfTheArrivalsBranchArePickedAgainOnIt) {
    const int n = 24;
    const double spacing = 3.0, v1 = 600.0, v2 = 4000.0, ti = 0.018;
    std::vector<std::vector<Wave>> traces(n);
    std::vector<Burst> bursts(n);
    std::vector<double> first(n);
    for (int i = 0; i < n; ++i) {
        const double d = spacing * (i + 1);
        first[i] = std::min(d / v1, ti + d / v2);
        const bool under = i >= 13 && i < 17;
        traces[i].push_back({first[i], d / v1 < ti + d / v2 ? 60.0 : under ? 3.0 : 10.0, 60.0, 2.0});
        if (under) bursts[i] = {0.008, 0.022, 6.0};
    }
    Scratch_Dir dir;
    dir.write("shot.sg2", record_of(traces, bursts));
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(n));
    // The head-wave branch on either side of the run and its next traces.
    for (int i = 4; i < n; ++i) {
        if (i >= 12 && i < 18) continue;
        EXPECT_TRUE(p[i].picked && std::fabs(p[i].time - first[i]) <= 0.002)
            << "trace " << i + 1 << ": " << p[i].time << " s, the arrival at " << first[i] << " s\n" << r.out;
    }
}

// A channel of far lower gain than its neighbours (its noise and its arrival alike) still holds
// its arrival, and is picked on the branch of the others; one that records only noise as quiet
// is a dead channel and gets no pick.
TEST(PickFirstBreaksOrder, AQuietChannelWithAnArrivalIsPickedADeadOneIsNot) {
    const int n = 24;
    const double spacing = 3.0, v1 = 600.0, v2 = 4000.0, ti = 0.018;
    std::vector<std::vector<Wave>> traces(n);
    std::vector<double> first(n), gains(n, 1.0);
    for (int i = 0; i < n; ++i) {
        const double d = spacing * (i + 1);
        first[i] = std::min(d / v1, ti + d / v2);
        traces[i].push_back({first[i], d / v1 < ti + d / v2 ? 60.0 : 20.0, 60.0, 2.0});
    }
    const int quiet = 14, dead = 19;
    gains[quiet] = gains[dead] = 0.02;
    traces[dead].clear();
    Scratch_Dir dir;
    dir.write("shot.sg2", record_of(traces, {}, gains));
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(n));
    EXPECT_TRUE(p[quiet].picked && std::fabs(p[quiet].time - first[quiet]) <= 0.002) << r.out;
    EXPECT_LT(p[quiet].quality, 0.5) << r.out;
    EXPECT_FALSE(p[dead].picked) << r.out;
    for (int i = 0; i < n; ++i) {
        if (i == quiet || i == dead) continue;
        EXPECT_TRUE(p[i].picked && std::fabs(p[i].time - first[i]) <= 0.002) << i << "\n" << r.out;
    }
}

// Far traces whose noise is all of a high frequency, from a loud burst at time 0 (the trigger's
// cross-talk) on through the whole trace: the burst is no arrival, though no higher in frequency
// than the rest of its trace; the arrivals of the ground under that noise are picked.
TEST(PickFirstBreaksOrder, ABurstAtTimeZeroOnTracesOfHighFrequencyNoiseIsNoArrival) {
    const int n = 24;
    const double spacing = 3.0, v1 = 600.0, v2 = 4000.0, ti = 0.018;
    std::vector<std::vector<Wave>> traces(n);
    std::vector<Burst> bursts(n);
    std::vector<double> first(n);
    const int from = 10;
    for (int i = 0; i < n; ++i) {
        const double d = spacing * (i + 1);
        first[i] = std::min(d / v1, ti + d / v2);
        traces[i].push_back({first[i], 40.0, 60.0, 2.0});
        if (i >= from) {
            traces[i].push_back({0.0, 100.0, 1000.0, 12.0});  // the burst: 12 ms from time 0
            bursts[i] = {0.0, 0.5, 6.0};                        // and noise of its frequency throughout
        }
    }
    Scratch_Dir dir;
    dir.write("shot.sg2", record_of(traces, bursts));
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(n));
    int hits = 0;
    for (int i = from; i < n; ++i) hits += p[i].picked && std::fabs(p[i].time - first[i]) <= 0.002;
    EXPECT_GE(hits, n - from - 1) << r.out;
}

// A run of far traces whose burst at time 0 runs on, as sharp, past their weak arrivals: the
// search of each begins after it and finds a later, stronger wave, the same on all of them (so
// their picks agree and look sure); the traces around them say where the arrivals are, which
// their search could not see, and they are picked there.
TEST(PickFirstBreaksOrder, TracesWhoseBurstRunsPastTheArrivalsArePickedOnTheBranch) {
    const int n = 24;
    const double spacing = 3.0, v1 = 600.0, v2 = 4000.0, ti = 0.018;
    std::vector<std::vector<Wave>> traces(n);
    std::vector<Burst> bursts(n);
    std::vector<double> first(n);
    const int from = 12, to = 18;
    for (int i = 0; i < n; ++i) {
        const double d = spacing * (i + 1);
        first[i] = std::min(d / v1, ti + d / v2);
        traces[i].push_back({first[i], i >= from && i < to ? 10.0 : 30.0, 60.0, 2.0});
        if (i >= from && i < to) {
            traces[i].push_back({0.0, 100.0, 1000.0, 12.0});        // the burst at time 0
            bursts[i] = {0.0, 0.060, 20.0};                            // running on as sharp to 60 ms
            traces[i].push_back({first[i] + 0.030, 150.0, 40.0, 3.0});  // a later, stronger wave
        }
    }
    Scratch_Dir dir;
    dir.write("shot.sg2", record_of(traces, bursts));
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(n));
    for (int i = from; i < to; ++i) {
        EXPECT_TRUE(p[i].picked && std::fabs(p[i].time - first[i]) <= 0.002)
            << "trace " << i + 1 << ": " << p[i].time << " s, the arrival at " << first[i] << " s\n" << r.out;
        EXPECT_LT(p[i].quality, 0.5) << "trace " << i + 1 << "\n" << r.out;  // picked from the others' word
    }
}

// Far traces whose head wave leaves the noise weakly (no higher than the noise's peaks) 8 ms
// ahead of a strong later phase: where the search takes that phase, a clear onset and a sure
// pick, the envelope of the other traces' picks says the arrival comes earlier, and the weak
// onset between the envelope's time and the pick is taken.
TEST(PickFirstBreaksOrder, ASurePickLaterThanTheEnvelopeTakesTheWeakOnsetAheadOfIt) {
    const int n = 24;
    const double spacing = 3.0, v1 = 600.0, v2 = 4000.0, ti = 0.018, later = 0.008;
    std::vector<std::vector<Wave>> traces(n);
    std::vector<double> first(n);
    const std::vector<int> weak = {15, 18, 21};
    for (int i = 0; i < n; ++i) {
        const double d = spacing * (i + 1);
        first[i] = std::min(d / v1, ti + d / v2);
        const bool is_weak = std::find(weak.begin(), weak.end(), i) != weak.end();
        traces[i].push_back({first[i], d / v1 < ti + d / v2 ? 60.0 : is_weak ? 1.5 : 20.0, 60.0, 2.0});
        if (is_weak) traces[i].push_back({first[i] + later, 200.0, 60.0, 3.0});
    }
    Scratch_Dir dir;
    dir.write("shot.sg2", record_of(traces));
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(n));
    for (int i = 4; i < n; ++i) {
        const bool is_weak = std::find(weak.begin(), weak.end(), i) != weak.end();
        // The weak onsets: nearer to them than to the strong phase, and a pick's error from the
        // first of them.
        const double reach = !is_weak ? 0.002 : i == weak.front() ? 0.002 : 0.5 * later;
        EXPECT_TRUE(p[i].picked && p[i].time >= first[i] - 0.002 && p[i].time <= first[i] + reach)
            << "trace " << i + 1 << ": " << p[i].time << " s, the arrival at " << first[i] << " s\n" << r.out;
    }
}

}  // namespace
