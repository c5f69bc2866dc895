// Trace arithmetic: scaling and stacking in each sample format, the compatibility tests of
// traces, file descriptor blocks and records, and their messages in order.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expectations.h"
#include "support/report_texts.h"
#include "seg2/seg2record.h"

using seg2test::expect_invalid_argument;

namespace {

using Keywords = std::map<std::string, std::string>;

// The ends of the two integer ranges are where sums and products wrap around, and the expected
// values below are written in terms of them.
constexpr std::int16_t i16_max = std::numeric_limits<std::int16_t>::max();
constexpr std::int16_t i16_min = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();

// The builders use this set by default, so two traces built without further arguments differ at
// most in samples and format and pass the compatibility test without a message.
const Keywords standard_keywords = {{"DELAY", "0"},           {"DESCALING_FACTOR", "1"},
                                    {"SAMPLE_INTERVAL", "0.001"}, {"RECEIVER_LOCATION", "1 2 3"},
                                    {"SOURCE_LOCATION", "4 5 6"}, {"STACK", "1"}};

std::string not_found(const std::string& k) { return seg2test::not_found_notice(k); }

void put_keywords(Trace_Block& t, const Keywords& k) {
    for (const auto& kv : k) t.strings.set_keyword(kv.first, kv.second);
}

// The count is taken from the vector, so it always matches the array. Passing other keywords
// replaces the whole default set and does not add to it.
Trace_Block int16_trace(const std::vector<std::int16_t>& v, const Keywords& k = standard_keywords) {
    Trace_Block t;
    t.data_format = 1;
    t.number_of_samples = static_cast<std::uint32_t>(v.size());
    t.samples_int16.assign(v.begin(), v.end());
    put_keywords(t, k);
    return t;
}
Trace_Block int32_trace(const std::vector<std::int32_t>& v, const Keywords& k = standard_keywords) {
    Trace_Block t;
    t.data_format = 2;
    t.number_of_samples = static_cast<std::uint32_t>(v.size());
    t.samples_int32.assign(v.begin(), v.end());
    put_keywords(t, k);
    return t;
}
Trace_Block float32_trace(const std::vector<float>& v, const Keywords& k = standard_keywords) {
    Trace_Block t;
    t.data_format = 4;
    t.number_of_samples = static_cast<std::uint32_t>(v.size());
    t.samples_float32.assign(v.begin(), v.end());
    put_keywords(t, k);
    return t;
}
Trace_Block float64_trace(const std::vector<double>& v, const Keywords& k = standard_keywords) {
    Trace_Block t;
    t.data_format = 5;
    t.number_of_samples = static_cast<std::uint32_t>(v.size());
    t.samples_float64.assign(v.begin(), v.end());
    put_keywords(t, k);
    return t;
}
Trace_Block segd_trace(std::uint32_t samples, const Keywords& k = standard_keywords) {
    Trace_Block t;
    t.data_format = 3;
    t.number_of_samples = samples;
    // A sample takes two and a half bytes, so 4 samples need 10. The multiplication comes first
    // because 5 / 2 in integers would give 2 and lose the half byte.
    t.segd_byte_count = samples * 5 / 2;
    t.segd_bytes.assign(t.segd_byte_count, 0x5A);
    put_keywords(t, k);
    return t;
}

// A null units pointer leaves UNITS out altogether, whereas an empty string would set it to an
// empty value. The traces are copied, so later changes to the record do not reach the originals.
seg2record record_of(const std::vector<Trace_Block>& traces, const char* units = "m") {
    seg2record r;
    if (units) r.strings.set_keyword("UNITS", units);
    for (const auto& t : traces) {
        r.traces.push_back(t);
        r.trace_pointers.push_back(0);
    }
    r.number_of_traces = static_cast<std::uint16_t>(traces.size());
    return r;
}

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

}  // namespace

