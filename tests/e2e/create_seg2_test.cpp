// -create_seg2 end to end: a record built from a raw trace file and a trace table on standard
// input, compared byte for byte with the record the builder lays out.

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// One trace of a created record, its keyword values as the tool formats them.
struct Made_Trace {
    std::string delay;
    std::string interval;
    std::string receiver;
    std::vector<float> samples;
};

using Keywords = std::vector<std::pair<std::string, std::string>>;   // in sorted order

// A new record as the tool writes it: revision 0, default terminators, every trace in format 4
// with the six keywords of its parameters.
Bytes created_record(const Keywords& fd_keywords, const std::vector<Made_Trace>& traces) {
    Seg2_Builder b;
    b.revision_number = 0;
    for (const auto& [k, v] : fd_keywords) b.keyword(k, v);
    for (const Made_Trace& t : traces)
        b.add_trace()
            .keyword("DELAY", t.delay)
            .keyword("DESCALING_FACTOR", "1")
            .keyword("RECEIVER_LOCATION", t.receiver)
            .keyword("SAMPLE_INTERVAL", t.interval)
            .keyword("SOURCE_LOCATION", "0 0 0")
            .keyword("STACK", "1")
            .float32_samples(t.samples);
    return b.bytes();
}

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = 0.5f * static_cast<float>(i) - 40.25f;
    return v;
}

std::vector<float> slice(const std::vector<float>& v, std::size_t from, std::size_t count) {
    return std::vector<float>(v.begin() + from, v.begin() + from + count);
}

std::vector<float> floats_of(const Bytes& b) {
    std::vector<float> v(b.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

Tool_Result create(const Scratch_Dir& dir, const std::string& table,
                   const std::string& raw = "raw.f32", const std::string& out = "out.sg2") {
    return run_tool({"-create_seg2", "-tracefile", raw, "-outfile", out}, dir.path(), table);
}

// A refused command leaves no bytes in the output, whether or not it had created it.
bool holds_no_bytes(const Scratch_Dir& dir, const std::string& name) {
    return !dir.exists(name) || dir.read(name).empty();
}

std::string zero_sample_lines(std::size_t n) {
    std::string s;
    for (std::size_t i = 1; i <= n; ++i) s += std::to_string(i) + " 0 0 0.001 0 0 0\n";
    return s;
}

}  // namespace

// The two keyword pairs go to the file descriptor block (a keyword that is not standard draws
// its warning and is set all the same); the heading up to the token "Z" is skipped, numbers
// and near-misses of "Z" included; each line gives samples, delay, then interval, then x y z.
TEST(CreateSeg2, BuildsRecordFromTraceTable) {
    const std::vector<float> raw = {1.5f, -2.0f, 3.25f, 1.0e-3f, -7.0f};
    Scratch_Dir dir;
    dir.write("raw.f32", float32_bytes(raw));
    const std::string table =
        "UNITS m\n"
        "SURVEY north-field_2\n"
        "Table 2 of 3: z ZZ Z. 1 3 0 0.001 0 0 0\n"
        "Trace Samples Delay Interval X Y Z\n"
        "1 3 -0.01 0.00025 10 0 1.5\n"
        "7\t2  0 0.001 20.25 -3 1e-7\n";

    const Tool_Result r = create(dir, table);

    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "WARNING: Keyword SURVEY is not a standard keyword for the file descriptor block.\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(dir.read("out.sg2"),
              created_record({{"SURVEY", "north-field_2"}, {"UNITS", "m"}},
                             {{"-0.01", "0.00025", "10 0 1.5", slice(raw, 0, 3)},
                              {"0", "0.001", "20.25 -3 1e-07", slice(raw, 3, 2)}}));
}

// The raw file is read from its start, trace after trace: 100 samples take the first 400 bytes,
// 250 the next 1000; bytes beyond what the table asks for are left unused.
TEST(CreateSeg2, TakesSamplesSequentiallyFromRawFile) {
    const std::vector<float> raw = ramp(360);
    Scratch_Dir dir;
    dir.write("raw.f32", float32_bytes(raw));

    const Tool_Result r = create(dir, "UNITS m JOB_ID 17 Z 1 100 0 0.0005 0 0 0 2 250 0.1 0.0005 1 0 0");

    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(dir.read("out.sg2"),
              created_record({{"JOB_ID", "17"}, {"UNITS", "m"}},
                             {{"0", "0.0005", "0 0 0", slice(raw, 0, 100)},
                              {"0.1", "0.0005", "1 0 0", slice(raw, 100, 250)}}));
}

