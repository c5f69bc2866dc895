// -pick_first_breaks end to end, on small records built here with arrivals at known times: the
// CSV's fields (empty where a keyword is missing, the signed offset), the SGT points and
// measurements, the JSON document, and the refusals with no output left behind.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// A line of `n` receivers every 2 m from x = 10, the shot at x = 9 (or the given place), a
// clean arrival at 500 m/s on every trace after 20 ms of weak noise, 1 ms samples.
Bytes shot_record(int n, double shot = 9.0, bool positions = true, int dead = -1) {
    Seg2_Builder b;
    b.keyword("UNITS", "METERS");
    unsigned seed = 7;
    for (int i = 0; i < n; ++i) {
        const double x = 10.0 + 2.0 * i;
        const double onset = 0.020 + std::fabs(x - shot) / 500.0;
        std::vector<float> s(400);
        for (std::size_t k = 0; k < s.size(); ++k) {
            seed = seed * 1103515245u + 12345u;
            const double noise = (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5) * 2.0;
            const double t = k * 0.001 - onset;
            const double wave = t > 0.0 ? 100.0 * std::sin(2.0 * M_PI * 60.0 * t) * std::exp(-t / 0.03) : 0.0;
            s[k] = i == dead ? 0.0f : static_cast<float>(wave + noise);
        }
        Trace_Desc& t = b.add_trace();
        t.keyword("SAMPLE_INTERVAL", "0.001").keyword("DELAY", "-0.020").keyword("CHANNEL_NUMBER", std::to_string(i + 1));
        if (positions) {
            std::ostringstream r, src;
            r << x << " 0 " << 100 + i;
            src << shot;
            t.keyword("RECEIVER_LOCATION", r.str()).keyword("SOURCE_LOCATION", src.str());
        }
        t.float32_samples(s);
    }
    return b.bytes();
}

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::string cell;
        std::istringstream l(line);
        while (std::getline(l, cell, ',')) f.push_back(cell);
        if (!line.empty() && line.back() == ',') f.push_back("");
        rows.push_back(f);
    }
    return rows;
}

TEST(PickFirstBreaks, CsvFieldsAndPicksNearTheKnownOnsets) {
    Scratch_Dir dir;
    dir.write("shot.sg2", shot_record(12, 15.0, true, 5));
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto rows = csv_rows(r.out);
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "file,trace,channel,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,time,quality");
    for (int i = 0; i < 12; ++i) {
        const auto& f = rows[i + 1];
        ASSERT_EQ(f.size(), 12u) << i;
        EXPECT_EQ(f[0], "shot.sg2");
        EXPECT_EQ(f[1], std::to_string(i + 1));
        EXPECT_EQ(f[2], std::to_string(i + 1));
        EXPECT_EQ(f[3], "15");
        EXPECT_EQ(f[4], "");  // SOURCE_LOCATION has one word: y and z are missing, not 0
        EXPECT_EQ(f[5], "");
        const double x = 10.0 + 2.0 * i;
        EXPECT_EQ(std::stod(f[6]), x);
        EXPECT_EQ(f[8], std::to_string(100 + i));
        EXPECT_EQ(std::stod(f[9]), x - 15.0);  // negative behind the shot
        if (i == 5) {  // the dead trace
            EXPECT_EQ(f[10], "");
            EXPECT_EQ(f[11], "");
            continue;
        }
        ASSERT_FALSE(f[10].empty()) << i;
        const double onset = 0.020 + std::fabs(x - 15.0) / 500.0 - 0.020;
        EXPECT_NEAR(std::stod(f[10]), onset, 0.0021) << i;
        const double q = std::stod(f[11]);
        EXPECT_GE(q, 0.0);
        EXPECT_LE(q, 1.0);
    }
}

// A line of 24 receivers every 2 m from the shot at x = 0: a direct wave at 400 m/s, a head wave
// at 2000 m/s that arrives first beyond about 12 m and weakens with offset, and far stronger,
// slower waves (250 m/s) behind them; noise with a slow swell in it.
Bytes layered_record() {
    Seg2_Builder b;
    b.keyword("UNITS", "METERS");
    unsigned seed = 11;
    for (int i = 0; i < 24; ++i) {
        const double x = 2.0 + 2.0 * i;
        const double direct = x / 400.0, head = 0.024 + x / 2000.0, slow = x / 250.0;
        const double first = std::min(direct, head);
        std::vector<float> s(500);
        for (std::size_t k = 0; k < s.size(); ++k) {
            seed = seed * 1103515245u + 12345u;
            const double noise = (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5) * 2.0;
            const double t = k * 0.0005 - 0.010;
            auto wavelet = [&](double t0, double a, double f) {
                const double u = t - t0;
                return u > 0.0 ? a * std::sin(2.0 * M_PI * f * u) * std::exp(-u / 0.02) : 0.0;
            };
            const double wave = wavelet(direct, direct == first ? 60.0 : 30.0, 80.0) +
                                wavelet(head, head == first ? 25.0 : 10.0, 80.0) + wavelet(slow, 400.0, 30.0);
            s[k] = static_cast<float>(wave + noise + 3.0 * std::sin(2.0 * M_PI * 7.0 * t + i));
        }
        (void)first;
        Trace_Desc& t = b.add_trace();
        t.keyword("SAMPLE_INTERVAL", "0.0005").keyword("DELAY", "-0.010").keyword("CHANNEL_NUMBER", std::to_string(i + 1));
        std::ostringstream r;
        r << x << " 0 0";
        t.keyword("RECEIVER_LOCATION", r.str()).keyword("SOURCE_LOCATION", "0 0 0");
        t.float32_samples(s);
    }
    return b.bytes();
}

