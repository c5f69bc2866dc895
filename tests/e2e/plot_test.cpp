// -plot end to end: the pictures read back by readers that are not Cairo (Python's XML parser
// for SVG, the bytes of the PNG and PDF headers), the wiggles' geometry under each gain and
// -tmax, the switch to a variable-density image, and the refusals, which leave no picture.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plot/plot_input.h"
#include "plot/record_picture.h"
#include "seg2/seg2record.h"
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
    Seg2_Builder two;  // 0 to 2 s
    timed_trace(two, "0.5").int32_samples(wave(1, 5));
    dir.write("two.sg2", two.bytes());
    dir.write("list.txt", std::string("two.sg2\n"));
    dir.write("bad_list.txt", std::string("two.sg2\nbad.sg2\n"));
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
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-tmin", "0"}, 1,
         "The record has no sample interval, so -tmin cannot cut its time axis.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-picks", "auto"}, 1,
         "in.sg2 has no SAMPLE_INTERVAL; first breaks need the time of each sample.\n"},
        {{"-infile", "in.sg2", "-outfile", "out.svg", "-gain", "agc", "-agc_window", "0.1"}, 1,
         "The record has no sample interval, so -agc_window cannot be applied.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-picks", "list.txt"}, 1,
         "The picks file list.txt, line 1: the header line does not name the columns file, trace and time.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-tmax", "300"}, 1, "-tmax is in seconds; the record ends at 2 s.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-tmax", "4.9e-324"}, 1,
         "The time axis from 0 to 4.94066e-321 ms is shorter than one sample interval (500 ms); nothing to draw.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-tmin", "2"}, 1,
         "The record ends at 2000 ms, so -tmin 2 leaves nothing to draw.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-tmin", "1", "-tmax", "1"}, 2,
         "The -tmin value \"1\" of -plot is not below its -tmax value \"1\".\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-tmin", "1ms"}, 2,
         "The -tmin value \"1ms\" of -plot is not a number of seconds.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-agc_window", "0"}, 2,
         "The -agc_window value \"0\" of -plot is not a number of seconds above 0.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-dc", "off"}, 2, "The -dc value \"off\" of -plot is not keep or remove.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-delay", "rules"}, 2,
         "The option -delay needs rule or as_written after it.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-width", "20000", "-height", "5001"}, 2,
         "The picture of 20000 x 5001 pixels is larger than the 100 million pixels quarrix draws.\n"},
        {{"-infile", "two.sg2", "-outfile", "out.svg", "-picks", "none.csv"}, 1,
         "Cannot open the picks file none.csv: No such file or directory\n"},
        {{"-list", "list.txt", "-outfile", "out.svg"}, 2,
         "The records of a list are drawn as one PDF, a page per record: quarrix -plot -list LIST -outfile "
         "PICTURE.pdf; out.svg is not a PDF.\n"},
        {{"-infile", "in.sg2", "-list", "list.txt", "-outfile", "out.pdf"}, 2,
         "The command -plot needs -infile or -list, not both.\n"},
        {{"-list", "list.txt", "-outfile", "out.svg", "-gain", "agc", "-agc_window", "0.1"}, 2,
         "The records of a list are drawn as one PDF, a page per record: quarrix -plot -list LIST -outfile "
         "PICTURE.pdf; out.svg is not a PDF.\n"},
        {{"-list", "bad_list.txt", "-outfile", "out.svg.pdf"}, 1,
         run_tool({"-print", "-infile", "bad.sg2"}, dir.path()).err + "In the record bad.sg2.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-plot"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Tool_Result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_status, c.status) << args[4];
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(dir.exists("out.svg") || dir.exists("out.svgz") || dir.exists("out") || dir.exists("out.pdf") ||
                     dir.exists("out.svg.pdf"));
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

namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The marks of first breaks in an SVG: the moves of the paths stroked in green #00A000.
std::size_t green_marks(const std::string& svg) {
    std::size_t marks = 0;
    for (std::size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) {
        const std::string element = svg.substr(at, svg.find('>', at) - at);
        if (element.find("stroke:rgb(0%,62.745098%,0%)") != std::string::npos) marks += count_of(element, "M ");
    }
    return marks;
}

const std::string picks_header = "file,trace,channel,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,time,quality\n";

// Four traces 0 to 99 ms.
Bytes four_traces() {
    Seg2_Builder b;
    for (int i = 0; i < 4; ++i) timed_trace(b, "0.001", std::to_string(i)).int32_samples(wave(100, 100));
    return b.bytes();
}

}  // namespace

TEST(Plot, OptionValuesInAnyLetterCase) {
    Scratch_Dir dir;
    dir.write("in.sg2", four_traces());
    const Tool_Result r =
        plot(dir, {"-outfile", "out.svg", "-gain", "AGC", "-dc", "Keep", "-delay", "AS_WRITTEN", "-picks", "Auto"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.exists("out.svg"));
}

// The records' DELAY as the instrument means it: the shared Summit record stores its
// pre-trigger length as DELAY 0.2, so its first sample lies 200 ms before the shot.
TEST(Plot, SummitDelayIsThePretriggerLength) {
    seg2record record;
    std::ifstream in(std::string(QUARRIX_TEST_DATA) + "/summit_60ch_float32.seg2", std::ios::binary);
    record.read(in);
    const Plot_Record rule = plot_record(record, "summit.seg2");
    EXPECT_TRUE(rule.pretrigger);
    EXPECT_DOUBLE_EQ(rule.traces.front().delay, -0.2);
    const Plot_Record written = plot_record(record, "summit.seg2", Delay_Reading::as_written);
    EXPECT_FALSE(written.pretrigger);
    EXPECT_DOUBLE_EQ(written.traces.front().delay, 0.2);

    // Another instrument's positive DELAY is read as written.
    seg2record geode;
    std::ifstream geode_in(std::string(QUARRIX_TEST_DATA) + "/geode_24ch_float32.dat", std::ios::binary);
    geode.read(geode_in);
    EXPECT_FALSE(plot_record(geode, "geode.dat").pretrigger);
    EXPECT_DOUBLE_EQ(plot_record(geode, "geode.dat").traces.front().delay, -0.5);
}

// A list drawn as one PDF, a page per record in list order, each page sized as asked.
TEST(Plot, ListMakesAPdfPagePerRecord) {
    Scratch_Dir dir;
    dir.write("a.sg2", four_traces());
    Seg2_Builder other;
    timed_trace(other, "0.0005", "0", "-0.01").float32_samples(std::vector<float>(300, 1.5f));
    dir.write("b.sg2", other.bytes());
    dir.write("list.txt", std::string("a.sg2\n\nb.sg2\na.sg2\n"));
    const Tool_Result r =
        run_tool({"-plot", "-list", "list.txt", "-outfile", "day.PDF", "-width", "640", "-height", "480", "-picks", "auto"},
                 dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "b.sg2: no receiver positions; picks made without -velocity.\n");  // one trace
    const std::string pdf = dir.read_text("day.PDF");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(count_of(pdf, "/Type /Page\n") + count_of(pdf, "/Type /Page "), 3u);
    EXPECT_EQ(count_of(pdf, "/MediaBox [ 0 0 640 480 ]"), 3u);

    // A relative path is taken from the list's folder, and comments are skipped.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    dir.write("sub/c.sg2", four_traces());
    dir.write("sub/list.txt", std::string("# the day's shots\n  c.sg2 \n"));
    const Tool_Result sub = run_tool({"-plot", "-list", "sub/list.txt", "-outfile", "sub.pdf"}, dir.path());
    EXPECT_EQ(sub.exit_status, 0) << sub.err;
    EXPECT_EQ(count_of(dir.read_text("sub.pdf"), "/Type /Page\n") + count_of(dir.read_text("sub.pdf"), "/Type /Page "), 1u);

    // From standard input too; an empty list draws nothing.
    EXPECT_EQ(run_tool({"-plot", "-list", "-", "-outfile", "in.pdf"}, dir.path(), std::string("a.sg2\n")).exit_status, 0);
    const Tool_Result empty = run_tool({"-plot", "-list", "-", "-outfile", "none.pdf"}, dir.path(), std::string("\n"));
    EXPECT_EQ(empty.exit_status, 1);
    EXPECT_EQ(empty.err, "The list on standard input names no record; nothing was written.\n");
    EXPECT_FALSE(dir.exists("none.pdf"));
}

// Picks from a CSV: the lines of the record by the same file, else by the file name alone.
TEST(Plot, PicksFromAFileAreMarkedInGreen) {
    if (!have_python()) GTEST_SKIP();
    Scratch_Dir dir;
    dir.write("in.sg2", four_traces());
    const std::string absolute = dir.file("in.sg2");
    const std::string lines = ",1,1,,,,0,,,,0.010,0.9\n" + std::string(",2,2,,,,1,,,,,\n") + ",3,3,,,,2,,,,0.030,0.8\n";
    auto csv = [&](const std::string& file) {
        std::string text;
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line)) text += file + line + "\n";
        return text;
    };
    struct Case {
        std::string csv;
        int status;
        std::size_t marks;
        std::string err;
    };
    const std::vector<Case> cases = {
        {picks_header + csv(absolute), 0, 2, ""},                         // the same file by inode
        {picks_header + csv("./in.sg2") + csv("other/in2.sg2"), 0, 2, ""},  // another spelling
        {picks_header + csv("elsewhere/in.sg2"), 0, 2, ""},                 // by its name alone
        {picks_header + csv("\"elsewhere/in.sg2\""), 0, 2, ""},             // quoted
        {"time,file,trace\r\n0.01,in.sg2,4\r\n", 0, 1, ""},                  // columns in any order, CR LF
        {picks_header + csv("a/in.sg2") + csv("b/in.sg2"), 1, 0,
         "The picks file picks.csv has picks of more than one record named in.sg2, none of them the record in.sg2.\n"},
        {picks_header + csv("other.sg2"), 1, 0, "The picks file picks.csv has no picks of the record in.sg2.\n"},
        {"file,trace\nin.sg2,1\n", 1, 0,
         "The picks file picks.csv, line 1: the header line does not name the columns file, trace and time.\n"},
        {picks_header + "in.sg2,1,1,,,,,,,,0.0x1,\n", 1, 0,
         "The picks file picks.csv, line 2: the time \"0.0x1\" is not a number of seconds.\n"},
    };
    for (const Case& c : cases) {
        dir.write("picks.csv", c.csv);
        const Tool_Result r = plot(dir, {"-outfile", "out.svg", "-picks", "picks.csv"});
        EXPECT_EQ(r.exit_status, c.status) << c.csv;
        EXPECT_EQ(r.err, c.err);
        if (c.status == 0) {
            EXPECT_EQ(green_marks(dir.read_text("out.svg")), c.marks) << c.csv;
        } else {
            EXPECT_FALSE(dir.exists("out.svg"));
        }
        std::remove(dir.file("out.svg").c_str());
    }
    // Nothing else in a picture is green.
    ASSERT_EQ(plot(dir, {"-outfile", "out.svg"}).exit_status, 0);
    EXPECT_EQ(dir.read_text("out.svg").find("62.745098%"), std::string::npos);
}

