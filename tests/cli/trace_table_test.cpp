// The trace table grammar of record creation, and the record built from a table and raw floats.

#include "cli/trace_table.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "seg2/byte_reader.h"
#include "seg2/seg2record.h"

namespace {

// Holds the text in memory, so tabs, carriage returns and vertical tabs in a case reach
// read_trace_table exactly as the literal spells them. An exception passes straight through to the
// caller, which the refusal test depends on.
Trace_Table parse(const std::string& text) {
    std::istringstream in(text);
    return read_trace_table(in);
}

// Copies the floats as they lie in memory, four bytes each, so the raw file has the host's byte
// order. The guard skips memcpy for an empty vector, whose data() may be null.
std::string raw_bytes(const std::vector<float>& v) {
    std::string s(v.size() * 4, '\0');
    if (!v.empty()) std::memcpy(&s[0], v.data(), s.size());
    return s;
}

// A size mismatch makes ASSERT_EQ return from this helper before the loop can index past the end
// of want; the calling test still goes on to its next case. Numbers are compared exactly, so the
// parser must produce the same double as the C++ literal.
void expect_lines(const std::vector<Trace_Table_Line>& got, const std::vector<Trace_Table_Line>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].number_of_samples, want[i].number_of_samples);
        EXPECT_EQ(got[i].delay, want[i].delay);
        EXPECT_EQ(got[i].sample_interval, want[i].sample_interval);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_EQ(got[i].z, want[i].z);
    }
}

}  // namespace

