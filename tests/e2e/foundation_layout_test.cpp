// What a written record looks like: samples of every format kept byte for byte, keyword strings
// as the tool reads and writes them, the layout (pointers, padding, sizes) whatever the input's,
// and the limits of the SEG-2 size fields.

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expectations.h"
#include "support/seg2_builder.h"
#include "support/seg2_reference_reader.h"
#include "support/small_records.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// Rewrites a record with -zero_traces on trace 1, whose samples the tests keep at zero, so
// that the output shows the rewrite alone.
Tool_Result rewrite(Scratch_Dir& dir, const Bytes& input) {
    dir.write("in.sg2", input);
    return run_tool({"-zero_traces", "1", "1", "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path());
}

void expect_rewritten_as(const Bytes& input, const Bytes& expected) {
    Scratch_Dir dir;
    const Tool_Result r = rewrite(dir, input);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(expected, dir.read("out.sg2")));
}

// A first trace of zero samples for the rewrite to zero.
Trace_Desc quiet_trace() {
    Trace_Desc t;
    t.keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples({0, 0});
    return t;
}

float float_from_bits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double double_from_bits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

}  // namespace

// Every sample byte of all five formats, odd values included (NaN payloads, negative zero,
// the most negative integers, denormals), comes back unchanged.
TEST(Layout, all_five_formats_round_trip) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    b.reserved = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xFE, 0xFF};
    b.traces.push_back(quiet_trace());
    b.add_trace().int16_samples({INT16_MIN, INT16_MAX, -1, 0, 1});
    b.add_trace().int32_samples({INT32_MIN, INT32_MAX, -1});
    Bytes segd;
    for (int i = 0; i < 30; ++i) segd.push_back(static_cast<unsigned char>(0xF0 ^ (i * 37)));
    b.add_trace().segd_samples(segd, 12);
    b.add_trace().float32_samples({float_from_bits(0x7FC12345), float_from_bits(0xFF800001), -0.0f,
                                   std::numeric_limits<float>::denorm_min(), 1e38f});
    b.add_trace().float64_samples({double_from_bits(0x7FF8DEADBEEF0001ull), -0.0,
                                   std::numeric_limits<double>::infinity(), 1e-310});
    for (auto& t : b.traces) t.reserved = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0xFF};
    const Bytes input = b.bytes();
    expect_rewritten_as(input, input);
}

