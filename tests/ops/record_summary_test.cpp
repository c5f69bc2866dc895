// The record summary, the concise table and the export of samples as descaled floats.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/report_texts.h"

#include "seg2/seg2record.h"

namespace {

using Keywords = std::map<std::string, std::string>;

std::string not_found(const std::string& k) { return seg2test::not_found_notice(k); }

// The header text begins with a newline, so the table opens with an empty line; the test of header
// and rows relies on this when it reads the output line by line.
const std::string& header = seg2test::concise_table_header;

// Builds a trace whose sample array agrees with its format code and count, filled with zeros.
// Tests that need real values replace the array afterwards and must keep its length equal to the
// count.
Trace_Block trace(std::uint8_t format, std::uint32_t samples, const Keywords& k) {
    Trace_Block t;
    t.data_format = format;
    t.number_of_samples = samples;
    switch (format) {
        case 1: t.samples_int16.assign(samples, 0); break;
        case 2: t.samples_int32.assign(samples, 0); break;
        case 4: t.samples_float32.assign(samples, 0.0f); break;
        case 5: t.samples_float64.assign(samples, 0.0); break;
        // A code such as 7 gets no sample array at all, though its count is still recorded. That
        // is enough for tests that print a trace's description and not its samples.
        default: break;
    }
    for (const auto& kv : k) t.strings.set_keyword(kv.first, kv.second);
    return t;
}

// Copies the traces into the record and keeps the three places that describe their number in step:
// the traces, their pointers and the 16-bit count.
seg2record record_of(const std::vector<Trace_Block>& traces) {
    seg2record r;
    for (const auto& t : traces) {
        r.traces.push_back(t);
        r.trace_pointers.push_back(0);
    }
    r.number_of_traces = static_cast<std::uint16_t>(traces.size());
    return r;
}

// These are the six keywords the concise table looks up in a trace. A trace that has all of them
// prints without a notice, so a test removes just the one whose absence it studies.
const Keywords full = {{"DELAY", "0"},
                       {"DESCALING_FACTOR", "1"},
                       {"SAMPLE_INTERVAL", "0.00025"},
                       {"STACK", "1"},
                       {"RECEIVER_LOCATION", "10 0 0"},
                       {"SOURCE_LOCATION", "0 0 0"}};

}  // namespace

TEST(Record_Summary, record_info_and_summary) {
    seg2record r = record_of({trace(1, 1, full), trace(1, 1, full)});
    r.strings.set_keyword("UNITS", "m");
    // The capture covers both get_record_info and print_summary, so neither may write a notice
    // while UNITS is present.
    testing::internal::CaptureStderr();
    const Record_Info info = r.get_record_info();
    std::ostringstream out;
    r.print_summary(out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(info.number_of_traces, 2);
    EXPECT_EQ(info.units, "m");
    EXPECT_EQ(out.str(), "Information about the SEG-2 record\n\nNumber of traces = 2\nSpatial units: m\n");
}

// Missing units are no error: the info holds an empty string and the summary ends in "Spatial
// units: " with its trailing blank. Each of the two calls looks the keyword up anew, so each one
// writes its own notice.
TEST(Record_Summary, summary_without_units) {
    seg2record r = record_of({trace(1, 1, full)});
    testing::internal::CaptureStderr();
    const Record_Info info = r.get_record_info();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), not_found("UNITS"));
    EXPECT_EQ(info.units, "");

    std::ostringstream out;
    testing::internal::CaptureStderr();
    r.print_summary(out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), not_found("UNITS"));
    EXPECT_EQ(out.str(), "Information about the SEG-2 record\n\nNumber of traces = 1\nSpatial units: \n");
}

TEST(Concise_Table, header_and_rows) {
    // Keyword values are read as far as they are numbers. STACK "12abc" gives 12, and
    // SOURCE_LOCATION "3" gives x = 3 with y and z filled up with 0.
    Keywords second = {{"DELAY", "-0.5"},       {"DESCALING_FACTOR", "2.5e-3"}, {"SAMPLE_INTERVAL", "0.001"},
                       {"STACK", "12abc"},      {"RECEIVER_LOCATION", "-1.5 2.25 1e5"},
                       {"SOURCE_LOCATION", "3"}};
    const seg2record r = record_of({trace(2, 1000, full), trace(1, 4, second)});
    std::ostringstream out;
    testing::internal::CaptureStderr();
    r.print_concise(out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.str(),
              header +
                  "    1         2      1000         1    0.000e+00    1.000e+00    2.500e-04    1.000e+01"
                  "    0.000e+00    0.000e+00    0.000e+00    0.000e+00    0.000e+00\n"
                  "    2         1         4        12   -5.000e-01    2.500e-03    1.000e-03   -1.500e+00"
                  "    2.250e+00    1.000e+05    3.000e+00    0.000e+00    0.000e+00\n");
    // Apart from the empty first line, every line must have the same width, the header's included:
    // 5 characters for the trace number, three fields of 10 and nine of 13, that is 5 + 30 + 117 =
    // 152.
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    while (std::getline(lines, line)) EXPECT_EQ(line.size(), 152u) << line;
}

