// -pick_first_breaks on small records made here with what field records do that clean gathers
// do not: an air wave ahead of a slow ground wave, a trigger burst at time 0, clipped traces near
// the shot, a weak onset of reversed polarity ahead of the strong phase, a SOURCE_LOCATION that
// the arrivals contradict, and a line of shots whose picks agree by reciprocity. Each checks
// the picks by their times (and, where it matters, their qualities by rank).

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/csv_rows.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// One wave on a trace: from its onset, `cycles` periods of a sine of frequency f (its first
// swing of the sign given), tapered over its last half.
struct Wave {
    double onset, amplitude, frequency, cycles = 3.0, sign = 1.0;
};

struct Shot_Trace {
    double x = 0.0;
    std::vector<Wave> waves;
    double clip = 0.0;       // full scale: samples cut there (0: none)
    double burst = 0.0;      // a burst of this amplitude at time 0, period 4 samples, for 15 ms
};

constexpr double dt = 0.00025;
constexpr int samples = 2000;
constexpr double delay = -0.010;

Bytes shot_of(const std::vector<Shot_Trace>& traces, const std::string& source, double noise = 1.0,
              bool positions = true) {
    Seg2_Builder b;
    b.keyword("UNITS", "METERS");
    unsigned seed = 17;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const Shot_Trace& tr = traces[i];
        std::vector<float> s(samples);
        for (int k = 0; k < samples; ++k) {
            seed = seed * 1103515245u + 12345u;
            const double t = delay + k * dt;
            double v = noise * (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5) * 2.0;
            for (const Wave& w : tr.waves) {
                const double u = t - w.onset, length = w.cycles / w.frequency;
                if (u <= 0.0 || u >= length) continue;
                const double taper = u < 0.5 * length ? 1.0 : 0.5 * (1.0 + std::cos(M_PI * (u - 0.5 * length) / (0.5 * length)));
                v += w.sign * w.amplitude * std::sin(2.0 * M_PI * w.frequency * u) * taper;
            }
            if (tr.burst > 0.0 && t >= 0.0 && t < 0.015)
                v += tr.burst * std::sin(2.0 * M_PI * t / (4.0 * dt) + 0.3) * (1.0 - t / 0.015);
            if (tr.clip > 0.0) v = std::clamp(v, -tr.clip, tr.clip);
            s[static_cast<std::size_t>(k)] = static_cast<float>(v);
        }
        Trace_Desc& t = b.add_trace();
        t.keyword("SAMPLE_INTERVAL", "0.00025").keyword("DELAY", "-0.010").keyword("CHANNEL_NUMBER", std::to_string(i + 1));
        if (positions) {
            std::ostringstream r;
            r << tr.x;
            t.keyword("RECEIVER_LOCATION", r.str()).keyword("SOURCE_LOCATION", source);
        }
        t.float32_samples(s);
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

// A spread of receivers every `spacing` m from `first`, each trace's waves from `waves_at(x)`.
std::vector<Shot_Trace> spread(int n, double first, double spacing, const std::function<std::vector<Wave>(double)>& waves_at) {
    std::vector<Shot_Trace> t(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        t[static_cast<std::size_t>(i)].x = first + spacing * i;
        t[static_cast<std::size_t>(i)].waves = waves_at(t[static_cast<std::size_t>(i)].x);
    }
    return t;
}

// The first ground arrival of a two-layer ground under a shot at xs: the direct wave at v1,
// the head wave at v2 with intercept ti beyond the crossover.
double ground_first(double d, double v1, double v2, double ti) { return std::min(d / v1, ti + d / v2); }

Tool_Result pick(const Bytes& record, Scratch_Dir& dir, const std::vector<std::string>& more = {}) {
    dir.write("shot.sg2", record);
    std::vector<std::string> args = {"-pick_first_breaks", "-infile", "shot.sg2"};
    args.insert(args.end(), more.begin(), more.end());
    return run_tool(args, dir.path());
}

// Item: near the shot, the air blast (small, sharp, at the speed of sound) comes ahead of a
// ground wave slower than sound (strong, of low frequency); what is picked is the ground wave.
TEST(PickFirstBreaksField, TheAirWaveAheadOfASlowGroundWaveIsNotTheFirstBreak) {
    const double xs = 0.5;
    auto waves = [&](double x) {
        const double d = std::fabs(x - xs);
        std::vector<Wave> w;
        w.push_back({d / 340.0, 12.0, 250.0, 2.0, 1.0});                                  // the air wave
        w.push_back({ground_first(d, 250.0, 1500.0, 0.020), 150.0, 40.0, 3.0, 1.0});  // the ground's first arrival
        return w;
    };
    Scratch_Dir dir;
    const Tool_Result r = pick(shot_of(spread(24, -11.0, 1.0, waves), "0.5"), dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), 24u);
    int near_ground = 0, near = 0;
    for (int i = 0; i < 24; ++i) {
        const double x = -11.0 + i, d = std::fabs(x - xs);
        const double ground = ground_first(d, 250.0, 1500.0, 0.020);
        if (d < 2.0 || ground - d / 340.0 < 0.003) continue;  // air and ground too close to tell
        ++near;
        ASSERT_TRUE(p[static_cast<std::size_t>(i)].picked) << i;
        near_ground += std::fabs(p[static_cast<std::size_t>(i)].time - ground) <= 0.002;
    }
    ASSERT_GE(near, 4);
    EXPECT_EQ(near_ground, near) << r.out;
}

