// -extract_traces end to end: the report on standard output, the uniformity and SEG-D refusals,
// and the raw trace file of descaled 32-bit floats.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

struct Timing {
    std::string interval = "0.00025";
    std::string delay = "-0.010";
};

// A trace carrying every keyword the extraction reads, so that standard error stays quiet.
Trace_Desc& timed_trace(Seg2_Builder& b, const Timing& t, const std::string& descaling = "1",
                        const std::string& stack = "1", const std::string& receiver = "0 0 0",
                        const std::string& source = "0 0 0") {
    return b.add_trace()
        .keyword("DELAY", t.delay)
        .keyword("DESCALING_FACTOR", descaling)
        .keyword("RECEIVER_LOCATION", receiver)
        .keyword("SAMPLE_INTERVAL", t.interval)
        .keyword("SOURCE_LOCATION", source)
        .keyword("STACK", stack);
}

std::string summary(unsigned traces, const std::string& units = "m") {
    return "Information about the SEG-2 record\n\nNumber of traces = " + std::to_string(traces) +
           "\nSpatial units: " + units + "\n";
}

std::string parameters(unsigned samples, const std::string& interval, const std::string& delay) {
    return "\nThe following parameters are identical in all traces.\nNumber of samples = " +
           std::to_string(samples) + "\nSample interval = " + interval + "\nDelay = " + delay + "\n";
}

