// File_Descriptor: defaults, validation order, writing, printing and removing trace pointers.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seg2/file_descriptor.h"
#include "support/expectations.h"
#include "support/seg2_builder.h"

using namespace seg2test;

namespace {

std::string printed(const File_Descriptor& fd) {
    std::ostringstream out;
    fd.print(out);
    return out.str();
}

// Reads without validating: read does not throw on a faulty or empty block, so a test can look at
// the fields first and call validate itself.
File_Descriptor read_fd(const Bytes& bytes) {
    std::istringstream in(to_string(bytes));
    File_Descriptor fd;
    fd.read(in);
    return fd;
}

}  // namespace

TEST(File_Descriptor, validation_reports_the_first_failing_check) {
    const std::string bad_id = "In the file descriptor block, the block id is incorrect.";
    const std::string bad_m = "The size of the trace pointer sub-block is wrong.";
    const std::string too_many = "The number of traces is too big for the trace pointer sub-block.";
    const std::string none = "The number of traces must be >= 1.";
    struct Case {
        std::int16_t id;
        std::uint16_t m;
        std::uint16_t n;
        std::string message;   // empty: passes
    };
    // The checks run in the order id, M, N. The cases with several faults pin this down: {0x1234,
    // 6, 0} breaks all three and reports the id, {0x3A55, 6, 9} reports M. M must be a multiple of
    // 4 and have room for N pointers of 4 bytes: 8 holds 2, so N = 3 is refused, while 12 with N =
    // 2 passes because spare room is allowed. 65532 / 4 = 16383 is the largest count that fits.
    const std::vector<Case> cases = {
        {0x553A, 4, 1, bad_id}, {0x3A55, 6, 1, bad_m},    {0x3A55, 8, 3, too_many}, {0x3A55, 0, 0, none},
        {0x1234, 6, 0, bad_id}, {0x3A55, 6, 9, bad_m},    {0x3A55, 2, 0, bad_m},    {0x3A55, 8, 0, none},
        {0x3A55, 4, 1, ""},     {0x3A55, 12, 2, ""},      {0x3A55, 65532, 16383, ""}, {0x3A55, 65532, 16384, too_many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " M=" + std::to_string(c.m) + " N=" + std::to_string(c.n));
        File_Descriptor fd;
        fd.block_id = c.id;
        fd.trace_pointer_sub_block_size = c.m;
        fd.number_of_traces = c.n;
        if (c.message.empty()) {
            EXPECT_NO_THROW(fd.validate());
        } else {
            expect_invalid_argument([&] { fd.validate(); }, c.message);
        }
    }
}

// An input that delivers nothing keeps the defaults, which fail with the count message.
TEST(File_Descriptor, an_empty_input_keeps_the_defaults) {
    // M = 0 is a multiple of 4 and the default id is right, so the count of 0 is the first check
    // that fails.
    const File_Descriptor fd = read_fd({});
    EXPECT_EQ(fd.block_id, 0x3A55);
    EXPECT_EQ(fd.trace_pointer_sub_block_size, 0);
    EXPECT_EQ(fd.number_of_traces, 0);
    EXPECT_EQ(fd.string_terminator_size, 1);
    expect_invalid_argument([&] { fd.validate(); }, "The number of traces must be >= 1.");
}

// Pointers are counted by N; the strings start after the M bytes of the sub-block.
TEST(File_Descriptor, read_skips_spare_pointer_room) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    b.add_trace();
    b.add_trace();
    // Two pointers take 8 bytes, and 8 spare bytes make M = 16. The strings then start at 32 + 16
    // = 48; a reader that went by N would look for them at 40 and miss UNITS.
    b.spare_pointer_bytes = 8;
    b.trace_pointer(0) = 1000;
    b.trace_pointer(1) = 2001;
    const File_Descriptor fd = read_fd(b.bytes());
    EXPECT_EQ(fd.trace_pointer_sub_block_size, 16);
    EXPECT_EQ(fd.trace_pointers, (std::vector<std::uint32_t>{1000, 2001}));
    EXPECT_EQ(fd.strings.get_value("UNITS"), "m");
    EXPECT_EQ(fd.revision_number, 1);
}

