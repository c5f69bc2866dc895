// -dispersion end to end, on synthetic shots built here byte by byte with a known phase
// velocity: the CSV's curve, the JSON document (read back by a JSON parser), the pictures'
// bytes, a list's average, the delay reading, the refusals with their exit statuses and
// messages, and no output left behind by a refusal.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bench/dispersion/synthetic_shot.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// Each test writes synthetic SEG-2 shots into a scratch directory, runs the tool there with
// -dispersion and judges the exit status, the messages and the files it leaves. Shot_Options
// describes one record; shot_bytes turns it into bytes by way of make_synthetic_shot and
// Seg2_Builder. Since the shots follow a known law, fundamental_velocity gives the velocity that
// the CSV and JSON curves must come close to. The defaults make a usable record, and a test
// changes just the fields that matter to it, so a new default reaches the numbers written out in
// the expected messages.
struct Shot_Options {
    int receivers = 24;
    double spacing = 2.0;
    // Offset of the first receiver. With the defaults the receivers stand at 10, 12, ... 56, since
    // 10 + 23 * 2 = 56.
    double source = 10.0;
    // Empty leaves the INSTRUMENT keyword out of the file altogether, rather than writing it with
    // an empty value.
    std::string instrument = "";
    // Written to every trace exactly as it stands here, so a test decides the spelling of the
    // number as well as its value.
    std::string delay = "0";
    // False leaves out both RECEIVER_LOCATION and SOURCE_LOCATION, so that no offset can be worked
    // out.
    bool positions = true;
    bool interval = true;
    // Changes the written RECEIVER_LOCATION only; the samples are still those of receivers spread
    // out by spacing.
    double same_offset = -1.0;  // every receiver at this offset when not negative
    std::uint64_t seed = 3;
};

// A synthetic shot (bench/dispersion/synthetic_shot.h, SNR 20, 0.5 ms samples) as SEG-2 bytes.
Bytes shot_bytes(const Shot_Options& o = Shot_Options()) {
    Shot_Layout layout;
    layout.receivers = o.receivers;
    layout.spacing = o.spacing;
    layout.source_offset = o.source;
    layout.seed = o.seed;
    // 2000 samples at 0.5 ms run from 0 to 0.9995 s, and their Nyquist frequency is 1 / (2 *
    // 0.0005) = 1000 Hz. The messages expected in the refusals test quote both numbers, so they
    // change with this one.
    layout.samples = 2000;
    const seg2record synthetic = make_synthetic_shot(layout);
    Seg2_Builder b;
    b.keyword("UNITS", "METERS");
    if (!o.instrument.empty()) b.keyword("INSTRUMENT", o.instrument);
    for (int i = 0; i < o.receivers; ++i) {
        const Trace_Block& t = synthetic.traces[static_cast<std::size_t>(i)];
        std::vector<float> s(t.samples_float32.begin(), t.samples_float32.end());
        Trace_Desc& d = b.add_trace();
        // Must agree with the step at which the synthetic samples were made: a different value
        // here would stretch the time axis and move the whole curve away from
        // fundamental_velocity.
        if (o.interval) d.keyword("SAMPLE_INTERVAL", "0.0005");
        d.keyword("DELAY", o.delay);
        if (o.positions) {
            std::ostringstream x;
            // The same offset as the layout gives trace i, taken from a source at 0; trace 3 of
            // the default shot gets 10 + 3 * 2 = 16. Were the two to differ, the phases would no
            // longer fit the positions and the measured velocity would be wrong.
            x << (o.same_offset >= 0.0 ? o.same_offset : o.source + i * o.spacing) << " 0 0";
            d.keyword("RECEIVER_LOCATION", x.str()).keyword("SOURCE_LOCATION", "0 0 0");
        }
        d.float32_samples(s);
    }
    return b.bytes();
}

