// -survey end to end: shot records built sample by sample (a clear first arrival on a quiet
// trace, from a source off the end of a line of receivers), each with one fault, and the
// findings read from the text report.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

using Keywords = std::map<std::string, std::string>;

// Streams print six significant digits without trailing zeros, so 0.00025 is written "0.00025" and
// 111.4 "111.4". std::to_string would give "0.000250"; the CSV rows compared below hold the short
// forms.
std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// A shot: receivers either side of a gap at x = 96 ... 106 and 116 ... 126 (CHANNEL_NUMBER 1,
// 2, ...), the source at (source_x, 0, 0) in the gap, first arrivals at the offset over
// `velocity` plus `trigger`, a damped 50 Hz wavelet of amplitude 1 with a gradual onset over
// noise of 0.001: arrivals that the picker picks within a sample or two.
struct Shot {
    int shot = 1;
    // The arrivals are computed from this position alone. A case that really moves the source must
    // set recorded_source_x as well, or the keyword and the arrivals disagree, which one trigger
    // case does on purpose.
    double source_x = 111.0;
    double recorded_source_x = 111.0;  // SOURCE_LOCATION's x
    double velocity = 800.0;
    std::string time = "10:00:00";
    std::size_t traces = 12;
    std::size_t samples = 4096;
    double interval = 0.00025;
    double delay = 0.0;
    double trigger = 0.0;
    std::map<std::size_t, double> moved;  // receivers written (and recorded) at another x
    // Changes trace t's keywords and samples (t from 0), after they are made.
    std::function<void(std::size_t t, Keywords& keywords, std::vector<float>& samples)> fault;
};

// Indexes 0 to 5 give 96 to 106 and indexes 6 to 11 give 104 + 12 = 116 to 126, so the step over
// the gap is 10 where the others are 2.
double receiver_x(std::size_t t) { return (t < 6 ? 96.0 : 104.0) + 2.0 * static_cast<double>(t); }

// The result depends only on the fields of `shot`: the noise comes from a fixed seed, so two calls
// with equal shots give equal bytes. RefusalsBeforeAnyOutput relies on this when it compares a
// file with a second call.
Bytes shot_record(const Shot& shot) {
    Seg2_Builder b;
    b.keyword("ACQUISITION_DATE", "21/DEC/2026");
    b.keyword("ACQUISITION_TIME", shot.time);
    b.keyword("INSTRUMENT", "TEST ARRAY");
    b.keyword("UNITS", "METERS");
    // The seed varies with the shot number, so shots with different numbers carry different noise.
    // The unsigned arithmetic here and in noise() wraps around, which is well defined.
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(shot.shot) * 7919u;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 lie in [0, 1); less 0.5 and times 0.002 they give
        // noise from -0.001 up to 0.001.
        return (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.002;
    };
    for (std::size_t t = 0; t < shot.traces; ++t) {
        // A moved receiver changes both the keyword and the onset computed below, so the record
        // stays consistent with itself and only the position itself can be at fault.
        const double x = shot.moved.count(t) ? shot.moved.at(t) : receiver_x(t);
        Keywords k = {{"CHANNEL_NUMBER", std::to_string(t + 1)},
                      {"DELAY", number(shot.delay)},
                      {"DESCALING_FACTOR", "1"},
                      {"RECEIVER_LOCATION", number(x) + " 0 0"},
                      {"SAMPLE_INTERVAL", number(shot.interval)},
                      {"SOURCE_LOCATION", number(shot.recorded_source_x) + " 0 0"}};
        // The shot number stands on the first trace only, so a fault that edits another trace's
        // keywords leaves it alone.
        if (t == 0) k["SHOT_SEQUENCE_NUMBER"] = std::to_string(shot.shot);
        std::vector<float> s(shot.samples);
        // With the source at 111 and 800 m/s, the receiver at 96 has its onset at 15 / 800 = 18.75
        // ms and the one at 106 at 5 / 800 = 6.25 ms, plus the trigger error.
        const double onset = std::fabs(x - shot.source_x) / shot.velocity + shot.trigger;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Time since the onset. The delay is the time of the first sample, so a delay of 0.002
            // starts the record 2 ms later but leaves the arrival at the same true time.
            const double time = shot.delay + static_cast<double>(i) * shot.interval - onset;
            double v = noise();
            // Before the onset there is noise alone. After it the rising factor and the decay hold
            // the first peak to about 0.63, some 5 ms after the onset; the clipping case depends
            // on that height.
            if (time > 0)
                v += std::sin(2 * M_PI * 50 * time) * std::exp(-time / 0.02) * (1.0 - std::exp(-time / 0.003));
            s[i] = static_cast<float>(v);
        }
        // The fault runs when keywords and samples are complete but not yet handed to the builder,
        // so it can alter or erase either and its changes reach the file.
        if (shot.fault) shot.fault(t, k, s);
        Trace_Desc& trace = b.add_trace();
        for (const auto& kv : k) trace.keyword(kv.first, kv.second);
        trace.float32_samples(s);
    }
    return b.bytes();
}

