// seg2record: reading and writing a whole record, the limits of the SEG-2 size fields, and the
// trace selection edits.

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seg2/seg2record.h"
#include "support/expectations.h"
#include "support/seg2_builder.h"
#include "support/small_records.h"

using namespace seg2test;

namespace {

seg2record read_record(const Bytes& bytes) {
    std::istringstream in(to_string(bytes));
    seg2record r;
    r.read(in);
    return r;
}

// Takes a non-const record because write changes it: sizes and trace pointers are updated to match
// the output.
Bytes written(seg2record& r) {
    std::stringstream out;
    r.write(out);
    return to_bytes(out.str());
}

// Writing must refuse the record and leave the output without a byte.
void expect_write_refused(seg2record& r) {
    // The empty output shows that the checks cover the whole record before the first byte goes
    // out. check_writable must refuse the same record without any stream.
    std::stringstream out;
    EXPECT_THROW(r.write(out), std::invalid_argument);
    EXPECT_EQ(out.str().size(), 0u);
    EXPECT_THROW(r.check_writable(), std::invalid_argument);
}

// Sets only the format, which keeps a trace cheap enough to append 65535 times and still writable.
Trace_Block tiny_trace() {
    Trace_Block t;
    t.data_format = 1;
    return t;
}

}  // namespace

TEST(Seg2record, read_then_write_gives_the_tools_layout) {
    const Bytes canonical = three_trace_record().bytes();
    // The same content in a different layout: M = 3 * 4 + 12 = 24, the blocks stored in reverse
    // order and a gap before the second trace. Reading follows the pointers, so the traces still
    // arrive in their logical order.
    Seg2_Builder untidy = three_trace_record();
    untidy.spare_pointer_bytes = 12;
    untidy.storage_order = {2, 1, 0};
    untidy.traces[1].gap_before = 4;
    seg2record r = read_record(untidy.bytes());
    EXPECT_EQ(r.trace_pointer_sub_block_size, 24);
    ASSERT_EQ(r.traces.size(), 3u);
    EXPECT_EQ(r.traces[0].samples_int16, (std::vector<std::int16_t>{3, -4}));
    EXPECT_EQ(r.traces[2].segd_byte_count, 20u);

    EXPECT_TRUE(same_bytes(canonical, written(r)));
    // The record keeps what was written.
    EXPECT_EQ(r.trace_pointer_sub_block_size, 12);
    // Each pointer is the one before plus descriptor and data: 100 + 68 + 4 (two 16-bit samples) =
    // 172, and 172 + 68 + 16 (four floats) = 256.
    EXPECT_EQ(r.trace_pointers, (std::vector<std::uint32_t>{100, 172, 256}));
    EXPECT_EQ(r.traces[0].block_size, 68);
    EXPECT_EQ(r.traces[1].data_block_size, 16u);
}

// A second read leaves nothing of the first record.
TEST(Seg2record, read_replaces_everything) {
    // The first record has more traces and keywords that the second one lacks, so anything left
    // behind would show in the counts, in the lookups or in the bytes written.
    seg2record r = read_record(numbered_record(5).bytes());
    r.strings.set_keyword("EXTRA", "1");
    std::istringstream in(to_string(three_trace_record().bytes()));
    r.read(in);
    EXPECT_EQ(r.number_of_traces, 3);
    EXPECT_EQ(r.traces.size(), 3u);
    EXPECT_EQ(r.trace_pointers.size(), 3u);
    EXPECT_FALSE(r.strings.has("EXTRA"));
    EXPECT_FALSE(r.traces[0].strings.has("CHANNEL_NUMBER"));
    EXPECT_TRUE(same_bytes(three_trace_record().bytes(), written(r)));
}

TEST(Seg2record, print_puts_two_empty_lines_before_the_first_trace) {
    seg2record r = read_record(numbered_record(3).bytes());
    std::ostringstream out;
    r.print(out);
    const std::string s = out.str();
    EXPECT_NE(s.find("UNITS:  m\n\n\nTrace 1\nTrace descriptor block id: 0x4422\n"), std::string::npos);
    EXPECT_NE(s.find("RMS value of trace = 1.02e+02\n\nTrace 2\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\n\nTrace 3\n"), std::string::npos);
    EXPECT_EQ(s.find("Trace 4"), std::string::npos);
    // These 30 characters are the whole last line. The output ends with a single line feed, as
    // empty lines stand only before a trace.
    EXPECT_EQ(s.substr(s.size() - 30), "RMS value of trace = 3.02e+02\n");
}