// Splits on every comma and knows no quoting, which is enough for the numbers and plain column
// names compared here. Row 0 is the header.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::string cell;
        std::istringstream l(line);
        while (std::getline(l, cell, ',')) f.push_back(cell);
        // std::getline yields no last cell when a line ends in the separator: "5,200," gives two
        // cells. The empty third one is added here, so that the checks on the number of columns
        // hold for a blank last value.
        if (!line.empty() && line.back() == ',') f.push_back("");
        rows.push_back(f);
    }
    return rows;
}

}  // namespace

TEST(DispersionCommand, csv_holds_the_fundamental_mode_curve) {
    Scratch_Dir dir;
    dir.write("shot.sg2", shot_bytes());
    const Tool_Result r = run_tool({"-dispersion", "-infile", "shot.sg2", "-outfile", "curve.csv"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const auto rows = csv_rows(dir.read_text("curve.csv"));
    // Stops the test when the curve is short or empty; otherwise the loop below could pass without
    // checking a single point.
    ASSERT_GT(rows.size(), 100u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"frequency", "velocity", "wavelength", "power"}));
    double previous = 0.0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4u);
        const double f = std::stod(rows[i][0]), v = std::stod(rows[i][1]);
        // Strictly rising from 0, which rules out a repeated frequency and a point at 0 Hz, where
        // the wavelength v / f would have no value.
        EXPECT_GT(f, previous);
        previous = f;
        // Holds to within a few units in the last place, so velocity, frequency and wavelength
        // must be written with nearly all their digits; a velocity rounded to two decimals would
        // fail here.
        EXPECT_DOUBLE_EQ(std::stod(rows[i][2]), v / f);
        EXPECT_GT(std::stod(rows[i][3]), 0.0);
        // An exact comparison is sound because multiples of 0.5 have an exact binary form.
        EXPECT_EQ(std::fmod(f, 0.5), 0.0);  // the bins of a 0.5 Hz step
        // The velocity is held to 1 % only in this band; points outside it need only be well
        // formed.
        if (f >= 15.0 && f <= 60.0) {
            EXPECT_NEAR(v, fundamental_velocity(f), 0.01 * fundamental_velocity(f)) << "at " << f << " Hz";
        }
    }
}