std::vector<float> floats_of(const Bytes& b) {
    std::vector<float> v(b.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

// A stored sample times DESCALING_FACTOR / STACK, worked out in single precision as the export does.
float descaled(double sample, float descaling, float stack) {
    const float q = descaling / stack;
    return static_cast<float>(sample) * q;
}

Tool_Result extract(const Scratch_Dir& dir, const std::string& raw = "raw.f32") {
    return run_tool({"-extract_traces", "-infile", "in.sg2", "-tracefile", raw}, dir.path());
}

}  // namespace

// Traces that agree in samples, interval and delay but differ in format, stack, descaling and
// locations are all exported, trace after trace, each sample descaled in single precision.
TEST(ExtractTraces, WritesDescaledSamplesTraceAfterTrace) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    timed_trace(b, {}, "0.1", "3").int16_samples({-30000, 7, 0, 29999});
    timed_trace(b, {"0.00025", "-0.01"}, "2.697400E-003", "1")      // delay written otherwise, same value
        .int32_samples({-30000, 1, -1, 123456789});
    timed_trace(b, {"2.5e-4", "-1e-2"}, "0.7", "0")                // STACK 0 counts as 1
        .float32_samples({0.5f, -1.25f, 3.0e10f, 1.0e-3f});
    timed_trace(b, {}, "0.000075", "6", "12.5 3 -4", "100 200 300")
        .float64_samples({-30000.0, 0.1, 2.0, -7.5});
    Scratch_Dir dir;
    dir.write("in.sg2", b.bytes());

    const Tool_Result r = extract(dir);

    EXPECT_EQ(r.out, summary(4) + parameters(4, "0.00025", "-0.01"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    const Bytes raw = dir.read("raw.f32");
    ASSERT_EQ(raw.size(), 4u * 4u * 4u);
    const std::vector<float> expected = {
        descaled(-30000, 0.1f, 3), descaled(7, 0.1f, 3), descaled(0, 0.1f, 3), descaled(29999, 0.1f, 3),
        descaled(-30000, 2.697400E-003f, 1), descaled(1, 2.697400E-003f, 1),
        descaled(-1, 2.697400E-003f, 1), descaled(123456789, 2.697400E-003f, 1),
        descaled(0.5f, 0.7f, 1), descaled(-1.25f, 0.7f, 1), descaled(3.0e10f, 0.7f, 1), descaled(1.0e-3f, 0.7f, 1),
        descaled(-30000.0, 0.000075f, 6), descaled(0.1, 0.000075f, 6), descaled(2.0, 0.000075f, 6),
        descaled(-7.5, 0.000075f, 6)};
    const std::vector<float> got = floats_of(raw);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "float " << i;   // exact: rounding in double would differ
}

// The interval and the delay of trace 1 in the stream's default format: six significant
// digits, no forced point, exponent form below 1e-4. A record of one trace is written as S floats.
TEST(ExtractTraces, ParameterLinesUseDefaultFloatFormat) {
    struct Case {
        const char* name;
        Timing timing;
        const char* interval;
        const char* delay;
    };
    const Case cases[] = {
        {"quarter_millisecond_negative_delay", {"0.00025", "-0.010"}, "0.00025", "-0.01"},
        {"zero_delay", {"0.001", "0"}, "0.001", "0"},
        {"exponent_form", {"0.0000125", "1.5"}, "1.25e-05", "1.5"},
        {"whole_numbers_and_rounding", {"2", "-0.1234567"}, "2", "-0.123457"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seg2_Builder b;
        b.keyword("UNITS", "feet");
        timed_trace(b, c.timing).float32_samples({1.5f, -2.0f, 0.25f});
        Scratch_Dir dir;
        dir.write("in.sg2", b.bytes());

        const Tool_Result r = extract(dir);

        EXPECT_EQ(r.out, summary(1, "feet") + parameters(3, c.interval, c.delay));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(floats_of(dir.read("raw.f32")), (std::vector<float>{1.5f, -2.0f, 0.25f}));
    }
}

// Records that cannot be laid out as one block of floats, or are stored in SEG-D: the four
// report lines and the reason on standard output, exit status 1, and no raw file, neither a new
// one nor a change to one that is there already.
TEST(ExtractTraces, RefusedRecordsWriteNoRawFile) {
    struct Case {
        const char* name;
        std::function<void(Seg2_Builder&)> traces;
        std::string tail;
    };
    const std::vector<float> four = {1, 2, 3, 4};
    const Case cases[] = {
        {"delay_of_trace_3",
         [&](Seg2_Builder& b) {
             timed_trace(b, {}).float32_samples(four);
             timed_trace(b, {}).float32_samples(four);
             timed_trace(b, {"0.00025", "0"}).float32_samples(four);
             timed_trace(b, {}).float32_samples(four);
         },
         "Trace 3 differs from trace 1.\n"},
        {"traces_3_and_5_only_3_named",
         [&](Seg2_Builder& b) {
             timed_trace(b, {}).float32_samples(four);
             timed_trace(b, {}).float32_samples(four);
             timed_trace(b, {"0.0005", "-0.010"}).float32_samples(four);
             timed_trace(b, {}).float32_samples(four);
             timed_trace(b, {"0.00025", "0.5"}).float32_samples(four);
         },
         "Trace 3 differs from trace 1.\n"},
        {"samples_of_trace_2",
         [&](Seg2_Builder& b) {
             timed_trace(b, {}).float32_samples(four);
             timed_trace(b, {}).float32_samples({1, 2, 3});
         },
         "Trace 2 differs from trace 1.\n"},
        {"interval_of_last_trace",
         [&](Seg2_Builder& b) {
             for (int i = 0; i < 4; ++i) timed_trace(b, {}).int16_samples({1, 2, 3, 4});
             timed_trace(b, {"0.000250001", "-0.010"}).int16_samples({1, 2, 3, 4});
         },
         "Trace 5 differs from trace 1.\n"},
        {"nan_interval_equals_nothing",
         [&](Seg2_Builder& b) {
             timed_trace(b, {"nan", "0"}).float32_samples(four);
             timed_trace(b, {"nan", "0"}).float32_samples(four);
         },
         "Trace 2 differs from trace 1.\n"},
        {"segd_uniform",
         [&](Seg2_Builder& b) {
             timed_trace(b, {}).segd_samples(Bytes(10, 0x11), 4);
             timed_trace(b, {}).segd_samples(Bytes(10, 0x22), 4);
         },
         "Error: Traces are stored in SEG-D format -- \n"
         "The conversion to type float has not been implemented yet.\n"},
        {"segd_disagreeing_names_the_trace",
         [&](Seg2_Builder& b) {
             timed_trace(b, {}).segd_samples(Bytes(10, 0x11), 4);
             timed_trace(b, {}).segd_samples(Bytes(20, 0x22), 8);
         },
         "Trace 2 differs from trace 1.\n"},
        // SEG-D at any position: a later trace is named, after the uniformity check.
        {"segd_in_trace_2",
         [&](Seg2_Builder& b) {
             timed_trace(b, {}).int16_samples({1, 2, 3, 4});
             timed_trace(b, {}).segd_samples(Bytes(10, 0), 4);
             timed_trace(b, {}).segd_samples(Bytes(10, 0), 4);
         },
         "Trace 2 is stored in the SEG-D format.\n"},
        {"segd_in_trace_2_and_trace_3_differing",
         [&](Seg2_Builder& b) {
             timed_trace(b, {}).int16_samples({1, 2, 3, 4});
             timed_trace(b, {}).segd_samples(Bytes(10, 0), 4);
             timed_trace(b, {"0.001", "0"}).int16_samples({1, 2, 3, 4});
         },
         "Trace 3 differs from trace 1.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seg2_Builder b;
        b.keyword("UNITS", "m");
        c.traces(b);
        const unsigned n = static_cast<unsigned>(b.traces.size());
        Scratch_Dir dir;
        dir.write("in.sg2", b.bytes());
        dir.write("old.f32", std::string("earlier raw file"));

        const Tool_Result fresh = extract(dir);
        const Tool_Result over_old = extract(dir, "old.f32");

        for (const Tool_Result* r : {&fresh, &over_old}) {
            EXPECT_EQ(r->out, summary(n) + c.tail);
            EXPECT_EQ(r->err, "");
            EXPECT_EQ(r->exit_status, 1);
        }
        EXPECT_FALSE(dir.exists("raw.f32"));
        EXPECT_EQ(dir.read_text("old.f32"), "earlier raw file");
    }
}

// A record that cannot be read: the reader's message, exit 1, no raw file.
TEST(ExtractTraces, UnreadableRecordWritesNoRawFile) {
    Scratch_Dir dir;
    dir.write("in.sg2", std::string());

    const Tool_Result r = extract(dir);

    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "The number of traces must be >= 1.\nin.sg2 is not a SEG-2 record: it is empty.\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(dir.exists("raw.f32"));
}

// A raw file that cannot be created or written is reported with its name and the system's
// reason, after the report.
TEST(ExtractTraces, RawFileThatCannotBeWrittenIsReported) {
    struct Case {
        const char* raw;
        const char* reason;
    };
    const Case cases[] = {
        {"no_such_folder/raw.f32", "No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    timed_trace(b, {}).float32_samples({1, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        Scratch_Dir dir;
        dir.write("in.sg2", b.bytes());

        const Tool_Result r = extract(dir, c.raw);

        EXPECT_EQ(r.out, summary(1) + parameters(2, "0.00025", "-0.01"));
        EXPECT_NE(r.err.find(c.raw), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.exit_status, 1);
    }
}

// -tracefile naming the input file, however spelled, is refused before the input can be emptied.
TEST(ExtractTraces, TraceFileThatIsTheInputIsRefused) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    timed_trace(b, {}).float32_samples({1, 2});
    const Bytes input = b.bytes();
    for (const char* raw : {"in.sg2", "./in.sg2", "sub/../in.sg2", "link.sg2"}) {
        SCOPED_TRACE(raw);
        Scratch_Dir dir;
        dir.write("in.sg2", input);
        ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
        ASSERT_EQ(::link(dir.file("in.sg2").c_str(), dir.file("link.sg2").c_str()), 0);

        const Tool_Result r = extract(dir, raw);

        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(dir.read("in.sg2"), input);
    }
}
