// -pick_first_breaks on records whose headers claim what their samples do not hold: the work is
// bounded by the samples (a trace's DELAY far away, sample intervals from microseconds to half
// a second), scales the search cannot represent are refused with a warning and no picks, the
// window bounds the picks, and a channel without a position among positioned ones is not picked.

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

struct Channel {
    std::string interval = "0.0005", delay = "0";
    bool positioned = true;
    double x = 0.0;
};

// A line of channels every 2 m from the shot at x = 0 (each channel as given), 1000 samples of
// weak noise with an arrival at 500 m/s after 10 ms.
Bytes record_of(const std::vector<Channel>& channels, const std::string& source = "0") {
    Seg2_Builder b;
    unsigned seed = 3;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const Channel& c = channels[i];
        const double dt = std::stod(c.interval);
        const double onset = 0.010 + std::fabs(c.x) / 500.0;
        std::vector<float> s(1000);
        for (std::size_t k = 0; k < s.size(); ++k) {
            seed = seed * 1103515245u + 12345u;
            const double noise = (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5);
            const double t = static_cast<double>(k) * 0.0005 - onset;
            const double wave = t > 0.0 ? 100.0 * std::sin(2.0 * M_PI * 50.0 * t) * std::exp(-t / 0.03) : 0.0;
            s[k] = static_cast<float>(wave + noise);
            (void)dt;
        }
        Trace_Desc& t = b.add_trace();
        t.keyword("SAMPLE_INTERVAL", c.interval).keyword("DELAY", c.delay).keyword("CHANNEL_NUMBER", std::to_string(i + 1));
        if (c.positioned) {
            std::ostringstream r;
            r << c.x;
            t.keyword("RECEIVER_LOCATION", r.str()).keyword("SOURCE_LOCATION", source);
        }
        t.float32_samples(s);
    }
    return b.bytes();
}

std::vector<Channel> line(int n) {
    std::vector<Channel> c(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i)].x = 2.0 + 2.0 * i;
    return c;
}

// The time and quality fields of each trace of the CSV, in trace order ("" where no pick).
std::vector<std::pair<std::string, std::string>> picks_of(const std::string& csv) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::vector<std::string>& f : csv_rows(csv))
        out.emplace_back(f.size() > 10 ? f[10] : "", f.size() > 11 ? f[11] : "");
    return out;
}

// The picker's grid and arrays come from the samples: a record of 100 KB takes little memory
// and time whatever span its DELAY and SAMPLE_INTERVAL claim, and the traces whose times
// lie with the others' are still picked.
TEST(PickFirstBreaksLimits, WorkIsBoundedByTheSamplesNotByTheClaimedSpan) {
    struct Case {
        const char* what;
        std::vector<Channel> channels;
        bool others_picked;
    };
    std::vector<Case> cases;
    {
        std::vector<Channel> c = line(24);
        c[7].delay = "1600";
        cases.push_back({"one trace's DELAY at 1600 s", c, true});
    }
    {
        std::vector<Channel> c = line(24);
        const char* intervals[] = {"0.000001", "0.5", "0.00001", "0.1", "0.0005", "0.25"};
        for (std::size_t i = 0; i < c.size(); ++i) c[i].interval = intervals[i % 6];
        cases.push_back({"sample intervals from 1 us to 0.5 s", c, false});
    }
    for (const Case& k : cases) {
        Scratch_Dir dir;
        dir.write("shot.sg2", record_of(k.channels));
        const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path(), std::nullopt, 20, 150);
        ASSERT_EQ(r.exit_status, 0) << k.what << ": " << r.err;
        EXPECT_FALSE(r.timed_out) << k.what;
        const auto p = picks_of(r.out);
        ASSERT_EQ(p.size(), k.channels.size()) << k.what;
        if (!k.others_picked) continue;
        EXPECT_EQ(p[7].first, "") << k.what << ": the trace 1600 s away has no pick";
        int picked = 0;
        for (std::size_t i = 0; i < p.size(); ++i) picked += i != 7 && !p[i].first.empty();
        EXPECT_EQ(picked, 23) << k.what << "\n" << r.out;
    }
}

// Times or positions beyond what the search can represent: no picks and a warning, exit 0
// (and, under UBSan, no overflow on the way).
TEST(PickFirstBreaksLimits, ScalesBeyondTheSearchAreRefusedWithAWarning) {
    struct Case {
        const char* what;
        std::vector<Channel> channels;
        std::string source;
    };
    std::vector<Case> cases;
    {
        std::vector<Channel> c = line(12);
        for (Channel& ch : c) ch.interval = "1e-300";
        cases.push_back({"SAMPLE_INTERVAL 1e-300", c, "0"});
    }
    {
        std::vector<Channel> c = line(12);
        for (std::size_t i = 0; i < c.size(); ++i) c[i].x = (i % 2 ? -1.0 : 1.0) * 1e308 / static_cast<double>(i + 1);
        cases.push_back({"positions of 1e308", c, "1e308"});
    }
    for (const Case& k : cases) {
        Scratch_Dir dir;
        dir.write("shot.sg2", record_of(k.channels, k.source));
        const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << k.what << ": " << r.err;
        EXPECT_EQ(r.err,
                  "shot.sg2: its sample times or receiver positions are beyond what the picker can represent; no picks made.\n")
            << k.what;
        for (const auto& p : picks_of(r.out)) EXPECT_EQ(p.first, "") << k.what;
    }
}

// -window bounds the picks themselves; a channel without RECEIVER_LOCATION among positioned
// ones (an auxiliary channel) is not picked, however clear its arrival.
TEST(PickFirstBreaksLimits, TheWindowBoundsThePicksAndAnAuxiliaryChannelIsNotPicked) {
    Scratch_Dir dir;
    std::vector<Channel> c = line(16);
    c[4].positioned = false;
    c[4].x = 10.0;
    dir.write("shot.sg2", record_of(c));
    const Tool_Result all = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
    ASSERT_EQ(all.exit_status, 0) << all.err;
    const auto p = picks_of(all.out);
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(p[4].first, "") << all.out;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (i != 4) {
            ASSERT_FALSE(p[i].first.empty()) << i;
            EXPECT_NEAR(std::stod(p[i].first), 0.010 + c[i].x / 500.0, 0.0021) << i;
        }
    const Tool_Result w = run_tool({"-pick_first_breaks", "-infile", "shot.sg2", "-window", "0.015", "0.030"}, dir.path());
    ASSERT_EQ(w.exit_status, 0) << w.err;
    int inside = 0;
    for (const auto& q : picks_of(w.out)) {
        if (q.first.empty()) continue;
        const double t = std::stod(q.first);
        EXPECT_GE(t, 0.015);
        EXPECT_LE(t, 0.030);
        ++inside;
    }
    EXPECT_GE(inside, 4) << w.out;  // the onsets from 14 to 30 ms
}

}  // namespace