TEST(DispersionCommand, json_holds_image_peaks_and_curve) {
    Scratch_Dir dir;
    dir.write("shot.sg2", shot_bytes());
    const Tool_Result r = run_tool({"-dispersion", "-infile", "shot.sg2", "-outfile", "image.json", "-frequency", "5",
                                    "50", "-velocity", "100", "600", "-velocities", "51", "-df", "1"},
                                   dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string text = dir.read_text("image.json");
    const nlohmann::json doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["transform"], "phase_shift");
    // The members in their order; the power's numbers of 6 decimals at most, in nlohmann-json's
    // form ("0.0", "1.0", "0.25", "1.2e-05").
    EXPECT_EQ(text.rfind("{\"transform\":\"phase_shift\",\"frequencies\":[5.0,6.0,", 0), 0u) << text.substr(0, 80);
    const std::size_t power_at = text.find("\"power\":[["), peaks_at = text.find("]],\"peaks\":[");
    // A missing "power" gives npos, the largest std::size_t, and so fails here too.
    ASSERT_LT(power_at, peaks_at);
    EXPECT_LT(peaks_at, text.find(",\"curve\":["));
    std::string number;
    std::size_t numbers = 0;
    // Starts behind the 10 characters of "power":[[ and ends on the second of the two closing
    // brackets, so the last number is closed like the others.
    for (std::size_t i = power_at + 10; i <= peaks_at + 1; ++i) {
        const char c = text[i];
        if (c == ',' || c == ']') {
            // Between two rows stands "],[": the bracket has already ended the number, and the
            // comma after it finds nothing collected.
            if (number.empty()) continue;
            ++numbers;
            // "0." and 6 decimals make 8 characters, and a last digit other than 0 shows that no
            // padding was written. "0.0" ends in 0 and so needs its own case, as does "1.0", which
            // does not start with "0.".
            const bool fixed = number == "0.0" || number == "1.0" ||
                               (number.rfind("0.", 0) == 0 && number.size() <= 8 && number.back() != '0');
            // Values below 0.0001 take the exponent form: 0.000012 appears as 1.2e-05, which is 7
            // characters. A longer one would carry digits beyond the rounding.
            const bool small = number.size() <= 7 && (number.find("e-06") != std::string::npos ||
                                                      number.find("e-05") != std::string::npos);
            EXPECT_TRUE(fixed || small) << number;
            number.clear();
        } else if (c != '[') {
            number += c;
        }
    }
    // One number for each pair of 46 frequencies and 51 velocities, 2346 in all; a gap or a null
    // in the image would show here or in the check of the spelling.
    EXPECT_EQ(numbers, 46u * 51u);
    const auto& f = doc["frequencies"];
    const auto& v = doc["velocities"];
    ASSERT_EQ(f.size(), 46u);  // 5 to 50 Hz every 1 Hz
    EXPECT_EQ(f.front().get<double>(), 5.0);
    EXPECT_EQ(f.back().get<double>(), 50.0);
    ASSERT_EQ(v.size(), 51u);
    EXPECT_EQ(v.front().get<double>(), 100.0);
    // 51 velocities from 100 to 600 leave 50 steps of 500 / 50 = 10, both ends included.
    EXPECT_EQ(v[1].get<double>(), 110.0);
    EXPECT_EQ(v.back().get<double>(), 600.0);
    // The outer index is the velocity and the inner one the frequency: power[j][k] belongs to v[j]
    // and f[k].
    ASSERT_EQ(doc["power"].size(), 51u);
    for (std::size_t k = 0; k < f.size(); ++k) {
        double top = 0.0;
        std::size_t best = 0;
        for (std::size_t j = 0; j < v.size(); ++j) {
            ASSERT_EQ(doc["power"][j].size(), f.size());
            const double p = doc["power"][j][k].get<double>();
            EXPECT_GE(p, 0.0);
            // Being strict, the comparison keeps the lowest velocity when several share the top
            // value, so the peak of the document has to settle a tie in the same way.
            if (p > top) {
                top = p;
                best = j;
            }
        }
        // Exactly 1.0: the largest value of a column is divided by itself, and rounding to 6
        // decimals leaves 1 as it is.
        EXPECT_EQ(top, 1.0) << "each column normalised, at " << f[k];
        EXPECT_EQ(doc["peaks"][k].get<double>(), v[best].get<double>());
    }
    ASSERT_FALSE(doc["curve"].empty());
    for (const auto& point : doc["curve"]) {
        // A single record gives frequency and velocity only; the members "shots" and
        // "velocity_std" come with a list.
        EXPECT_EQ(point.size(), 2u);
        const double fr = point["frequency"].get<double>();
        if (fr >= 15.0) {
            EXPECT_NEAR(point["velocity"].get<double>(), fundamental_velocity(fr), 0.015 * fundamental_velocity(fr));
        }
    }
}