// The air blast rings: its later swings, still short and sharp, are larger than its first one
// and than the noise by far; the ground wave is the first swing of the ground's own period.
TEST(PickFirstBreaksField, TheAirWavesRingingIsNotTheGroundWave) {
    const double xs = 0.5;
    auto waves = [&](double x) {
        const double d = std::fabs(x - xs);
        return std::vector<Wave>{
            {d / 340.0, 12.0, 250.0, 1.0, 1.0},                                      // the air wave's first swing
            {d / 340.0 + 0.002, 24.0, 250.0, 1.0, 1.0},                              // and its ringing
            {ground_first(d, 250.0, 1500.0, 0.030), 150.0, 40.0, 3.0, 1.0}};  // the ground's first arrival
    };
    Scratch_Dir dir;
    const Tool_Result r = pick(shot_of(spread(48, -23.0, 1.0, waves), "0.5"), dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), 48u);
    int near_ground = 0, near = 0;
    for (int i = 0; i < 48; ++i) {
        const double x = -23.0 + i, d = std::fabs(x - xs);
        const double ground = ground_first(d, 250.0, 1500.0, 0.030);
        if (d < 2.0 || ground - d / 340.0 < 0.0065) continue;  // the ringing still under way at the ground wave
        ++near;
        ASSERT_TRUE(p[static_cast<std::size_t>(i)].picked) << i;
        near_ground += std::fabs(p[static_cast<std::size_t>(i)].time - ground) <= 0.002;
    }
    ASSERT_GE(near, 4);
    EXPECT_EQ(near_ground, near) << r.out;
}

