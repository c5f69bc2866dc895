// -zero_traces and -delete_traces: the records they write, byte for byte, and their range checks.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expectations.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// Five traces, one per data format, each with keywords of its own.
Seg2_Builder five_formats() {
    Seg2_Builder b;
    b.keyword("ACQUISITION_DATE", "1/2/2003").keyword("UNITS", "m").keyword("NOTE", "five formats");
    b.add_trace().keyword("CHANNEL_NUMBER", "1").keyword("STACK", "2").int16_samples({1, -2, 3});
    b.add_trace().keyword("CHANNEL_NUMBER", "2").keyword("DESCALING_FACTOR", "0.5").int32_samples({-70000, 5});
    Bytes segd;
    for (int i = 0; i < 10; ++i) segd.push_back(static_cast<unsigned char>(0xA0 + i));
    b.add_trace().keyword("CHANNEL_NUMBER", "3").segd_samples(segd, 4);
    b.add_trace().keyword("CHANNEL_NUMBER", "4").float32_samples({0.25f, -1e30f, 7.5f, 1.0f, -0.0f});
    b.add_trace().keyword("CHANNEL_NUMBER", "5").float64_samples({3.5, -2e-300});
    b.traces[3].reserved.fill(0xEE);
    return b;
}

void zero(Trace_Desc& t) { t.samples.assign(t.samples.size(), 0); }

bool is_whole(const std::string& w) {
    std::size_t i = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
    if (i == w.size()) return false;
    for (; i < w.size(); ++i)
        if (w[i] < '0' || w[i] > '9') return false;
    return true;
}

class Trace_Edits : public ::testing::Test {
protected:
    Trace_Edits() { dir.write("in.sg2", five_formats().bytes()); }

    Tool_Result run(const char* command, const std::string& first, const std::string& last) {
        return run_tool({command, first, last, "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path());
    }

    Scratch_Dir dir;
};

}  // namespace

// Only the samples of the traces in the range change; every keyword, header field and size stays.
TEST_F(Trace_Edits, zero_traces_sets_the_range_to_zero) {
    struct Case {
        const char* first;
        const char* last;
        std::vector<std::size_t> zeroed;  // zero-based
    };
    const std::vector<Case> cases = {
        {"2", "3", {1, 2}},
        {"3", "3", {2}},
        {"1", "5", {0, 1, 2, 3, 4}},
        {"4", "5", {3, 4}},
        {"+2", "02", {1}},   // a sign and leading zeros are allowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.last);
        Seg2_Builder expected = five_formats();
        for (std::size_t i : c.zeroed) zero(expected.traces[i]);
        const Tool_Result r = run("-zero_traces", c.first, c.last);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(same_bytes(expected.bytes(), dir.read("out.sg2")));
    }
}

TEST_F(Trace_Edits, delete_traces_removes_the_range) {
    struct Case {
        const char* first;
        const char* last;
        std::size_t from;  // zero-based, first removed
        std::size_t to;    // one past the last removed
    };
    const std::vector<Case> cases = {
        {"2", "4", 1, 4},
        {"1", "1", 0, 1},
        {"5", "5", 4, 5},
        {"1", "4", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.last);
        Seg2_Builder expected = five_formats();
        expected.traces.erase(expected.traces.begin() + static_cast<std::ptrdiff_t>(c.from),
                              expected.traces.begin() + static_cast<std::ptrdiff_t>(c.to));
        const Tool_Result r = run("-delete_traces", c.first, c.last);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(same_bytes(expected.bytes(), dir.read("out.sg2")));
    }
}

// Deleting every trace writes the file descriptor block alone, which cannot be read back.
TEST_F(Trace_Edits, deleting_every_trace_leaves_a_record_without_traces) {
    Seg2_Builder expected = five_formats();
    expected.traces.clear();
    const Tool_Result r = run("-delete_traces", "1", "5");
    EXPECT_EQ(r.exit_status, 0);
    const Bytes out = dir.read("out.sg2");
    EXPECT_TRUE(same_bytes(expected.bytes(), out));
    EXPECT_EQ(get_le16(out, 4), 0u);
    EXPECT_EQ(get_le16(out, 6), 0u);

    const Tool_Result p = run_tool({"-print", "-infile", "out.sg2"}, dir.path());
    EXPECT_EQ(p.exit_status, 1);
    EXPECT_EQ(p.err, "The number of traces must be >= 1.\n");
    EXPECT_EQ(p.out, "");
}

// A range outside the record: the message and what the record allows, exit 1, and the output
// as it was. A number beyond 32 bits is beyond the record, never wrapped.
TEST_F(Trace_Edits, a_range_outside_the_record_is_refused) {
    const std::vector<std::pair<std::string, std::string>> ranges = {
        {"0", "1"},
        {"3", "2"},
        {"1", "6"},
        {"6", "6"},
        {"-1", "2"},
        {"1", "0"},
        {"4294967297", "4294967297"},
        {"-4294967295", "-4294967294"},
        {"1", "2147483648"},
        {"1", "99999999999999999999999"},
        {"-0", "1"},
    };
    for (const char* command : {"-zero_traces", "-delete_traces"}) {
        const std::string message = std::string("Class: seg2record. Function: ") + (command + 1) +
                                    ". Error in trace indices.\n"
                                    "The record has 5 traces; FIRST and LAST must satisfy 1 <= FIRST <= LAST <= 5.\n";
        for (const auto& [first, last] : ranges) {
            SCOPED_TRACE(std::string(command) + " " + first + " " + last);
            dir.write("out.sg2", std::string("old contents"));
            const Tool_Result r = run(command, first, last);
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.err, message);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(dir.read_text("out.sg2"), "old contents");
        }
    }
}