// Every transform gives an image with its curve; the pictures are what their endings say.
TEST(DispersionCommand, transforms_and_pictures) {
    Scratch_Dir dir;
    dir.write("shot.sg2", shot_bytes());
    // FDBF stands in capitals on purpose: the option takes the name in either case, while the
    // document gives it in lower case. Every pass writes the same t.json, so an earlier JSON
    // output must be replaced without complaint.
    for (const char* transform : {"phase_shift", "FDBF", "fk", "slant_stack"}) {
        SCOPED_TRACE(transform);
        const Tool_Result r = run_tool(
            {"-dispersion", "-infile", "shot.sg2", "-outfile", "t.json", "-transform", transform}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const nlohmann::json doc = nlohmann::json::parse(dir.read_text("t.json"));
        std::string lower = transform;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(doc["transform"], lower);
        std::size_t near = 0, scored = 0;
        for (const auto& point : doc["curve"]) {
            const double fr = point["frequency"].get<double>();
            if (fr < 30.0 || fr > 60.0) continue;
            ++scored;
            const double c = fundamental_velocity(fr);
            if (std::fabs(point["velocity"].get<double>() - c) < 0.02 * c) ++near;
        }
        // Without this floor an empty curve would pass the next check, as 0 >= 0. A 0.5 Hz step
        // gives up to 61 points from 30 to 60 Hz.
        EXPECT_GT(scored, 50u);
        // One point in ten may miss the 2 % band. The division rounds down: of 61 points, 549 / 10
        // = 54 must be near.
        EXPECT_GE(near, scored * 9 / 10);
    }
    struct Picture_Case {
        const char* name;
        std::string start;
    };
    // The ending alone picks the format and its case does not count, which IMAGE.PNG shows. The
    // starts are the signatures of the formats, so a picture of the wrong kind under the right
    // name fails.
    const std::vector<Picture_Case> pictures = {
        {"image.png", "\x89PNG\r\n\x1a\n"}, {"image.svg", "<?xml"}, {"image.pdf", "%PDF-"}, {"IMAGE.PNG", "\x89PNG"}};
    for (const Picture_Case& c : pictures) {
        SCOPED_TRACE(c.name);
        const Tool_Result r =
            run_tool({"-dispersion", "-infile", "shot.sg2", "-outfile", c.name, "-wavelengths"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::string bytes = dir.read_text(c.name);
        EXPECT_EQ(bytes.compare(0, c.start.size(), c.start), 0);
        if (c.start[0] == '\x89') {
            // The height fills bytes 20 to 23, so the reads below need at least 24 bytes; the
            // ASSERT keeps them inside the vector.
            ASSERT_GT(bytes.size(), 24u);
            const Bytes b(bytes.begin(), bytes.end());
            // IHDR: width and height, big-endian, at 16 and 20.
            auto be32 = [&](std::size_t at) {
                return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
                       std::uint32_t(b[at + 3]);
            };
            // 1200 is 0x04B0, stored as the bytes 00 00 04 B0.
            EXPECT_EQ(be32(16), 1200u);
            EXPECT_EQ(be32(20), 800u);
        }
        if (c.start == "<?xml") {
            // The power image is embedded in the SVG as a picture element.
            EXPECT_NE(bytes.find("<image"), std::string::npos);
            EXPECT_NE(bytes.find("<svg"), std::string::npos);
        }
    }
}

// A list's images are averaged; the CSV adds the spread of the single records' curves.
TEST(DispersionCommand, list_averages_the_shots) {
    Scratch_Dir dir;
    Shot_Options a, b;
    // The two shots share their geometry and differ in the seed alone, so their curves should
    // agree closely without being equal.
    b.seed = 8;
    dir.write("a.sg2", shot_bytes(a));
    dir.write("b.sg2", shot_bytes(b));
    // Takes in what a list may hold besides names: a line starting with #, an empty line, and
    // blanks around a name. Taking any of these for a file name would make the run fail.
    dir.write("shots.list", std::string("# two shots\na.sg2\n\n  b.sg2  \n"));
    const Tool_Result r = run_tool({"-dispersion", "-list", "shots.list", "-outfile", "mean.csv"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto rows = csv_rows(dir.read_text("mean.csv"));
    ASSERT_GT(rows.size(), 50u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"frequency", "velocity", "wavelength", "power", "velocity_mean",
                                                 "velocity_std", "shots"}));
    std::size_t both = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 7u);
        // The number of records whose own curve has a point at this frequency; it can be below 2
        // where the averaged image still gives one.
        const int shots = std::stoi(rows[i][6]);
        EXPECT_LE(shots, 2);
        if (shots == 2) {
            ++both;
            const double mean = std::stod(rows[i][4]), sd = std::stod(rows[i][5]);
            const double f = std::stod(rows[i][0]);
            if (f >= 15.0 && f <= 60.0) {
                EXPECT_NEAR(mean, fundamental_velocity(f), 0.01 * fundamental_velocity(f));
                // The spread between the shots must stay under 1 % of their mean: at a mean of
                // 200, below 2.
                EXPECT_LT(sd, 0.01 * mean);
            }
        }
        // One curve has no spread, so the cell is left blank instead of holding a 0 that would
        // read as perfect agreement.
        if (shots < 2) {
            EXPECT_EQ(rows[i][5], "");
        }
    }
    EXPECT_GT(both, 50u);
    // The same record twice: the average is that record's image.
    dir.write("twice.list", std::string("a.sg2\na.sg2\n"));
    // Both documents are made from a.sg2, so they can be compared value for value: (x + x) / 2 is
    // exactly x in binary floating point, and no tolerance is needed.
    ASSERT_EQ(run_tool({"-dispersion", "-list", "twice.list", "-outfile", "twice.json"}, dir.path()).exit_status, 0);
    ASSERT_EQ(run_tool({"-dispersion", "-infile", "a.sg2", "-outfile", "one.json"}, dir.path()).exit_status, 0);
    const nlohmann::json twice = nlohmann::json::parse(dir.read_text("twice.json"));
    const nlohmann::json one = nlohmann::json::parse(dir.read_text("one.json"));
    EXPECT_EQ(twice["records"], 2);
    EXPECT_EQ(twice["power"], one["power"]);
    EXPECT_EQ(twice["peaks"], one["peaks"]);
    ASSERT_EQ(twice["curve"].size(), one["curve"].size());
    for (std::size_t i = 0; i < one["curve"].size(); ++i) {
        EXPECT_EQ(twice["curve"][i]["velocity"], one["curve"][i]["velocity"]);
        EXPECT_EQ(twice["curve"][i]["shots"], 2);
        // Two equal velocities have a spread of exactly 0, and with two shots the member holds
        // that number.
        EXPECT_EQ(twice["curve"][i]["velocity_std"], 0.0);
    }
}

// The window runs from the shot: in a SUMMIT X record a positive DELAY is the pre-trigger
// length, so that the image of -delay as_written (the first sample at +DELAY) differs; in other
// records the two readings are one.
TEST(DispersionCommand, delay_reading) {
    Scratch_Dir dir;
    Shot_Options summit;
    summit.instrument = "SUMMIT X ONE";
    // 0.1 s is 200 samples of 0.5 ms. Read by the rule for this instrument, sample 200 falls on
    // the shot; read as written, the first sample already lies 0.1 s after it.
    summit.delay = "0.1";
    // A copy, so that the two records differ in the INSTRUMENT keyword alone and any difference in
    // behaviour comes from it.
    Shot_Options other = summit;
    other.instrument = "OTHER";
    dir.write("summit.sg2", shot_bytes(summit));
    dir.write("other.sg2", shot_bytes(other));
    for (const char* name : {"summit", "other"}) {
        SCOPED_TRACE(name);
        const std::string in = std::string(name) + ".sg2";
        ASSERT_EQ(run_tool({"-dispersion", "-infile", in, "-outfile", "rule.json"}, dir.path()).exit_status, 0);
        ASSERT_EQ(run_tool({"-dispersion", "-infile", in, "-outfile", "as.json", "-delay", "as_written"}, dir.path())
                      .exit_status,
                  0);
        // Compares the whole text, so for the other instrument no digit of the image may change
        // with the option.
        const bool same = dir.read_text("rule.json") == dir.read_text("as.json");
        // Demands both outcomes: equal files for "other" and different ones for "summit". An
        // option that did nothing would fail on the summit record.
        EXPECT_EQ(same, std::string(name) == "other");
    }
}

TEST(DispersionCommand, refusals) {
    Scratch_Dir dir;
    dir.write("shot.sg2", shot_bytes());
    Shot_Options unplaced;
    unplaced.positions = false;
    dir.write("unplaced.sg2", shot_bytes(unplaced));
    Shot_Options equal;
    // 12 is also the value that the expected message quotes.
    equal.same_offset = 12.0;
    dir.write("equal.sg2", shot_bytes(equal));
    Shot_Options untimed;
    untimed.interval = false;
    dir.write("untimed.sg2", shot_bytes(untimed));
    // Sound SEG-2 content under an ending that -dispersion accepts for its output: the refusal
    // must come from looking into the existing file, not from its name.
    dir.write("field.csv", shot_bytes());  // a field record under a mistyped name
    struct Case {
        std::vector<std::string> args;
        int status;
        // The whole of standard error, line end included. Empty means that the text is not
        // compared, not that nothing may be printed.
        std::string err;
    };
    const std::string out = "out.csv";
    // Adds options behind a command line that would succeed without them, so that a refusal can be
    // put down to the options under test.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = {"-dispersion", "-infile", "shot.sg2", "-outfile", out};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Status 2 is for what the command line alone shows to be wrong, status 1 for what comes to
    // light with the files. Some numbers follow from the shot: offsets 10 and 12 are the two
    // traces within 10 to 13; a step of 0.00001 Hz needs 1 / (0.00001 * 0.0005) = 200000000
    // points; 1000000 velocities by 195 frequencies make 195000000 cells, against a limit of
    // 20000000.
    const std::vector<Case> cases = {
        {with({"-velocity", "500", "500"}), 2, "-velocity needs VMIN below VMAX, both above 0.\n"},
        {with({"-velocity", "-5", "500"}), 2, "-velocity needs VMIN below VMAX, both above 0.\n"},
        {with({"-frequency", "50", "10"}), 2, "-frequency needs FMIN below FMAX, FMIN not below 0 (Hz).\n"},
        {with({"-velocities", "1"}), 2,
         "The option -velocities of -dispersion needs a whole number N of 2 or more (at most 1000000) after it.\n"},
        {with({"-df", "0"}), 2, "-df needs a frequency step DF above 0 (Hz).\n"},
        {with({"-window", "0.5", "0.2"}), 2, "-window needs TMIN below TMAX (seconds after the shot).\n"},
        {with({"-offset", "30", "10"}), 2, "-offset needs MIN not above MAX.\n"},
        {with({"-frequency", "5"}), 2, "The option -frequency of -dispersion needs two numbers, FMIN and FMAX in Hz.\n"},
        {with({"-transform", "fft"}), 2,
         "The option -transform of -dispersion needs phase_shift, fdbf, fk or slant_stack after it.\n"},
        {with({"-wavelengths"}), 2, "The flag -wavelengths of -dispersion draws on a picture; out.csv is not one.\n"},
        {with({"-velocty", "1", "2"}), 2, ""},  // strict: the did-you-mean line, checked below
        {{"-dispersion", "-infile", "shot.sg2", "-outfile", "out.txt"}, 2,
         "The output out.txt of -dispersion must end in .png, .svg, .pdf, .csv or .json.\n"},
        {with({"-offset", "10", "13"}), 1,
         "A dispersion image needs at least 3 traces; 2 of shot.sg2 lie in the offset range 10 to 13.\n"},
        {{"-dispersion", "-infile", "unplaced.sg2", "-outfile", out}, 1,
         "unplaced.sg2: trace 1 has no SOURCE_LOCATION; a dispersion image needs each trace's source-receiver offset.\n"},
        {{"-dispersion", "-infile", "equal.sg2", "-outfile", out}, 1,
         "The offsets of the traces of equal.sg2 are all 12; a dispersion image needs receivers at different distances "
         "from the source.\n"},
        {{"-dispersion", "-infile", "untimed.sg2", "-outfile", out}, 1,
         "untimed.sg2: trace 1 has no SAMPLE_INTERVAL; a dispersion image needs the time of each sample.\n"},
        {with({"-frequency", "1200", "1500"}), 1,
         "The frequencies of -frequency, from 1200 Hz, lie above the Nyquist frequency of shot.sg2, 1000 Hz.\n"},
        {with({"-window", "5", "6"}), 1,
         "The window 5 to 6 s lies outside shot.sg2: trace 1, whose samples after the shot run from 0 to 0.9995 s.\n"},
        {with({"-df", "0.00001"}), 1,
         "A frequency step of 0.00001 Hz asks shot.sg2 for transforms of 200000000 points; -dispersion makes them of "
         "at most 16777216 (a larger -df, or a shorter -window).\n"},
        {with({"-velocities", "1000000"}), 1,
         "The image of 1000000 velocities x 195 frequencies of shot.sg2 is larger than the 20000000 cells -dispersion "
         "makes.\n"},
        {{"-dispersion", "-infile", "missing.sg2", "-outfile", out}, 1,
         "Cannot open the input file missing.sg2: No such file or directory\n"},
        {{"-dispersion", "-infile", "shot.sg2", "-outfile", "field.csv"}, 1,
         "The output field.csv is a SEG-2 record; -dispersion will not replace it.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Tool_Result r = run_tool(c.args, dir.path());
        EXPECT_EQ(r.exit_status, c.status);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        // The cases share one directory, so a file left by one would fail the later ones as well.
        // The runs that do write out.csv must therefore stay below this loop.
        EXPECT_FALSE(dir.exists(out));
        EXPECT_FALSE(dir.exists("out.txt"));
    }
    // From a list, the refusal names the record; nothing is written.
    dir.write("line.list", std::string("shot.sg2\nunplaced.sg2\n"));
    // The first record of the list is good and the second is refused, which shows that no partial
    // average is written. The message is the one for a single file, with a line naming the record
    // added.
    const Tool_Result listed = run_tool({"-dispersion", "-list", "line.list", "-outfile", out}, dir.path());
    EXPECT_EQ(listed.exit_status, 1);
    EXPECT_EQ(listed.err, "unplaced.sg2: trace 1 has no SOURCE_LOCATION; a dispersion image needs each trace's "
                          "source-receiver offset.\nIn the record unplaced.sg2.\n");
    EXPECT_FALSE(dir.exists(out));
    // A list read from standard input.
    const Tool_Result piped =
        run_tool({"-dispersion", "-list", "-", "-outfile", "piped.csv"}, dir.path(), std::string("shot.sg2\n"));
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_TRUE(dir.exists("piped.csv"));
    const Tool_Result typo = run_tool(with({"-velocty", "1", "2"}), dir.path());
    EXPECT_NE(typo.err.find("did you mean -velocity?"), std::string::npos) << typo.err;
    // FMAX above the Nyquist frequency is brought down to it, with a warning.
    const Tool_Result high = run_tool(with({"-frequency", "900", "1500", "-df", "10"}), dir.path());
    // FMIN, 900 Hz, lies below the limit of 1000 Hz, so part of the range remains and the run
    // succeeds with a warning. In the case from 1200 Hz above nothing remains, and that is
    // refused.
    EXPECT_EQ(high.exit_status, 0);
    EXPECT_EQ(high.err, "shot.sg2: FMAX 1500 Hz lies above the Nyquist frequency, 1000 Hz; the image ends there.\n");
    // This shows something only because no earlier run in this directory has left an out.csv.
    EXPECT_TRUE(dir.exists(out));
    // Its own help.
    const Tool_Result help = run_tool({"-dispersion", "--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind("  -dispersion -infile FILE | -list LIST -outfile OUT", 0), 0u) << help.out;
}
