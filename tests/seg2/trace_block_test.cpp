// Trace_Block: defaults, the descriptor checks in order, the RMS value, the trace report and
// writing with both sizes recomputed.

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seg2/trace_block.h"
#include "support/expectations.h"
#include "support/seg2_builder.h"

using namespace seg2test;

namespace {

// Checks a Trace_Block held in memory against exact values, texts and bytes. The helpers here
// build traces by setting public fields directly, so a case can hold sizes and counts that
// contradict each other. Most of the tests walk a table or a list of values under SCOPED_TRACE,
// which puts the case into a failure message. The RMS tests compute a plain reference sum beside
// the call, and the writing tests compare the stream with the sizes left in the object. The last
// test takes its input from Seg2_Builder and reads the descriptor before the data, since the
// samples are found through it.
Trace_Block header(std::uint16_t id, std::uint16_t size, std::uint32_t data_size, std::uint32_t samples,
                   std::uint8_t format) {
    Trace_Block t;
    t.block_id = id;
    t.block_size = size;
    t.data_block_size = data_size;
    t.number_of_samples = samples;
    t.data_format = format;
    return t;
}

// Sets the format, the count and the samples together so that they agree. Both block sizes keep
// their defaults, so a test that prints or writes them sets its own first.
Trace_Block int16_trace(const std::vector<std::int16_t>& samples) {
    Trace_Block t;
    t.data_format = 1;
    t.number_of_samples = static_cast<std::uint32_t>(samples.size());
    t.samples_int16.assign(samples.begin(), samples.end());
    return t;
}

std::string printed(const Trace_Block& t) {
    std::ostringstream out;
    t.print(out);
    return out.str();
}

}  // namespace

TEST(Trace_Block, a_new_trace) {
    const Trace_Block t;
    EXPECT_EQ(t.block_id, 0x4422);
    EXPECT_EQ(t.block_size, 32);
    EXPECT_EQ(t.data_block_size, 0u);
    EXPECT_EQ(t.number_of_samples, 0u);
    // The default format is a blank, which check_descriptor refuses in the "format blank" case
    // below, so a new trace needs a format before it can pass.
    EXPECT_EQ(t.data_format, 0x20);
    // The 19 reserved bytes complete the fixed part: 2 + 2 + 4 + 4 + 1 + 19 = 32, the default
    // block size.
    EXPECT_EQ(std::string(t.reserved.begin(), t.reserved.end()), std::string(19, ' '));
    EXPECT_TRUE(t.strings.empty());
}

TEST(Trace_Block, descriptor_checks_in_order) {
    const std::string bad_id = "In the trace descriptor block, the block id is incorrect.";
    const std::string bad_size = "The size of the trace descriptor block is wrong.";
    const std::string bad_data = "The size of the data block is wrong.";
    const std::string segd = "SEG-D data: number of samples is not a multiple of 4.";
    const std::string bad_format = "The format of the data is not recognized.";
    struct Case {
        const char* name;
        Trace_Block trace;
        std::string message;   // empty: passes
    };
    // Cases with several wrong fields fix the order: id, block size, data size, SEG-D count,
    // format. Sizes are checked only for being multiples of 4, so 34 and 6 fail while 0 and 28
    // pass. The data size is not compared with the sample count either: 0 bytes with 1000 samples
    // passes.
    const std::vector<Case> cases = {
        {"id in the other byte order", header(0x2244, 32, 0, 0, 1), bad_id},
        {"id and every other field wrong", header(0, 34, 6, 6, 3), bad_id},
        {"size 34", header(0x4422, 34, 0, 0, 1), bad_size},
        {"size 34 and format wrong", header(0x4422, 34, 0, 0, 0x20), bad_size},
        {"data size 6", header(0x4422, 32, 6, 0, 1), bad_data},
        {"data size 6 and SEG-D count wrong", header(0x4422, 32, 6, 6, 3), bad_data},
        {"SEG-D with 6 samples", header(0x4422, 32, 0, 6, 3), segd},
        {"format 0", header(0x4422, 32, 0, 0, 0), bad_format},
        {"format 6", header(0x4422, 32, 0, 0, 6), bad_format},
        {"format blank", header(0x4422, 32, 0, 0, 0x20), bad_format},
        {"format 255", header(0x4422, 32, 0, 0, 0xFF), bad_format},
        {"size 0", header(0x4422, 0, 0, 0, 1), ""},
        {"size 28", header(0x4422, 28, 0, 0, 2), ""},
        {"data size 0 with 1000 samples", header(0x4422, 88, 0, 1000, 4), ""},
        {"SEG-D with 8 samples", header(0x4422, 32, 20, 8, 3), ""},
        {"format 5, any count", header(0x4422, 65532, 16, 3, 5), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message.empty()) {
            EXPECT_NO_THROW(c.trace.check_descriptor());
        } else {
            expect_invalid_argument([&] { c.trace.check_descriptor(); }, c.message);
        }
    }
}