// A single row carries no trace number; print_concise puts that in front. STACK "-1" is shown as
// an unsigned 32-bit number and wraps to 4294967295, which fills its field of 10 without a blank.
// The interval 9.9996e-4 rounds up into the next power of ten, 1.000e-03, and the sign of -0 is
// kept.
TEST(Concise_Table, row_fields_at_their_limits) {
    Keywords k = {{"DELAY", "-1.5e-100"},   {"DESCALING_FACTOR", "1e100"}, {"SAMPLE_INTERVAL", "9.9996e-4"},
                  {"STACK", "-1"},          {"RECEIVER_LOCATION", "123456789 0.00012346 -0"},
                  {"SOURCE_LOCATION", "1 2 3"}};
    Trace_Block t = trace(7, 0, k);
    // The count is overwritten after building, so no array of that size is ever allocated; the row
    // is printed from the trace's fields without touching samples.
    t.number_of_samples = 4294967295u;
    std::ostringstream out;
    t.print_concise_row(out);
    EXPECT_EQ(out.str(),
              "         7"
              "4294967295"
              "4294967295"
              "  -1.500e-100"
              "   1.000e+100"
              "    1.000e-03"
              "    1.235e+08"
              "    1.235e-04"
              "   -0.000e+00"
              "    1.000e+00    2.000e+00    3.000e+00\n");
}

// A missing keyword prints as 0 and does not stop the table. Notices come trace by trace, and
// within the first trace the receiver location is looked up before the source location. STACK is
// shown as 0 here, although the export of samples counts a missing STACK as 1.
TEST(Concise_Table, missing_keywords_are_zeros_with_notices_in_trace_order) {
    Keywords no_locations = full;
    no_locations.erase("RECEIVER_LOCATION");
    no_locations.erase("SOURCE_LOCATION");
    Keywords no_stack = full;
    no_stack.erase("STACK");
    const seg2record r = record_of({trace(4, 2, no_locations), trace(4, 2, no_stack)});
    std::ostringstream out;
    testing::internal::CaptureStderr();
    r.print_concise(out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              not_found("RECEIVER_LOCATION") + not_found("SOURCE_LOCATION") + not_found("STACK"));
    EXPECT_EQ(out.str(),
              header +
                  "    1         4         2         1    0.000e+00    1.000e+00    2.500e-04    0.000e+00"
                  "    0.000e+00    0.000e+00    0.000e+00    0.000e+00    0.000e+00\n"
                  "    2         4         2         0    0.000e+00    1.000e+00    2.500e-04    1.000e+01"
                  "    0.000e+00    0.000e+00    0.000e+00    0.000e+00    0.000e+00\n");
}

TEST(Concise_Table, stream_state_is_restored) {
    const seg2record r = record_of({trace(1, 1, full)});
    {
        std::ostringstream out;
        r.print_concise(out);
        // This empties the text but leaves the stream's format settings alone, so what follows
        // shows the state print_concise left behind. With the table's three-digit scientific
        // notation still in force, 2.5 would come out as 2.500e+00.
        out.str("");
        out << 0.000123456789 << ' ' << 1234567.0 << ' ' << 2.5;
        EXPECT_EQ(out.str(), "0.000123457 1.23457e+06 2.5");
    }
    {
        std::ostringstream out;
        // A precision other than the default of 6 shows that the caller's own setting is put back,
        // and not merely the default.
        out.precision(10);
        r.print_concise(out);
        out.str("");
        out << 0.1234567890123 << ' ' << 2.5;
        EXPECT_EQ(out.str(), "0.123456789 2.5");
        EXPECT_EQ(out.precision(), 10);
        EXPECT_FALSE(out.flags() & std::ios::scientific);
    }
    {
        std::ostringstream out;
        // The row function can be called on its own, so it has to restore the stream by itself and
        // cannot leave that to print_concise.
        r.traces[0].print_concise_row(out);
        out.str("");
        out << 2.5;
        EXPECT_EQ(out.str(), "2.5");
    }
}