// The drawing module is loaded only when it is a regular file that holds all of itself: a
// FIFO in its place no longer hangs -plot, and a module cut short is refused before it is mapped.
TEST(Plot, DrawingModuleMustBeWhole) {
    Scratch_Dir dir;
    const std::string folder = tool_path().substr(0, tool_path().rfind('/'));
    const Bytes module = read_file(folder + "/quarrix-plot.so");
    ASSERT_GT(module.size(), 1000u);
    dir.write("quarrix", read_file(tool_path()));
    ASSERT_EQ(chmod(dir.file("quarrix").c_str(), 0755), 0);
    dir.write("in.sg2", four_traces());
    struct Case {
        std::string what;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"fifo", dir.file("quarrix-plot.so") + " is not a regular file"},
        {"short", dir.file("quarrix-plot.so") + " is cut short"},
        {"text", dir.file("quarrix-plot.so") + " is not a drawing library"},
        {"whole", ""},
    };
    for (const Case& c : cases) {
        std::remove(dir.file("quarrix-plot.so").c_str());
        if (c.what == "fifo") {
            ASSERT_EQ(mkfifo(dir.file("quarrix-plot.so").c_str(), 0644), 0);
        }
        if (c.what == "short") dir.write("quarrix-plot.so", Bytes(module.begin(), module.begin() + module.size() / 2));
        if (c.what == "text") dir.write("quarrix-plot.so", std::string(200, 'x'));
        if (c.what == "whole") dir.write("quarrix-plot.so", module);
        const std::string command = "cd '" + dir.path() + "' && timeout 20 ./quarrix -plot -infile in.sg2 -outfile out.svg 2>err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        if (c.reason.empty()) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << dir.read_text("err.txt");
            EXPECT_TRUE(dir.exists("out.svg"));
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
        EXPECT_EQ(dir.read_text("err.txt"), "Cannot load the drawing library: " + c.reason + "\n");
        EXPECT_FALSE(dir.exists("out.svg"));
    }
}