// The factor loses its fraction before the multiplication, so 0.5 and -0.9 become 0 and clear the
// trace, and 2.9 acts as 2. The product keeps its low 16 bits: 20000 * 2 = 40000, less 65536, is
// -25536. The lowest value times -1 is 32768, which wraps back to -32768.
TEST(Scale, sixteen_bit_fixed_point_multiplies_by_the_truncated_factor_and_wraps) {
    struct Case {
        double factor;
        std::vector<std::int16_t> in, out;
    };
    const Case cases[] = {
        {2.0, {i16_max, -3, 0, 100, i16_min}, {-2, -6, 0, 200, 0}},
        {0.5, {100, -100, 1}, {0, 0, 0}},
        {2.9, {3, -4, 20000}, {6, -8, -25536}},
        {-1.5, {5, i16_min, i16_max}, {-5, i16_min, -i16_max}},
        {-0.9, {7}, {0}},
        {1.0, {i16_min, i16_max}, {i16_min, i16_max}},
        {40000.0, {1, -1}, {-25536, 25536}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("factor " + std::to_string(c.factor));
        Trace_Block t = int16_trace(c.in);
        t.scale(c.factor);
        EXPECT_EQ(t.samples_int16, c.out);
        // Scaling changes samples only. DESCALING_FACTOR and the other keywords stay as they were,
        // so a caller who wants them to reflect the scaling has to edit them separately.
        EXPECT_EQ(t.strings.entries(), int16_trace({}).strings.entries());
    }
}

// The same rule with 32 bits: 1000000000 * 3 = 3000000000, less 2^32, is -1294967296. The factor
// 2147483647.9 is cut to the largest 32-bit integer, and twice that wraps to -2.
TEST(Scale, thirty_two_bit_fixed_point_multiplies_by_the_truncated_factor_and_wraps) {
    struct Case {
        double factor;
        std::vector<std::int32_t> in, out;
    };
    const Case cases[] = {
        {2.0, {i32_max, -5, i32_min}, {-2, -10, 0}},
        {0.5, {100, -100}, {0, 0}},
        {2.9, {3, -4}, {6, -8}},
        {-1.5, {i32_min, 7, i32_max}, {i32_min, -7, -i32_max}},
        {3.0, {1000000000}, {-1294967296}},
        {2147483647.9, {1, 2}, {i32_max, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("factor " + std::to_string(c.factor));
        Trace_Block t = int32_trace(c.in);
        t.scale(c.factor);
        EXPECT_EQ(t.samples_int32, c.out);
    }
}

// A factor whose truncated integer lies outside the signed 32-bit range multiplies fixed-point
// samples by that integer reduced modulo 2^32 (the wrap-around product); NaN and the
// infinities multiply by 0.
TEST(Scale, factor_outside_the_32_bit_range) {
    struct Case {
        const char* name;
        double factor;
        std::vector<std::int16_t> in16, out16;
        std::vector<std::int32_t> in32, out32;
    };
    // 2^32 + 2 leaves the remainder 2, so 3 becomes 6. -2^31 - 1 leaves 2^31 - 1, whose low 16
    // bits are all ones; a 16-bit 1 therefore becomes -1, while a 32-bit 1 becomes the largest
    // value. 1e300 is a multiple of 2^32, as every double of that size is, and so gives 0 without
    // a special case.
    const Case cases[] = {
        {"2^32 + 2", 4294967298.0, {3, i16_min}, {6, 0}, {3, i32_min}, {6, 0}},
        {"2^31", 2147483648.0, {1, 3}, {0, 0}, {1, 3}, {i32_min, i32_min}},
        {"-2^31 - 1", -2147483649.0, {1, 2}, {-1, -2}, {1, 2}, {i32_max, -2}},
        {"-2^32 - 1", -4294967297.0, {5, i16_min}, {-5, i16_min}, {5, i32_min}, {-5, i32_min}},
        {"2^40 + 3", 1099511627779.0, {3, -7}, {9, -21}, {3, -7}, {9, -21}},
        {"2^32 + 0.5", 4294967296.5, {3, -7}, {0, 0}, {3, -7}, {0, 0}},
        {"1e300", 1e300, {3, -7}, {0, 0}, {3, -7}, {0, 0}},
        {"-1e300", -1e300, {3, -7}, {0, 0}, {3, -7}, {0, 0}},
        {"NaN", not_a_number, {3, -7}, {0, 0}, {3, -7}, {0, 0}},
        {"+infinity", inf, {3, -7}, {0, 0}, {3, -7}, {0, 0}},
        {"-infinity", -inf, {3, -7}, {0, 0}, {3, -7}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same factor is put to both integer formats, because the 16-bit result must agree
        // with the low half of the 32-bit product.
        Trace_Block a = int16_trace(c.in16);
        a.scale(c.factor);
        EXPECT_EQ(a.samples_int16, c.out16);
        Trace_Block b = int32_trace(c.in32);
        b.scale(c.factor);
        EXPECT_EQ(b.samples_int32, c.out32);
    }
}

TEST(Scale, floating_point_formats) {
    // Format 4 rounds the factor to single precision first and keeps the single-precision
    // product; 3 * 0.3 shows the difference from a product taken in double precision.
    const float f = 0.3f;
    // Checks that the chosen numbers do tell the two ways of computing apart; otherwise the case
    // with 0.3 would pass for either of them.
    ASSERT_NE(3.0f * f, static_cast<float>(3.0 * 0.3));
    struct Case {
        double factor;
        std::vector<float> in4, out4;
        std::vector<double> in5, out5;
    };
    // The double format multiplies by the factor as given. In the last case the two formats reach
    // infinity by different ways: 1e300 is already too large for a float when the factor is
    // rounded, while in double precision it is the product 1e310 that overflows.
    const Case cases[] = {
        {0.5, {3.0f, -1.0f}, {1.5f, -0.5f}, {3.0, -1.0}, {1.5, -0.5}},
        {0.3, {3.0f, 7.0f}, {3.0f * f, 7.0f * f}, {3.0, 7.0}, {3.0 * 0.3, 7.0 * 0.3}},
        {-1.0, {0.0f, 2.5f}, {-0.0f, -2.5f}, {1e300, -2.5}, {-1e300, 2.5}},
        {1e300, {1.0f}, {std::numeric_limits<float>::infinity()}, {1e10}, {inf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("factor " + std::to_string(c.factor));
        Trace_Block t4 = float32_trace(c.in4);
        t4.scale(c.factor);
        EXPECT_EQ(t4.samples_float32, c.out4);
        Trace_Block t5 = float64_trace(c.in5);
        t5.scale(c.factor);
        EXPECT_EQ(t5.samples_float64, c.out5);
    }
}

// SEG-D data is refused by an exception before a byte changes. An unknown code is no error but a
// call without effect.
TEST(Scale, segd_is_refused_and_other_codes_are_left_alone) {
    Trace_Block t = segd_trace(4);
    const auto bytes = t.segd_bytes;
    expect_invalid_argument([&] { t.scale(2.0); }, "Scaling is not implemented for data in SEG-D format.");
    EXPECT_EQ(t.segd_bytes, bytes);

    // The trace is built as format 1 and then relabelled, so it still has 16-bit samples. That
    // they stay 5 and 6 shows that scale goes by the format code and not by which array is filled.
    Trace_Block other = int16_trace({5, 6});
    other.data_format = 7;
    EXPECT_NO_THROW(other.scale(2.0));
    EXPECT_EQ(other.samples_int16, (std::vector<std::int16_t>{5, 6}));
}

// Traces are scaled in order, and there is no return to the old state when one fails. The first
// trace is already tripled when the SEG-D trace throws, and the third is never reached. A caller
// who needs all or nothing must look at the formats beforehand.
TEST(Scale, record_scales_trace_by_trace_until_a_segd_trace) {
    seg2record r = record_of({int16_trace({1, 2}), segd_trace(4), int32_trace({3})});
    expect_invalid_argument([&] { r.scale_traces(3.0); }, "Scaling is not implemented for data in SEG-D format.");
    EXPECT_EQ(r.traces[0].samples_int16, (std::vector<std::int16_t>{3, 6}));
    EXPECT_EQ(r.traces[2].samples_int32, (std::vector<std::int32_t>{3}));

    seg2record ok = record_of({int16_trace({1, 2}), float32_trace({0.25f}), float64_trace({-1.0})});
    testing::internal::CaptureStderr();
    ok.scale_traces(-2.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ok.traces[0].samples_int16, (std::vector<std::int16_t>{-2, -4}));
    EXPECT_EQ(ok.traces[1].samples_float32, (std::vector<float>{-0.5f}));
    EXPECT_EQ(ok.traces[2].samples_float64, (std::vector<double>{2.0}));
}

// The trace the function is called on is added to its argument, so dst changes and src, being
// const, does not. Integer sums wrap around as products do: 32767 + 32767 = 65534 becomes -2, and
// -32768 - 1 becomes 32767.
TEST(Stack_Onto, sums_in_the_format_of_the_trace) {
    {
        const Trace_Block src = int16_trace({i16_max, -1, -50});
        Trace_Block dst = int16_trace({i16_max, i16_min, 100});
        src.stack_onto(dst);
        EXPECT_EQ(dst.samples_int16, (std::vector<std::int16_t>{-2, i16_max, 50}));
        EXPECT_EQ(src.samples_int16, (std::vector<std::int16_t>{i16_max, -1, -50}));
    }
    {
        // The third pair adds the lowest value to itself; the sum -2^32 has 32 zero bits at its
        // end and leaves 0.
        const Trace_Block src = int32_trace({1, -1, i32_min});
        Trace_Block dst = int32_trace({i32_max, i32_min, i32_min});
        src.stack_onto(dst);
        EXPECT_EQ(dst.samples_int32, (std::vector<std::int32_t>{i32_min, i32_max, 0}));
    }
    {
        // The sum is rounded to single precision. Neighbouring floats near 1e8 are 8 apart, so
        // adding 1 leaves the value unchanged.
        const Trace_Block src = float32_trace({0.2f, 1.0f});
        Trace_Block dst = float32_trace({0.1f, 1e8f});
        src.stack_onto(dst);
        EXPECT_EQ(dst.samples_float32, (std::vector<float>{0.1f + 0.2f, 1e8f}));
    }
    {
        const Trace_Block src = float64_trace({0.2, -1.0});
        Trace_Block dst = float64_trace({0.1, 1.0});
        src.stack_onto(dst);
        EXPECT_EQ(dst.samples_float64, (std::vector<double>{0.1 + 0.2, 0.0}));
    }
    {
        // Two SEG-D traces fit each other in every respect but still cannot be summed; the refusal
        // comes from the format alone.
        const Trace_Block src = segd_trace(4);
        Trace_Block dst = segd_trace(4);
        expect_invalid_argument([&] { src.stack_onto(dst); },
                                "Stacking is not implemented for data in SEG-D format.");
    }
}

// Differences fall into two classes. Different locations draw a warning and leave the traces
// compatible, while a difference in sample count, format, delay, descaling factor or sample
// interval makes them incompatible. The test does not stop at the first difference, so one call
// reports them all.
TEST(Trace_Compatibility, each_difference_reported_in_order) {
    struct Case {
        const char* name;
        Trace_Block self, other;
        std::string messages;
        bool compatible;
    };
    // Takes the keyword set by value and returns the changed copy, so the shared standard set
    // stays intact and calls can be nested. The text "<missing>" is a marker that removes the key,
    // as opposed to giving it an empty value.
    auto with = [](Keywords k, const std::string& key, const std::string& value) {
        if (value == "<missing>") {
            k.erase(key);
        } else {
            k[key] = value;
        }
        return k;
    };
    const Keywords& s = standard_keywords;
    // Left empty on purpose: a trace built from it lacks all keywords and has to be judged by the
    // default values alone.
    Keywords all_missing;
    // What missing keywords count as: 0, and 1 for the descaling factor.
    Keywords zeros = {{"DELAY", "0"}, {"DESCALING_FACTOR", "1"}, {"SAMPLE_INTERVAL", "0"},
                      {"RECEIVER_LOCATION", "0 0 0"}, {"SOURCE_LOCATION", "0"}};
    // The notices follow the order of the lookups: locations first, then delay, descaling factor
    // and sample interval. STACK is absent from the list because the comparison does not look it
    // up, so its absence draws no notice.
    const std::string all_notices = not_found("RECEIVER_LOCATION") + not_found("SOURCE_LOCATION") +
                                    not_found("DELAY") + not_found("DESCALING_FACTOR") +
                                    not_found("SAMPLE_INTERVAL");
    // Values are compared as numbers, so "1e-3" equals "0.001", and a fourth number in a location
    // is ignored. NaN equals nothing, itself included, so two NaN delays differ. With keywords
    // missing on both sides, the lookups alternate between this trace and the other for each
    // keyword. A missing descaling factor counts as 1 and therefore differs from a written 0.
    const Case cases[] = {
        {"identical", int16_trace({1, 2}, s), int16_trace({3, 4}, s), "", true},
        {"STACK is not compared", int16_trace({1}, s), int16_trace({1}, with(s, "STACK", "4")), "", true},
        {"STACK missing on one side", int16_trace({1}, s), int16_trace({1}, with(s, "STACK", "<missing>")), "",
         true},
        {"receiver z differs", int16_trace({1}, s), int16_trace({1}, with(s, "RECEIVER_LOCATION", "1 2 3.5")),
         "WARNING: The receiver locations do not match.\n", true},
        {"source x differs", int16_trace({1}, s), int16_trace({1}, with(s, "SOURCE_LOCATION", "0 5 6")),
         "WARNING: The source locations do not match.\n", true},
        {"same numbers written differently", int16_trace({1}, s),
         int16_trace({1}, with(with(with(s, "DELAY", "0.0"), "RECEIVER_LOCATION", "1.0 2 3 99"), "SAMPLE_INTERVAL",
                               "1e-3")),
         "", true},
        {"number of samples", int16_trace({1, 2}, s), int16_trace({1}, s), "The number of samples differ.\n", false},
        {"data format", int16_trace({1}, s), int32_trace({1}, s), "The data formats differ.\n", false},
        {"delay", int16_trace({1}, s), int16_trace({1}, with(s, "DELAY", "0.5")), "The time delays differ.\n", false},
        {"descaling factor", int16_trace({1}, s), int16_trace({1}, with(s, "DESCALING_FACTOR", "2")),
         "The descaling factors differ.\n", false},
        {"sample interval", int16_trace({1}, s), int16_trace({1}, with(s, "SAMPLE_INTERVAL", "0.002")),
         "The sample intervals differ.\n", false},
        {"NaN delays differ", int16_trace({1}, with(s, "DELAY", "nan")), int16_trace({1}, with(s, "DELAY", "nan")),
         "The time delays differ.\n", false},
        {"everything differs", int16_trace({1, 2}, s),
         int32_trace({1}, {{"DELAY", "1"}, {"DESCALING_FACTOR", "2"}, {"SAMPLE_INTERVAL", "3"},
                           {"RECEIVER_LOCATION", "0"}, {"SOURCE_LOCATION", "0"}}),
         "WARNING: The receiver locations do not match.\n"
         "WARNING: The source locations do not match.\n"
         "The number of samples differ.\n"
         "The data formats differ.\n"
         "The time delays differ.\n"
         "The descaling factors differ.\n"
         "The sample intervals differ.\n",
         false},
        {"missing keywords count as 0 (this trace)", int16_trace({1}, all_missing), int16_trace({1}, zeros),
         all_notices, true},
        {"missing keywords count as 0 (other trace)", int16_trace({1}, zeros), int16_trace({1}, all_missing),
         all_notices, true},
        {"missing keywords on both traces", int16_trace({1}, all_missing), int16_trace({1}, all_missing),
         not_found("RECEIVER_LOCATION") + not_found("RECEIVER_LOCATION") + not_found("SOURCE_LOCATION") +
             not_found("SOURCE_LOCATION") + not_found("DELAY") + not_found("DELAY") +
             not_found("DESCALING_FACTOR") + not_found("DESCALING_FACTOR") + not_found("SAMPLE_INTERVAL") +
             not_found("SAMPLE_INTERVAL"),
         true},
        {"missing delay against a delay", int16_trace({1}, with(s, "DELAY", "<missing>")),
         int16_trace({1}, with(s, "DELAY", "0.5")), not_found("DELAY") + "The time delays differ.\n", false},
        {"missing descaling factor against a written 0", int16_trace({1}, with(s, "DESCALING_FACTOR", "<missing>")),
         int16_trace({1}, with(s, "DESCALING_FACTOR", "0")),
         not_found("DESCALING_FACTOR") + "The descaling factors differ.\n", false},
        {"SEG-D traces that match", segd_trace(4, s), segd_trace(4, s), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const bool result = c.self.is_compatible(c.other);
        // The text is compared even where the result is true, since warnings and notices can
        // accompany a compatible pair.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
        EXPECT_EQ(result, c.compatible);
    }
}

// Units are compared as text, so letter case and a trailing blank count. A missing UNITS reads as
// an empty string and is reported once for each block that lacks it; two blocks without units
// therefore match, and so does one without units against one with empty units.
TEST(File_Descriptor_Compatibility, numbers_of_traces_and_units) {
    struct Case {
        const char* name;
        std::uint16_t traces_self, traces_other;
        const char* units_self;   // nullptr: no UNITS keyword
        const char* units_other;
        std::string messages;
        bool compatible;
    };
    const Case cases[] = {
        {"same", 2, 2, "m", "m", "", true},
        {"numbers of traces", 2, 3, "m", "m", "The numbers of traces do not match.\n", false},
        {"units differ in letter case", 2, 2, "m", "M", "The units do not match.\n", false},
        {"units differ by a blank", 2, 2, "m", "m ", "The units do not match.\n", false},
        {"both differ", 1, 2, "m", "ft", "The numbers of traces do not match.\nThe units do not match.\n", false},
        {"units missing in the other block", 1, 1, "m", nullptr, not_found("UNITS") + "The units do not match.\n",
         false},
        {"units missing in both", 1, 1, nullptr, nullptr, not_found("UNITS") + not_found("UNITS"), true},
        {"units missing against empty units", 1, 1, nullptr, "", not_found("UNITS"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File_Descriptor self, other;
        self.number_of_traces = c.traces_self;
        other.number_of_traces = c.traces_other;
        // The null check keeps apart a block without the keyword and one whose units are empty.
        // Both compare alike, but only the first gives a notice.
        if (c.units_self) self.strings.set_keyword("UNITS", c.units_self);
        if (c.units_other) other.strings.set_keyword("UNITS", c.units_other);
        testing::internal::CaptureStderr();
        const bool result = self.is_compatible(other);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
        EXPECT_EQ(result, c.compatible);
    }
}

// The traces here differ in format and length as well, yet no message mentions them. Stopping at
// the file descriptor blocks also matters because the records have one and two traces, so a loop
// over pairs could run past the shorter one.
TEST(Record_Compatibility, incompatible_file_descriptors_stop_before_the_traces) {
    const seg2record self = record_of({int16_trace({1, 2})}, "m");
    const seg2record other = record_of({int32_trace({1}), int32_trace({1})}, "ft");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(self.is_compatible(other));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The numbers of traces do not match.\n"
              "The units do not match.\n"
              "The file descriptor blocks of this and the other record are not compatible.\n");
}

// An incompatible trace does not end the loop. Traces 1 and 3 differ, in sample count and in
// delay, and both are reported. The numbers in the messages are one-based, and each line follows
// the reasons found for that trace.
TEST(Record_Compatibility, every_trace_is_tested_and_reported) {
    const Keywords late = {{"DELAY", "0.5"},           {"DESCALING_FACTOR", "1"},
                           {"SAMPLE_INTERVAL", "0.001"}, {"RECEIVER_LOCATION", "1 2 3"},
                           {"SOURCE_LOCATION", "4 5 6"}, {"STACK", "1"}};
    const seg2record self =
        record_of({int16_trace({1, 2, 3}), int16_trace({1}), int16_trace({1}), int16_trace({1})});
    const seg2record other =
        record_of({int16_trace({1, 2}), int16_trace({1}), int16_trace({1}, late), int16_trace({1})});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(self.is_compatible(other));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The number of samples differ.\n"
              "Trace: 1 of this and the other record are not compatible.\n"
              "The time delays differ.\n"
              "Trace: 3 of this and the other record are not compatible.\n");
}

// The complete compatibility test runs before the first sum, so a refused record keeps its
// samples. The exception text is general; the reasons are on stderr.
TEST(Stack_Records, incompatible_records_are_refused_after_the_report) {
    seg2record self = record_of({int16_trace({1, 2, 3})});
    const seg2record other = record_of({int16_trace({1, 2})});
    testing::internal::CaptureStderr();
    expect_invalid_argument([&] { self.stack_traces(other); }, "Cannot stack records.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The number of samples differ.\n"
              "Trace: 1 of this and the other record are not compatible.\n");
    EXPECT_EQ(self.traces[0].samples_int16, (std::vector<std::int16_t>{1, 2, 3}));
}

// Each trace is summed in its own format, so the integer trace wraps from 32767 to -32768 while
// the double trace adds normally.
TEST(Stack_Records, add_leaves_the_other_record_unchanged) {
    seg2record self = record_of({int16_trace({1, i16_max}), float64_trace({0.5})});
    const seg2record other = record_of({int16_trace({2, 1}), float64_trace({0.25})});
    testing::internal::CaptureStderr();
    self.stack_traces(other);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(self.traces[0].samples_int16, (std::vector<std::int16_t>{3, i16_min}));
    EXPECT_EQ(self.traces[1].samples_float64, (std::vector<double>{0.75}));
    EXPECT_EQ(other.traces[0].samples_int16, (std::vector<std::int16_t>{2, 1}));
    // The keywords still equal those of the other record, so STACK remains 1 after the sum.
    // Keeping count of the stacked records is left to the caller.
    EXPECT_EQ(self.traces[0].strings.entries(), other.traces[0].strings.entries());
}

// Matching SEG-D traces count as compatible, so the refusal comes in the middle of the summing.
// The first trace already holds 1 + 2 = 3 and the third still holds 5, which leaves the record
// partly stacked after the exception.
TEST(Stack_Records, segd_traces_pass_the_test_and_fail_at_their_turn) {
    seg2record self = record_of({int16_trace({1}), segd_trace(4), int16_trace({5})});
    const seg2record other = record_of({int16_trace({2}), segd_trace(4), int16_trace({6})});
    testing::internal::CaptureStderr();
    expect_invalid_argument([&] { self.stack_traces(other); },
                            "Stacking is not implemented for data in SEG-D format.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(self.traces[0].samples_int16, (std::vector<std::int16_t>{3}));
    EXPECT_EQ(self.traces[2].samples_int16, (std::vector<std::int16_t>{5}));
}

// The other record is first scaled by -1 and then stacked onto this one, and it is not turned back
// afterwards. A caller who needs it again must keep a copy. The lowest integer is its own negative
// under wrap-around: 0 minus -32768 gives -32768, and the lowest 32-bit value minus itself still
// gives 0.
TEST(Subtract_Records, this_minus_other_and_the_other_is_left_negated) {
    seg2record self = record_of({int16_trace({10, i16_min, 0}), int32_trace({i32_min, 5})});
    seg2record other = record_of({int16_trace({3, 1, i16_min}), int32_trace({i32_min, 7})});
    self.subtract_traces(other);
    EXPECT_EQ(self.traces[0].samples_int16, (std::vector<std::int16_t>{7, i16_max, i16_min}));
    EXPECT_EQ(self.traces[1].samples_int32, (std::vector<std::int32_t>{0, -2}));
    EXPECT_EQ(other.traces[0].samples_int16, (std::vector<std::int16_t>{-3, -1, i16_min}));
    EXPECT_EQ(other.traces[1].samples_int32, (std::vector<std::int32_t>{i32_min, -7}));
}

// The records also differ in units and number of traces, but stderr stays empty because the
// negation runs first and throws at the SEG-D trace. This record has not been touched at that
// point.
TEST(Subtract_Records, segd_in_the_other_record_fails_before_the_compatibility_test) {
    seg2record self = record_of({int16_trace({1})}, "m");
    seg2record other = record_of({segd_trace(4), int16_trace({1})}, "ft");
    testing::internal::CaptureStderr();
    expect_invalid_argument([&] { self.subtract_traces(other); },
                            "Scaling is not implemented for data in SEG-D format.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(self.traces[0].samples_int16, (std::vector<std::int16_t>{1}));
}