// Three sound shots at x = 111, 111.4 and 110.6, a minute apart.
std::vector<Shot> sound_line() {
    std::vector<Shot> shots(3);
    for (int i = 0; i < 3; ++i) {
        shots[i].shot = 101 + i;
        // Recorded and true position are set together. The three values differ, so no two shots
        // share a source position until a case makes them.
        shots[i].source_x = shots[i].recorded_source_x = 111.0 + (i == 1 ? 0.4 : i == 2 ? -0.4 : 0.0);
        // The times rise with the list order: 10:00:00, 10:01:00, 10:02:00. A case that changes
        // one of them alone decides which shot is out of order.
        shots[i].time = "10:0" + std::to_string(i) + ":00";
    }
    return shots;
}

// The lines between "Findings:" and the blank line, each up to its colon.
std::vector<std::string> finding_heads(const std::string& report) {
    std::vector<std::string> heads;
    std::istringstream in(report);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "Findings:") {
            inside = true;
            continue;
        }
        if (!inside || line == "none") continue;
        if (line.empty()) break;
        heads.push_back(line.substr(0, line.find(':')));
    }
    return heads;
}

struct Survey_Run {
    Tool_Result result;
    std::vector<std::string> findings;
};

// Writes the shots as shot1.dat, shot2.dat and so on, lists them in that order and runs the tool
// in the folder. The names in `extra` are listed last but not written, so the caller decides
// whether such a file exists. The records and list.txt stay in `dir`, where a test can run the
// tool on them again.
Survey_Run survey(const Scratch_Dir& dir, const std::vector<Shot>& shots, const std::vector<std::string>& extra = {}) {
    std::string list;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const std::string name = "shot" + std::to_string(i + 1) + ".dat";
        dir.write(name, shot_record(shots[i]));
        list += name + "\n";
    }
    for (const std::string& name : extra) list += name + "\n";
    dir.write("list.txt", list);
    Survey_Run run;
    // Without -outfile the text report goes to standard output, from which the findings are read.
    run.result = run_tool({"-survey", "-list", "list.txt"}, dir.path());
    run.findings = finding_heads(run.result.out);
    return run;
}