// The first arrival is picked on every trace, the weak head wave at far offsets too, not the
// strong slow waves behind it.
TEST(PickFirstBreaks, TheFirstArrivalAheadOfStrongerLaterWaves) {
    Scratch_Dir dir;
    dir.write("layers.sg2", layered_record());
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "layers.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto rows = csv_rows(r.out);
    ASSERT_EQ(rows.size(), 25u);
    for (int i = 0; i < 24; ++i) {
        const double x = 2.0 + 2.0 * i;
        const double first = std::min(x / 400.0, 0.024 + x / 2000.0);
        ASSERT_FALSE(rows[i + 1][10].empty()) << i;
        EXPECT_NEAR(std::stod(rows[i + 1][10]), first, 0.0015) << "trace " << i + 1;
    }
}

TEST(PickFirstBreaks, SgtPointsAndMeasurements) {
    Scratch_Dir dir;
    dir.write("shot.sg2", shot_record(6, 9.0));
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2", "-outfile", "picks.SGT"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::istringstream in(dir.read_text("picks.SGT"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "7 # shot/geophone points");
    std::getline(in, line);
    EXPECT_EQ(line, "#x y");
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 7; ++i) {
        double x = 0, z = 0;
        in >> x >> z;
        points.emplace_back(x, z);
    }
    EXPECT_EQ(points[0], std::make_pair(9.0, 0.0));  // the shot, without elevation
    for (int i = 0; i < 6; ++i) EXPECT_EQ(points[i + 1], std::make_pair(10.0 + 2 * i, 100.0 + i));
    in >> std::ws;
    std::getline(in, line);
    EXPECT_EQ(line, "6 # measurements");
    std::getline(in, line);
    EXPECT_EQ(line, "#s g t");
    for (int i = 0; i < 6; ++i) {
        int s = 0, g = 0;
        double t = 0;
        ASSERT_TRUE(in >> s >> g >> t);
        EXPECT_EQ(s, 1);
        EXPECT_EQ(g, i + 2);
        EXPECT_NEAR(t, (1.0 + 2 * i) / 500.0, 0.0021);
    }
}

TEST(PickFirstBreaks, JsonDocumentAndRecordsWithoutPositions) {
    Scratch_Dir dir;
    dir.write("bare.sg2", shot_record(4, 9.0, false));
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "bare.sg2", "-outfile", "p.json"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "bare.sg2: no receiver positions; picks made without -velocity.\n");
    const std::string doc = dir.read_text("p.json");
    EXPECT_NE(doc.find("\"file\": \"bare.sg2\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("\"offset\": null"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("\"time\": null"), std::string::npos) << doc;  // every trace picked
}

