// -pick_first_breaks on where an onset lies: records made here whose arrivals rise slowly from
// rest (emergent, of a low frequency) over white noise and the ground's slow unrest, which keeps
// the trace off zero; and a shot off the spread whose nearest traces start with the recorder's
// settling, far ahead of where their arrivals can be.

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

constexpr double dt = 0.000125;
constexpr int samples = 4000;

// The noise and arrival of one record's traces.
struct Ground {
    double unrest = 0.0;       // amplitude of the ground's slow unrest, a wave of unrest_hz
    double unrest_hz = 8.0;
    double rise = 0.006;       // the arrival's envelope rises from zero as 1 - exp(-t / rise)
};

// The first arrival at offset x, on a spread far off the source: the head wave at 1800 m/s
// with an intercept of 30 ms (the direct wave at 400 m/s comes far later).
double onset_at(double x) { return 0.030 + x / 1800.0; }
constexpr double nearest = 100.0;

// 24 traces 2 m apart from 100 m off a source at 0, each with an arrival of 40 Hz at
// onset_at(x) (amplitude 60, of the sign that first goes down) over white noise of amplitude 1.
Bytes record_of(const Ground& g) {
    Seg2_Builder b;
    b.keyword("UNITS", "METERS");
    unsigned seed = 5;
    for (int i = 0; i < 24; ++i) {
        const double x = nearest + 2.0 * i, onset = onset_at(x);
        std::vector<float> s(samples);
        for (int k = 0; k < samples; ++k) {
            seed = seed * 1103515245u + 12345u;
            const double t = k * dt, u = t - onset;
            double v = (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5) * 2.0;
            v += g.unrest * std::sin(2.0 * M_PI * g.unrest_hz * t + 1.3 * i);
            if (u > 0.0) v -= 60.0 * std::sin(2.0 * M_PI * 40.0 * u) * std::exp(-u / 0.03) * (1.0 - std::exp(-u / g.rise));
            s[static_cast<std::size_t>(k)] = static_cast<float>(v);
        }
        std::ostringstream r;
        r << x;
        b.add_trace()
            .keyword("SAMPLE_INTERVAL", "0.000125")
            .keyword("CHANNEL_NUMBER", std::to_string(i + 1))
            .keyword("RECEIVER_LOCATION", r.str())
            .keyword("SOURCE_LOCATION", "0")
            .float32_samples(s);
    }
    return b.bytes();
}

// The picks' times (NaN for none) of the CSV output.
std::vector<double> times_in(const std::string& csv) {
    std::vector<double> out;
    for (const std::vector<std::string>& f : csv_rows(csv))
        out.push_back(f.size() >= 11 && !f[10].empty() ? std::stod(f[10]) : std::nan(""));
    return out;
}