// The air wave told trace by trace from its time at the speed of sound from the source: on
// the traces 6 m from the shot the air blast is not recorded (a receiver in the lee), so no run
// of picks moves out at the speed of sound from the apex; on either side of them it comes ahead
// of a ground wave slower than sound, and what is picked there is the ground wave. Where the
// ground wave itself travels at the speed of sound and nothing stronger follows, it stands.
TEST(PickFirstBreaksField, TheAirWaveIsToldByItsTimeFromTheSourceWhereNoRunShowsIt) {
    struct Case {
        const char* name;
        double v1, ti;  // the ground's direct wave and its head wave's intercept
        bool air;       // an air wave ahead of the ground wave
    };
    const Case cases[] = {{"air ahead of a slow ground wave", 250.0, 0.045, true},
                          {"air ahead of a slower ground wave, 2 m from the source too", 160.0, 0.060, true},
                          {"a ground wave at the speed of sound alone", 340.0, 0.045, false}};
    for (const Case& c : cases) {
        auto waves = [&](double x) {
            const double d = std::fabs(x);
            std::vector<Wave> w;
            if (c.air && std::fabs(d - 6.0) > 0.5) w.push_back({d / 340.0, 12.0, 250.0, 2.0, 1.0});
            w.push_back({ground_first(d, c.v1, 1500.0, c.ti), 150.0, 40.0, 3.0, 1.0});
            return w;
        };
        Scratch_Dir dir;
        const Tool_Result r = pick(shot_of(spread(24, -46.0, 4.0, waves), "0"), dir);
        ASSERT_EQ(r.exit_status, 0) << c.name << r.err;
        const std::vector<Pick> p = picks_in(r.out);
        ASSERT_EQ(p.size(), 24u) << c.name;
        int near_ground = 0, near = 0;
        for (int i = 0; i < 24; ++i) {
            const double d = std::fabs(-46.0 + 4.0 * i);
            const double ground = ground_first(d, c.v1, 1500.0, c.ti);
            if (c.air && ground - d / 340.0 < 0.003) continue;  // too close to tell
            if (!c.air && d > 20.0) continue;
            ++near;
            ASSERT_TRUE(p[static_cast<std::size_t>(i)].picked) << c.name << " " << i;
            near_ground += std::fabs(p[static_cast<std::size_t>(i)].time - ground) <= 0.002;
        }
        ASSERT_GE(near, 4) << c.name;
        EXPECT_EQ(near_ground, near) << c.name << "\n" << r.out;
    }
}

// A trigger burst at time 0 on the far traces (cross-talk, far higher in frequency than the
// ground's waves): the onsets under its tail are picked, not the burst.
TEST(PickFirstBreaksField, ATriggerBurstAtTimeZeroIsNoArrival) {
    auto waves = [](double x) {
        return std::vector<Wave>{{ground_first(x, 400.0, 1800.0, 0.012), 40.0, 50.0, 3.0, 1.0}};
    };
    std::vector<Shot_Trace> t = spread(24, 2.0, 2.0, waves);
    for (std::size_t i = 8; i < t.size(); ++i) t[i].burst = 120.0;
    for (bool positions : {true, false}) {
        Scratch_Dir dir;
        dir.write("shot.sg2", shot_of(t, "0", 1.0, positions));
        const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::vector<Pick> p = picks_in(r.out);
        ASSERT_EQ(p.size(), 24u);
        int hits = 0;
        for (std::size_t i = 8; i < t.size(); ++i)
            hits += p[i].picked && std::fabs(p[i].time - t[i].waves[0].onset) <= 0.002;
        EXPECT_GE(hits, 14) << (positions ? "with positions\n" : "without positions\n") << r.out;
    }
}

// A run of traces whose weak arrivals lie under the tail of a loud burst: the line through the
// picks on either side says where they are, and each is picked there, less sure than the
// traces whose onsets stand out.
TEST(PickFirstBreaksField, TracesTheLineSaysWhereToLookArePickedOnTheirBranch) {
    auto waves = [](double x) {
        return std::vector<Wave>{{ground_first(x, 450.0, 1800.0, 0.012), 60.0, 50.0, 3.0, 1.0}};
    };
    std::vector<Shot_Trace> t = spread(24, 2.0, 2.0, waves);
    for (std::size_t i = 12; i < 16; ++i) {
        t[i].waves[0].amplitude = 4.0;
        t[i].burst = 400.0;
    }
    Scratch_Dir dir;
    const Tool_Result r = pick(shot_of(t, "0"), dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), 24u);
    double surest_buried = 0.0, least_clear = 1.0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        ASSERT_TRUE(p[i].picked) << i << "\n" << r.out;
        EXPECT_NEAR(p[i].time, t[i].waves[0].onset, 0.002) << i << "\n" << r.out;
        if (i >= 12 && i < 16) surest_buried = std::max(surest_buried, p[i].quality);
        else if (i >= 4 && (i < 10 || i > 17)) least_clear = std::min(least_clear, p[i].quality);
    }
    EXPECT_LT(surest_buried, least_clear) << r.out;
}