// The records of a list are picked several at a time: the output is still each record's picks
// as picking it alone gives them, in list order, and so are the warnings; the first record in
// list order that cannot be read refuses the run, after the warnings of those before it only.
TEST(PickFirstBreaks, AListIsPickedAsItsRecordsAloneInListOrder) {
    Scratch_Dir dir;
    std::string list, alone_out, alone_err;
    for (int r = 0; r < 9; ++r) {
        const std::string name = "shot" + std::to_string(r) + ".sg2";
        dir.write(name, shot_record(4 + 3 * r, 9.0 + 4.0 * r, r % 3 != 1, r % 4 == 2 ? 1 : -1));
        list += name + "\n";
        const Tool_Result one = run_tool({"-pick_first_breaks", "-infile", name}, dir.path());
        ASSERT_EQ(one.exit_status, 0) << one.err;
        alone_out += r == 0 ? one.out : one.out.substr(one.out.find('\n') + 1);
        alone_err += one.err;
    }
    dir.write("line.list", list);
    const Tool_Result line = run_tool({"-pick_first_breaks", "-list", "line.list"}, dir.path());
    ASSERT_EQ(line.exit_status, 0) << line.err;
    EXPECT_EQ(line.out, alone_out);
    EXPECT_EQ(line.err, alone_err);
    EXPECT_NE(alone_err.find("shot7.sg2: no receiver positions"), std::string::npos) << alone_err;

    // A missing record and one without a sample interval after it: the first of them is told.
    Seg2_Builder no_interval;
    no_interval.add_trace().keyword("DELAY", "0").float32_samples(std::vector<float>(50, 1.0f));
    dir.write("nodt.sg2", no_interval.bytes());
    dir.write("broken.list", std::string("shot0.sg2\nshot1.sg2\nshot2.sg2\nmissing.sg2\nnodt.sg2\nshot4.sg2\n"));
    const Tool_Result missing = run_tool({"-pick_first_breaks", "-list", "broken.list", "-outfile", "p.csv"}, dir.path());
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "shot1.sg2: no receiver positions; picks made without -velocity.\n"
                           "Cannot open the input file missing.sg2: No such file or directory\n"
                           "In the record missing.sg2.\n");
    dir.write("broken.list", std::string("shot0.sg2\nnodt.sg2\nmissing.sg2\nshot1.sg2\n"));
    const Tool_Result nodt = run_tool({"-pick_first_breaks", "-list", "broken.list", "-outfile", "p.csv"}, dir.path());
    EXPECT_EQ(nodt.exit_status, 1);
    EXPECT_EQ(nodt.err, "nodt.sg2 has no SAMPLE_INTERVAL; first breaks need the time of each sample.\n"
                        "In the record nodt.sg2.\n");
    EXPECT_FALSE(dir.exists("p.csv"));
}

TEST(PickFirstBreaks, RefusalsLeaveNoOutput) {
    Scratch_Dir dir;
    dir.write("shot.sg2", shot_record(4));
    Seg2_Builder no_interval;
    no_interval.add_trace().keyword("DELAY", "0").float32_samples(std::vector<float>(50, 1.0f));
    dir.write("nodt.sg2", no_interval.bytes());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"-outfile", "p.txt"}, 2, "The picks file p.txt must end in .csv, .sgt or .json.\n"},
        {{"-outfile", "p.csv", "-velocity", "800", "200"}, 2, "The velocities of -velocity must be above 0, VMIN below VMAX.\n"},
        {{"-outfile", "p.csv", "-velocity", "0", "200"}, 2, "The velocities of -velocity must be above 0, VMIN below VMAX.\n"},
        {{"-outfile", "p.csv", "-velocity", "100"}, 2, "The option -velocity needs two numbers, VMIN and VMAX.\n"},
        {{"-outfile", "p.csv", "-window", "0.2", "0.1"}, 2, "The window of -window must have TMIN below TMAX.\n"},
        {{"-outfile", "p.csv", "-window", "2", "3"}, 1,
         "The window 2 3 s lies outside the record shot.sg2, whose samples after the shot run from 0 to 0.379 s.\n"},
        {{"-outfile", "p.csv", "-delay", "late"}, 2, "The option -delay needs rule or as_written after it.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-pick_first_breaks", "-infile", "shot.sg2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Tool_Result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_status, c.status) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_TRUE(r.out.empty());
    }
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "nodt.sg2", "-outfile", "p.csv"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "nodt.sg2 has no SAMPLE_INTERVAL; first breaks need the time of each sample.\n");

    // The input is not the output, and a SEG-2 record is not replaced by picks, whatever its
    // name; a list with one unreadable record writes nothing.
    dir.write("shot.csv", shot_record(4));
    const Tool_Result same = run_tool({"-pick_first_breaks", "-infile", "shot.csv", "-outfile", "./shot.csv"}, dir.path());
    EXPECT_EQ(same.exit_status, 1);
    EXPECT_EQ(same.err, "The input file shot.csv and the output file ./shot.csv are the same file; nothing was written.\n");
    dir.write("other.csv", shot_record(3));
    const Tool_Result protect = run_tool({"-pick_first_breaks", "-infile", "shot.sg2", "-outfile", "other.csv"}, dir.path());
    EXPECT_EQ(protect.exit_status, 1);
    EXPECT_EQ(protect.err, "The output other.csv is a SEG-2 record; -pick_first_breaks will not replace it.\n");
    EXPECT_EQ(dir.read("other.csv"), shot_record(3));
    dir.write("day.list", std::string("shot.sg2\nmissing.sg2\n"));
    const Tool_Result listed = run_tool({"-pick_first_breaks", "-list", "day.list", "-outfile", "p.csv"}, dir.path());
    EXPECT_EQ(listed.exit_status, 1);
    EXPECT_NE(listed.err.find("In the record missing.sg2."), std::string::npos) << listed.err;
    EXPECT_FALSE(std::ifstream(dir.file("p.csv")).good());
}

}  // namespace

