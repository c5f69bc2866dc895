// -plot end to end: the pictures read back by readers that are not Cairo (Python's XML parser
// for SVG, the bytes of the PNG and PDF headers), the wiggles' geometry under each gain and
// -tmax, the switch to a variable-density image, and the refusals, which leave no picture.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/small_records.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// What an SVG holds, read with Python's XML parser: the size, the number of embedded images,
// and for each wiggle (a stroked path thinner than the frame) its points and extent.
struct Wiggle {
    std::size_t points = 0;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};
struct Svg_Reading {
    bool parsed = false;
    std::string width, height;
    int images = 0;
    std::vector<Wiggle> wiggles;
};

const char svg_reader[] = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print("size", root.get("width"), root.get("height"))
print("images", sum(1 for e in root.iter() if e.tag.endswith("}image")))
for e in root.iter():
    style = e.get("style", "")
    if not e.tag.endswith("}path") or "fill:none" not in style or "stroke-width:1;" in style:
        continue
    numbers = [float(t) for t in e.get("d").split() if t not in ("M", "L", "Z", "C")]
    xs, ys = numbers[0::2], numbers[1::2]
    print("wiggle", len(xs), min(xs), max(xs), min(ys), max(ys))
)";

bool have_python() { return std::system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") == 0; }

Svg_Reading read_svg(const Scratch_Dir& dir, const std::string& name) {
    dir.write("read_svg.py", std::string(svg_reader));
    Svg_Reading r;
    const std::string command = "python3 '" + dir.file("read_svg.py") + "' '" + dir.file(name) + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    r.parsed = pclose(pipe) == 0;
    EXPECT_TRUE(r.parsed) << text;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word == "size") in >> r.width >> r.height;
        else if (word == "images") in >> r.images;
        else if (word == "wiggle") {
            Wiggle w;
            in >> w.points >> w.x_min >> w.x_max >> w.y_min >> w.y_max;
            r.wiggles.push_back(w);
        }
    }
    return r;
}

// A trace with every keyword the picture reads.
Trace_Desc& timed_trace(Seg2_Builder& b, const std::string& interval = "0.001", const std::string& x = "0",
                        const std::string& delay = "0") {
    return b.add_trace()
        .keyword("DELAY", delay)
        .keyword("DESCALING_FACTOR", "1")
        .keyword("RECEIVER_LOCATION", x)
        .keyword("SAMPLE_INTERVAL", interval)
        .keyword("STACK", "1");
}

// `n` samples from -2 x amplitude to 2 x amplitude, no three in a line (Cairo joins segments
// that go on in the same direction).
std::vector<std::int32_t> wave(std::int32_t amplitude, std::size_t n) {
    std::vector<std::int32_t> v(n);
    const std::int32_t cycle[] = {0, 2, -1, 1, -2, 1};  // rising and falling in turn
    for (std::size_t i = 0; i < n; ++i) v[i] = amplitude * cycle[i % 6];
    return v;
}

Tool_Result plot(const Scratch_Dir& dir, std::vector<std::string> more) {
    std::vector<std::string> args = {"-plot", "-infile", "in.sg2"};
    args.insert(args.end(), more.begin(), more.end());
    return run_tool(args, dir.path());
}

}  // namespace

TEST(Plot, SvgHoldsOneWigglePerTraceForEveryFormat) {
    if (!have_python()) GTEST_SKIP() << "python3 is needed to read the SVG";
    Scratch_Dir dir;
    dir.write("in.sg2", three_trace_record().bytes());  // formats 1, 4 and 3
    const Tool_Result r = plot(dir, {"-outfile", "out.svg"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const Svg_Reading svg = read_svg(dir, "out.svg");
    EXPECT_EQ(svg.width, "1200px");
    EXPECT_EQ(svg.height, "800px");
    EXPECT_EQ(svg.images, 0);
    ASSERT_EQ(svg.wiggles.size(), 3u);
    for (const Wiggle& w : svg.wiggles) EXPECT_GT(w.x_max, w.x_min);  // every trace has a shape
}

TEST(Plot, PngAndPdfHeaders) {
    Scratch_Dir dir;
    dir.write("in.sg2", three_trace_record().bytes());
    ASSERT_EQ(plot(dir, {"-outfile", "out.PNG", "-width", "640", "-height", "480"}).exit_status, 0);
    const Bytes png = dir.read("out.PNG");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), hex("89 50 4e 47 0d 0a 1a 0a"));
    EXPECT_EQ(to_string(Bytes(png.begin() + 12, png.begin() + 16)), "IHDR");
    EXPECT_EQ(Bytes(png.begin() + 16, png.begin() + 24), hex("00 00 02 80 00 00 01 e0"));  // 640 x 480

    ASSERT_EQ(plot(dir, {"-outfile", "out.pdf"}).exit_status, 0);
    const std::string pdf = dir.read_text("out.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 1200 800 ]"), std::string::npos);
}