// Adds uniform noise of peak-to-peak `range` to a trace's samples.
std::function<void(Keywords&, std::vector<float>&)> noisier(double range) {
    return [range](Keywords&, std::vector<float>& v) {
        std::uint32_t seed = 99;
        for (float& x : v) {
            seed = seed * 1664525u + 1013904223u;
            x += static_cast<float>((static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * range);
        }
    };
}

TEST(Survey, SoundShotsGiveNoFinding) {
    Scratch_Dir dir;
    const Survey_Run run = survey(dir, sound_line());
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    EXPECT_TRUE(run.findings.empty()) << run.result.out;
    EXPECT_EQ(run.result.out.rfind("Summary:\n3 records, 36 traces\nno findings\n\nFindings:\nnone\n\nFile ", 0), 0u)
        << run.result.out;
}

struct Fault_Case {
    const char* name;
    std::function<void(std::vector<Shot>&)> make;
    std::vector<std::string> findings;  // "KIND FILE[ trace N]", in report order
    const char* line = nullptr;         // the first finding's whole line, where given
};

TEST(Survey, EachFaultGivesItsFinding) {
    auto on_trace = [](std::size_t which, std::function<void(Keywords&, std::vector<float>&)> edit) {
        return [which, edit](std::size_t t, Keywords& k, std::vector<float>& s) {
            if (t == which) edit(k, s);
        };
    };
    const Fault_Case cases[] = {
        {"dead trace", [&](std::vector<Shot>& s) {
             s[1].fault = on_trace(3, [](Keywords&, std::vector<float>& v) { std::fill(v.begin(), v.end(), 0.0f); });
         }, {"dead_trace shot2.dat trace 4"}},
        {"a trace far weaker than the others", [&](std::vector<Shot>& s) {
             s[1].fault = on_trace(3, [](Keywords&, std::vector<float>& v) {
                 for (float& x : v) x *= 1e-5f;
             });
         }, {"dead_trace shot2.dat trace 4"}},
        {"clipped trace", [&](std::vector<Shot>& s) {
             s[0].fault = on_trace(4, [](Keywords&, std::vector<float>& v) {
                 for (float& x : v) x = std::max(-0.6f, std::min(0.6f, x));
             });
         }, {"clipped_trace shot1.dat trace 5"}},
        {"reversed geophone", [&](std::vector<Shot>& s) {
             for (Shot& shot : s)
                 shot.fault = on_trace(3, [](Keywords&, std::vector<float>& v) {
                     for (float& x : v) x = -x;
                 });
         }, {"reversed_polarity channel 4"}},
        {"a trace reversed in one shot only is no channel's fault", [&](std::vector<Shot>& s) {
             s[2].fault = on_trace(3, [](Keywords&, std::vector<float>& v) {
                 for (float& x : v) x = -x;
             });
         }, {}},
        {"duplicate channel", [&](std::vector<Shot>& s) {
             s[0].fault = on_trace(6, [](Keywords& k, std::vector<float>&) { k["CHANNEL_NUMBER"] = "6"; });
         }, {"duplicate_channel shot1.dat trace 7"}, "duplicate_channel shot1.dat trace 7: channel 6 again"},
        {"missing receiver position", [&](std::vector<Shot>& s) {
             s[0].fault = on_trace(7, [](Keywords& k, std::vector<float>&) { k.erase("RECEIVER_LOCATION"); });
         }, {"missing_receiver_position shot1.dat trace 8"}, "missing_receiver_position shot1.dat trace 8: no RECEIVER_LOCATION"},
        {"repeated receiver position", [&](std::vector<Shot>& s) {
             // Trace 9 at trace 8's place, its arrival where that place puts it.
             s[1].moved[8] = receiver_x(7);
         }, {"repeated_receiver_position shot2.dat trace 9"}, "repeated_receiver_position shot2.dat trace 9: receiver at 118 0 0 m again"},
        {"noisy channel", [&](std::vector<Shot>& s) {
             for (std::size_t k = 1; k < s.size(); ++k) s[k].fault = on_trace(2, noisier(0.2));
         }, {"noisy_trace channel 3"}},
        {"different sample interval", [](std::vector<Shot>& s) { s[1].interval = 0.0005; },
         {"settings_changed shot2.dat"}, "settings_changed shot2.dat: SAMPLE_INTERVAL 0.0005 (the line's 0.00025)"},
        {"different number of samples", [](std::vector<Shot>& s) { s[2].samples = 3000; },
         {"settings_changed shot3.dat"}},
        {"different number of traces", [](std::vector<Shot>& s) { s[0].traces = 11; },
         {"settings_changed shot1.dat"}, "settings_changed shot1.dat: number of traces 11 (the line's 12)"},
        {"different delay", [](std::vector<Shot>& s) { s[1].delay = 0.002; }, {"settings_changed shot2.dat"}},
        {"duplicate shot number", [](std::vector<Shot>& s) { s[2].shot = 101; },
         {"duplicate_shot_number shot1.dat", "duplicate_shot_number shot3.dat"},
         "duplicate_shot_number shot1.dat: shot 101 again"},
        {"duplicate source position", [](std::vector<Shot>& s) { s[1].source_x = s[1].recorded_source_x = 111.0; },
         {"duplicate_source_position shot1.dat", "duplicate_source_position shot2.dat"},
         "duplicate_source_position shot1.dat: source at 111 0 0 m again"},
        {"shot out of time order", [](std::vector<Shot>& s) { s[1].time = "09:59:00"; },
         {"out_of_time_order shot2.dat"}, "out_of_time_order shot2.dat: recorded 1 min before the shot before it"},
    };
    for (const Fault_Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Shot> shots = sound_line();
        c.make(shots);
        Scratch_Dir dir;
        const Survey_Run run = survey(dir, shots);
        EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_EQ(run.findings, c.findings) << run.result.out;
        if (c.line) {
            EXPECT_NE(run.result.out.find(std::string("\nFindings:\n") + c.line + "\n"), std::string::npos)
                << run.result.out;
        }
        if (c.findings.empty()) continue;
        // The summary counts the one kind found.
        const std::string kind = c.findings.front().substr(0, c.findings.front().find(' '));
        const std::size_t counts = run.result.out.find(" traces\n" + kind + " " + std::to_string(c.findings.size()) +
                                                       "\n\nFindings:\n");
        EXPECT_EQ(run.result.out.rfind("Summary:\n3 records, ", 0), 0u) << run.result.out;
        EXPECT_NE(counts, std::string::npos) << run.result.out;
    }
}

// A shot of a line whose arrivals are all late (its trigger fired early) against the other
// shots': found beyond 5 ms, with the error in seconds, negative for an early trigger (of two
// shots, the one whose curve meets its source late); a record alone is judged by its curve's time at the source, beyond 10 ms, and not at all when
// its source lies off the end of its spread.
TEST(Survey, TriggerOffTime) {
    const struct {
        const char* what;
        std::size_t shots;
        double trigger, source_x;
        double threshold;  // 0: no finding
        double interval = 0.00025;  // every shot's
        double recorded = std::nan("");  // SOURCE_LOCATION's x when it is not the source's
    } cases[] = {
        {"a line, 15 ms late", 3, 0.015, 111.4, 0.005},
        {"a line, 7 ms late", 3, 0.007, 111.4, 0.005},
        {"a line, 3 ms late", 3, 0.003, 111.4, 0.0},
        {"two shots, 15 ms late", 2, 0.015, 111.4, 0.005},
        {"alone, 15 ms late", 1, 0.015, 111.4, 0.010},
        {"alone, 8 ms late", 1, 0.008, 111.4, 0.0},
        {"alone off the end, 30 ms late", 1, 0.030, 88.0, 0.0},
        // At 1 ms a sample, the thresholds are 10 samples in a line and 20 alone.
        {"a line of 1 ms samples, 7.5 ms late", 3, 0.0075, 111.4, 0.0, 0.001},
        {"a line of 1 ms samples, 15 ms late", 3, 0.015, 111.4, 0.010, 0.001},
        {"alone, 1 ms samples, 15 ms late", 1, 0.015, 111.4, 0.0, 0.001},
        {"alone, 1 ms samples, 30 ms late", 1, 0.030, 111.4, 0.020, 0.001},
        // Recorded just off the end (and so not judged alone), the arrivals' apex within
        // two spacings of it, inside the spread.
        {"alone, recorded off the end, 30 ms late", 1, 0.030, 99.4, 0.0, 0.00025, 95.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Shot> shots = sound_line();
        shots.resize(c.shots);
        for (Shot& each : shots) each.interval = c.interval;
        Shot& shot = shots[c.shots == 1 ? 0 : 1];
        shot.trigger = c.trigger;
        shot.source_x = shot.recorded_source_x = c.source_x;
        if (!std::isnan(c.recorded)) shot.recorded_source_x = c.recorded;
        Scratch_Dir dir;
        const Survey_Run run = survey(dir, shots);
        if (c.threshold == 0.0) {
            EXPECT_TRUE(run.findings.empty()) << run.result.out;
            continue;
        }
        const std::string file = c.shots == 1 ? "shot1.dat" : "shot2.dat";
        ASSERT_EQ(run.findings, std::vector<std::string>{"trigger_time " + file}) << run.result.out;
        const Tool_Result json = run_tool({"-survey", "-list", "list.txt", "-outfile", "r.json"}, dir.path());
        const std::string report = dir.read_text("r.json");
        const std::size_t at = report.find("\"value\": ");
        ASSERT_NE(at, std::string::npos) << report;
        // The picks lie where the arrival leaves the noise, a little after the onset.
        EXPECT_NEAR(std::stod(report.substr(at + 9)), -c.trigger, 0.002) << report;
        EXPECT_NE(report.find("\"threshold\": " + number(c.threshold)), std::string::npos) << report;
        const double ms = std::fabs(c.trigger) * 1000;
        EXPECT_NE(run.result.out.find("trigger_time " + file + ": trigger "), std::string::npos);
        EXPECT_NE(run.result.out.find(std::string(" ms ") + (c.trigger > 0 ? "early (arrivals late" : "late (arrivals early") +
                                      "; threshold " + number(c.threshold * 1000) + " ms)\n"),
                  std::string::npos)
            << run.result.out << ms;
    }
}

TEST(Survey, UnreadableRecordIsAFindingUnlessNoneCanBeRead) {
    Scratch_Dir dir;
    dir.write("notes.txt", std::string("not a record\n"));
    // notes.txt exists but holds no record, and missing.dat is never written. Both come after the
    // three sound shots in the list, and the findings are expected in that same order.
    Survey_Run run = survey(dir, sound_line(), {"notes.txt", "missing.dat"});
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.findings, (std::vector<std::string>{"unreadable notes.txt", "unreadable missing.dat"}))
        << run.result.out;
    EXPECT_NE(run.result.out.find("unreadable missing.dat: Cannot open the input file "), std::string::npos);

    // With only the two unreadable names listed, the same failures end the run with status 1
    // instead of becoming findings, and the report file is not created.
    dir.write("bad.txt", std::string("notes.txt\nmissing.dat\n"));
    const Tool_Result none = run_tool({"-survey", "-list", "bad.txt", "-outfile", "r.json"}, dir.path());
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("No listed record could be read; nothing was written."), std::string::npos) << none.err;
    EXPECT_FALSE(dir.exists("r.json"));
}

