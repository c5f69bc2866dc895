// -review end to end, on small records built here: the page's data read back from its bytes (the
// JSON of the line, the base64 samples decoded here), checked against the records and against
// what -pick_first_breaks writes; the span, the delay reading, lists, and the refusals with no
// page left behind. The page in a browser is tested in tests/review.

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ops/number_text.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// A shot of `n` receivers every 2 m from x = 10, the shot at x = 15, an arrival at 500 m/s
// after weak noise, 1 ms samples, the first at `delay`; the samples are returned in `values`.
Bytes shot_record(int n, std::vector<std::vector<float>>* values = nullptr, const std::string& delay = "-0.020",
                  const std::string& instrument = "") {
    Seg2_Builder b;
    if (!instrument.empty()) b.keyword("INSTRUMENT", instrument);
    // The seed is declared outside the trace loop, so the noise runs on from one trace into the
    // next and no trace repeats another's. Its fixed start makes calls with the same arguments
    // build the same record, which lets a test compare a second run with the first.
    unsigned seed = 11;
    for (int i = 0; i < n; ++i) {
        const double x = 10.0 + 2.0 * i;
        // The onset counts from the first sample, not from time zero. The receiver at x = 10 is 5
        // m from the shot, so its wave starts 0.020 + 5/500 = 0.030 s into the trace, at sample
        // 30. With the default delay of -0.020 that sample lies at 0.010 s, the true travel time.
        const double onset = 0.020 + std::fabs(x - 15.0) / 500.0;
        std::vector<float> s(400);
        for (std::size_t k = 0; k < s.size(); ++k) {
            // Unsigned arithmetic wraps by definition, so this generator step is well defined. The
            // next line takes 15 of its bits and maps 0 to 32767 onto -1 to 1, a hundredth of the
            // wave's nominal amplitude of 100.
            seed = seed * 1103515245u + 12345u;
            const double noise = (static_cast<double>((seed >> 16) & 0x7FFF) / 32767.0 - 0.5) * 2.0;
            const double t = k * 0.001 - onset;
            const double wave = t > 0.0 ? 100.0 * std::sin(2.0 * M_PI * 60.0 * t) * std::exp(-t / 0.03) : 0.0;
            // The constant 5.0 gives each trace a mean clearly off zero, so a page that kept the
            // offset in its samples would fail the comparison in the first test.
            s[k] = static_cast<float>(wave + noise + 5.0);
        }
        // Streaming the number writes "10", where std::to_string would write "10.000000".
        std::ostringstream r;
        r << x << " 0 0";
        b.add_trace()
            .keyword("SAMPLE_INTERVAL", "0.001")
            .keyword("DELAY", delay)
            .keyword("CHANNEL_NUMBER", std::to_string(i + 1))
            .keyword("RECEIVER_LOCATION", r.str())
            .keyword("SOURCE_LOCATION", "15 0 0")
            .float32_samples(s);
        if (values) values->push_back(s);
    }
    return b.bytes();
}

// The JSON of the line, and the samples of each shot, read from the page's text.
struct Page {
    nlohmann::json line;
    // The traces of a shot share one flat array with no separators. Each trace's "n" in the JSON
    // tells where the next one starts, so a reader has to add up the counts in order.
    std::vector<std::vector<std::int16_t>> samples;  // per shot, trace after trace
    std::string text;
};