// A raw file of a megabyte and more (which may be read in place, its samples written from
// there): the same bytes, trace after trace, with the bytes the table leaves unused at its end.
TEST(CreateSeg2, LargeRawFileGivesTheSameRecord) {
    const std::size_t traces = 300;
    const std::size_t samples = 1000;
    const std::vector<float> raw = ramp(traces * samples + 77);
    Scratch_Dir dir;
    dir.write("raw.f32", float32_bytes(raw));
    std::string table = "UNITS m JOB_ID 17 Z\n";
    std::vector<Made_Trace> expected;
    for (std::size_t i = 0; i < traces; ++i) {
        table += std::to_string(i + 1) + " " + std::to_string(samples) + " 0 0.0005 " + std::to_string(i) + " 0 0\n";
        expected.push_back({"0", "0.0005", std::to_string(i) + " 0 0", slice(raw, i * samples, samples)});
    }
    const Tool_Result r = create(dir, table);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(dir.read("out.sg2"), created_record({{"JOB_ID", "17"}, {"UNITS", "m"}}, expected));
}

// The table ends at the end of input or at the first trace number that is no integer; the
// numbers themselves play no part, so they may repeat, go backwards or be negative.
TEST(CreateSeg2, TableEndsAtEndOfInputOrAtATraceNumberThatIsNoInteger) {
    struct Case {
        const char* name;
        const char* lines;
    };
    const Case cases[] = {
        {"end_of_input", "1 2 0 0.001 0 0 0\n2 2 0 0.001 5 0 0\n"},
        {"end_of_input_after_blanks", "1 2 0 0.001 0 0 0 2 2 0 0.001 5 0 0 \t\r\n\v\f "},
        {"word_as_trace_number", "1 2 0 0.001 0 0 0\n2 2 0 0.001 5 0 0\nEND 3 2 0 0.001 9 9 9\n"},
        {"numbers_repeat_and_go_negative", "9 2 0 0.001 0 0 0\n-4 2 0 0.001 5 0 0\n"},
        {"largest_trace_numbers", "2147483647 2 0 0.001 0 0 0\n-2147483648 2 0 0.001 5 0 0\n"},
    };
    const std::vector<float> raw = ramp(6);
    const Bytes expected = created_record(
        {{"COMPANY", "x"}, {"UNITS", "m"}},
        {{"0", "0.001", "0 0 0", slice(raw, 0, 2)}, {"0", "0.001", "5 0 0", slice(raw, 2, 2)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        dir.write("raw.f32", float32_bytes(raw));

        const Tool_Result r = create(dir, std::string("UNITS m COMPANY x Z\n") + c.lines);

        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(dir.read("out.sg2"), expected);
    }
}

// No trace lines after "Z": a record of the two keywords and no traces.
TEST(CreateSeg2, TableWithoutTraceLinesWritesRecordWithoutTraces) {
    Scratch_Dir dir;
    dir.write("raw.f32", std::string());

    const Tool_Result r = create(dir, "UNITS m COMPANY x Trace Samples Z\n");

    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(dir.read("out.sg2"), created_record({{"COMPANY", "x"}, {"UNITS", "m"}}, {}));
}

// A raw file written by -extract_traces and a table of its N lines of S samples give a record
// whose samples are exactly the exported floats.
TEST(CreateSeg2, RoundTripFromExtractedTraces) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    const std::vector<std::vector<std::int16_t>> samples = {
        {-30000, 7, 0, 29999, 1}, {3, -4, 5, -6, 7}, {100, 200, -300, 400, -500}};
    for (const auto& s : samples)
        b.add_trace()
            .keyword("DELAY", "0.02")
            .keyword("DESCALING_FACTOR", "0.1")
            .keyword("RECEIVER_LOCATION", "0 0 0")
            .keyword("SAMPLE_INTERVAL", "0.002")
            .keyword("SOURCE_LOCATION", "0 0 0")
            .keyword("STACK", "3")
            .int16_samples(s);
    Scratch_Dir dir;
    dir.write("in.sg2", b.bytes());
    const Tool_Result extracted =
        run_tool({"-extract_traces", "-infile", "in.sg2", "-tracefile", "raw.f32"}, dir.path());
    ASSERT_EQ(extracted.exit_status, 0) << extracted.err;
    const std::vector<float> raw = floats_of(dir.read("raw.f32"));
    ASSERT_EQ(raw.size(), 15u);

    const Tool_Result r = create(dir,
                                 "UNITS m COMPANY x Z\n"
                                 "1 5 0.02 0.002 0 0 0\n"
                                 "2 5 0.02 0.002 1 0 0\n"
                                 "3 5 0.02 0.002 2 0 0\n");

    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(dir.read("out.sg2"),
              created_record({{"COMPANY", "x"}, {"UNITS", "m"}},
                             {{"0.02", "0.002", "0 0 0", slice(raw, 0, 5)},
                              {"0.02", "0.002", "1 0 0", slice(raw, 5, 5)},
                              {"0.02", "0.002", "2 0 0", slice(raw, 10, 5)}}));
}

// A raw file that holds fewer bytes than the table asks for is refused: nothing is written.
TEST(CreateSeg2, RawFileShorterThanTableIsRefused) {
    struct Case {
        const char* name;
        std::size_t raw_bytes;   // none when the file is not there at all
        bool present;
        const char* lines;
    };
    const Case cases[] = {
        {"one_float_short", 28, true, "1 4 0 0.001 0 0 0 2 4 0 0.001 0 0 0"},
        {"last_float_cut", 31, true, "1 4 0 0.001 0 0 0 2 4 0 0.001 0 0 0"},
        {"empty_raw_file", 0, true, "1 1 0 0.001 0 0 0"},
        {"no_raw_file", 0, false, "1 1 0 0.001 0 0 0"},
        {"sample_count_beyond_any_file", 32, true, "1 4294967295 0 0.001 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        if (c.present) dir.write("raw.f32", Bytes(c.raw_bytes, 0x3f));

        const Tool_Result r = create(dir, std::string("UNITS m COMPANY x Z ") + c.lines);

        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_TRUE(holds_no_bytes(dir, "out.sg2"));
    }
}

// A table cut short or broken inside a line is refused, without waiting for more input.
TEST(CreateSeg2, TableCutShortIsRefused) {
    struct Case {
        const char* name;
        const char* table;
    };
    const Case cases[] = {
        {"empty_input", ""},
        {"first_pair_without_value", "UNITS"},
        {"second_pair_without_value", "UNITS m COMPANY"},
        {"no_z_token", "UNITS m COMPANY x Trace Samples Delay Interval X Y\n"},
        {"line_without_z_coordinate", "UNITS m COMPANY x Z 1 2 0 0.001 0 0\n"},
        {"trace_number_alone", "UNITS m COMPANY x Z 1 2 0 0.001 0 0 0 2"},
        {"samples_not_a_number", "UNITS m COMPANY x Z 1 two 0 0.001 0 0 0"},
        {"interval_not_a_number", "UNITS m COMPANY x Z 1 2 0 fast 0 0 0"},
        {"trace_number_beyond_32_bits", "UNITS m COMPANY x Z 1 2 0 0.001 0 0 0\n3000000000 2 0 0.001 0 0 0\n"},
        {"trace_number_below_32_bits", "UNITS m COMPANY x Z -2147483649 2 0 0.001 0 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        dir.write("raw.f32", float32_bytes(ramp(8)));

        const Tool_Result r = create(dir, c.table);

        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_TRUE(holds_no_bytes(dir, "out.sg2"));
    }
}

// A written record holds at most 16383 traces (its pointer sub-block is at most 65532 bytes);
// one more is refused before anything is written, and so is a table past the 16-bit count.
TEST(CreateSeg2, TraceCountLimits) {
    {
        Scratch_Dir dir;
        dir.write("raw.f32", std::string());
        const Tool_Result r = create(dir, "UNITS m COMPANY x Z\n" + zero_sample_lines(16383));
        EXPECT_EQ(r.exit_status, 0) << r.err;
        const Bytes out = dir.read("out.sg2");
        ASSERT_GE(out.size(), 32u);
        EXPECT_EQ(get_le16(out, 4), 65532);
        EXPECT_EQ(get_le16(out, 6), 16383);
    }
    // Reading stops at the trace line one beyond the limit: the broken line after it is never
    // read.
    for (std::size_t n : {std::size_t{16384}, std::size_t{65536}}) {
        SCOPED_TRACE(n);
        Scratch_Dir dir;
        dir.write("raw.f32", std::string());
        const Tool_Result r = create(dir, "UNITS m COMPANY x Z\n" + zero_sample_lines(n) + "1 2 x\n");
        EXPECT_EQ(r.err, "The record holds 16384 traces; a SEG-2 file holds at most 16383.\n");
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_TRUE(holds_no_bytes(dir, "out.sg2"));
    }
}

// -outfile naming the raw trace file, however spelled, is refused and the raw file kept.
TEST(CreateSeg2, OutputThatIsTheTraceFileIsRefused) {
    const Bytes raw = float32_bytes(ramp(4));
    for (const char* out : {"raw.f32", "./raw.f32", "link.f32"}) {
        SCOPED_TRACE(out);
        Scratch_Dir dir;
        dir.write("raw.f32", raw);
        ASSERT_EQ(::link(dir.file("raw.f32").c_str(), dir.file("link.f32").c_str()), 0);

        const Tool_Result r = create(dir, "UNITS m COMPANY x Z 1 4 0 0.001 0 0 0", "raw.f32", out);

        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(dir.read("raw.f32"), raw);
    }
}