// An integer trace clipped at its format's limit, with one sample of larger magnitude at the
// other limit, and one at its largest magnitude only four samples long.
TEST(Survey, ClippedAtTheFormatsLimit) {
    Scratch_Dir dir;
    Seg2_Builder b;
    std::vector<std::int16_t> base(200);
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<std::int16_t>(std::lround(20000.0 * std::sin(0.3 * static_cast<double>(i))));
    std::vector<std::int16_t> limit = base, short_run = base;
    // Five samples in a row stand at 32767. The lone -32768 has a magnitude of 32768, so the run
    // is not at the trace's largest magnitude, and a check of that value alone would miss it.
    for (std::size_t i = 50; i < 55; ++i) limit[i] = 32767;
    limit[120] = -32768;
    // 25000 exceeds the sine's 20000 and so is this trace's largest magnitude, but a run of four
    // must not be reported.
    for (std::size_t i = 50; i < 54; ++i) short_run[i] = 25000;
    // The order makes `limit` trace 2 and `short_run` trace 3, with the plain sine before and
    // after them.
    for (const auto* samples : {&base, &limit, &short_run, &base}) {
        Trace_Desc& t = b.add_trace();
        t.keyword("SAMPLE_INTERVAL", "0.001");
        t.int16_samples(*samples);
    }
    dir.write("int.dat", b.bytes());
    dir.write("list.txt", std::string("int.dat\n"));
    const Tool_Result r = run_tool({"-survey", "-list", "list.txt"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<std::string> found = finding_heads(r.out);
    EXPECT_NE(std::find(found.begin(), found.end(), "clipped_trace int.dat trace 2"), found.end()) << r.out;
    // rfind with position 0 tests for a prefix. Exactly one such finding means that traces 1, 3
    // and 4 are not called clipped; findings of other kinds are allowed here.
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const std::string& f) { return f.rfind("clipped", 0) == 0; }), 1)
        << r.out;
}