// Blank fill after each string sub-block and each data block, to a multiple of 4; sizes as written.
TEST(Layout, padding_and_sizes_after_write) {
    struct Case {
        const char* name;
        Trace_Desc trace;
        std::uint16_t block_size;
        std::uint32_t data_block_size;
    };
    auto with = [](const char* keyword, const char* value) {
        Trace_Desc t;
        t.keyword(keyword, value);
        return t;
    };
    const std::vector<Case> cases = {
        // 32 + 11 + 2 = 45 bytes: 3 blanks; 5 samples of format 1: 10 bytes and 2 blanks.
        {"45 byte descriptor, 5 samples of format 1", with("UNITS", "ab").int16_samples({1, 2, 3, 4, 5}), 48, 12},
        {"46 byte descriptor, 3 samples of format 1", with("UNITS", "abc").int16_samples({1, 2, 3}), 48, 8},
        {"47 byte descriptor, 4 SEG-D samples", with("UNITS", "abcd").segd_samples(Bytes(10, 7), 4), 48, 12},
        {"48 byte descriptor, 8 SEG-D samples", with("UNITS", "abcde").segd_samples(Bytes(20, 7), 8), 48, 20},
        {"no fill anywhere", with("UNITS", "abcde").int32_samples({1, 2}), 48, 8},
        {"empty string sub-block, no samples", Trace_Desc().float64_samples({}), 36, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seg2_Builder b;
        b.keyword("UNITS", "ab");   // 32 + 8 + 13 = 53: 3 blanks, first trace at 56
        b.traces.push_back(quiet_trace());
        b.traces.push_back(c.trace);
        Scratch_Dir dir;
        const Tool_Result r = rewrite(dir, b.bytes());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const Bytes out = dir.read("out.sg2");
        EXPECT_TRUE(same_bytes(b.bytes(), out));

        const Parsed_Record p = parse_seg2(out);
        ASSERT_EQ(p.traces.size(), 2u);
        EXPECT_EQ(p.trace_pointers[0], 56u);
        EXPECT_EQ(std::string(out.begin() + 53, out.begin() + 56), "   ");
        const Parsed_Trace& t = p.traces[1];
        EXPECT_EQ(t.block_size, c.block_size);
        EXPECT_EQ(t.data_block_size, c.data_block_size);
        const std::size_t strings_end = t.strings.end;
        for (std::size_t i = strings_end; i < t.offset + t.block_size; ++i) EXPECT_EQ(out[i], 0x20) << i;
        const std::size_t samples_end = t.offset + t.block_size + t.samples.size();
        for (std::size_t i = samples_end; i < t.offset + t.block_size + t.data_block_size; ++i)
            EXPECT_EQ(out[i], 0x20) << i;
        EXPECT_EQ(out.size(), t.offset + t.block_size + t.data_block_size);
    }
}

// Whatever the input's layout, the output has the tool's: pointers right after the file
// descriptor block, traces one after the other in pointer order.
TEST(Layout, input_layout_is_not_kept) {
    const Seg2_Builder canonical = [] {
        Seg2_Builder b = numbered_record(3);
        b.traces[0].int16_samples({0, 0, 0});
        return b;
    }();
    struct Case {
        const char* name;
        void (*change)(Seg2_Builder&);
    };
    const std::vector<Case> cases = {
        {"spare pointer room", [](Seg2_Builder& b) { b.spare_pointer_bytes = 8; }},
        {"much spare pointer room", [](Seg2_Builder& b) { b.spare_pointer_bytes = 4000; }},
        {"traces stored out of order with gaps",
         [](Seg2_Builder& b) {
             b.storage_order = {2, 0, 1};
             b.traces[0].gap_before = 8;
             b.traces[2].gap_before = 12;
         }},
        {"odd trace pointers", [](Seg2_Builder& b) { b.traces[0].gap_before = 1; }},
        {"unpadded file descriptor strings",
         [](Seg2_Builder& b) {
             b.keyword("UNITS", "m");   // a second UNITS: 14 more bytes, dropped on reading
             b.pad_fd_strings = false;
         }},
        {"sizes that do not describe the blocks",
         [](Seg2_Builder& b) {
             for (auto& t : b.traces) t.data_block_size = 400;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seg2_Builder input = canonical;
        c.change(input);
        expect_rewritten_as(input.bytes(), canonical.bytes());
    }

    // Two pointers to the same trace give two traces.
    Seg2_Builder twice = canonical;
    Seg2_Image img = twice.build();
    img.set_trace_pointer(2, static_cast<std::uint32_t>(img.traces[1].offset));
    Seg2_Builder expected = canonical;
    expected.traces[2] = expected.traces[1];
    expect_rewritten_as(img.bytes, expected.bytes());
}

// Strings as read: keyword up to the first tab or blank, the terminator dropped, the value
// trimmed, the first of two equal keywords kept; as written: sorted, NOTE last, one blank.
TEST(Layout, keyword_strings_are_rewritten_in_the_tools_form) {
    Seg2_Builder input;
    input.raw_entry("UNITS\tm" + std::string(1, '\0'));
    input.raw_entry(std::string("NOTE   a note  \0\0\0", 18));
    input.raw_entry(std::string("ACQUISITION_DATE    1/1/2000 \r\n\0", 32));
    input.raw_entry(std::string("UNITS feet\0", 11));
    input.raw_entry(std::string("note lower\0", 11));
    input.raw_entry(std::string("COMPANY\t \t Acme  Inc\t\0", 22));
    input.raw_entry(std::string("CLIENT \0", 8));
    input.raw_entry(std::string("FLAG\0", 5));                    // no separator: keyword, empty value
    input.raw_entry(std::string("TAB\ttab\tinside\0", 15));
    input.raw_entry(std::string("Zeta 1\0", 7));
    input.raw_entry(std::string("\xC3\x89TAT 2\0", 8));             // sorts after every ASCII keyword
    input.traces.push_back(quiet_trace());
    input.traces[0].strings.items.clear();
    input.traces[0].raw_entry(std::string("STACK 1\0", 8)).raw_entry(std::string("DESCALING_FACTOR\t1\0", 19));

    Seg2_Builder expected;
    expected.keyword("ACQUISITION_DATE", "1/1/2000")
        .keyword("CLIENT", "")
        .keyword("COMPANY", "Acme  Inc")
        .keyword("FLAG", "")
        .keyword("TAB", "tab\tinside")
        .keyword("UNITS", "m")
        .keyword("Zeta", "1")
        .keyword("note", "lower")
        .keyword("\xC3\x89TAT", "2")
        .keyword("NOTE", "a note");
    expected.traces.push_back(quiet_trace());
    expect_rewritten_as(input.bytes(), expected.bytes());

    Scratch_Dir dir;
    dir.write("in.sg2", input.bytes());
    const Tool_Result p = run_tool({"-print", "-infile", "in.sg2"}, dir.path());
    EXPECT_NE(p.out.find("String Sub-block of File Descriptor Block\n"
                         "ACQUISITION_DATE:  1/1/2000\nCLIENT:  \nCOMPANY:  Acme  Inc\nFLAG:  \n"
                         "TAB:  tab\tinside\nUNITS:  m\nZeta:  1\nnote:  lower\n\xC3\x89TAT:  2\nNOTE:  a note\n\n"),
              std::string::npos)
        << p.out;
}

// Bytes 0x80-0xFF are characters, kept at the ends of values; control bytes and DEL are trimmed.
TEST(Layout, non_ascii_bytes_at_the_ends_of_values_are_kept) {
    Seg2_Builder input;
    input.raw_entry(std::string("OBSERVER \xC3\xA9t\xC3\xA9\0", 15));
    input.raw_entry(std::string("COMPANY M\xFC\0", 11));
    input.raw_entry(std::string("CLIENT \x80x\xFF \0", 12));
    input.raw_entry(std::string("LINE_ID \x7F\x01" "12\x1F\x7F\0", 14));
    input.traces.push_back(quiet_trace());

    Seg2_Builder expected;
    expected.keyword("CLIENT", "\x80x\xFF")
        .keyword("COMPANY", "M\xFC")
        .keyword("LINE_ID", "12")
        .keyword("OBSERVER", "\xC3\xA9t\xC3\xA9");
    expected.traces.push_back(quiet_trace());
    expect_rewritten_as(input.bytes(), expected.bytes());

    Scratch_Dir dir;
    dir.write("in.sg2", input.bytes());
    const Tool_Result p = run_tool({"-print", "-infile", "in.sg2"}, dir.path());
    EXPECT_NE(p.out.find("CLIENT:  \x80x\xFF\nCOMPANY:  M\xFC\nLINE_ID:  12\nOBSERVER:  \xC3\xA9t\xC3\xA9\n"),
              std::string::npos)
        << p.out;
}

// A terminator size other than 1: that many bytes dropped on reading (none for 0 or a negative
// size, never more than the entry holds), the two characters written, and a size other than 1
// or 2 written as 2, the bytes it holds, so that a rewrite reads back the same values.
TEST(Layout, string_terminator_sizes) {
    struct Case {
        std::int8_t size;
        std::vector<std::string> entries;                              // as stored
        std::vector<std::pair<std::string, std::string>> keywords;     // as read, sorted
    };
    const std::vector<Case> cases = {
        {2, {std::string("UNITS m\r\n", 9), std::string("JOB 7  \r\n", 9)}, {{"JOB", "7"}, {"UNITS", "m"}}},
        {0, {std::string("UNITS m", 7), std::string("JOB 7\0", 6), std::string("FLAG", 4)},
         {{"FLAG", ""}, {"JOB", "7"}, {"UNITS", "m"}}},
        {3, {std::string("UNITS mxyz", 10), std::string("X y", 3), std::string("AB", 2), std::string("JOB 77\0\0\0", 9)},
         {{"", ""}, {"JOB", "77"}, {"UNITS", "m"}, {"X", ""}}},
        {-1, {std::string("UNITS m", 7), std::string("JOB 7\0", 6)}, {{"JOB", "7"}, {"UNITS", "m"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("terminator size " + std::to_string(c.size));
        Seg2_Builder input;
        input.string_terminator_size = c.size;
        input.first_string_terminator = 13;
        input.second_string_terminator = 10;
        for (const auto& e : c.entries) input.raw_entry(e);
        Trace_Desc t;
        t.raw_entry(std::string("STACK 1", 7) + std::string(c.size > 0 ? c.size : 0, '\0')).int16_samples({0});
        input.traces.push_back(t);

        Seg2_Builder expected;
        expected.string_terminator_size = c.size == 1 || c.size == 2 ? c.size : 2;
        expected.first_string_terminator = 13;
        expected.second_string_terminator = 10;
        for (const auto& [k, v] : c.keywords) expected.keyword(k, v);
        expected.add_trace().keyword("STACK", "1").int16_samples({0});
        Scratch_Dir dir;
        const Tool_Result r = rewrite(dir, input.bytes());
        EXPECT_EQ(r.exit_status, 0) << r.err;
        const Bytes out = dir.read("out.sg2");
        EXPECT_TRUE(same_bytes(expected.bytes(), out));
        // Every written entry ends in the two characters, whatever the size.
        for (const Parsed_Entry& e : parse_strings(out, 36, 2).entries)
            EXPECT_EQ(e.text.substr(e.text.size() - 2), "\r\n") << e.text;
        // Written again, the same bytes.
        Scratch_Dir again;
        EXPECT_EQ(rewrite(again, out).exit_status, 0);
        EXPECT_TRUE(same_bytes(out, again.read("out.sg2")));
    }
}

// Rewrites of a record whose terminator size is 3 or 0 keep its values: "Ac" stays "Ac" with
// size 3 and "Acme" with size 0 and the terminators X Y becomes "AcmeXY" once, then stays.
TEST(Layout, rewrites_keep_the_values_of_odd_terminator_sizes) {
    struct Case {
        std::int8_t size;
        std::string entry;
        std::string value;
    };
    for (const Case& c : {Case{3, "COMPANY Acxyz", "Ac"}, Case{0, "COMPANY AcmeXY", "AcmeXY"}}) {
        SCOPED_TRACE(int(c.size));
        Seg2_Builder input;
        input.string_terminator_size = c.size;
        input.first_string_terminator = 'X';
        input.second_string_terminator = 'Y';
        input.raw_entry(c.entry);
        input.add_trace().raw_entry("STACK 1XY").int16_samples({0});
        Scratch_Dir dir;
        dir.write("r0.sg2", input.bytes());
        for (int pass = 1; pass <= 3; ++pass) {
            const std::string from = "r" + std::to_string(pass - 1) + ".sg2";
            const std::string to = "r" + std::to_string(pass) + ".sg2";
            ASSERT_EQ(run_tool({"-scale_traces", "1", "-infile", from, "-outfile", to}, dir.path()).exit_status, 0);
            const Tool_Result p = run_tool({"-print", "-infile", to}, dir.path());
            EXPECT_NE(p.out.find("COMPANY:  " + c.value + "\n"), std::string::npos) << "pass " << pass << "\n" << p.out;
        }
    }
}

// 16383 traces, the most a pointer sub-block can describe, are read and written.
TEST(Layout, the_largest_number_of_traces) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    for (int i = 0; i < 16383; ++i) b.add_trace().int16_samples({});
    const Bytes input = b.bytes();
    ASSERT_EQ(get_le16(input, 4), 65532u);
    expect_rewritten_as(input, input);
}

// A string sub-block longer than the descriptor size says is read to its end field.
TEST(Layout, strings_beyond_the_descriptor_size_are_read) {
    Seg2_Builder input;
    input.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples({});
    input.traces[0].block_size = 32;
    Seg2_Builder expected;
    expected.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples({});
    expect_rewritten_as(input.bytes(), expected.bytes());
}

// A trace descriptor block can take 65532 bytes; one that would take more is refused before
// anything wrong is written.
TEST(Layout, trace_descriptor_block_limit) {
    // 32 + entry (2 + 5 + n + 1) + end field 2: n = 65490 gives 65532 bytes exactly.
    Seg2_Builder fits;
    fits.add_trace().keyword("NOTE", std::string(65490, 'n')).int16_samples({});
    const Bytes input = fits.bytes();
    ASSERT_EQ(get_le16(input, fits.build().traces[0].offset + 2), 65532u);
    expect_rewritten_as(input, input);

    Seg2_Builder too_big;
    too_big.add_trace().keyword("NOTE", std::string(65491, 'n')).int16_samples({});
    too_big.traces[0].block_size = 32;
    Scratch_Dir dir;
    const Tool_Result r = rewrite(dir, too_big.bytes());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("Trace 1"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("out.sg2"));
}