// Defaults with three trace pointers: M = 12, NUL string terminator, line feed, 18 blanks.
TEST(File_Descriptor, write_of_a_new_block) {
    File_Descriptor fd;
    fd.number_of_traces = 3;
    fd.trace_pointers = {0, 0, 0};
    // A stale size on purpose: write must work out M again as 3 * 4 = 12, and store it in the
    // object as well as in the output.
    fd.trace_pointer_sub_block_size = 40;
    fd.strings.set_keyword("UNITS", "m");
    std::ostringstream out;
    fd.write(out);
    // Little-endian fields: id, revision, M, N, then size and two characters for the string
    // terminator and the same for the line terminator. That is 14 bytes; the two resizes add the
    // blanks up to 32 and three zero pointers up to 44.
    Bytes expected = hex("55 3a 00 00 0c 00 03 00 01 00 20 01 0a 20");
    expected.resize(32, 0x20);
    expected.resize(44, 0);
    // The length 0x0A counts itself: 2 + 7 for the text + 1 for the NUL. The last two zeros are
    // the end field. The total of 56 is a multiple of 4, so no padding follows.
    append(expected, std::string("\x0A\x00UNITS m\0\0\0", 12));
    EXPECT_TRUE(same_bytes(expected, to_bytes(out.str())));
    EXPECT_EQ(fd.trace_pointer_sub_block_size, 12);

    fd.trace_pointers = {100, 200, 0xFFFFFFFF};
    // The pointers are patched in place in bytes 32 to 43 of what was already written, so the
    // stream must be seekable. The comparison of the whole output shows that nothing else moved
    // and nothing was appended.
    fd.write_trace_pointers(out);
    put_le32(expected, 32, 100);
    put_le32(expected, 36, 200);
    put_le32(expected, 40, 0xFFFFFFFF);
    EXPECT_TRUE(same_bytes(expected, to_bytes(out.str())));
}

TEST(File_Descriptor, write_pads_the_strings_to_a_multiple_of_4) {
    // Four consecutive lengths cover every remainder: 43, 44, 45 and 46 bytes grow to 44, 44, 48
    // and 48.
    for (std::size_t n : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(n);
        File_Descriptor fd;
        fd.number_of_traces = 1;
        fd.trace_pointers = {0};
        fd.strings.set_keyword("K", std::string(n, 'v'));   // entry 2 + 3 + n, end field 2
        std::ostringstream out;
        fd.write(out);
        const std::string s = out.str();
        // 36 is the fixed part of 32 bytes plus one pointer.
        const std::size_t unpadded = 36 + 7 + n;
        EXPECT_EQ(s.size(), (unpadded + 3) / 4 * 4);
        // The padding comes after the end field and is made of blanks, not zeros. With n = 1 it is
        // empty.
        EXPECT_EQ(s.substr(unpadded), std::string(s.size() - unpadded, ' '));
    }
}

TEST(File_Descriptor, print_of_a_new_block) {
    File_Descriptor fd;
    // With a terminator size of 1 one character is printed, without the words First or Second. The
    // headings of both sub-blocks appear even when there is nothing below them.
    EXPECT_EQ(printed(fd),
              "File descriptor block id: 0x3a55\n"
              "Revision number: 0\n"
              "Size of trace pointer sub-block (in bytes) = 0\n"
              "Number of traces = 0\n"
              "Size of string terminator = 1\n"
              "String terminator character (decimal equivalent): 0\n"
              "Size of line terminator = 1\n"
              "Line terminator character (decimal equivalent): 10\n"
              "\n"
              "Trace Pointer Sub-block of File Descriptor Block\n"
              "Trace   Offset\n"
              "Number  (in bytes)\n"
              "\n"
              "String Sub-block of File Descriptor Block\n");
}