namespace {

struct Place {
    double x, y, z;
};

// One shot and receivers where given, a clean arrival at 500 m/s after 20 ms of weak noise.
Bytes laid_out_record(const std::vector<Place>& receivers, const Place& shot) {
    Seg2_Builder b;
    b.keyword("UNITS", "METERS");
    unsigned seed = 11;
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const Place& g = receivers[i];
        const double onset = 0.020 + std::hypot(g.x - shot.x, g.y - shot.y) / 500.0;
        std::vector<float> s(400);
        for (std::size_t k = 0; k < s.size(); ++k) {
            seed = seed * 1103515245u + 12345u;
            const double noise = (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5) * 2.0;
            const double t = k * 0.001 - onset;
            s[k] = static_cast<float>((t > 0.0 ? 100.0 * std::sin(2.0 * M_PI * 60.0 * t) * std::exp(-t / 0.03) : 0.0) + noise);
        }
        std::ostringstream r, src;
        r << g.x << ' ' << g.y << ' ' << g.z;
        src << shot.x << ' ' << shot.y << ' ' << shot.z;
        b.add_trace()
            .keyword("SAMPLE_INTERVAL", "0.001")
            .keyword("DELAY", "-0.020")
            .keyword("CHANNEL_NUMBER", std::to_string(i + 1))
            .keyword("RECEIVER_LOCATION", r.str())
            .keyword("SOURCE_LOCATION", src.str())
            .float32_samples(s);
    }
    return b.bytes();
}

}  // namespace

// On a line along y the offset is signed by dy: receivers behind the shot have negative offsets.
TEST(PickFirstBreaks, OffsetSignedAlongALineOfY) {
    Scratch_Dir dir;
    dir.write("shot.sg2", laid_out_record({{0, -6, 0}, {0, -4, 0}, {0, -2, 0}, {0, 2, 0}, {0, 4, 0}, {0.5, 6, 0}}, {0, 0, 0}));
    const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2", "-outfile", "picks.csv"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto rows = csv_rows(dir.read_text("picks.csv"));
    ASSERT_EQ(rows.size(), 7u);
    ASSERT_EQ(rows[0][9], "offset");
    const double offsets[6] = {-6, -4, -2, 2, 4, std::hypot(0.5, 6)};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(std::stod(rows[i + 1][9]), offsets[i], 1e-9) << "trace " << i + 1;
        EXPECT_NEAR(std::stod(rows[i + 1][10]), std::fabs(offsets[i]) / 500.0, 0.0021) << "trace " << i + 1;
    }
}

// Receivers laid out in decreasing x, on one y or on a slanted line: the points of the .sgt run
// the way x grows, not mirrored, and each measurement names its own receiver.
TEST(PickFirstBreaks, SgtOfReceiversInDecreasingX) {
    for (const double slope : {0.0, 0.05}) {
        SCOPED_TRACE(slope == 0.0 ? "one y" : "a slanted line");
        Scratch_Dir dir;
        std::vector<Place> receivers;
        for (int i = 0; i < 6; ++i) receivers.push_back({20.0 - 2 * i, slope * i, 0});
        dir.write("shot.sg2", laid_out_record(receivers, {9, slope * 5.5, 0}));
        const Tool_Result r = run_tool({"-pick_first_breaks", "-infile", "shot.sg2", "-outfile", "picks.sgt"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        std::istringstream in(dir.read_text("picks.sgt"));
        std::string line;
        std::getline(in, line);
        ASSERT_EQ(line, "7 # shot/geophone points");
        std::getline(in, line);
        std::vector<double> places;
        for (int i = 0; i < 7; ++i) {
            double x = 0, z = 0;
            in >> x >> z;
            places.push_back(x);
        }
        // The shot first (at 9), then the receivers from x = 10 up to 20.
        EXPECT_NEAR(places[0], 9.0, 0.05);
        for (int i = 1; i < 7; ++i) EXPECT_NEAR(places[i], 8.0 + 2 * i, 0.05) << i;
        in >> std::ws;
        std::getline(in, line);
        ASSERT_EQ(line, "6 # measurements");
        std::getline(in, line);
        for (int i = 0; i < 6; ++i) {
            int s = 0, g = 0;
            double t = 0;
            ASSERT_TRUE(in >> s >> g >> t);
            EXPECT_EQ(s, 1);
            EXPECT_EQ(g, 7 - i) << "trace " << i + 1 << " is the receiver at x = " << 20 - 2 * i;
            EXPECT_NEAR(t, (11.0 - 2 * i) / 500.0, 0.0021);
        }
    }
}