namespace {

// The pixels of an 8-bit RGB PNG, decoded with Python's zlib (every filter type undone), as
// lines "x y RRGGBB" for the points asked.
std::string png_pixels(const Scratch_Dir& dir, const std::string& name, const std::vector<std::pair<int, int>>& points) {
    std::string script = R"(
import sys, struct, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR': w, h = struct.unpack('>II', body[:8])
    if kind == b'IDAT': idat += body
    pos += 12 + n
raw, rows, prev, at = zlib.decompress(idat), [], bytearray(3 * w), 0
for y in range(h):
    f, line = raw[at], bytearray(raw[at + 1:at + 1 + 3 * w]); at += 1 + 3 * w
    for i in range(3 * w):
        a = line[i - 3] if i >= 3 else 0; b = prev[i]; c = prev[i - 3] if i >= 3 else 0
        p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
        pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        line[i] = (line[i] + [0, a, b, (a + b) // 2, pr][f]) & 255
    rows.append(line); prev = line
for arg in sys.argv[2:]:
    x, y = map(int, arg.split(','))
    print(x, y, rows[y][3 * x:3 * x + 3].hex())
)";
    dir.write("png_pixels.py", script);
    std::string command = "python3 '" + dir.file("png_pixels.py") + "' '" + dir.file(name) + "'";
    for (const auto& p : points) command += " " + std::to_string(p.first) + "," + std::to_string(p.second);
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    return text;
}

}  // namespace

// A PNG's density image is drawn straight into the picture: positive red, negative blue, the
// margin white, and the first breaks' marks green over the image.
TEST(Plot, PngImageShowsPositiveRedAndPicksGreen) {
    if (!have_python()) GTEST_SKIP();
    Scratch_Dir dir;
    Seg2_Builder b;
    std::vector<std::int32_t> half(100, 5);
    for (std::size_t k = 50; k < 100; ++k) half[k] = -5;
    for (int i = 0; i < 400; ++i) timed_trace(b, "0.001", std::to_string(i)).int32_samples(half);
    dir.write("in.sg2", b.bytes());
    std::string csv = picks_header;
    for (int i = 1; i <= 400; ++i) csv += "in.sg2," + std::to_string(i) + ",,,,,,,,,0.025,1\n";
    dir.write("picks.csv", csv);
    ASSERT_EQ(plot(dir, {"-outfile", "out.png", "-dc", "keep", "-width", "600", "-height", "400", "-picks", "picks.csv"})
                  .exit_status,
              0);
    // The plot area from about (50, 60) to (590, 390): 0 to 99 ms down.
    const std::string pixels = png_pixels(dir, "out.png", {{2, 2}, {300, 180}, {300, 330}});
    EXPECT_NE(pixels.find("2 2 ffffff"), std::string::npos) << pixels;
    EXPECT_NE(pixels.find("300 180 ff0000"), std::string::npos) << pixels;
    EXPECT_NE(pixels.find("300 330 0000ff"), std::string::npos) << pixels;
    // The marks at 25 ms: some row between the top and the middle of the image is green.
    std::vector<std::pair<int, int>> column;
    for (int y = 60; y < 240; ++y) column.push_back({300, y});
    EXPECT_NE(png_pixels(dir, "out.png", column).find(" 00a000"), std::string::npos);
}

// A large image is handed to a vector picture in bands of rows (Cairo copies each image it was
// given when it lets it go): the bands' heights add up to the plot's.
TEST(Plot, LargeImageInSvgComesInBandsThatTileThePlot) {
    Scratch_Dir dir;
    Seg2_Builder b;
    for (int i = 0; i < 1500; ++i) timed_trace(b, "0.001", std::to_string(i)).int32_samples(wave(i + 1, 40));
    dir.write("in.sg2", b.bytes());
    const Bytes bytes = b.bytes();
    std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    seg2record record;
    record.read(in);
    for (const int height : {400, 3000}) {
        ASSERT_EQ(plot(dir, {"-outfile", "out.svg", "-width", "4000", "-height", std::to_string(height)}).exit_status, 0);
        const std::string svg = dir.read_text("out.svg");
        std::vector<int> heights;
        for (std::size_t at = svg.find("<image "); at != std::string::npos; at = svg.find("<image ", at + 1)) {
            const std::size_t h = svg.find("height=\"", at);
            heights.push_back(std::stoi(svg.substr(h + 8)));
        }
        // The plot's rows do not depend on the widths of texts.
        Plot_Settings settings;
        settings.width = 4000;
        settings.height = height;
        const int rows = Record_Picture(settings, plot_record(record, "in.sg2"), [](const std::string& t, double size, bool) {
                             return 0.6 * size * t.size();
                         }).plot_height();
        if (height == 400) {
            EXPECT_EQ(heights, std::vector<int>{rows});  // under 8 MB: one image
            continue;
        }
        ASSERT_GE(heights.size(), 3u);
        int total = 0;
        for (const int h : heights) total += h;
        EXPECT_EQ(total, rows);
        for (std::size_t k = 0; k + 1 < heights.size(); ++k) EXPECT_EQ(heights[k], heights[0]);
    }
}

// A picture never replaces a field record by a mistyped name, stored in either byte order;
// any other file of that name is replaced.
TEST(Plot, ExistingSeg2RecordIsNotReplaced) {
    Scratch_Dir dir;
    Seg2_Builder b;
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").float32_samples({1.0f, -1.0f, 0.5f, 0.0f});
    const Bytes record = b.bytes();
    dir.write("a.sg2", record);
    Bytes swapped = record;
    std::swap(swapped[0], swapped[1]);
    for (const Bytes& kept : {record, swapped}) {
        dir.write("shot.png", kept);
        const Tool_Result r = run_tool({"-plot", "-infile", "a.sg2", "-outfile", "shot.png"}, dir.path());
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, "The output shot.png is a SEG-2 record; -plot will not replace it.\n");
        EXPECT_EQ(dir.read("shot.png"), kept);
    }
    dir.write("shot.png", std::string("a picture of yesterday"));
    EXPECT_EQ(run_tool({"-plot", "-infile", "a.sg2", "-outfile", "shot.png"}, dir.path()).exit_status, 0);
}