TEST(Plot, RecordGainDrawsATraceTwiceAsLargeTwiceAsWide) {
    if (!have_python()) GTEST_SKIP() << "python3 is needed to read the SVG";
    Scratch_Dir dir;
    Seg2_Builder b;
    timed_trace(b, "0.001", "0").int32_samples(wave(100, 64));
    timed_trace(b, "0.001", "2").int32_samples(wave(200, 64));
    dir.write("in.sg2", b.bytes());
    for (const char* gain : {"record", "trace", "agc"}) {
        ASSERT_EQ(plot(dir, {"-outfile", "out.svg", "-gain", gain}).exit_status, 0);
        const Svg_Reading svg = read_svg(dir, "out.svg");
        ASSERT_EQ(svg.wiggles.size(), 2u);
        const double first = svg.wiggles[0].x_max - svg.wiggles[0].x_min;
        const double second = svg.wiggles[1].x_max - svg.wiggles[1].x_min;
        const double ratio = std::string(gain) == "record" ? 2.0 : 1.0;
        EXPECT_NEAR(second / first, ratio, 0.01) << "-gain " << gain;
    }
}

TEST(Plot, TmaxCutsTheTimeAxis) {
    if (!have_python()) GTEST_SKIP() << "python3 is needed to read the SVG";
    Scratch_Dir dir;
    Seg2_Builder b;
    timed_trace(b).int32_samples(wave(100, 100));  // 0 to 99 ms
    dir.write("in.sg2", b.bytes());
    ASSERT_EQ(plot(dir, {"-outfile", "all.svg"}).exit_status, 0);
    ASSERT_EQ(plot(dir, {"-outfile", "cut.svg", "-tmax", "0.0495"}).exit_status, 0);
    const Svg_Reading all = read_svg(dir, "all.svg");
    const Svg_Reading cut = read_svg(dir, "cut.svg");
    ASSERT_EQ(all.wiggles.size(), 1u);
    ASSERT_EQ(cut.wiggles.size(), 1u);
    EXPECT_EQ(all.wiggles[0].points, 100u);
    EXPECT_EQ(cut.wiggles[0].points, 50u);  // samples 0 to 49 ms
    // Both run from the top of the plot to (nearly) its bottom: the axis itself is cut.
    EXPECT_EQ(cut.wiggles[0].y_min, all.wiggles[0].y_min);
    EXPECT_NEAR(cut.wiggles[0].y_max, all.wiggles[0].y_max, 15.0);
}

TEST(Plot, ManyTracesMakeAVariableDensityImage) {
    if (!have_python()) GTEST_SKIP() << "python3 is needed to read the SVG";
    Scratch_Dir dir;
    Seg2_Builder b;
    for (int i = 0; i < 400; ++i) timed_trace(b, "0.001", std::to_string(i)).int32_samples(wave(i + 1, 16));
    dir.write("in.sg2", b.bytes());
    ASSERT_EQ(plot(dir, {"-outfile", "out.svg"}).exit_status, 0);
    Svg_Reading svg = read_svg(dir, "out.svg");
    EXPECT_EQ(svg.images, 1);
    EXPECT_EQ(svg.wiggles.size(), 0u);
    // Wide enough for 4 pixels a trace, wiggles again.
    ASSERT_EQ(plot(dir, {"-outfile", "out.svg", "-width", "2000"}).exit_status, 0);
    svg = read_svg(dir, "out.svg");
    EXPECT_EQ(svg.images, 0);
    EXPECT_EQ(svg.wiggles.size(), 400u);
}