TEST(ReadTraceTable, ReadsPairsSkipsHeadingAndReadsLines) {
    // Each entry of lines holds sample count, delay, interval, x, y, z. The trace number that
    // starts a line in the text has no field here, because the table does not keep it.
    struct Case {
        const char* name;
        const char* text;
        const char* k0;
        const char* v0;
        const char* k1;
        const char* v1;
        std::vector<Trace_Table_Line> lines;
    };
    // The first four words are always the two pairs, even when they are Z; after them, words are
    // skipped up to a lone Z. In heading_numbers_skipped, z, ZZ and Z. do not end the heading, so
    // the first line is "8 9 0.5 0.25 -1 -2 -3": trace number 8 is dropped and 9 becomes the
    // sample count. A table may have no lines at all, and a word where a trace number is due ends
    // it without an error.
    const Case cases[] = {
        {"delay_before_interval", "UNITS m COMPANY Acme Z 1 100 -0.01 0.00025 1 2 3", "UNITS", "m",
         "COMPANY", "Acme", {{100, -0.01, 0.00025, 1, 2, 3}}},
        {"heading_numbers_skipped", "UNITS m COMPANY Acme Trace 1 2 0.5 0.25 0 0 0 z ZZ Z. Z\n"
                                    "8 9 0.5 0.25 -1 -2 -3\n",
         "UNITS", "m", "COMPANY", "Acme", {{9, 0.5, 0.25, -1, -2, -3}}},
        {"pairs_read_before_heading", "Z Z UNITS Z Z 1 1 0 0.001 0 0 0", "Z", "Z", "UNITS", "Z",
         {{1, 0, 0.001, 0, 0, 0}}},
        {"values_kept_as_tokens", "UNITS\t\tm\r\nCLIENT \xc3\xa9tude-7, Z", "UNITS", "m", "CLIENT",
         "\xc3\xa9tude-7,", {}},
        {"ends_at_word_in_trace_number", "UNITS m COMPANY x Z 1 1 0 0.001 0 0 0 END 2 2 0 0.001 0 0 0",
         "UNITS", "m", "COMPANY", "x", {{1, 0, 0.001, 0, 0, 0}}},
        {"any_white_space", "UNITS m COMPANY x Z\v1\f2\t0\r0.001\n4e2  -5.5 1e-3\n \t", "UNITS", "m",
         "COMPANY", "x", {{2, 0, 0.001, 400, -5.5, 1e-3}}},
        {"largest_sample_count", "UNITS m COMPANY x Z -7 4294967295 0 0.001 0 0 0", "UNITS", "m",
         "COMPANY", "x", {{4294967295u, 0, 0.001, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Trace_Table t = parse(c.text);
        EXPECT_EQ(t.keywords[0], c.k0);
        EXPECT_EQ(t.values[0], c.v0);
        EXPECT_EQ(t.keywords[1], c.k1);
        EXPECT_EQ(t.values[1], c.v1);
        expect_lines(t.lines, c.lines);
    }
}

TEST(ReadTraceTable, RefusesTableCutShort) {
    // Covers pairs that are incomplete, a heading with no Z, no line after it being complete, and
    // a word inside a line. Unlike END in place of a trace number, "two" as a sample count is an
    // error.
    const char* const texts[] = {
        "",
        "UNITS",
        "UNITS m COMPANY",
        "UNITS m COMPANY x",
        "UNITS m COMPANY x Trace Samples Delay Interval X Y",
        "UNITS m COMPANY x Z 1",
        "UNITS m COMPANY x Z 1 2 0 0.001 0 0",
        "UNITS m COMPANY x Z 1 2 0 0.001 0 0 0 2 2 0",
        "UNITS m COMPANY x Z 1 two 0 0.001 0 0 0",
        "UNITS m COMPANY x Z 1 2 0 0.001 0 north 0",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), std::invalid_argument);
    }
}

// Every trace is a 32-bit float trace carrying its parameters as keywords in default number
// format, the fixed ones included; the samples come from the raw file in table order.
TEST(CreateRecord, BuildsFloatTracesFromTableAndRawFile) {
    Trace_Table table;
    table.keywords[0] = "UNITS";
    table.values[0] = "m";
    table.keywords[1] = "COMPANY";
    table.values[1] = "x";
    table.lines = {{3, -0.01, 0.00025, 10, 0, 1.5}, {2, 1234567.0, 1.0e-5, -3, 20.25, 1e-7}};
    // The table asks for 3 + 2 samples and the raw data holds six floats, so the trailing 99 stays
    // unread and is no error.
    std::istringstream raw_stream(raw_bytes({1.5f, -2.0f, 3.25f, 1.0e-3f, -7.0f, 99.0f}));
    Byte_Reader raw(raw_stream);
    seg2record record;

    create_record(record, table, raw);

    EXPECT_EQ(record.strings.entries(), (String_Block::Map{{"COMPANY", "x"}, {"UNITS", "m"}}));
    // The loop below indexes record.traces, so a wrong size has to stop the test here.
    ASSERT_EQ(record.traces.size(), 2u);
    EXPECT_EQ(record.number_of_traces, 2);
    EXPECT_EQ(record.trace_pointers.size(), 2u);
    // Default format keeps six significant digits: 1234567.0 becomes 1.23457e+06 and 1.0e-5
    // becomes 1e-05.
    const String_Block::Map keywords[] = {
        {{"DELAY", "-0.01"}, {"DESCALING_FACTOR", "1"}, {"RECEIVER_LOCATION", "10 0 1.5"},
         {"SAMPLE_INTERVAL", "0.00025"}, {"SOURCE_LOCATION", "0 0 0"}, {"STACK", "1"}},
        {{"DELAY", "1.23457e+06"}, {"DESCALING_FACTOR", "1"}, {"RECEIVER_LOCATION", "-3 20.25 1e-07"},
         {"SAMPLE_INTERVAL", "1e-05"}, {"SOURCE_LOCATION", "0 0 0"}, {"STACK", "1"}},
    };
    const std::vector<float> samples[] = {{1.5f, -2.0f, 3.25f}, {1.0e-3f, -7.0f}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Trace_Block& t = record.traces[i];
        EXPECT_EQ(t.data_format, 4);
        EXPECT_EQ(t.number_of_samples, samples[i].size());
        EXPECT_EQ(t.samples_float32, samples[i]);
        EXPECT_EQ(t.strings.entries(), keywords[i]);
    }
}

TEST(CreateRecord, RefusesRawFileShorterThanTable) {
    struct Case {
        const char* name;
        std::size_t raw_bytes;
        std::vector<std::uint32_t> samples;
    };
    // 28 bytes are seven floats where eight are needed, and 15 bytes are three floats and a cut
    // fourth. The last case asks for almost 16 GiB from 64 bytes: it must end in invalid_argument,
    // as a failed allocation would throw another type and fail the test.
    const Case cases[] = {
        {"second_trace_one_float_short", 28, {4, 4}},
        {"last_float_cut", 15, {4}},
        {"empty_raw_file", 0, {1}},
        {"count_beyond_any_buffer", 64, {4294967295u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace_Table table;
        table.keywords[0] = "UNITS";
        table.values[0] = "m";
        table.keywords[1] = "COMPANY";
        table.values[1] = "x";
        for (std::uint32_t n : c.samples) table.lines.push_back({n, 0, 0.001, 0, 0, 0});
        // Four 0x3f bytes make an ordinary float of about 0.747, so only the length of the file
        // can be the reason for refusal.
        std::istringstream raw_stream(std::string(c.raw_bytes, '\x3f'));
        Byte_Reader raw(raw_stream);
        seg2record record;
        EXPECT_THROW(create_record(record, table, raw), std::invalid_argument);
    }
}

// The 16-bit trace count never wraps: a table of more traces than it can hold is refused.
TEST(CreateRecord, RefusesMoreTracesThanTheCountHolds) {
    Trace_Table table;
    table.keywords[0] = "UNITS";
    table.values[0] = "m";
    table.keywords[1] = "COMPANY";
    table.values[1] = "x";
    // 65536 is one more than 16 bits can count. With zero samples per trace the empty raw stream
    // is long enough, which leaves the trace count as the cause of the refusal.
    table.lines.assign(65536, Trace_Table_Line{0, 0, 0.001, 0, 0, 0});
    std::istringstream raw_stream{std::string()};
    Byte_Reader raw(raw_stream);
    seg2record record;

    EXPECT_THROW(create_record(record, table, raw), std::invalid_argument);
    // After the refusal the record may hold any number of traces, but its count, its pointers and
    // its traces must still agree.
    EXPECT_EQ(static_cast<std::size_t>(record.number_of_traces), record.traces.size());
    EXPECT_EQ(record.trace_pointers.size(), record.traces.size());
}