// A trace number is an optional sign and decimal digits, nothing else: the command line is
// refused before a file is opened.
TEST_F(Trace_Edits, a_trace_number_that_is_no_whole_number_is_refused) {
    const std::vector<std::pair<std::string, std::string>> ranges = {
        {"x", "2"}, {"1.5", "2"}, {"1", "2x"}, {"0x2", "3"}, {" 2", "3"}, {"2", ""}, {"+", "1"}, {"1e1", "2"},
    };
    for (const char* command : {"-zero_traces", "-delete_traces"}) {
        for (const auto& [first, last] : ranges) {
            SCOPED_TRACE(std::string(command) + " " + first + " " + last);
            const std::string bad = is_whole(first) ? last : first;
            const Tool_Result r = run(command, first, last);
            EXPECT_EQ(r.exit_status, 2);
            EXPECT_EQ(r.err, "The trace number \"" + bad + "\" of " + command + " is not a whole number.\n");
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(dir.exists("out.sg2"));
        }
    }
}

// Leading zeros keep a number decimal: 010 is trace 10.
TEST(Trace_Numbers, leading_zeros_are_decimal) {
    Scratch_Dir dir;
    Seg2_Builder b;
    for (int i = 1; i <= 12; ++i) b.add_trace().keyword("CHANNEL_NUMBER", std::to_string(i)).int16_samples({1});
    dir.write("in.sg2", b.bytes());
    const Tool_Result r = run_tool({"-delete_traces", "010", "010", "-infile", "in.sg2", "-outfile", "out.sg2"},
                                   dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    b.traces.erase(b.traces.begin() + 9);
    EXPECT_TRUE(same_bytes(b.bytes(), dir.read("out.sg2")));
}

// A record the tool wrote is written again unchanged.
TEST_F(Trace_Edits, a_written_record_is_stable) {
    ASSERT_EQ(run("-zero_traces", "3", "3").exit_status, 0);
    const Bytes first = dir.read("out.sg2");
    const Tool_Result r =
        run_tool({"-zero_traces", "3", "3", "-infile", "out.sg2", "-outfile", "again.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(same_bytes(first, dir.read("again.sg2")));
}

// A record of over 1 MB in short traces is read in place (mapped) and its unchanged samples
// are written from there: the same bytes as a record read through the stream.
TEST(Trace_Edits_In_Place, a_large_record_of_short_traces_gives_the_same_bytes) {
    Seg2_Builder b;
    b.keyword("UNITS", "m").keyword("NOTE", "many short traces");
    for (int i = 0; i < 900; ++i) {
        Trace_Desc& t = b.add_trace().keyword("CHANNEL_NUMBER", std::to_string(i + 1));
        std::vector<std::int16_t> s(1000);
        for (std::size_t j = 0; j < s.size(); ++j) s[j] = static_cast<std::int16_t>(i * 7 + static_cast<int>(j));
        if (i % 3 == 1) t.float32_samples({0.5f * static_cast<float>(i), -1.0f});
        else t.int16_samples(s);
    }
    ASSERT_GT(b.bytes().size(), std::size_t(1) << 20);
    Scratch_Dir dir;
    dir.write("in.sg2", b.bytes());

    Seg2_Builder deleted = b;
    deleted.traces.erase(deleted.traces.begin() + 1, deleted.traces.begin() + 600);
    Tool_Result r = run_tool({"-delete_traces", "2", "600", "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(same_bytes(deleted.bytes(), dir.read("out.sg2")));

    Seg2_Builder zeroed = b;
    for (std::size_t i = 2; i < 4; ++i) zero(zeroed.traces[i]);
    r = run_tool({"-zero_traces", "3", "4", "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(same_bytes(zeroed.bytes(), dir.read("out.sg2")));

    Seg2_Builder merged = b;
    merged.traces = {b.traces[899], b.traces[0], b.traces[899]};
    r = run_tool({"-merge", "-outfile", "out.sg2"}, dir.path(), "No.\nin.sg2 900 in.sg2 1 in.sg2 900\n");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(same_bytes(merged.bytes(), dir.read("out.sg2")));
}