// An arrival that rises slowly from rest is picked where it leaves rest, within a millisecond,
// also over the ground's slow unrest (a wave five or eight times slower than the arrival, of a
// twelfth of its amplitude): the unrest holds the trace off zero and raises the noise's level,
// so that the first sample well above that level lies some 2 ms up the flank, while the
// unrest's slope stays small. An arrival that starts sharply stays where it starts. (At most one
// trace of a record may go astray otherwise.)
TEST(PickFirstBreaksOnset, AnEmergentArrivalIsPickedWhereItRisesFromRest) {
    const struct {
        const char* name;
        Ground ground;
    } cases[] = {
        {"quiet", Ground{0.0, 8.0, 0.006}},
        {"slow unrest", Ground{5.0, 8.0, 0.006}},
        {"slower unrest", Ground{5.0, 5.0, 0.006}},
        {"a sharp onset over slow unrest", Ground{5.0, 8.0, 0.0005}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        dir.write("shot.sg2", record_of(c.ground));
        const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::vector<double> t = times_in(r.out);
        ASSERT_EQ(t.size(), 24u);
        int near = 0, early = 0;
        for (int i = 0; i < 24; ++i) {
            const double e = t[static_cast<std::size_t>(i)] - onset_at(nearest + 2.0 * i);
            near += std::fabs(e) <= 0.001;
            early += e < -0.0015;
        }
        EXPECT_GE(near, 22) << r.out;
        EXPECT_LE(early, 1) << r.out;
    }
}

// A shot 20 m off the spread whose three nearest traces start with the recorder's settling (a
// slow decay from time zero, as strong as the arrivals): no first arrival comes ahead of the
// concave curve of first arrivals that the picks beyond put under them, nor after the pick
// beyond on their side, and between the two each is found where the arrival of the trace
// beyond it is, at its own onset.
TEST(PickFirstBreaksOnset, NearTracesAheadOfTheConcaveCurveArePickedAgainWithinIt) {
    constexpr double interval = 0.00025, delay = -0.010;
    Seg2_Builder b;
    b.keyword("UNITS", "METERS");
    unsigned seed = 17;
    std::vector<double> onsets;
    for (int i = 0; i < 24; ++i) {
        const double x = 20.0 + 4.0 * i, onset = std::min(x / 400.0, 0.030 + x / 2000.0);
        onsets.push_back(onset);
        std::vector<float> s(2000);
        for (int k = 0; k < 2000; ++k) {
            seed = seed * 1103515245u + 12345u;
            const double t = delay + k * interval, u = t - onset;
            double v = (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5) * 2.0;
            if (u > 0.0 && u < 0.06) v += 60.0 * std::sin(2.0 * M_PI * 50.0 * u) * (u < 0.03 ? 1.0 : 0.5 * (1.0 + std::cos(M_PI * (u - 0.03) / 0.03)));
            if (i < 3 && t >= 0.0) v += 60.0 * std::exp(-t / 0.015);
            s[static_cast<std::size_t>(k)] = static_cast<float>(v);
        }
        std::ostringstream r;
        r << x;
        b.add_trace()
            .keyword("SAMPLE_INTERVAL", "0.00025")
            .keyword("DELAY", "-0.010")
            .keyword("CHANNEL_NUMBER", std::to_string(i + 1))
            .keyword("RECEIVER_LOCATION", r.str())
            .keyword("SOURCE_LOCATION", "0")
            .float32_samples(s);
    }
    Scratch_Dir dir;
    dir.write("shot.sg2", b.bytes());
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<double> t = times_in(r.out);
    ASSERT_EQ(t.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) EXPECT_NEAR(t[i], onsets[i], 0.002) << i << "\n" << r.out;
}

// The air wave ahead of a ground wave slower than sound near the shot (a refractor at 1500 m/s
// takes over farther out), its times scattered about the speed of sound by up to a pick's error
// (the wind, the blast's spread): its run of picks still moves out at the speed of sound within
// a pick's error over the run, and the stronger, lower-frequency ground wave after it is what
// is picked.
TEST(PickFirstBreaksOnset, AnAirWaveWhoseTimesScatterIsStillTheAirWave) {
    for (const double scatter : {0.0, 0.0006}) {
        SCOPED_TRACE(scatter);
        constexpr double interval = 0.00025, xs = 0.5;
        const auto ground_at = [](double d) { return std::min(d / 250.0, 0.020 + d / 1500.0); };
        Seg2_Builder b;
        b.keyword("UNITS", "METERS");
        unsigned seed = 3;
        for (int i = 0; i < 24; ++i) {
            const double x = -11.0 + i, d = std::fabs(x - xs);
            const double air = d / 340.0 + (i % 2 ? scatter : -scatter), g = ground_at(d);
            std::vector<float> s(2000);
            for (int k = 0; k < 2000; ++k) {
                seed = seed * 1103515245u + 12345u;
                const double t = -0.010 + k * interval, ua = t - air, ug = t - g;
                double v = (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5) * 2.0;
                if (ua > 0.0 && ua < 2.0 / 250.0) v += 12.0 * std::sin(2.0 * M_PI * 250.0 * ua);
                if (ug > 0.0 && ug < 3.0 / 40.0) v += 150.0 * std::sin(2.0 * M_PI * 40.0 * ug);
                s[static_cast<std::size_t>(k)] = static_cast<float>(v);
            }
            std::ostringstream r;
            r << x;
            b.add_trace()
                .keyword("SAMPLE_INTERVAL", "0.00025")
                .keyword("DELAY", "-0.010")
                .keyword("CHANNEL_NUMBER", std::to_string(i + 1))
                .keyword("RECEIVER_LOCATION", r.str())
                .keyword("SOURCE_LOCATION", "0.5")
                .float32_samples(s);
        }
        Scratch_Dir dir;
        dir.write("shot.sg2", b.bytes());
        const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::vector<double> t = times_in(r.out);
        ASSERT_EQ(t.size(), 24u);
        int near = 0, on_ground = 0;
        for (std::size_t i = 0; i < 24; ++i) {
            const double d = std::fabs(-11.0 + static_cast<double>(i) - xs), g = ground_at(d);
            if (d < 2.0 || g - d / 340.0 < 0.003) continue;  // air and ground too close to tell
            ++near;
            on_ground += std::fabs(t[i] - g) <= 0.002;
        }
        ASSERT_GE(near, 4);
        EXPECT_EQ(on_ground, near) << r.out;
    }
}

}  // namespace