// Gathers six bits per character and emits a byte whenever eight are there. "AQI=" has the values
// 0, 16 and 8: after two characters 12 bits are held and byte 1 comes out, after the third 10 are
// held and byte 2 comes out. Characters outside the alphabet, such as "=" and line breaks, are
// skipped, and the bits left at the end are dropped. High bits of spent characters stay in the
// accumulator, so the mask on output is needed.
std::vector<unsigned char> base64(const std::string& text) {
    std::vector<unsigned char> out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z') d = c - 'A';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
        else if (c >= '0' && c <= '9') d = c - '0' + 52;
        else if (c == '+') d = 62;
        else if (c == '/') d = 63;
        else continue;
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

// Returns what stands between the end of the matched tag and the next "</script>", or an empty
// string if the tag is not there. The start need only be a piece of the tag, since the search goes
// on to its ">". A raw "</script>" within the data would cut the result short, as it would in a
// browser.
std::string element_text(const std::string& page, const std::string& start_tag) {
    const std::size_t a = page.find(start_tag);
    if (a == std::string::npos) return "";
    const std::size_t b = page.find('>', a) + 1;
    return page.substr(b, page.find("</script>", b) - b);
}

// The line's JSON is read first because its number of shots says how many sample elements to look
// for. If the JSON element is missing, parsing the empty text throws and the test fails. The
// closing quote in the id searched for keeps shot 1 from matching shot 10.
Page read_page(const std::string& text) {
    Page p;
    p.text = text;
    p.line = nlohmann::json::parse(element_text(text, "<script type=\"application/json\" id=\"line\""));
    for (std::size_t s = 0; s < p.line["shots"].size(); ++s) {
        const std::vector<unsigned char> bytes = base64(element_text(text, "id=\"samples-" + std::to_string(s) + "\""));
        std::vector<std::int16_t> v(bytes.size() / 2);
        // The low byte comes first: FF 7F gives 0x7FFF, which is 32767, and 01 80 gives 0x8001,
        // which the cast turns into -32767.
        for (std::size_t k = 0; k < v.size(); ++k)
            v[k] = static_cast<std::int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        p.samples.push_back(v);
    }
    return p;
}

// The lines come back without their newline, and a newline at the end of the text adds no empty
// last line. A comparison with text that keeps its newline has to put it back.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(Review, PageHoldsTheTracesInSixteenBitsAndTheRowsThatSaveAsThePickerWrites) {
    Scratch_Dir dir;
    std::vector<std::vector<float>> values;
    dir.write("shot.sg2", shot_record(8, &values));
    const Tool_Result r =
        run_tool({"-review", "-infile", "shot.sg2", "-outfile", "page.html", "-tmax", "0.2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const Page page = read_page(dir.read_text("page.html"));
    EXPECT_EQ(page.text.find("http://"), std::string::npos);
    EXPECT_EQ(page.text.find("https://"), std::string::npos);
    // The picker gets no -tmax although the page was made with one, so the rows agree only if the
    // shorter span leaves the picks as they are.
    const Tool_Result picks = run_tool({"-pick_first_breaks", "-infile", "shot.sg2"}, dir.path());
    ASSERT_EQ(picks.exit_status, 0);
    const std::vector<std::string> csv = lines_of(picks.out);
    ASSERT_EQ(page.line["shots"].size(), 1u);
    const nlohmann::json& shot = page.line["shots"][0];
    EXPECT_EQ(shot["file"], "shot.sg2");
    ASSERT_EQ(shot["traces"].size(), 8u);
    EXPECT_EQ(page.line["header"].get<std::string>(), csv[0] + "\n");
    EXPECT_EQ(page.line["picks_from"], "auto");

    EXPECT_EQ(page.line["tmin"].get<double>(), 0.0);
    EXPECT_EQ(page.line["tmax"].get<double>(), 0.2);

    // Start of the current trace in the shot's flat sample array. It moves on by each trace's
    // count and must end exactly at the array's size, so samples left over or missing are noticed.
    std::size_t at = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // A trace without a pick has a null time, and the single comma added to its row then
        // leaves both the time and the quality empty.
        const nlohmann::json& t = shot["traces"][i];
        // The row the page saves: the picker's line, byte for byte.
        const std::string row = t["row"].get<std::string>() +
                                (t["time"].is_null() ? std::string(",")
                                                     : time_text(t["time"].get<double>()) + "," +
                                                           quality_text(t["quality"].get<double>()));
        EXPECT_EQ(row, csv[i + 1]);
        EXPECT_EQ(t["rx"].get<double>(), 10.0 + 2.0 * i);
        EXPECT_EQ(t["sx"].get<double>(), 15.0);
        // Sample 20 is at 0 s; the last kept is the last at or before tmax.
        EXPECT_NEAR(t["first"].get<double>(), 0.0, 1e-12);
        const std::size_t n = t["n"].get<std::size_t>();
        // For a tmax of 0.2 s this is 200 + 1 = 201 samples, both ends included. The 1e-6 keeps a
        // quotient that rounds to just under a whole number from losing a sample.
        EXPECT_EQ(n, static_cast<std::size_t>(std::floor(page.line["tmax"].get<double>() / 0.001 + 1e-6)) + 1);
        // Each integer times the scale is the sample less the trace's mean, to half a step.
        double mean = 0;
        // The mean is taken over all 400 samples, including those before 0 s and after tmax that
        // the page leaves out. A mean of the kept samples alone would shift the expected values.
        for (const float v : values[i]) mean += v;
        mean /= values[i].size();
        const double scale = t["scale"].get<double>();
        int largest = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::int16_t q = page.samples[0][at + k];
            largest = std::max(largest, std::abs(static_cast<int>(q)));
            // Index 20 + k skips the 20 samples before 0 s. Rounding to an integer costs at most
            // half a step; the extra 0.01 step and 1e-4 leave room for floating-point error.
            EXPECT_NEAR(q * scale, values[i][20 + k] - mean, 0.51 * scale + 1e-4) << k;
        }
        // The scale must be chosen for each trace so that its largest kept deviation fills the
        // range. The value -32768 would fail here too.
        EXPECT_EQ(largest, 32767);
        at += n;
        // The onset candidates lie in the span, one of them near the arrival.
        const double onset = std::fabs(10.0 + 2.0 * i - 15.0) / 500.0;  // the first sample is at -20 ms
        // Starts far above the 3 ms limit, so a trace with no onset candidates fails.
        double nearest = 1;
        for (const auto& o : t["onsets"]) {
            EXPECT_GE(o.get<double>(), 0.0);
            EXPECT_LE(o.get<double>(), page.line["tmax"].get<double>());
            nearest = std::min(nearest, std::fabs(o.get<double>() - onset));
        }
        EXPECT_LE(nearest, 0.003);
    }
    EXPECT_EQ(at, page.samples[0].size());
}

