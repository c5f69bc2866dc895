// Trace parameters: words and numbers from keyword values, the parameters of a trace with the
// order of their lookups, and traces built from parameters.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/report_texts.h"
#include "seg2/seg2record.h"
#include "seg2/trace_parameters.h"

namespace {

// Builds the stderr text expected for one failed keyword lookup. Tests compare the whole capture
// with one or more of these joined together, so a missing, extra or reordered notice fails the
// comparison.
std::string not_found(const std::string& k) { return seg2test::not_found_notice(k); }

// Compares with exact equality, not a tolerance. An expected value must therefore be the very
// double that the keyword text reads as, which holds when both come from the same decimal number.
void expect_location(const Location& l, double x, double y, double z) {
    EXPECT_EQ(l.x, x);
    EXPECT_EQ(l.y, y);
    EXPECT_EQ(l.z, z);
}

// Fills in just the keywords and the format code. The sample count and the sample vectors keep
// their defaults, so a test that checks them has to set them on the returned block.
Trace_Block trace_with(const std::vector<std::pair<std::string, std::string>>& keywords) {
    Trace_Block t;
    t.data_format = 4;
    for (const auto& kv : keywords) t.strings.set_keyword(kv.first, kv.second);
    return t;
}

}  // namespace

// Six bytes separate words: space, tab, newline, vertical tab, form feed and carriage return. Runs
// of them, also at either end, give no empty words, and text made up of separators alone gives an
// empty list. Other control bytes, commas and semicolons stay inside a word.
TEST(Trace_Parameters, split_words) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    // The literal "\x01" "a" is written in two pieces because a hex escape takes as many hex
    // digits as follow: "\x01a" would be the single byte 0x1A rather than 0x01 and the letter a.
    const Case cases[] = {
        {"", {}},
        {" \t\n\v\f\r", {}},
        {"a", {"a"}},
        {" a  b\tc\n", {"a", "b", "c"}},
        {"\v1\f2\r3", {"1", "2", "3"}},
        {"x\xA0y z", {"x\xA0y", "z"}},  // bytes from 0x80 up belong to a word
        {"\x01" "a \x7f", {"\x01" "a", "\x7f"}},
        {"1.5,2;3", {"1.5,2;3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        EXPECT_EQ(split_words(c.text), c.words);
    }
}

// A value is read as its longest numeric prefix after leading white space, and the rest is
// ignored. Text without such a prefix reads as 0 and raises no error.
TEST(Trace_Parameters, values_as_double_follow_strtod) {
    struct Case {
        std::string value;
        double number;
    };
    // In "1,5" the comma ends the number, giving 1. In "- 1" the sign has no digit directly behind
    // it, so nothing is read and the result is 0. In "1e-3 2" the second number is dropped.
    const Case cases[] = {
        {"", 0.0},          {"abc", 0.0},       {"12abc", 12.0},   {" \t1.5e3x", 1500.0},
        {"-2.5", -2.5},     {"+.5", 0.5},       {"1,5", 1.0},      {"0.00025", 0.00025},
        {"1e-3 2", 0.001},  {"- 1", 0.0},       {"7.", 7.0},       {"2.697400E-003", 2.6974e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value '" + c.value + "'");
        EXPECT_EQ(value_as_double(c.value), c.number);
    }
}

// Plain decimal text is read by a faster path than strtod; every other spelling goes to strtod.
// Both must give strtod's value, bit for bit, for whatever text a keyword holds.
TEST(Trace_Parameters, values_as_double_give_strtods_bits) {
    // The entry with an embedded NUL is given its length of 3, else the string would end at the
    // NUL; its literal is split because "\05" would be one octal escape. The entry with 80 zeros
    // before "1e80" is 0.1: digits and exponent must be combined before rounding, since neither
    // part alone shows the size of the number.
    const std::string texts[] = {
        "", " 1.5", "\t-2", "+1", "+.5", "-", ".", "-.", "-.5", ".5", "5.", "1.5e", "1.5e+", "1.5E-",
        "1e5", "1E+05", "1e-5x", "1e5.2", "1.5.2", "1..2", "1e5e5", "0x10", "0X1p3", "-0x1.8p1", "0x",
        "inf", "-INF", "infinity", "Infinityx", "nan", "NaN(123)", "-nan", "1e999", "-1e999", "1e-400",
        "4.9e-324", "2.4703282292062328e-324", "2.2250738585072011e-308", "1.7976931348623157e308",
        "1.7976931348623159e308", "0.1", "0.3", "123456789012345678901234567890", "-0", "-0.0", "00012",
        "1,5", "1 2", "12abc", "0.000152587890625", "9007199254740993", std::string("1\0" "5", 3),
        std::string(70, '1') + ".5", "0." + std::string(80, '0') + "1e80", "1e", "1x", "1-", "1+",
        // Around the limits of the one-step reading: 2^53 digits, powers of ten up to 22.
        "9007199254740991", "9007199254740992", "9007199254740993", "900719925474099.3", "1e22", "1e23",
        "1e-22", "1e-23", "9007199254740991e22", "9007199254740991e-22", "0.9007199254740991e-6",
        "0000000000000000000000001.5", "1.0000000000000000000000001", "5e-324", "-0e5", "0e-999",
        "1e0000000000000000000000002", "1e+2", "1e-0", "123.456e-2", "4.35", "0.1e1", "-1.23456789012345e-7",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        // The expected value comes from strtod itself, not from a literal, so overflow, underflow
        // and special words are held to what the library at hand returns. Through c_str() it stops
        // at an embedded NUL, and value_as_double has to stop there too.
        const double expected = std::strtod(text.c_str(), nullptr);
        const double got = value_as_double(text);
        // A NaN compares unequal even to itself, and its payload bits are not compared here. Being
        // a NaN and having the right sign is enough.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got));
            EXPECT_EQ(std::signbit(got), std::signbit(expected));
            continue;
        }
        // The bits are compared because == treats 0.0 and -0.0 as equal, which would hide a lost
        // sign in "-0" or "-0e5". Copying with memcpy is the well-defined way to see a double as
        // an integer.
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, &expected, sizeof a);
        std::memcpy(&b, &got, sizeof b);
        EXPECT_EQ(b, a) << got << " against " << expected;
    }
    // Decimal numbers of every length and exponent, as instruments write them.
    std::mt19937_64 random(20261221);
    // The generator has a fixed seed and each draw is its own step in a set order, so a run
    // produces the same texts every time and a failure can be repeated.
    for (int k = 0; k < 200000; ++k) {
        std::string text = random() % 4 == 0 ? "-" : "";
        // One to 19 digits reach past the 16 digits of 2^53, beyond which not all integers are
        // exact in a double, so both short exact numbers and ones that need careful rounding turn
        // up.
        const int digits = 1 + static_cast<int>(random() % 19);
        // The point falls before digit number 'point', counted from 0. With 3 digits, 1 gives
        // "d.dd" and 2 gives "dd.d", while 0 and 3 give no point at all: the first is excluded
        // below and the loop never reaches the second.
        const int point = static_cast<int>(random() % (digits + 1));
        for (int i = 0; i < digits; ++i) {
            if (i == point && i != 0) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        // Half of the texts get an exponent from -30 to 30, which crosses the limit of 22 on both
        // sides. Positive ones are written without a plus sign.
        if (random() % 2 == 0) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
        const double expected = std::strtod(text.c_str(), nullptr);
        const double got = value_as_double(text);
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, &expected, sizeof a);
        std::memcpy(&b, &got, sizeof b);
        // Stops at the first mismatch, since one wrong rule could otherwise report many thousands
        // of failures.
        ASSERT_EQ(b, a) << text;
    }
}