// 16383 traces fit in a pointer sub-block; one more is refused before a byte is written.
TEST(Seg2record, at_most_16383_traces_are_written) {
    seg2record r;
    // 16383 * 4 = 65532 is the largest multiple of 4 that a 16-bit M can hold; one more pointer
    // would need 65536. Offsets 4 and 6 of the file hold M and N.
    for (int i = 0; i < 16383; ++i) r.append_trace_block(tiny_trace());
    const Bytes out = written(r);
    EXPECT_EQ(get_le16(out, 4), 65532u);
    EXPECT_EQ(get_le16(out, 6), 16383u);

    // Appending does not apply the limit of the file format. The record may grow past it in
    // memory, and only writing refuses.
    r.append_trace_block(tiny_trace());
    EXPECT_EQ(r.number_of_traces, 16384);
    expect_write_refused(r);
}

TEST(Seg2record, a_record_of_65535_traces_takes_no_more) {
    seg2record r;
    for (int i = 0; i < 65535; ++i) r.append_trace_block(tiny_trace());
    EXPECT_EQ(r.number_of_traces, 65535);
    // 65535 is the largest 16-bit count, and one more would wrap to 0. The check comes before any
    // change, so the count, the traces and the pointers still agree after the exception.
    EXPECT_THROW(r.append_trace_block(tiny_trace()), std::invalid_argument);
    EXPECT_EQ(r.number_of_traces, 65535);
    EXPECT_EQ(r.traces.size(), 65535u);
    EXPECT_EQ(r.trace_pointers.size(), 65535u);
}

// A string entry holds at most 65535 bytes, its length field included.
TEST(Seg2record, string_entry_limit) {
    // keyword K, blank, value, NUL terminator, 2 length bytes: 65535 with a value of 65530.
    seg2record fits = read_record(numbered_record(1).bytes());
    fits.strings.set_keyword("K", std::string(65530, 'v'));
    const Bytes out = written(fits);
    // With one trace the strings start at 32 + 4 = 36. K sorts before UNITS, so the first length
    // field is that of K.
    EXPECT_EQ(get_le16(out, 36), 65535u);
    EXPECT_EQ(read_record(out).strings.get_value("K"), std::string(65530, 'v'));

    seg2record too_long = read_record(numbered_record(1).bytes());
    too_long.strings.set_keyword("K", std::string(65531, 'v'));
    expect_write_refused(too_long);

    // An entry that is too long in the second trace must also be found before the file descriptor
    // block is written.
    seg2record in_trace = read_record(numbered_record(2).bytes());
    in_trace.traces[1].strings.set_keyword("K", std::string(70000, 'v'));
    expect_write_refused(in_trace);
}

// A trace descriptor block holds at most 65532 bytes.
TEST(Seg2record, trace_descriptor_block_limit) {
    // 32 + (2 + 5 + n + 1) + 2 = 65532 with n = 65490; the trace also has no other keyword.
    seg2record r = read_record(numbered_record(2).bytes());
    // An empty block drops the keywords that came with the trace; otherwise they would add to the
    // 65532 bytes.
    r.traces[1].strings = String_Block();
    r.traces[1].strings.set_keyword("NOTE", std::string(65490, 'n'));
    const Bytes out = written(r);
    EXPECT_EQ(r.traces[1].block_size, 65532);
    // The block size field lies 2 bytes into the trace descriptor block, after its id.
    EXPECT_EQ(get_le16(out, r.trace_pointers[1] + 2), 65532u);

    // One more character makes 65533 bytes. The entry itself, 65499 bytes, would still fit its own
    // length field, so it is the limit of the block that refuses it.
    r.traces[1].strings.set_keyword("NOTE", std::string(65491, 'n'));
    expect_write_refused(r);

    // Two keywords that together pass the limit.
    seg2record two = read_record(numbered_record(1).bytes());
    // Each entry is 40005 bytes long and valid alone; together they need 80010.
    two.traces[0].strings.set_keyword("A", std::string(40000, 'a'));
    two.traces[0].strings.set_keyword("B", std::string(40000, 'b'));
    expect_write_refused(two);
}

TEST(Seg2record, zero_traces) {
    const seg2record original = read_record(numbered_record(5).bytes());
    seg2record r = original;
    r.zero_traces(2, 2);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Only the samples of the chosen trace become 0. Their number stays at 3, so the record
        // keeps its size when written.
        EXPECT_EQ(r.traces[i].samples_int16, i == 2 ? Sample_Vector<std::int16_t>(3, 0) : original.traces[i].samples_int16);
        EXPECT_EQ(r.traces[i].strings.entries(), original.traces[i].strings.entries());
        EXPECT_EQ(r.traces[i].number_of_samples, 3u);
    }
    seg2record unchanged = original;
    EXPECT_EQ(written(r).size(), written(unchanged).size());

    r.zero_traces(0, 4);
    for (const Trace_Block& t : r.traces) EXPECT_EQ(t.samples_int16, std::vector<std::int16_t>(3, 0));
}