TEST(Export, samples_as_descaled_floats) {
    // The factor DESCALING_FACTOR / STACK is taken in single precision.
    const float q = 0.1f / 3.0f;
    // A guard for the test data: if the single- and double-precision ways gave the same float for
    // 3, the case named "single precision factor" could not tell them apart.
    ASSERT_NE(3.0f * q, static_cast<float>(3 * 0.1 / 3));
    struct Case {
        const char* name;
        Trace_Block t;
        std::vector<float> floats;
        std::string notices;
    };
    // The four helpers differ in format code and sample array. The array is assigned after trace()
    // has sized it, and the count comes from the same vector, so the two agree.
    auto f1 = [](std::vector<std::int16_t> v, Keywords k) {
        Trace_Block t = trace(1, static_cast<std::uint32_t>(v.size()), k);
        t.samples_int16.assign(v.begin(), v.end());
        return t;
    };
    auto f2 = [](std::vector<std::int32_t> v, Keywords k) {
        Trace_Block t = trace(2, static_cast<std::uint32_t>(v.size()), k);
        t.samples_int32.assign(v.begin(), v.end());
        return t;
    };
    auto f4 = [](std::vector<float> v, Keywords k) {
        Trace_Block t = trace(4, static_cast<std::uint32_t>(v.size()), k);
        t.samples_float32.assign(v.begin(), v.end());
        return t;
    };
    auto f5 = [](std::vector<double> v, Keywords k) {
        Trace_Block t = trace(5, static_cast<std::uint32_t>(v.size()), k);
        t.samples_float64.assign(v.begin(), v.end());
        return t;
    };
    // Each sample is multiplied by DESCALING_FACTOR / STACK: with 0.5 and 2 the factor is 0.25, so
    // 3 becomes 0.75. A missing descaling factor counts as 1, but a written 0 is honoured and
    // gives zeros, while STACK counts as 1 in both cases, which avoids a division by 0. 16777217
    // is 2^24 + 1, which no float can hold, so it becomes 16777216.
    const Case cases[] = {
        {"format 1 halved and unstacked", f1({-2, 0, 3}, {{"DESCALING_FACTOR", "0.5"}, {"STACK", "2"}}),
         {-0.5f, 0.0f, 0.75f}, ""},
        {"single precision factor", f1({3, 7}, {{"DESCALING_FACTOR", "0.1"}, {"STACK", "3"}}), {3.0f * q, 7.0f * q},
         ""},
        {"STACK 0 counts as 1", f4({1.5f, -2.25f}, {{"DESCALING_FACTOR", "2"}, {"STACK", "0"}}), {3.0f, -4.5f}, ""},
        {"STACK missing counts as 1", f4({1.5f}, {{"DESCALING_FACTOR", "2"}}), {3.0f}, not_found("STACK")},
        {"STACK with letters", f4({24.0f}, {{"DESCALING_FACTOR", "1"}, {"STACK", "12abc"}}), {2.0f}, ""},
        {"DESCALING_FACTOR missing counts as 1", f1({5, -5}, {{"STACK", "2"}}), {2.5f, -2.5f},
         not_found("DESCALING_FACTOR")},
        {"DESCALING_FACTOR written as 0 gives zeros", f1({5, -5}, {{"DESCALING_FACTOR", "0"}, {"STACK", "1"}}),
         {0.0f, 0.0f}, ""},
        {"both missing", f1({5}, {}), {5.0f}, not_found("DESCALING_FACTOR") + not_found("STACK")},
        {"format 2 rounded to the nearest float", f2({16777217, -2147483647 - 1, 3}, {{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}),
         {16777216.0f, -2147483648.0f, 3.0f}, ""},
        {"format 4 stack of 4", f4({1.0f, -1.0f}, {{"DESCALING_FACTOR", "1"}, {"STACK", "4"}}), {0.25f, -0.25f}, ""},
        {"format 5 rounded to float", f5({0.1, -2.0}, {{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}),
         {static_cast<float>(0.1), -2.0f}, ""},
        {"negative factor", f5({1.5}, {{"DESCALING_FACTOR", "-1"}, {"STACK", "1"}}), {-1.5f}, ""},
        {"no samples", f4({}, {{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}), {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const std::vector<float> floats = c.t.get_samples_as_float();
        // Notices are compared as well as values: a keyword replaced by its default is reported,
        // but a STACK written as 0 is replaced silently.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.notices);
        EXPECT_EQ(floats, c.floats);
    }
}

TEST(Export, all_traces_one_after_the_other) {
    const Keywords k = {{"DESCALING_FACTOR", "1"}, {"STACK", "1"}};
    Trace_Block a = trace(1, 4, k);
    a.samples_int16 = {1, 2, 3, 4};
    Trace_Block b = trace(4, 4, {{"DESCALING_FACTOR", "0.5"}, {"STACK", "1"}});
    b.samples_float32 = {10, 20, 30, 40};
    Trace_Block c = trace(2, 4, {{"DESCALING_FACTOR", "3"}, {"STACK", "3"}});
    c.samples_int32 = {-1, -2, -3, -4};
    const seg2record r = record_of({a, b, c});
    // The caller provides the memory, here for 3 traces of 4 samples. The thirteenth element is a
    // sentinel that must still be 99 afterwards, which shows that nothing is written past the
    // twelfth.
    std::vector<float> buffer(13, 99.0f);
    testing::internal::CaptureStderr();
    r.copy_samples_as_float(buffer.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(buffer, (std::vector<float>{1, 2, 3, 4, 5, 10, 15, 20, -1, -2, -3, -4, 99}));
}