TEST(Survey, RecordThatRepairWouldMendIsReadWithAWarning) {
    Scratch_Dir dir;
    Seg2_Image odd = [] {
        Seg2_Builder b;
        Trace_Desc& t = b.add_trace();
        t.keyword("SAMPLE_INTERVAL", "0.001");
        t.float32_samples({1, 2, 3, 4});
        return b.build();
    }();
    // Four float samples take 16 bytes, so 17 is wrong by one byte, yet the row below still
    // reports 4 samples.
    odd.set_le32(odd.traces[0].offset + 4, 17);  // a data block size that is not a multiple of 4
    dir.write("odd.dat", odd.bytes);
    dir.write("list.txt", std::string("odd.dat\n"));
    const Tool_Result r = run_tool({"-survey", "-list", "list.txt", "-outfile", "day.csv"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "Warning: odd.dat: read as -repair would: data block sizes that are not a multiple of 4 "
                     "(1 traces, first trace 1).\n");
    // The six empty fields are the shot number, date, time and three source coordinates, for which
    // the record has no keywords; the last empty field is the instrument.
    EXPECT_NE(dir.read_text("day.csv").find("\nodd.dat,,,,,,,1,4,0.001,0,\n"), std::string::npos)
        << dir.read_text("day.csv");
}

TEST(Survey, ReportFormsByTheOutputsEnding) {
    Scratch_Dir dir;
    std::vector<Shot> shots = sound_line();
    shots[1].fault = [](std::size_t t, Keywords&, std::vector<float>& v) {
        if (t == 0) std::fill(v.begin(), v.end(), 0.0f);
    };
    const Survey_Run text = survey(dir, shots);
    ASSERT_EQ(text.result.exit_status, 0);

    const Tool_Result txt = run_tool({"-survey", "-list", "list.txt", "-outfile", "day.TXT"}, dir.path());
    EXPECT_EQ(txt.exit_status, 0) << txt.err;
    EXPECT_EQ(txt.out, "");
    EXPECT_EQ(dir.read_text("day.TXT"), text.result.out);

    const Tool_Result csv = run_tool({"-survey", "-list", "list.txt", "-outfile", "day.csv"}, dir.path());
    EXPECT_EQ(csv.exit_status, 0) << csv.err;
    EXPECT_EQ(dir.read_text("day.csv"),
              "file,shot,date,time,source_x,source_y,source_z,traces,samples,sample_interval,delay,instrument\n"
              "shot1.dat,101,21/DEC/2026,10:00:00,111,0,0,12,4096,0.00025,0,TEST ARRAY\n"
              "shot2.dat,102,21/DEC/2026,10:01:00,111.4,0,0,12,4096,0.00025,0,TEST ARRAY\n"
              "shot3.dat,103,21/DEC/2026,10:02:00,110.6,0,0,12,4096,0.00025,0,TEST ARRAY\n");

    // The text form: the summary, the findings, then a header and one aligned line per record.
    std::istringstream in(text.result.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 11u) << text.result.out;
    EXPECT_EQ(lines[0], "Summary:");
    EXPECT_EQ(lines[1], "3 records, 36 traces");
    EXPECT_EQ(lines[2], "dead_trace 1");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Findings:");
    EXPECT_EQ(lines[5].rfind("dead_trace shot2.dat trace 1: RMS 0 (threshold ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "File       Shot  Date         Time      Source (x y z)  Traces  Samples  Interval (s)  Delay (s)  Instrument");
    EXPECT_EQ(lines[8], "shot1.dat   101  21/DEC/2026  10:00:00  111 0 0             12     4096       0.00025          0  TEST ARRAY");
    EXPECT_EQ(lines[9], "shot2.dat   102  21/DEC/2026  10:01:00  111.4 0 0           12     4096       0.00025          0  TEST ARRAY");
    EXPECT_EQ(lines[10], "shot3.dat   103  21/DEC/2026  10:02:00  110.6 0 0           12     4096       0.00025          0  TEST ARRAY");

    for (const char* wrong : {"day.pdf", "day", "day.json.bak"}) {
        const Tool_Result r = run_tool({"-survey", "-list", "list.txt", "-outfile", wrong}, dir.path());
        EXPECT_EQ(r.exit_status, 2) << wrong;
        EXPECT_EQ(r.err, "The report " + std::string(wrong) + " must end in .txt, .json or .csv.\n");
        EXPECT_FALSE(dir.exists(wrong));
    }
}

TEST(Survey, RefusalsBeforeAnyOutput) {
    Scratch_Dir dir;
    dir.write("shot1.dat", shot_record(Shot()));
    dir.write("list.txt", std::string("# the day's shots\n\n  shot1.dat  \n"));
    // The file has a report's ending but a record's content, so the refusal must come from looking
    // inside it.
    dir.write("old.json", shot_record(Shot()));
    // An empty message leaves the wording unchecked. In these cases status 1 stands for trouble
    // with a file and 2 for wrong or missing words in the command.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"-survey", "-list", "list.txt", "-outfile", "old.json"}, 1,
         "The output old.json is a SEG-2 record; -survey will not replace it.\n"},
        {{"-survey", "-list", "list.txt", "-outfile", "list.txt"}, 1, ""},
        {{"-survey", "-list", "list.txt", "-delay", "late"}, 2,
         "The option -delay needs rule or as_written after it.\n"},
        {{"-survey", "-list"}, 2, "The command -survey needs the name of a list file after -list.\n"},
        {{"-survey", "-list", "none.txt"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Tool_Result r = run_tool(c.args, dir.path());
        EXPECT_EQ(r.exit_status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message);
        }
    }
    // The refused output must still hold the record it held before the run.
    EXPECT_EQ(dir.read("old.json"), shot_record(Shot()));
    // A word the command does not use is a usage error.
    const Tool_Result strict = run_tool({"-survey", "-list", "list.txt", "-outfil", "day.json"}, dir.path());
    EXPECT_EQ(strict.exit_status, 2);
    EXPECT_NE(strict.err.find("-outfil"), std::string::npos) << strict.err;
    EXPECT_FALSE(dir.exists("day.json"));
    // The list's comment and blank lines are skipped, its path trimmed; "-" reads it from
    // standard input.
    const Tool_Result r = run_tool({"-survey", "-list", "list.txt"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("\nshot1.dat "), std::string::npos) << r.out;
    const Tool_Result piped = run_tool({"-survey", "-list", "-"}, dir.path(), std::string("shot1.dat\n"));
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    // Equal reports show that the list's source, comment, blank line and spaces leave no mark in
    // the output.
    EXPECT_EQ(piped.out, r.out);
}

TEST(Survey, ListPathsFromTheListsFolder) {
    Scratch_Dir dir;
    dir.write("shot1.dat", shot_record(Shot()));
    dir.write("list.txt", std::string("shot1.dat\n"));
    // Run from another folder: the record is found beside the list.
    const Tool_Result r = run_tool({"-survey", "-list", dir.file("list.txt")}, "/");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The report gives the name as the list writes it, not the path by which the file was found.
    EXPECT_NE(r.out.find("\nshot1.dat "), std::string::npos) << r.out;
}

TEST(Survey, SharedRecords) {
    Scratch_Dir dir;
    std::string list;
    for (const char* name : {"geode_24ch_float32.dat", "smartseis_1ch_segd20.seg2", "vipa_3ch_int32.seg2",
                             "summit_60ch_float32.seg2", "radar_233tr_int16.ra1", "strataview_24ch_int32.dat"})
        list += std::string(QUARRIX_TEST_DATA) + "/" + name + "\n";
    dir.write("list.txt", list);
    const Tool_Result r = run_tool({"-survey", "-list", "list.txt", "-outfile", "day.csv"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream in(dir.read_text("day.csv"));
    std::vector<std::string> lines;
    const std::string folder = std::string(QUARRIX_TEST_DATA) + "/";
    // Rows begin with the path as listed, which depends on where the test data lies; cutting the
    // folder off lets the rows be compared as fixed text.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.rfind(folder, 0) == 0 ? line.substr(folder.size()) : line);
    // The header and six records, in list order, so that lines[1] is the first record listed.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "geode_24ch_float32.dat,10,09/Jun/2017,16:55:36,-5,0,0,24,1500,0.001,-0.5,"
                        "GEOMETRICS SEISMODULES CONTROLLER 0000");
    // The shot number from RAW_RECORD 1068.DAT.
    EXPECT_EQ(lines[2].rfind("smartseis_1ch_segd20.seg2,1068,", 0), 0u) << lines[2];
    // The Summit's positive DELAY is its pre-trigger length.
    EXPECT_EQ(lines[4], "summit_60ch_float32.seg2,1,17/10/2021,14:26:29,0,0,0,60,4096,0.00025,-0.2,SUMMIT X One");
    // The same list with the delay taken literally: the Summit's 0.2 is then reported as 0.2
    // instead of -0.2.
    const Tool_Result as_written =
        run_tool({"-survey", "-list", "list.txt", "-outfile", "day.csv", "-delay", "as_written"}, dir.path());
    ASSERT_EQ(as_written.exit_status, 0) << as_written.err;
    EXPECT_NE(dir.read_text("day.csv").find("summit_60ch_float32.seg2,1,17/10/2021,14:26:29,0,0,0,60,4096,0.00025,0.2,"),
              std::string::npos);
    // The radar record has no sample interval: its field is empty.
    EXPECT_NE(dir.read_text("day.csv").find("radar_233tr_int16.ra1,,03/02/17,10:30:31,,,,233,256,,0,"), std::string::npos);
}

}  // namespace

namespace {

// The noise multiple held from both sides: a channel 15 times noisier than the others before
// its first arrival in every shot is found, with about that multiple; 6 times is not.
TEST(Survey, NoisyChannelByTheMultipleOfTheOthers) {
    for (const double multiple : {15.0, 6.0}) {
        SCOPED_TRACE(multiple);
        std::vector<Shot> shots = sound_line();
        // The others' noise: uniform over 0.002; added uniform noise over R has RMS R / sqrt(12).
        const double range = std::sqrt(multiple * multiple - 1.0) * 0.002;
        for (Shot& shot : shots)
            shot.fault = [range](std::size_t t, Keywords& k, std::vector<float>& v) {
                if (t == 2) noisier(range)(k, v);
            };
        Scratch_Dir dir;
        const Survey_Run run = survey(dir, shots);
        if (multiple < 10.0) {
            EXPECT_TRUE(run.findings.empty()) << run.result.out;
            continue;
        }
        ASSERT_EQ(run.findings, std::vector<std::string>{"noisy_trace channel 3"}) << run.result.out;
        const std::size_t at = run.result.out.find("noisy_trace channel 3: noise ");
        const double measured = std::stod(run.result.out.substr(at + 29));
        EXPECT_NEAR(measured, multiple, 2.0) << run.result.out;
        EXPECT_NE(run.result.out.find(" x the median in 3 of 3 shots\n"), std::string::npos) << run.result.out;
    }
}

// The channel findings judge a trace only beyond 5 m and beyond 10 % of the spread's length from
// the source. The shots at 111, 111.4 and 110.6: the receivers at 106 and 116 lie beyond 5 m of
// one shot only; with the last receiver moved to 196 (a spread of 100 m), the receiver at 96
// lies beyond 10 m of every shot and that at 102 of none.
TEST(Survey, ChannelsJudgedAwayFromTheSource) {
    const struct {
        const char* what;
        std::size_t trace;
        bool long_spread;
        const char* found;  // the finding's end, or nothing found
    } cases[] = {
        {"5 m from shot 1, 5.4 m from shot 2", 5, false, " x the median in 1 of 1 shot\n"},
        {"5 m from shot 1, 5.4 m from shot 3", 6, false, " x the median in 1 of 1 shot\n"},
        {"15 m from the shots of a spread of 100 m", 0, true, " x the median in 3 of 3 shots\n"},
        {"9 m from the shots of a spread of 100 m", 3, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Shot> shots = sound_line();
        for (Shot& shot : shots) {
            if (c.long_spread) shot.moved[11] = 196.0;
            const std::size_t which = c.trace;
            shot.fault = [which](std::size_t t, Keywords& k, std::vector<float>& v) {
                if (t == which) noisier(0.2)(k, v);
            };
        }
        Scratch_Dir dir;
        const Survey_Run run = survey(dir, shots);
        EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
        if (!c.found) {
            EXPECT_TRUE(run.findings.empty()) << run.result.out;
            continue;
        }
        const std::string channel = "noisy_trace channel " + std::to_string(c.trace + 1);
        ASSERT_EQ(run.findings, std::vector<std::string>{channel}) << run.result.out;
        const std::size_t at = run.result.out.find(channel + ": noise ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(run.result.out.find(c.found, at), std::string::npos) << run.result.out;
    }
}

// Samples that are no numbers: a finding of their own, with their count; the other traces'
// medians are taken without them, so nothing else is found.
TEST(Survey, SamplesThatAreNoNumbers) {
    std::vector<Shot> shots = sound_line();
    shots[1].fault = [](std::size_t t, Keywords&, std::vector<float>& v) {
        if (t != 4) return;
        v[10] = std::nanf("");
        v[20] = std::numeric_limits<float>::infinity();
        v[30] = -std::numeric_limits<float>::infinity();
    };
    Scratch_Dir dir;
    const Survey_Run run = survey(dir, shots);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    ASSERT_EQ(run.findings, std::vector<std::string>{"bad_samples shot2.dat trace 5"}) << run.result.out;
    EXPECT_NE(run.result.out.find("bad_samples shot2.dat trace 5: 3 samples not a finite number\n"), std::string::npos)
        << run.result.out;
    const Tool_Result json = run_tool({"-survey", "-list", "list.txt", "-outfile", "r.json"}, dir.path());
    EXPECT_NE(dir.read_text("r.json").find("\"kind\": \"bad_samples\",\n      \"file\": \"shot2.dat\",\n      \"trace\": 5,\n"
                                           "      \"channel\": null,\n      \"value\": 3,\n      \"threshold\": null"),
              std::string::npos)
        << dir.read_text("r.json");
}

// A keyword value holding line breaks stays on its line of the record table: no line of the
// report can be forged by a record.
TEST(Survey, KeywordValuesOnOneLine) {
    std::vector<Shot> shots = sound_line();
    Scratch_Dir dir;
    std::string list;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        Bytes bytes = shot_record(shots[i]);
        const std::string name = "shot" + std::to_string(i + 1) + ".dat";
        dir.write(name, bytes);
        list += name + "\n";
    }
    // INSTRUMENT "TEST ARRAY" becomes "X\nFi\x01nd:\tY" in shot 2 (the same length, so the
    // record's layout stands).
    Bytes b = dir.read("shot2.dat");
    const std::string from = "TEST ARRAY", to = std::string("X\nFi") + '\x01' + "nd:\tY";
    auto it = std::search(b.begin(), b.end(), from.begin(), from.end());
    ASSERT_NE(it, b.end());
    std::copy(to.begin(), to.end(), it);
    dir.write("shot2.dat", b);
    dir.write("list.txt", list);
    const Tool_Result r = run_tool({"-survey", "-list", "list.txt"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("  X\\nFi\\u0001nd:\\tY\n"), std::string::npos) << r.out;
    std::istringstream in(r.out);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, 11u) << r.out;
}

}  // namespace