// A shot 20 m off the spread whose nearest traces start with the recorder's settling, a slow
// swing from time zero far ahead of any arrival the concave curve of first arrivals allows: a
// pick there is not sure (the picks beyond put a floor under the time of the nearer traces).
TEST(PickFirstBreaksField, APickAheadOfTheConcaveCurveOfArrivalsIsNotSure) {
    auto waves = [](double x) {
        return std::vector<Wave>{{ground_first(x, 400.0, 2000.0, 0.030), 60.0, 50.0, 3.0, 1.0}};
    };
    std::vector<Shot_Trace> t = spread(24, 20.0, 4.0, waves);
    for (std::size_t i = 0; i < 3; ++i) t[i].waves.push_back({0.002, 200.0, 15.0, 0.5, 1.0});
    Scratch_Dir dir;
    const Tool_Result r = pick(shot_of(t, "0"), dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), 24u);
    for (std::size_t i = 0; i < 3; ++i) {
        if (p[i].picked && std::fabs(p[i].time - t[i].waves[0].onset) > 0.002) {
            EXPECT_LT(p[i].quality, 0.3) << i << "\n" << r.out;
        }
    }
    for (std::size_t i = 6; i < t.size(); ++i) EXPECT_NEAR(p[i].time, t[i].waves[0].onset, 0.002) << i << "\n" << r.out;
}

// Traces near the shot clipped at the recorder's full scale: their onsets come before the flat
// tops and are picked there.
TEST(PickFirstBreaksField, ClippedNearTracesArePickedAtTheirOnsets) {
    auto waves = [](double x) {
        return std::vector<Wave>{{ground_first(x, 500.0, 2000.0, 0.010), 4000.0 / (1.0 + 0.2 * x), 60.0, 3.0, 1.0}};
    };
    std::vector<Shot_Trace> t = spread(20, 1.0, 2.0, waves);
    for (Shot_Trace& tr : t) tr.clip = 500.0;
    Scratch_Dir dir;
    const Tool_Result r = pick(shot_of(t, "0"), dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), 20u);
    for (std::size_t i = 0; i < t.size(); ++i) {
        ASSERT_TRUE(p[i].picked) << i;
        EXPECT_NEAR(p[i].time, t[i].waves[0].onset, 0.002) << i;
    }
}

// A SOURCE_LOCATION 30 m from where the arrivals put the shot: the picks follow the arrivals,
// and the record is told of it once.
TEST(PickFirstBreaksField, ASourceLocationTheArrivalsContradictIsToldOfOnce) {
    auto waves = [](double x) {
        const double d = std::fabs(x - 25.0);
        return std::vector<Wave>{{ground_first(d, 500.0, 2000.0, 0.010), 60.0, 60.0, 3.0, 1.0}};
    };
    const std::vector<Shot_Trace> t = spread(24, 2.0, 2.0, waves);
    Scratch_Dir dir;
    const Tool_Result off = pick(shot_of(t, "55"), dir);
    ASSERT_EQ(off.exit_status, 0) << off.err;
    EXPECT_EQ(off.err, "shot.sg2: the first arrivals put the source near x = 25, not at the SOURCE_LOCATION 55.\n");
    const std::vector<Pick> p = picks_in(off.out);
    ASSERT_EQ(p.size(), 24u);
    for (std::size_t i = 0; i < t.size(); ++i) {
        ASSERT_TRUE(p[i].picked) << i;
        EXPECT_NEAR(p[i].time, t[i].waves[0].onset, 0.002) << i;
    }
    // Where it is right, nothing is told; nor 2 spacings off.
    for (const char* source : {"25", "28"}) {
        const Tool_Result right = pick(shot_of(t, source), dir);
        ASSERT_EQ(right.exit_status, 0);
        EXPECT_EQ(right.err, "") << source;
        const std::vector<Pick> q = picks_in(right.out);
        ASSERT_EQ(q.size(), p.size());
        for (std::size_t i = 0; i < q.size(); ++i) {  // the picks do not depend on the stated source
            EXPECT_EQ(q[i].time, p[i].time) << source << " " << i;
            EXPECT_EQ(q[i].quality, p[i].quality) << source << " " << i;
        }
    }
}