TEST(Seg2record, delete_traces) {
    seg2record r = read_record(numbered_record(5).bytes());
    // Traces, pointers and count must shrink together. Channels 2 to 4 go, and the traces with
    // channels 1 and 5 become neighbours.
    r.delete_traces(1, 3);
    ASSERT_EQ(r.traces.size(), 2u);
    EXPECT_EQ(r.number_of_traces, 2);
    EXPECT_EQ(r.trace_pointers.size(), 2u);
    EXPECT_EQ(r.traces[0].strings.get_value("CHANNEL_NUMBER"), "1");
    EXPECT_EQ(r.traces[1].strings.get_value("CHANNEL_NUMBER"), "5");

    seg2record one = read_record(numbered_record(1).bytes());
    // A record may lose its last trace. From then on index 0 is out of range for every call that
    // takes one.
    one.delete_traces(0, 0);
    EXPECT_EQ(one.number_of_traces, 0);
    EXPECT_TRUE(one.traces.empty());
    expect_invalid_argument([&] { one.zero_traces(0, 0); },
                            "Class: seg2record. Function: zero_traces. Error in trace indices.");
    expect_invalid_argument([&] { one.delete_traces(0, 0); },
                            "Class: seg2record. Function: delete_traces. Error in trace indices.");
    expect_invalid_argument([&] { one.get_trace_block(0); },
                            "Class: seg2record. Function: get_trace_block. Error in trace index.");
    // Written without traces, it cannot be read again.
    const Bytes out = written(one);
    // Writing accepts a record with N = 0 and M = 0; it is reading that insists on at least one
    // trace.
    EXPECT_EQ(get_le16(out, 4), 0u);
    expect_invalid_argument([&] { read_record(out); }, "The number of traces must be >= 1.");
}

TEST(Seg2record, range_checks_change_nothing) {
    // For five traces these are a reversed range, a last index one past the end, both indices past
    // it, and the largest 32-bit values, which would wrap to 0 if a check added 1.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges = {
        {2, 1}, {0, 5}, {5, 5}, {0xFFFFFFFF, 0}, {0, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}};
    const Bytes input = numbered_record(5).bytes();
    for (auto [first, last] : ranges) {
        SCOPED_TRACE(std::to_string(first) + " " + std::to_string(last));
        // A fresh record for each range, so a change made by one refused call could not hide in
        // the next pass.
        seg2record r = read_record(input);
        expect_invalid_argument([&] { r.zero_traces(first, last); },
                                "Class: seg2record. Function: zero_traces. Error in trace indices.");
        expect_invalid_argument([&] { r.delete_traces(first, last); },
                                "Class: seg2record. Function: delete_traces. Error in trace indices.");
        EXPECT_EQ(r.traces.size(), 5u);
        EXPECT_EQ(r.number_of_traces, 5);
        // The input already has the layout that write produces, so comparing bytes shows that no
        // sample, keyword or pointer was touched.
        EXPECT_TRUE(same_bytes(input, written(r)));
    }
    seg2record r = read_record(input);
    expect_invalid_argument([&] { r.get_trace_block(5); },
                            "Class: seg2record. Function: get_trace_block. Error in trace index.");
}

TEST(Seg2record, get_and_append_trace_blocks) {
    seg2record r = read_record(numbered_record(2).bytes());
    // The block is returned as an independent copy: zeroing its samples and changing its keyword
    // must not reach the record.
    Trace_Block copy = r.get_trace_block(1);
    copy.zero_samples();
    copy.strings.set_keyword("CHANNEL_NUMBER", "9");
    EXPECT_EQ(r.traces[1].samples_int16, (std::vector<std::int16_t>{201, 202, 203}));
    EXPECT_EQ(r.traces[1].strings.get_value("CHANNEL_NUMBER"), "2");

    r.append_trace_block(copy);
    EXPECT_EQ(r.number_of_traces, 3);
    ASSERT_EQ(r.trace_pointers.size(), 3u);
    // An appended trace gets the pointer 0 because its place in the file is not known yet. Writing
    // fills it in.
    EXPECT_EQ(r.trace_pointers[2], 0u);
    EXPECT_EQ(r.traces[2].strings.get_value("CHANNEL_NUMBER"), "9");
    written(r);
    EXPECT_NE(r.trace_pointers[2], 0u);
}

// Zeroing keeps the format's array the only one with samples, for every format.
TEST(Seg2record, zero_samples_in_every_format) {
    seg2record r = read_record(three_trace_record().bytes());
    // One trace each of 16-bit integers, floats and packed bytes. The packed trace keeps its 20
    // bytes, all zero, and the keywords are left alone.
    r.zero_traces(0, 2);
    EXPECT_EQ(r.traces[0].samples_int16, std::vector<std::int16_t>(2, 0));
    EXPECT_EQ(r.traces[1].samples_float32, std::vector<float>(4, 0.0f));
    EXPECT_EQ(r.traces[2].segd_bytes, std::vector<unsigned char>(20, 0));
    EXPECT_EQ(r.traces[2].segd_byte_count, 20u);
    EXPECT_EQ(r.traces[0].strings.get_value("DESCALING_FACTOR"), "2");
}