TEST(Plot, RefusalsLeaveNoPicture) {
    Scratch_Dir dir;
    dir.write("in.sg2", three_trace_record().bytes());
    dir.write("bad.sg2", std::string("not a record"));
    Seg2_Builder late;
    timed_trace(late, "0.001", "0", "0.5").int32_samples(wave(1, 8));
    dir.write("late.sg2", late.bytes());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"-infile", "in.sg2", "-outfile", "out.svgz"}, 2, "The picture out.svgz must end in .svg, .png or .pdf.\n"},
        {{"-infile", "in.sg2", "-outfile", "out"}, 2, "The picture out must end in .svg, .png or .pdf.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-gain", "loud"}, 2,
         "The -gain value \"loud\" of -plot is not trace, record or agc.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-tmax", "0"}, 2,
         "The -tmax value \"0\" of -plot is not a number of seconds above 0.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-tmax", "1s"}, 2,
         "The -tmax value \"1s\" of -plot is not a number of seconds above 0.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-width", "99"}, 2,
         "The -width value \"99\" of -plot is not a whole number of pixels from 100 to 20000.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-height", "20001"}, 2,
         "The -height value \"20001\" of -plot is not a whole number of pixels from 100 to 20000.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-width", "1e3"}, 2,
         "The -width value \"1e3\" of -plot is not a whole number of pixels from 100 to 20000.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-height"}, 2, "The option -height of -plot needs a value after it.\n"},
        {{"-infile", "bad.sg2", "-outfile", "out.svg"}, 1, run_tool({"-print", "-infile", "bad.sg2"}, dir.path()).err},
        {{"-infile", "none.sg2", "-outfile", "out.svg"}, 1, "Cannot open the input file none.sg2: No such file or directory\n"},
        {{"-infile", "late.sg2", "-outfile", "out.svg", "-tmax", "0.5"}, 1,
         "The record starts at 500 ms, so -tmax 0.5 leaves nothing to draw.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-tmax", "1"}, 1,  // no SAMPLE_INTERVAL
         "The record has no sample interval, so -tmax cannot cut its time axis.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-plot"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Tool_Result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_status, c.status) << args[4];
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(dir.exists("out.svg") || dir.exists("out.svgz") || dir.exists("out"));
    }

    // The input named as the picture (under another spelling) is refused and left as it was.
    dir.write("in.svg", three_trace_record().bytes());
    const Tool_Result same = run_tool({"-plot", "-infile", "in.svg", "-outfile", "./in.svg"}, dir.path());
    EXPECT_EQ(same.exit_status, 1);
    EXPECT_EQ(same.err, "The input file in.svg and the output file ./in.svg are the same file; nothing was written.\n");
    EXPECT_EQ(dir.read("in.svg"), three_trace_record().bytes());

    // A picture already there keeps its bytes when the record cannot be drawn.
    dir.write("old.png", std::string("old picture"));
    EXPECT_EQ(run_tool({"-plot", "-infile", "bad.sg2", "-outfile", "old.png"}, dir.path()).exit_status, 1);
    EXPECT_EQ(dir.read_text("old.png"), "old picture");
}

// Noise is the worst case of both ways of drawing: no two pixel rows alike, no run of samples
// on a straight line. At the default size every picture stays under 5 MB.
TEST(Plot, PicturesOfNoiseStayUnder5MB) {
    Scratch_Dir dir;
    std::uint32_t seed = 12345;
    auto noise = [&](std::size_t n) {
        std::vector<float> v(n);
        for (float& x : v) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        }
        return v;
    };
    const struct {
        const char* name;
        std::size_t traces, samples;
    } records[] = {{"wiggles.sg2", 100, 1440}, {"image.sg2", 1200, 1000}};
    for (const auto& r : records) {
        Seg2_Builder b;
        for (std::size_t i = 0; i < r.traces; ++i)
            timed_trace(b, "0.001", std::to_string(i)).float32_samples(noise(r.samples));
        dir.write(r.name, b.bytes());
        for (const char* picture : {"out.svg", "out.png", "out.pdf"}) {
            ASSERT_EQ(run_tool({"-plot", "-infile", r.name, "-outfile", picture}, dir.path()).exit_status, 0);
            EXPECT_LT(dir.read(picture).size(), 5u << 20) << r.name << " as " << picture;
        }
    }
}

// Cairo is loaded by -plot alone: the binary itself does not need it.
TEST(Plot, BinaryDoesNotLinkCairo) {
    const std::string command = "ldd '" + tool_path() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    if (pclose(pipe) != 0 || text.empty()) GTEST_SKIP() << "ldd is not available";
    EXPECT_EQ(text.find("cairo"), std::string::npos) << text;
}