// A line of three shots on the spread's receivers (x = 0, 24, 46): the list's JSON tells each
// record's reciprocal pairs, which agree within the error of a pick; a trace of the first shot
// with a sharp early event ahead of its arrival (a stone's knock) is still picked at the
// arrival the reciprocal pick confirms.
TEST(PickFirstBreaksField, AThreeShotLineIsPickedAsAWhole) {
    Scratch_Dir dir;
    const double sources[] = {0.0, 24.0, 46.0};
    auto arrival = [](double s, double x) { return ground_first(std::fabs(x - s), 450.0, 1800.0, 0.012); };
    std::string list;
    for (int k = 0; k < 3; ++k) {
        const double s = sources[k];
        std::vector<Shot_Trace> t = spread(24, 0.0, 2.0, [&](double x) {
            return std::vector<Wave>{{arrival(s, x), 60.0, 60.0, 3.0, 1.0}};
        });
        if (k == 0) t[12].waves.push_back({arrival(0.0, 24.0) - 0.008, 90.0, 400.0, 1.0, 1.0});
        std::ostringstream src;
        src << s;
        const std::string name = "shot" + std::to_string(k + 1) + ".sg2";
        dir.write(name, shot_of(t, src.str()));
        list += name + "\n";
    }
    dir.write("line.list", list);
    const Tool_Result r = run_tool({"-pick_first_breaks", "-list", "line.list", "-outfile", "line.json"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string doc = dir.read_text("line.json");
    // Each shot has two reciprocal pairs (with each of the others).
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        at = doc.find("\"reciprocity\": {\"pairs\": 2, \"median\": ", at);
        ASSERT_NE(at, std::string::npos) << doc;
        const std::size_t m = at + std::string("\"reciprocity\": {\"pairs\": 2, \"median\": ").size();
        EXPECT_LE(std::stod(doc.substr(m, doc.find(',', m) - m)), 0.002) << doc.substr(at, 80);
        const std::size_t x = doc.find("\"max\": ", m) + 7;
        EXPECT_LE(std::stod(doc.substr(x, doc.find('}', x) - x)), 0.002) << doc.substr(at, 80);
        ++at;
    }
    const Tool_Result csv = run_tool({"-pick_first_breaks", "-list", "line.list"}, dir.path());
    ASSERT_EQ(csv.exit_status, 0) << csv.err;
    const std::vector<Pick> p = picks_in(csv.out);
    ASSERT_EQ(p.size(), 72u);
    ASSERT_TRUE(p[12].picked);
    EXPECT_NEAR(p[12].time, arrival(0.0, 24.0), 0.002) << csv.out;
    // A record alone (-infile) has no line: its JSON tells no reciprocity.
    const Tool_Result one = run_tool({"-pick_first_breaks", "-infile", "shot1.sg2", "-outfile", "one.json"}, dir.path());
    ASSERT_EQ(one.exit_status, 0) << one.err;
    EXPECT_EQ(dir.read_text("one.json").find("reciprocity"), std::string::npos);
}

// Quality is the chance that a careful person put the first break within a pick's error of
// the pick: lower where the arrival leaves the noise as a weak swing well ahead of its strong
// phase (people pick either), and lower for a pick off the line of its neighbours.
TEST(PickFirstBreaksField, PicksThatPeopleMightPlaceElsewhereAreLessSure) {
    struct Case {
        const char* what;
        std::function<std::vector<Wave>(double, double)> waves;  // at x, first arrival t
        std::vector<std::size_t> less_sure;                       // spread places
    };
    const std::vector<Case> cases = {
        {"weak reversed swing 6 ms ahead of the strong phase on traces 7-12",
         [](double x, double t) {
             if (x < 20.0) return std::vector<Wave>{{t, 40.0, 80.0, 3.0, 1.0}};
             return std::vector<Wave>{{t, 8.0, 80.0, 0.5, -1.0}, {t + 0.006, 40.0, 80.0, 3.0, 1.0}};
         },
         {6, 7, 8, 9, 10, 11}},
        {"trace 7 1.5 ms later than its neighbours' line",
         [](double x, double t) {
             return std::vector<Wave>{{t + (std::fabs(x - 20.0) < 0.1 ? 0.0015 : 0.0), 40.0, 80.0, 3.0, 1.0}};
         },
         {6}},
    };
    for (const Case& c : cases) {
        std::vector<Shot_Trace> t = spread(12, 2.0, 3.0, [&](double x) { return c.waves(x, 0.004 + x / 2000.0); });
        Scratch_Dir dir;
        const Tool_Result r = pick(shot_of(t, "0"), dir);
        ASSERT_EQ(r.exit_status, 0) << c.what << r.err;
        const std::vector<Pick> p = picks_in(r.out);
        ASSERT_EQ(p.size(), 12u) << c.what;
        double least_other = 1.0, most_flagged = 0.0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            ASSERT_TRUE(p[i].picked) << c.what << " trace " << i + 1 << "\n" << r.out;
            EXPECT_NEAR(p[i].time, t[i].waves[0].onset, 0.001) << c.what << " trace " << i + 1;
            const bool flagged = std::find(c.less_sure.begin(), c.less_sure.end(), i) != c.less_sure.end();
            (flagged ? most_flagged : least_other) =
                flagged ? std::max(most_flagged, p[i].quality) : std::min(least_other, p[i].quality);
        }
        EXPECT_LT(most_flagged, least_other) << c.what << "\n" << r.out;
    }
}