// The expected value is the root mean square times the descaling factor, divided by the stack
// count. For 3 and -4 the mean square is (9 + 16) / 2 = 12.5; a factor of 2 with a stack of 4 then
// halves the root. A stack that is 0, missing or not a number counts as 1, and so does a missing
// factor, but a factor of 0 is used as it is and gives 0.
TEST(Trace_Block, rms_value) {
    struct Case {
        const char* name;
        Trace_Block trace;
        std::vector<std::pair<const char*, const char*>> keywords;
        double value;
        std::string err;
    };
    Trace_Block f4;
    f4.data_format = 4;
    f4.number_of_samples = 4;
    f4.samples_float32 = {1, -1, 1, -1};
    Trace_Block f2;
    f2.data_format = 2;
    f2.number_of_samples = 1;
    // The square of this sample does not fit in 32 bits, and its magnitude, 2147483648, has no
    // positive 32-bit counterpart. The value must be widened before it is negated or squared.
    f2.samples_int32 = {INT32_MIN};
    Trace_Block f5;
    f5.data_format = 5;
    f5.number_of_samples = 2;
    f5.samples_float64 = {3, 4};
    Trace_Block empty4;
    // With no samples a plain mean would be 0 / 0, a NaN; the expected result is 0.
    empty4.data_format = 4;
    // When both keywords are missing the notices must come in this order, so the factor is looked
    // up before the stack. A keyword that is present but unreadable, such as a stack of "x4",
    // gives no notice.
    const std::string no_df = "Class: String_Block   Function: get_value   Error: Keyword DESCALING_FACTOR not found.\n";
    const std::string no_stack = "Class: String_Block   Function: get_value   Error: Keyword STACK not found.\n";
    const std::vector<Case> cases = {
        {"3 and -4", int16_trace({3, -4}), {{"DESCALING_FACTOR", "2"}, {"STACK", "1"}}, std::sqrt(12.5) * 2, ""},
        {"stack 0", int16_trace({3, -4}), {{"DESCALING_FACTOR", "2"}, {"STACK", "0"}}, std::sqrt(12.5) * 2, ""},
        {"stack missing", int16_trace({3, -4}), {{"DESCALING_FACTOR", "2"}}, std::sqrt(12.5) * 2, no_stack},
        {"stack 4", int16_trace({3, -4}), {{"DESCALING_FACTOR", "2"}, {"STACK", "4"}}, std::sqrt(12.5) / 2, ""},
        {"stack not a number", int16_trace({3, -4}), {{"DESCALING_FACTOR", "2"}, {"STACK", "x4"}},
         std::sqrt(12.5) * 2, ""},
        {"descaling factor missing", int16_trace({3, -4}), {{"STACK", "1"}}, std::sqrt(12.5), no_df},
        {"descaling factor 0", int16_trace({3, -4}), {{"DESCALING_FACTOR", "0"}, {"STACK", "1"}}, 0, ""},
        {"both missing", int16_trace({3, -4}), {}, std::sqrt(12.5), no_df + no_stack},
        {"descaling factor with exponent", int16_trace({2}), {{"DESCALING_FACTOR", "2.5E-003"}}, 0.005, no_stack},
        {"format 4", f4, {{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}, 1, ""},
        {"most negative 32-bit sample", f2, {{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}, 2147483648.0, ""},
        {"format 5", f5, {{"DESCALING_FACTOR", "-1"}, {"STACK", "1"}}, -std::sqrt(12.5), ""},
        {"no samples", int16_trace({}), {{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}, 0, ""},
        {"no samples, format 4", empty4, {{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const and set_keyword changes the trace, so the keywords go into a copy.
        Trace_Block t = c.trace;
        for (auto [k, v] : c.keywords) t.strings.set_keyword(k, v);
        // Starts after the keywords are set, so that the text compared below comes from rms_value
        // alone.
        Stderr_Capture err;
        const double v = t.rms_value();
        EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_FALSE(std::isnan(v));
        EXPECT_EQ(err.text(), c.err);
    }
}

// The squares are added in the order of the samples: with a large square first, the small ones
// that follow are each lost or kept by rounding, so any other order gives another value. Lengths
// around the blocks the sum is worked out in, for every format with a mean square.
TEST(Trace_Block, rms_value_adds_the_squares_in_order) {
    for (std::uint32_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 1001u}) {
        SCOPED_TRACE(n);
        std::vector<double> values(n);
        // 1e8 squared is 1e16, where neighbouring doubles are 2 apart. The second value, 1.5, adds
        // 2.25 and is rounded to 2, while 0.75 at index 5 adds 0.5625 and is lost. Adding the
        // small squares together first would keep such parts and change the result.
        for (std::uint32_t i = 0; i < n; ++i) values[i] = i == 0 ? 1e8 : (i % 3 == 0 ? -1.0 : 0.75) * (i % 5 + 1);
        double sum = 0.0;
        for (double v : values) sum += v * v;
        const double expected = std::sqrt(sum / n);
        Trace_Block f4, f5, i2;
        f4.data_format = 4;
        f5.data_format = 5;
        i2.data_format = 2;
        for (Trace_Block* t : {&f4, &f5, &i2}) t->number_of_samples = n;
        for (double v : values) {
            // The cast loses nothing: 1e8 and these small multiples of 0.25 are exact in a float,
            // so formats 4 and 5 share one expected value.
            f4.samples_float32.push_back(static_cast<float>(v));
            f5.samples_float64.push_back(v);
        }
        // The arguments 1.0 and 1 leave the root unscaled and need no keywords. EXPECT_EQ is used
        // because the tolerance of EXPECT_DOUBLE_EQ could hide a changed order of summation.
        EXPECT_EQ(f4.rms_value(1.0, 1), expected);
        EXPECT_EQ(f5.rms_value(1.0, 1), expected);
        double int_sum = 0.0;
        for (std::uint32_t i = 0; i < n; ++i) {
            // Whole numbers need their own sequence: 1e8 first, then values from -3 to 3. Both
            // factors are cast before multiplying, since 1e16 would overflow a 32-bit product.
            const std::int32_t k = i == 0 ? 100000000 : static_cast<std::int32_t>(i % 7) - 3;
            i2.samples_int32.push_back(k);
            int_sum += static_cast<double>(k) * static_cast<double>(k);
        }
        EXPECT_EQ(i2.rms_value(1.0, 1), std::sqrt(int_sum / n));
    }
}

// 16-bit samples are summed as integers: the same bits as the sum in order, at the extremes of
// the format and at lengths around the one where the integer sum could outgrow a double.
TEST(Trace_Block, rms_value_of_16_bit_samples_is_the_sum_in_order) {
    // The largest square is 32768 * 32768 = 2^30, so 2^23 samples can sum to at most 2^53, the
    // limit up to which a double holds each whole number. The last three lengths lie just below,
    // at and just above that count.
    for (std::uint32_t n : {1u, 2u, 1001u, (1u << 23) - 1, 1u << 23, (1u << 23) + 5}) {
        SCOPED_TRACE(n);
        Trace_Block t;
        t.data_format = 1;
        t.number_of_samples = n;
        t.samples_int16.resize(n);
        std::uint32_t state = 12345;
        for (std::uint32_t i = 0; i < n; ++i) {
            // A fixed seed and unsigned arithmetic that wraps at 2^32 give the same samples on
            // each run. The upper 16 bits become the sample, and every fourth sample is replaced
            // by the extreme value.
            state = state * 1664525u + 1013904223u;
            t.samples_int16[i] = i % 4 == 0 ? std::int16_t(-32768) : static_cast<std::int16_t>(state >> 16);
        }
        double sum = 0.0;
        for (std::int16_t v : t.samples_int16) sum += static_cast<double>(v) * static_cast<double>(v);
        EXPECT_EQ(t.rms_value(1.0, 1), std::sqrt(sum / n));
    }
}

// The RMS line holds the number as a stream of precision 2 in scientific notation writes it,
// whatever the value: infinities and NaNs of either sign, the smallest and largest numbers.
TEST(Trace_Block, report_rms_line_as_a_stream_writes_the_number) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double descaling : {1.0, -1.0, 0.0, -0.0, nan, -nan, inf, -inf, 1e-310, 4.9e-324, 1e300, 9.995, 0.0049999}) {
        SCOPED_TRACE(descaling);
        Trace_Block t = int16_trace({3, -4});
        // With a stack of 1 the report's number is the root times the factor, the same product
        // that goes into the reference stream below.
        t.strings.set_keyword("STACK", "1");
        std::ostringstream number;
        number.precision(2);
        number.setf(std::ios::scientific, std::ios::floatfield);
        number << std::sqrt(12.5) * descaling;
        const double d = descaling;
        char text[64];
        // 17 significant digits are enough for a finite double to be read back from the keyword
        // text unchanged, including the subnormal values in the list.
        std::snprintf(text, sizeof text, "%.17g", d);
        // The sign of a NaN is spelled out here, so the case does not depend on how the library's
        // printf writes it.
        t.strings.set_keyword("DESCALING_FACTOR", std::signbit(d) && std::isnan(d) ? "-nan" : text);
        const std::string report = printed(t);
        const std::string line = "RMS value of trace = " + number.str() + "\n";
        // The RMS line is the last of the report. This check stops the test before the unsigned
        // subtraction below could wrap and make substr throw.
        ASSERT_GE(report.size(), line.size());
        EXPECT_EQ(report.substr(report.size() - line.size()), line);
    }
}

TEST(Trace_Block, report) {
    Trace_Block t = int16_trace({3, -4});
    // Neither size fits a trace of two samples; the report shows the stored fields and recomputes
    // nothing.
    t.block_size = 88;
    t.data_block_size = 4000;
    // Set before DESCALING_FACTOR but expected after it, so the report does not follow the order
    // in which keywords were set.
    t.strings.set_keyword("STACK", "1");
    t.strings.set_keyword("DESCALING_FACTOR", "2");
    EXPECT_EQ(printed(t),
              "Trace descriptor block id: 0x4422\n"
              "Size of trace descriptor block (in bytes) = 88\n"
              "Size of data block (in bytes) = 4000\n"
              "Number of samples = 2\n"
              "Data format: 16-bit fixed point\n"
              "\n"
              "String Sub-block of Trace Block\n"
              "DESCALING_FACTOR:  2\n"
              "STACK:  1\n"
              "RMS value of trace = 7.07e+00\n");

    // The RMS number leaves the stream as it was.
    std::ostringstream out;
    // A precision of 2 left behind would print 3.1, and scientific notation left behind would
    // print 3.1416e+00. The expected 3.142 1e-10 is 11 characters long, hence the 11 below.
    out.precision(4);
    t.print(out);
    out << 3.14159265 << ' ' << 1e-10;
    EXPECT_EQ(out.str().substr(out.str().size() - 11), "3.142 1e-10");

    // An unknown format: its line alone, then the keywords and nothing else.
    Trace_Block odd = header(0x4422, 32, 0, 0, 9);
    odd.strings.set_keyword("UNITS", "m");
    EXPECT_EQ(printed(odd),
              "Trace descriptor block id: 0x4422\n"
              "Size of trace descriptor block (in bytes) = 32\n"
              "Size of data block (in bytes) = 0\n"
              "Number of samples = 0\n"
              "Data format: \n"
              "String Sub-block of Trace Block\n"
              "UNITS:  m\n");

    // Format 3 has no RMS line.
    Trace_Block segd = header(0x4422, 32, 12, 4, 3);
    // Four samples of 20 bits take 4 * 20 / 8 = 10 bytes; the data size of 12 includes the fill to
    // a multiple of 4.
    segd.segd_bytes.assign(10, 1);
    segd.segd_byte_count = 10;
    const std::string report = printed(segd);
    // The text ends at the heading because this trace has no keywords, so an RMS line after it
    // would make the comparison fail.
    const std::string tail = "Data format: 20-bit floating point (SEG-D)\n\nString Sub-block of Trace Block\n";
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

// Appended at the end of the output; both sizes recomputed, in the file and in memory.
TEST(Trace_Block, write_appends_and_recomputes_both_sizes) {
    std::ostringstream out;
    out << std::string(52, 'x');
    Trace_Block t = int16_trace({1, 2, 3, 4, 5});
    // Both sizes start out wrong, so the values checked after write must have come from write
    // itself.
    t.block_size = 4;
    t.data_block_size = 9999;
    t.reserved.fill(0xAB);
    t.strings.set_keyword("UNITS", "ab");   // 32 + 11 + 2 = 45 bytes
    const std::uint32_t offset = t.write(out, 1, '\0', ' ');
    EXPECT_EQ(offset, 52u);
    EXPECT_EQ(t.block_size, 48);
    EXPECT_EQ(t.data_block_size, 12u);

    Bytes expected = to_bytes(std::string(52, 'x'));
    // Low byte first: the id, 0x30 = 48 for the descriptor block, 0x0c = 12 for the data, 5
    // samples and format 1. The 45 bytes of descriptor are filled up to 48 and the 10 bytes of
    // samples to 12.
    append(expected, hex("22 44 30 00 0c 00 00 00 05 00 00 00 01"));
    append(expected, Bytes(19, 0xAB));
    // The entry length of 11 counts its own 2 bytes, the 8 of the text and the terminator. The
    // next two zeros end the list and three blanks fill the block. The explicit 16 is needed
    // because the literal contains zero bytes.
    append(expected, std::string("\x0B\x00UNITS ab\0\0\0   ", 16));
    append(expected, int16_bytes({1, 2, 3, 4, 5}));
    append(expected, std::string("  "));
    EXPECT_TRUE(same_bytes(expected, to_bytes(out.str())));
}

TEST(Trace_Block, written_data_block_sizes_by_format) {
    struct Case {
        const char* name;
        std::uint8_t format;
        std::uint32_t samples;
        std::uint32_t data_block_size;
    };
    // Only formats 1 and 3 can need fill: three 16-bit samples take 6 bytes and become 8, four
    // SEG-D samples take 10 and become 12. No samples means no data bytes at all.
    const std::vector<Case> cases = {
        {"format 1, 3 samples", 1, 3, 8}, {"format 1, 4 samples", 1, 4, 8},   {"format 2, 3 samples", 2, 3, 12},
        {"format 3, 4 samples", 3, 4, 12}, {"format 3, 8 samples", 3, 8, 20}, {"format 4, 1 sample", 4, 1, 4},
        {"format 5, 3 samples", 5, 3, 24}, {"format 4, none", 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace_Block t;
        t.data_format = c.format;
        t.number_of_samples = c.samples;
        // Just the container that belongs to the format is filled; the others stay empty. The
        // SEG-D byte count is a field of its own and is set along with its bytes.
        t.samples_int16.assign(c.format == 1 ? c.samples : 0, 7);
        t.samples_int32.assign(c.format == 2 ? c.samples : 0, 7);
        t.segd_byte_count = c.format == 3 ? c.samples * 20 / 8 : 0;
        t.segd_bytes.assign(t.segd_byte_count, 7);
        t.samples_float32.assign(c.format == 4 ? c.samples : 0, 7);
        t.samples_float64.assign(c.format == 5 ? c.samples : 0, 7);
        std::ostringstream out;
        t.write(out, 1, '\0', ' ');
        // 32 fixed bytes and the 2-byte end of the empty string list make 34, which is filled to
        // 36.
        EXPECT_EQ(t.block_size, 36);
        EXPECT_EQ(t.data_block_size, c.data_block_size);
        EXPECT_EQ(out.str().size(), 36u + c.data_block_size);
        EXPECT_EQ(get_le32(to_bytes(out.str()), 4), c.data_block_size);
    }
}

// A data block size in the file plays no part in reading: the samples are counted by the
// number of samples and found after the descriptor block.
TEST(Trace_Block, read_data_uses_the_sample_count) {
    Seg2_Builder b;
    b.add_trace().float64_samples({1.5, -2.5, 3.5});
    // Three doubles take 24 bytes, so 16 is false but still a multiple of 4 and passes
    // check_descriptor. The builder writes the samples in full whatever this field says.
    b.traces[0].data_block_size = 16;
    const Seg2_Image img = b.build();
    std::istringstream in(to_string(img.bytes));
    Trace_Block t;
    t.read_descriptor(in, static_cast<std::uint32_t>(img.traces[0].offset), 1);
    t.check_descriptor();
    // Needs read_descriptor to have run on the same trace, because the call itself passes no
    // format, count or block size.
    t.read_data(in, static_cast<std::uint32_t>(img.traces[0].offset));
    EXPECT_EQ(t.samples_float64, (std::vector<double>{1.5, -2.5, 3.5}));
    EXPECT_EQ(t.data_block_size, 16u);
}