TEST(File_Descriptor, print_variants) {
    File_Descriptor fd;
    // The id is printed without leading zeros, as 0xa0b. The terminator characters below are
    // printed as signed numbers, and any size other than 1, here 2 and 0, prints both of them.
    fd.block_id = 0x0A0B;
    fd.revision_number = -1;
    fd.trace_pointer_sub_block_size = 65532;
    fd.number_of_traces = 65535;
    fd.string_terminator_size = 2;
    fd.first_string_terminator = 13;
    fd.second_string_terminator = -1;
    fd.line_terminator_size = 0;
    fd.first_line_terminator = -128;
    fd.second_line_terminator = 127;
    // The table follows the vector and not number_of_traces: two rows, although N is 65535. Rows
    // are numbered from 1.
    fd.trace_pointers = {4294967295u, 7};
    fd.strings.set_keyword("UNITS", "m");
    EXPECT_EQ(printed(fd),
              "File descriptor block id: 0xa0b\n"
              "Revision number: -1\n"
              "Size of trace pointer sub-block (in bytes) = 65532\n"
              "Number of traces = 65535\n"
              "Size of string terminator = 2\n"
              "First string terminator character (decimal equivalent): 13\n"
              "Second string terminator character (decimal equivalent): -1\n"
              "Size of line terminator = 0\n"
              "First line terminator character (decimal equivalent): -128\n"
              "Second line terminator character (decimal equivalent): 127\n"
              "\n"
              "Trace Pointer Sub-block of File Descriptor Block\n"
              "Trace   Offset\n"
              "Number  (in bytes)\n"
              "1   4294967295\n"
              "2   7\n"
              "\n"
              "String Sub-block of File Descriptor Block\n"
              "UNITS:  m\n");
    // The stream is back in decimal after the block id.
    std::ostringstream out;
    fd.print(out);
    // 255 would come out as "ff" if print left the stream in hexadecimal.
    out << 255;
    EXPECT_EQ(out.str().substr(out.str().size() - 3), "255");
}

TEST(File_Descriptor, delete_traces_removes_a_range_of_pointers) {
    File_Descriptor fd;
    fd.trace_pointers = {10, 20, 30, 40, 50};
    fd.number_of_traces = 5;
    fd.trace_pointer_sub_block_size = 20;
    // Indices count from 0 and both ends are included, so 20, 30 and 40 go. M stays at 20 because
    // deleting only lowers the count; the two free places become spare room until write computes M
    // again.
    fd.delete_traces(1, 3);
    EXPECT_EQ(fd.trace_pointers, (std::vector<std::uint32_t>{10, 50}));
    EXPECT_EQ(fd.number_of_traces, 2);
    EXPECT_EQ(fd.trace_pointer_sub_block_size, 20);
    fd.delete_traces(0, 0);
    EXPECT_EQ(fd.trace_pointers, (std::vector<std::uint32_t>{50}));
    EXPECT_EQ(fd.number_of_traces, 1);

    const std::string message = "Class File_Descriptor, Function delete_traces. Error in range of indices.";
    // One pointer is left, so only the range 0 to 0 is valid. 0xFFFFFFFF is there because adding 1
    // to it in 32 bits gives 0, which could slip through a careless range check.
    for (auto [first, last] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {1, 0}, {0xFFFFFFFF, 0}}) {
        SCOPED_TRACE(std::to_string(first) + " " + std::to_string(last));
        expect_invalid_argument([&] { fd.delete_traces(first, last); }, message);
        EXPECT_EQ(fd.trace_pointers.size(), 1u);
        EXPECT_EQ(fd.number_of_traces, 1);
    }
    // Removing the last pointer is allowed. After that no range is valid, not even 0 to 0.
    fd.delete_traces(0, 0);
    expect_invalid_argument([&] { fd.delete_traces(0, 0); }, message);
}

TEST(File_Descriptor, units_come_from_the_keyword) {
    File_Descriptor fd;
    fd.strings.set_keyword("UNITS", "FEET");
    EXPECT_EQ(fd.get_units(), "FEET");
    fd.strings.delete_keyword("UNITS");
    // The capture starts after the deletion, so it holds only what get_units causes: a missing
    // keyword gives an empty string and a message on stderr, not an exception.
    Stderr_Capture err;
    EXPECT_EQ(fd.get_units(), "");
    EXPECT_EQ(err.text(), "Class: String_Block   Function: get_value   Error: Keyword UNITS not found.\n");
}