// The picks of a record whose arrivals fade into the noise with offset, held by their times (to
// the sample) and their qualities' rank order: a changed rule of the picker shows here.
TEST(PickFirstBreaksField, PicksHeldByTheirTimesAndTheRankOfTheirQualities) {
    auto arrival = [](double x) { return ground_first(x, 450.0, 1800.0, 0.012); };
    std::vector<Shot_Trace> t = spread(16, 2.0, 3.0, [&](double x) {
        return std::vector<Wave>{{arrival(x), 40.0 / (1.0 + 0.25 * x), 60.0, 3.0, x > 30.0 ? -1.0 : 1.0}};
    });
    Scratch_Dir dir;
    const Tool_Result r = pick(shot_of(t, "0"), dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<Pick> p = picks_in(r.out);
    ASSERT_EQ(p.size(), 16u);
    std::vector<long> samples;
    for (const Pick& q : p) samples.push_back(q.picked ? std::lround(q.time / dt) : -1);
    EXPECT_EQ(samples, (std::vector<long>{18, 46, 66, 73, 80, 87, 91, 102, 106, 113, 123, 130, 133, 145, 153, 158})) << r.out;
    for (std::size_t i = 0; i < p.size(); ++i)  // and each near its arrival
        EXPECT_NEAR(p[i].time, t[i].waves[0].onset, 0.002) << i;
    std::vector<std::size_t> rank(p.size());
    for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = i;
    std::stable_sort(rank.begin(), rank.end(), [&](std::size_t a, std::size_t b) { return p[a].quality > p[b].quality; });
    EXPECT_EQ(rank, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 7, 8, 10, 12, 9, 15, 6, 11, 14, 13})) << r.out;
}

}  // namespace