TEST(Review, SpanAndDelayReading) {
    Scratch_Dir dir;
    dir.write("summit.sg2", shot_record(4, nullptr, "0.020", "SUMMIT X One"));
    struct Case {
        std::vector<std::string> options;
        double first, tmin, tmax;
        bool pretrigger;
    };
    // The record's DELAY is 0.020 in all cases. In the first two, tmin lies before the data, so
    // the first kept sample is the record's own first. In the third, samples fall on whole
    // milliseconds, so a tmin of 0.0105 s makes 0.011 s the first one kept.
    const std::vector<Case> cases = {
        // By the rule a Summit's positive DELAY is the pre-trigger length: the first sample at -20 ms.
        {{"-tmin", "-0.05", "-tmax", "0.1"}, -0.020, -0.05, 0.1, true},
        {{"-tmin", "-0.05", "-tmax", "0.1", "-delay", "AS_WRITTEN"}, 0.020, -0.05, 0.1, false},
        {{"-tmin", "0.0105", "-tmax", "0.05"}, 0.011, 0.0105, 0.05, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-review", "-infile", "summit.sg2", "-outfile", "page.html"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Tool_Result r = run_tool(args, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const Page page = read_page(dir.read_text("page.html"));
        // The span comes back as asked even where no sample reaches it: -0.05 s stays, though the
        // data start later.
        EXPECT_EQ(page.line["tmin"].get<double>(), c.tmin);
        EXPECT_EQ(page.line["tmax"].get<double>(), c.tmax);
        const nlohmann::json& shot = page.line["shots"][0];
        EXPECT_EQ(shot["pretrigger"].get<bool>(), c.pretrigger);
        for (const auto& t : shot["traces"]) {
            EXPECT_NEAR(t["first"].get<double>(), c.first, 1e-9);
            const double last = t["first"].get<double>() + 0.001 * (t["n"].get<double>() - 1);
            EXPECT_LE(last, c.tmax + 1e-9);
            // One more sample would pass tmax, so the trace was not cut early. The other limit,
            // 0.399 s after the first of 400 samples, would count for a record that ends before
            // tmax; here tmax is the smaller in all three cases.
            EXPECT_GT(last + 0.001, std::min(c.tmax, c.first + 0.399));
        }
    }
}

// The list holds a comment, a blank line and padded names, and must still yield two shots in its
// order. Picks are matched by file and trace even where the other columns are empty, and a trace
// the CSV does not name stays without a pick instead of getting an automatic one. The upper-case
// ending of page.HTML is accepted.
TEST(Review, ListsAndPicksFromACsvWithItsQualities) {
    Scratch_Dir dir;
    dir.write("a.sg2", shot_record(3));
    dir.write("b.sg2", shot_record(2));
    dir.write("line.txt", std::string("# the line\n\n  a.sg2  \nb.sg2\n"));
    const std::string header =
        "file,trace,channel,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,time,quality\n";
    dir.write("picks.csv", header + "a.sg2,1,1,15,0,0,10,0,0,-5,0.03,0.25\na.sg2,2,,,,,,,,,0.031,\n"
                                    "b.sg2,2,,,,,,,,,0.044,0.5\n");
    const Tool_Result r =
        run_tool({"-review", "-list", "line.txt", "-picks", "picks.csv", "-outfile", "page.HTML"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Page page = read_page(dir.read_text("page.HTML"));
    ASSERT_EQ(page.line["shots"].size(), 2u);
    EXPECT_EQ(page.line["shots"][0]["file"], "a.sg2");
    EXPECT_EQ(page.line["shots"][1]["file"], "b.sg2");
    EXPECT_EQ(page.line["picks_from"], "picks.csv");
    // Both indexes count from 0 while the CSV counts traces from 1, so pick(0, 1) is trace 2 of
    // a.sg2.
    const auto pick = [&](int s, int t) {
        const nlohmann::json& j = page.line["shots"][s]["traces"][t];
        return std::make_pair(j["time"], j["quality"]);
    };
    EXPECT_EQ(pick(0, 0), std::make_pair(nlohmann::json(0.03), nlohmann::json(0.25)));
    EXPECT_EQ(pick(0, 1), std::make_pair(nlohmann::json(0.031), nlohmann::json(1.0)));  // no quality: 1
    EXPECT_EQ(pick(0, 2), std::make_pair(nlohmann::json(nullptr), nlohmann::json(nullptr)));
    EXPECT_EQ(pick(1, 0), std::make_pair(nlohmann::json(nullptr), nlohmann::json(nullptr)));
    EXPECT_EQ(pick(1, 1), std::make_pair(nlohmann::json(0.044), nlohmann::json(0.5)));
    // The default span ends at 1.5 x the latest pick.
    EXPECT_DOUBLE_EQ(page.line["tmax"].get<double>(), 1.5 * 0.044);
}

// The INSTRUMENT text ends up in the shot's title. It must be escaped in the page's bytes, yet
// parsing the JSON must give back the very same characters, so both the raw text and the parsed
// title are checked.
TEST(Review, TextsOfTheRecordCannotEndTheDataOrSpellAnAddress) {
    Scratch_Dir dir;
    dir.write("shot.sg2", shot_record(2, nullptr, "0", "</script><b> https://example.org"));
    const Tool_Result r = run_tool({"-review", "-infile", "shot.sg2", "-outfile", "page.html"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Page page = read_page(dir.read_text("page.html"));
    EXPECT_EQ(page.text.find("https://"), std::string::npos);
    EXPECT_EQ(page.text.find("</script><b>"), std::string::npos);
    EXPECT_NE(page.line["shots"][0]["title"].get<std::string>().find("</script><b> https://example.org"),
              std::string::npos);
}

TEST(Review, RefusalsLeaveNoPage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
        std::string page;
    };
    // Status 2 goes with a command line that is refused for its words or values, status 1 with
    // files that cannot be used or a span that holds no data. In the last case the samples end at
    // 0.379 s, well before a tmin of 5 s.
    const std::vector<Case> cases = {
        {{"-infile", "shot.sg2", "-outfile", "page.htm"}, 2, "The review page page.htm must end in .html.\n", "page.htm"},
        {{"-infile", "shot.sg2", "-outfile", "page.png"}, 2, "The review page page.png must end in .html.\n", "page.png"},
        {{"-infile", "shot.sg2", "-outfile", "page.html", "-gain", "agc"}, 2, "does not use the word -gain", "page.html"},
        {{"-infile", "shot.sg2", "-outfile", "page.html", "-tmin", "0.1", "-tmax", "0.05"}, 2,
         "The -tmax value \"0.05\" of -review is not above its -tmin (0.1 s).\n", "page.html"},
        {{"-infile", "shot.sg2", "-outfile", "page.html", "-tmax", "soon"}, 2,
         "The -tmax value \"soon\" of -review is not a number of seconds.\n", "page.html"},
        {{"-infile", "shot.sg2", "-outfile", "page.html", "-picks"}, 2, "The option -picks of -review needs a value",
         "page.html"},
        {{"-infile", "shot.sg2", "-outfile", "page.html", "-delay", "sideways"}, 2, "-delay", "page.html"},
        {{"-infile", "shot.sg2", "-list", "line.txt", "-outfile", "page.html"}, 2, "", "page.html"},
        {{"-infile", "shot.sg2", "-outfile", "page.html", "-picks", "missing.csv"}, 1,
         "Cannot open the picks file missing.csv", "page.html"},
        {{"-infile", "notes.txt", "-outfile", "page.html"}, 1, "notes.txt", "page.html"},
        {{"-infile", "shot.sg2", "-outfile", "page.html", "-picks", "bad.csv"}, 1,
         "The picks file bad.csv, line 2: the quality \"good\" is not a number.\n", "page.html"},
        {{"-infile", "shot.sg2", "-outfile", "page.html", "-tmin", "5"}, 1, "nothing to review", "page.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        // Each case gets a new directory, so a page left by one case cannot affect the check of
        // another.
        Scratch_Dir dir;
        dir.write("shot.sg2", shot_record(3));
        dir.write("notes.txt", std::string("not a record\n"));
        dir.write("bad.csv", std::string("file,trace,time,quality\nshot.sg2,1,0.01,good\n"));
        std::vector<std::string> args = {"-review"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Tool_Result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(dir.exists(c.page));
    }

    // A page named like a record that exists is not written over it.
    Scratch_Dir dir;
    const Bytes record = shot_record(3);
    dir.write("shot.sg2", record);
    // The name passes the .html rule, so the refusal has to come from what the existing file
    // holds. The bytes are compared afterwards to show that it was not touched before the refusal.
    dir.write("other.html", record);
    const Tool_Result r = run_tool({"-review", "-infile", "shot.sg2", "-outfile", "other.html"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "The output other.html is a SEG-2 record; -review will not replace it.\n");
    EXPECT_EQ(dir.read("other.html"), record);
}

}  // namespace