// Results are the same whether unsigned long has 32 or 64 bits. Negative numbers wrap, so "-1"
// gives 4294967295, but numbers too large stop at the maximum: "4294967296" gives 4294967295,
// where merely cutting a 64-bit result to 32 bits would give 0.
TEST(Trace_Parameters, values_as_count_follow_strtoul_in_32_bits) {
    struct Case {
        std::string value;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"", 0u},
        {"x", 0u},
        {"12abc", 12u},
        {" 7", 7u},
        {"+5", 5u},
        {"3.9", 3u},
        {"-1", 4294967295u},
        {"-2", 4294967294u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999", 4294967295u},
        {"0012", 12u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value '" + c.value + "'");
        EXPECT_EQ(value_as_count(c.value), c.count);
    }
}

// The value is split into words first and each word is then read as a number. That is why "12abc
// 5" gives 12 and 5, although reading numbers straight through the text would stop at "abc".
// Missing words count as 0 and a fourth word is ignored.
TEST(Trace_Parameters, receiver_location_from_words) {
    struct Case {
        std::string value;
        double x, y, z;
    };
    // A word that is no number still takes its place: in "\xA0 1" the first word reads as 0 for x,
    // and the 1 lands in y instead of moving up.
    const Case cases[] = {
        {"10.5", 10.5, 0, 0},
        {"1 2", 1, 2, 0},
        {"1 2 3 4", 1, 2, 3},
        {"\t7  8 9 ", 7, 8, 9},
        {"north east up", 0, 0, 0},
        {"", 0, 0, 0},
        {"12abc 5", 12, 5, 0},
        {"1e2 -3.5 +4", 100, -3.5, 4},
        {"\xA0 1", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("RECEIVER_LOCATION '" + c.value + "'");
        // The source location gets values that no receiver case uses, so a getter that looked up
        // the wrong keyword would show.
        const Trace_Block t = trace_with({{"RECEIVER_LOCATION", c.value}, {"SOURCE_LOCATION", "-1 -2 -3"}});
        testing::internal::CaptureStderr();
        expect_location(t.get_receiver_location(), c.x, c.y, c.z);
        expect_location(t.get_location("RECEIVER_LOCATION"), c.x, c.y, c.z);
        expect_location(t.get_source_location(), -1, -2, -3);
        // A notice depends on the keyword being absent, not on its text, so an empty or wordy
        // location stays silent.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// The receiver location is present here, which shows that a missing location falls back to zeros
// and not to the other one. Each capture covers a single lookup, so a second notice for the same
// keyword would fail.
TEST(Trace_Parameters, missing_location_is_zero_with_one_notice) {
    const Trace_Block t = trace_with({{"RECEIVER_LOCATION", "1 2 3"}});
    testing::internal::CaptureStderr();
    expect_location(t.get_source_location(), 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), not_found("SOURCE_LOCATION"));
    testing::internal::CaptureStderr();
    expect_location(t.get_location("OTHER_PLACE"), 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), not_found("OTHER_PLACE"));
}

// An absent factor defaults to 1, which leaves products unchanged, and gives a notice. The default
// is tied to absence alone: text that holds no number goes through the normal reading and yields 0
// silently.
TEST(Trace_Parameters, descaling_factor) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(trace_with({{"DESCALING_FACTOR", "2.697400E-003"}}).get_descaling_factor(), 2.6974e-3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(trace_with({}).get_descaling_factor(), 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), not_found("DESCALING_FACTOR"));
    // Present values read as written: an empty one or a 0 gives 0.
    testing::internal::CaptureStderr();
    EXPECT_EQ(trace_with({{"DESCALING_FACTOR", "0"}}).get_descaling_factor(), 0.0);
    EXPECT_EQ(trace_with({{"DESCALING_FACTOR", ""}}).get_descaling_factor(), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Format code and sample count come from the fields of the block, the other parameters from
// keywords. The NUMBER_OF_SAMPLES keyword says 5 to prove that it is not consulted: the result
// must be the 1000 of the field.
TEST(Trace_Parameters, parameters_of_a_trace) {
    Trace_Block t = trace_with({{"DELAY", "-0.5"},
                                {"DESCALING_FACTOR", "0.000075"},
                                {"SAMPLE_INTERVAL", "0.00025"},
                                {"STACK", "12abc"},
                                {"RECEIVER_LOCATION", "10 20"},
                                {"SOURCE_LOCATION", "1 2 3 4"},
                                {"NUMBER_OF_SAMPLES", "5"}});
    t.data_format = 2;
    t.number_of_samples = 1000;
    t.samples_int32.assign(1000, 0);
    testing::internal::CaptureStderr();
    const Trace_Parameters p = t.get_parameters();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(p.format_code, 2);
    EXPECT_EQ(p.number_of_samples, 1000u);
    EXPECT_EQ(p.delay, -0.5);
    EXPECT_EQ(p.descaling_factor, 0.000075);
    EXPECT_EQ(p.sample_interval, 0.00025);
    EXPECT_EQ(p.number_of_stacks, 12u);
    expect_location(p.receiver_location, 10, 20, 0);
    expect_location(p.source_location, 1, 2, 3);
}

// The wrapped count has to pass through get_parameters unchanged, without being clamped or treated
// as missing.
TEST(Trace_Parameters, stack_of_minus_one) {
    const Trace_Block t = trace_with({{"STACK", "-1"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.get_parameters().number_of_stacks, 4294967295u);
    // The other five keywords are absent, so notices were written. They are read here to end the
    // capture, and their text is left unchecked because another test covers it.
    testing::internal::GetCapturedStderr();
}

// The captured text is compared as a whole, so changing the order of lookups inside get_parameters
// breaks this test even when the values stay right. The unrelated CHANNEL_NUMBER keyword must
// cause no notice. Among the defaults, the descaling factor alone is not zero.
TEST(Trace_Parameters, missing_keywords_give_notices_in_lookup_order) {
    Trace_Block t = trace_with({{"CHANNEL_NUMBER", "4"}});
    t.data_format = 1;
    t.number_of_samples = 3;
    t.samples_int16 = {1, 2, 3};
    testing::internal::CaptureStderr();
    const Trace_Parameters p = t.get_parameters();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              not_found("DELAY") + not_found("DESCALING_FACTOR") + not_found("SAMPLE_INTERVAL") +
                  not_found("STACK") + not_found("RECEIVER_LOCATION") + not_found("SOURCE_LOCATION"));
    EXPECT_EQ(p.format_code, 1);
    EXPECT_EQ(p.number_of_samples, 3u);
    EXPECT_EQ(p.delay, 0.0);
    EXPECT_EQ(p.descaling_factor, 1.0);
    EXPECT_EQ(p.sample_interval, 0.0);
    EXPECT_EQ(p.number_of_stacks, 0u);
    expect_location(p.receiver_location, 0, 0, 0);
    expect_location(p.source_location, 0, 0, 0);
}

// Delay and sample count differ from trace to trace (delay 0 with 1 sample, 1 with 2, 2 with 3),
// so a list in the wrong order or built from one repeated trace fails.
TEST(Trace_Parameters, parameters_of_every_trace_in_order) {
    seg2record r;
    for (int i = 0; i < 3; ++i) {
        Trace_Block t = trace_with({{"DELAY", std::to_string(i)},
                                    {"DESCALING_FACTOR", "1"},
                                    {"SAMPLE_INTERVAL", "0.001"},
                                    {"STACK", "1"},
                                    {"RECEIVER_LOCATION", "0"},
                                    {"SOURCE_LOCATION", "0"}});
        t.number_of_samples = static_cast<std::uint32_t>(i + 1);
        t.samples_float32.assign(i + 1, 0.0f);
        r.traces.push_back(t);
        // The traces are pushed directly, without add_trace, so the pointer list and
        // number_of_traces have to be kept in step by hand.
        r.trace_pointers.push_back(0);
    }
    r.number_of_traces = 3;
    const auto list = r.get_trace_parameters();
    ASSERT_EQ(list.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].delay, static_cast<double>(i));
        EXPECT_EQ(list[i].number_of_samples, i + 1);
    }
    EXPECT_TRUE(seg2record().get_trace_parameters().empty());
}

// Default formatting keeps six significant digits, drops trailing zeros and turns to exponent form
// when the decimal exponent is below -4 or at least 6. So 0.0001 stays plain while 0.00009 becomes
// "9e-05".
TEST(Trace_Parameters, built_trace_values_take_default_stream_formatting) {
    struct Case {
        double number;
        std::string text;
    };
    // The exponent is judged after rounding: 999999.5 rounds to 1000000 at six digits, so it is
    // written "1e+06", while 999999 still fits and stays plain.
    const Case cases[] = {
        {0.00025, "0.00025"}, {1.0, "1"},           {0.0, "0"},
        {1e-7, "1e-07"},      {0.0001, "0.0001"},   {0.00009, "9e-05"},
        {999999.0, "999999"}, {999999.5, "1e+06"},  {123456789.0, "1.23457e+08"},
        {-0.5, "-0.5"},       {1.0 / 3, "0.333333"}, {-2.6974e-3, "-0.0026974"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Trace_Parameters p;
        p.delay = c.number;
        p.descaling_factor = c.number;
        p.sample_interval = c.number;
        p.receiver_location = {c.number, 0.0, c.number};
        // The sample count of p is left at its default of 0, so this one float merely supplies a
        // valid address.
        const float sample = 0.0f;
        const Trace_Block t(p, &sample);
        EXPECT_EQ(t.strings.get_value("DELAY"), c.text);
        EXPECT_EQ(t.strings.get_value("DESCALING_FACTOR"), c.text);
        EXPECT_EQ(t.strings.get_value("SAMPLE_INTERVAL"), c.text);
        EXPECT_EQ(t.strings.get_value("RECEIVER_LOCATION"), c.text + " 0 " + c.text);
    }
}

// The constructor takes its sample count from the parameters, as a bare pointer carries no length.
// The caller must provide at least that many floats, and the fourth one here must not be copied.
TEST(Trace_Parameters, trace_built_from_parameters) {
    Trace_Parameters p;
    p.format_code = 1;  // ignored: a built trace is always 32-bit floating point
    p.number_of_samples = 3;
    p.sample_interval = 0.002;
    p.number_of_stacks = 4294967295u;
    p.delay = -0.01;
    p.descaling_factor = 2.5;
    p.receiver_location = {1.5, -2, 1234567};
    p.source_location = {0, 0, 0};
    const std::vector<float> samples = {1.25f, -3.0f, 7.5f, 99.0f};  // one more than asked for

    const Trace_Block t(p, samples.data());
    EXPECT_EQ(t.block_id, 0x4422);
    EXPECT_EQ(t.block_size, 0);
    EXPECT_EQ(t.data_format, 4);
    EXPECT_EQ(t.number_of_samples, 3u);
    // The size is in bytes: 3 samples of 4 bytes each.
    EXPECT_EQ(t.data_block_size, 12u);
    for (unsigned char b : t.reserved) EXPECT_EQ(b, 0x20);
    EXPECT_EQ(t.samples_float32, (std::vector<float>{1.25f, -3.0f, 7.5f}));
    EXPECT_TRUE(t.samples_int16.empty());
    EXPECT_TRUE(t.samples_int32.empty());
    EXPECT_TRUE(t.segd_bytes.empty());
    EXPECT_TRUE(t.samples_float64.empty());
    // Comparing the whole map also proves that no further keyword is written, for example one for
    // the sample count. The stack count is an integer and keeps all its digits, whereas the
    // coordinate 1234567 is a double and is cut to "1.23457e+06".
    EXPECT_EQ(t.strings.entries(), (String_Block::Map{{"DELAY", "-0.01"},
                                                      {"DESCALING_FACTOR", "2.5"},
                                                      {"RECEIVER_LOCATION", "1.5 -2 1.23457e+06"},
                                                      {"SAMPLE_INTERVAL", "0.002"},
                                                      {"SOURCE_LOCATION", "0 0 0"},
                                                      {"STACK", "4294967295"}}));
}

// With a count of 0 the trace has no samples and a data size of 0, yet it still has format 4 and
// its keywords: a stack count of 0 is written as "0", not left out.
TEST(Trace_Parameters, trace_without_samples) {
    Trace_Parameters p;
    p.format_code = 2;
    const float unused = 1.0f;
    const Trace_Block t(p, &unused);
    EXPECT_EQ(t.number_of_samples, 0u);
    EXPECT_EQ(t.data_block_size, 0u);
    EXPECT_EQ(t.data_format, 4);
    EXPECT_TRUE(t.samples_float32.empty());
    EXPECT_EQ(t.strings.get_value("STACK"), "0");
}

// Numbers pass through keyword text on the way, so a double with more than six significant digits
// does not survive exactly: 1234.56789 is stored as "1234.57" and returns as that. Counts are
// exact, and so is 1e7, stored as "1e+07".
TEST(Trace_Parameters, built_trace_reads_back_rounded_to_six_digits) {
    Trace_Parameters p;
    p.format_code = 3;
    p.number_of_samples = 2;
    p.sample_interval = 0.000123456789;
    p.number_of_stacks = 7;
    p.delay = 1234.56789;
    p.descaling_factor = 3.0;
    p.receiver_location = {0.1234567, 2, 3};
    p.source_location = {-4, 5.5, 1e7};
    const float samples[] = {1, 2};
    const Trace_Block t(p, samples);
    testing::internal::CaptureStderr();
    const Trace_Parameters q = t.get_parameters();
    // Silence shows that the constructor writes each of the six keywords that get_parameters looks
    // up.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(q.format_code, 4);
    EXPECT_EQ(q.number_of_samples, 2u);
    EXPECT_EQ(q.number_of_stacks, 7u);
    EXPECT_EQ(q.sample_interval, 0.000123457);
    EXPECT_EQ(q.delay, 1234.57);
    EXPECT_EQ(q.descaling_factor, 3.0);
    expect_location(q.receiver_location, 0.123457, 2, 3);
    expect_location(q.source_location, -4, 5.5, 1e7);
}

// Starts from a record that already holds a trace with a non-zero pointer, to show that adding
// leaves existing entries alone. The same parameters are used twice and must give two equal
// traces.
TEST(Trace_Parameters, add_trace_appends_a_built_trace) {
    seg2record r;
    Trace_Block first;
    first.data_format = 1;
    r.traces.push_back(first);
    r.trace_pointers.push_back(1234);
    r.number_of_traces = 1;

    Trace_Parameters p;
    p.number_of_samples = 2;
    p.delay = 0.5;
    p.number_of_stacks = 2;
    const float samples[] = {0.5f, -0.5f};
    testing::internal::CaptureStderr();
    r.add_trace(p, samples);
    r.add_trace(p, samples);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(r.number_of_traces, 3);
    // An added trace gets 0 as its pointer, which keeps the pointer list as long as the trace
    // list.
    EXPECT_EQ(r.trace_pointers, (std::vector<std::uint32_t>{1234, 0, 0}));
    ASSERT_EQ(r.traces.size(), 3u);
    EXPECT_EQ(r.traces[0].data_format, 1);
    // A trace built directly from the same input serves as the reference, so add_trace is held to
    // the result of the constructor without repeating its keyword texts here.
    const Trace_Block built(p, samples);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(r.traces[i].data_format, 4);
        EXPECT_EQ(r.traces[i].samples_float32, built.samples_float32);
        EXPECT_EQ(r.traces[i].strings.entries(), built.strings.entries());
        EXPECT_EQ(r.traces[i].data_block_size, 8u);
    }
    // The keywords go into the added traces; the strings of the record itself stay empty.
    EXPECT_TRUE(r.strings.empty());
}
