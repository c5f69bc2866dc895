// -export_segy end to end. Header fields are read straight from the file's bytes (big-endian, at
// SEG-Y rev 1's positions, written out here by number); the real records are read back with
// segyio's own reading functions and their samples compared with what -extract_traces writes.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <segyio/segy.h>

#include "seg2/segd20.h"
#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

using Keywords = std::vector<std::pair<std::string, std::string>>;

// Forty cards of 80 bytes each make the 3200 bytes, and card() cuts the decoded text by the same
// 80. The binary header follows directly, so its first one-based byte is 3201.
constexpr std::size_t text_size = 3200;
// The first trace header starts here only while no extended textual header follows the binary one,
// which FileHeadersByteByByte checks as 0 in bytes 3505-3506. A file of one trace of four samples
// is thus 3600 + 240 + 16 = 3856 bytes long.
constexpr std::size_t file_headers = 3600;

// A signed big-endian field of 2 or 4 bytes at a one-based SEG-Y byte position.
std::int32_t field(const Bytes& b, std::size_t offset, int first_byte, int width) {
    // SEG-Y counts bytes from 1 and the vector from 0, hence the -1. Byte 115 of the first trace
    // header, for example, is index 3600 + 115 - 1 = 3714.
    const std::size_t at = offset + static_cast<std::size_t>(first_byte) - 1;
    // An output that is too short becomes a test failure instead of a read past the vector. The
    // failure is not fatal, so the caller carries on with the 0 returned here and may report a
    // second mismatch for the same reason.
    if (at + static_cast<std::size_t>(width) > b.size()) {
        ADD_FAILURE() << "field beyond the file";
        return 0;
    }
    // The cast to 16 bits restores the sign: FC 18 is 64536 as an unsigned number and comes back
    // as -1000. A count or interval above 32767 would therefore show up as negative. Any width
    // other than 2 falls through to the four-byte read below.
    if (width == 2) return static_cast<std::int16_t>((b[at] << 8) | b[at + 1]);
    // Each high byte is widened to 32 unsigned bits before the shift, because shifting a top byte
    // of 0x80 or more as a plain int would run into the sign bit. The final cast gives negative
    // offsets and elevations back their sign.
    return static_cast<std::int32_t>((std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
                                     (std::uint32_t{b[at + 2]} << 8) | b[at + 3]);
}

// Trace t's header field (t from 0) of a file of S-sample traces.
std::int32_t trace_field(const Bytes& b, std::size_t t, std::size_t samples, int first_byte, int width) {
    // The stride is one 240-byte header plus four bytes a sample, so samples must be the count the
    // file was really written with; a wrong count still finds trace 0 but misplaces each later
    // one. With two samples, trace 1 starts at 3600 + 248 = 3848 and its byte 9 is index 3856.
    return field(b, file_headers + t * (240 + 4 * samples), first_byte, width);
}

// Binary header positions are counted from the start of the file, not of the header, so the offset
// is 0 and callers pass numbers such as 3221.
std::int32_t binary_field(const Bytes& b, int first_byte, int width) { return field(b, 0, first_byte, width); }

// Decodes without segyio, so that these tests do not lean on the library the real-record test
// uses. Values are compared exactly by the callers, so nothing is rounded here.
std::vector<float> trace_samples(const Bytes& b, std::size_t t, std::size_t samples) {
    std::vector<float> v(samples);
    // The second 240 steps over the trace's own header to its first sample.
    const std::size_t at = file_headers + t * (240 + 4 * samples) + 240;
    for (std::size_t i = 0; i < samples; ++i) {
        // Reusing field() with byte position 1 brings the bounds check along and assembles the
        // big-endian bytes by value, so the result does not depend on the byte order of the
        // machine running the test.
        const std::uint32_t u = static_cast<std::uint32_t>(field(b, at + 4 * i, 1, 4));
        // Copies the bit pattern rather than converting the number: 3F 80 00 00 has become
        // 0x3F800000, and as a float that is 1.0. A cast would give 1065353216 instead.
        std::memcpy(&v[i], &u, 4);
    }
    return v;
}

// The textual header as ASCII, converted back with the EBCDIC letters, digits and signs our
// cards use (a small table of its own, not segyio's).
std::string textual_header(const Bytes& b) {
    static const std::pair<char, unsigned char> table[] = {
        {' ', 0x40}, {'.', 0x4B}, {'(', 0x4D}, {'+', 0x4E}, {'&', 0x50}, {'$', 0x5B}, {')', 0x5D},
        {'-', 0x60}, {'/', 0x61}, {',', 0x6B}, {'_', 0x6D}, {'?', 0x6F}, {':', 0x7A}, {'=', 0x7E},
        // Code page 037's places of the signs other EBCDIC pages move.
        {'[', 0xBA}, {']', 0xBB}, {'!', 0x5A}, {'|', 0x4F}, {'^', 0xB0}};
    std::string text;
    // A file shorter than the header gives a shorter text rather than a read past the end.
    for (std::size_t i = 0; i < text_size && i < b.size(); ++i) {
        const unsigned char e = b[i];
        // A byte that no range and no table entry knows stays a #, so an unexpected code shows in
        // the compared card at its own column instead of shifting the rest.
        char c = '#';
        // EBCDIC letters lie in three separate runs for each case, A-I, J-R and S-Z, so one
        // subtraction over the alphabet would go wrong at the gaps. For example 0xD8 is 7 past
        // 0xD1 and gives J + 7 = Q.
        if (e >= 0xF0 && e <= 0xF9) c = static_cast<char>('0' + (e - 0xF0));
        else if (e >= 0xC1 && e <= 0xC9) c = static_cast<char>('A' + (e - 0xC1));
        else if (e >= 0xD1 && e <= 0xD9) c = static_cast<char>('J' + (e - 0xD1));
        else if (e >= 0xE2 && e <= 0xE9) c = static_cast<char>('S' + (e - 0xE2));
        else if (e >= 0x81 && e <= 0x89) c = static_cast<char>('a' + (e - 0x81));
        else if (e >= 0x91 && e <= 0x99) c = static_cast<char>('j' + (e - 0x91));
        else if (e >= 0xA2 && e <= 0xA9) c = static_cast<char>('s' + (e - 0xA2));
        // The codes in the table lie outside the digit and letter ranges above, so this pass fills
        // in signs and never overwrites a letter already found.
        for (const auto& p : table)
            if (p.second == e) c = p.first;
        text += c;
    }
    return text;
}

// Cards are numbered from 1 as in the header itself: card 40 starts at 39 * 80 = 3120 and ends at
// 3200. A text that ends before the card starts makes substr throw, which fails the test.
std::string card(const std::string& text, int n) { return text.substr(static_cast<std::size_t>(n - 1) * 80, 80); }

// A one-trace record of four float samples with the keywords given; SAMPLE_INTERVAL and
// DESCALING_FACTOR are set unless given, so that nothing is warned about.
Bytes one_trace(const Keywords& trace, const Keywords& file = {}) {
    Seg2_Builder b;
    for (const auto& k : file) b.keyword(k.first, k.second);
    Trace_Desc& t = b.add_trace();
    // These flags keep a value under test from being joined by the default: a case that passes
    // SAMPLE_INTERVAL 0 must reach the tool with that 0 alone. A new default here needs a flag of
    // its own, or cases could no longer set that keyword themselves.
    bool interval = false;
    bool descaling = false;
    for (const auto& k : trace) {
        t.keyword(k.first, k.second);
        interval = interval || k.first == "SAMPLE_INTERVAL";
        descaling = descaling || k.first == "DESCALING_FACTOR";
    }
    if (!interval) t.keyword("SAMPLE_INTERVAL", "0.001");
    if (!descaling) t.keyword("DESCALING_FACTOR", "1");
    // TraceHeaderFieldsFromKeywords relies on there being exactly four samples, both for the file
    // size it asserts and for the expected 4 in bytes 115-116.
    t.float32_samples({1, 2, 3, 4});
    return b.bytes();
}

// Goes with the cases whose DELAY needs a time scalar other than 1. DELAY -0.0105 s is -10.5 ms,
// so the field holds -105 and the scalar -10. DELAY 10.0005 s is 10000.5 ms; ten times that is
// 100005, too large for 16 bits, so it is rounded to 10001 at scalar 1 and this sentence is not
// expected.
constexpr const char* kScaled = "times are written with the time scalar of bytes 215-216, which some readers ignore.";

// One row is a record, one field of the output and the value wanted there. The two tests using it
// differ in two ways: first_byte counts from the trace header in the first and from the start of
// the file in the second, and warning is matched as a part of standard error in the first but as
// the whole of it in the second.
struct Header_Case {
    const char* what;
    // Where both descriptors hold a keyword the trace's value is preferred, as the rows for
    // ACQUISITION_DATE and SHOT_SEQUENCE_NUMBER show. A value that is not whole does not count:
    // 1.5 in the trace gives way to 23 in the file.
    Keywords trace;
    // For the field record the file's SHOT_SEQUENCE_NUMBER comes before RAW_RECORD, and RAW_RECORD
    // before the record's place in the run. RAW_RECORD gives the last run of digits in the file's
    // name, leaving out folders and extension: /d/2017/shot12b7.sg2 gives 7, and shot.sg2 has none
    // and falls back to 1.
    Keywords file;
    int first_byte;
    int width;
    // Signed, because field() sign-extends: scalars such as -1000 and the radio code -1 are
    // written here as they are meant, not as 16-bit patterns.
    std::int32_t expected;
    const char* warning = nullptr;  // a text the warnings hold, or none at all
};

TEST(ExportSegy, TraceHeaderFieldsFromKeywords) {
    // Elevations and coordinates share one scalar, the finest at which the largest of them fits 32
    // bits. 3000000 m in millimetres is 3000000000, over 2147483647, so -100 is taken. A large
    // elevation moves the coordinate scalar as well, and the other way round. Dates with two
    // numbers are read as month then day unless the first exceeds 12: 03/02/2017 is day 31 + 28 +
    // 2 = 61, and 25/12/2019 is day 359.
    const Header_Case cases[] = {
        {"sequence number within line", {}, {}, 1, 4, 1},
        {"sequence number within file", {}, {}, 5, 4, 1},
        {"field record from the trace", {{"SHOT_SEQUENCE_NUMBER", "17"}}, {{"SHOT_SEQUENCE_NUMBER", "23"}}, 9, 4, 17},
        {"field record from the file", {}, {{"SHOT_SEQUENCE_NUMBER", "23"}}, 9, 4, 23},
        {"field record: not whole in the trace", {{"SHOT_SEQUENCE_NUMBER", "1.5"}}, {{"SHOT_SEQUENCE_NUMBER", "23"}}, 9, 4, 23},
        {"field record: the record's place", {}, {}, 9, 4, 1},
        {"field record from RAW_RECORD", {}, {{"RAW_RECORD", "1041.DAT"}}, 9, 4, 1041},
        {"field record from a DOS path in RAW_RECORD", {}, {{"RAW_RECORD", "C:\\DATA2017\\1041.DAT"}}, 9, 4, 1041},
        {"field record: the last digits of RAW_RECORD's name", {}, {{"RAW_RECORD", "/d/2017/shot12b7.sg2"}}, 9, 4, 7},
        {"field record: RAW_RECORD without digits", {}, {{"RAW_RECORD", "/d/2017/shot.sg2"}}, 9, 4, 1},
        {"field record: SHOT_SEQUENCE_NUMBER before RAW_RECORD", {}, {{"RAW_RECORD", "1041.DAT"}, {"SHOT_SEQUENCE_NUMBER", "5"}}, 9, 4, 5},
        {"energy source point", {{"SOURCE_STATION_NUMBER", "118"}}, {}, 17, 4, 118},
        {"ensemble number", {{"CDP_NUMBER", "2301"}}, {}, 21, 4, 2301},
        {"trace within the ensemble", {{"CDP_TRACE", "12"}}, {}, 25, 4, 12},
        {"trace number from CHANNEL_NUMBER", {{"CHANNEL_NUMBER", " 5 "}}, {}, 13, 4, 5},
        {"trace number: CHANNEL_NUMBER not whole", {{"CHANNEL_NUMBER", "A3"}}, {}, 13, 4, 1},
        {"trace identification", {}, {}, 29, 2, 1},
        {"trace identification: seismic data", {{"TRACE_TYPE", "SEISMIC_DATA"}}, {}, 29, 2, 1},
        {"trace identification: dead", {{"TRACE_TYPE", "dead"}}, {}, 29, 2, 2},
        {"trace identification: time break", {{"TRACE_TYPE", "TIMEBREAK"}}, {}, 29, 2, 4},
        {"trace identification: time_break", {{"TRACE_TYPE", "Time_Break"}}, {}, 29, 2, 4},
        {"trace identification: uphole", {{"TRACE_TYPE", "UPHOLE"}}, {}, 29, 2, 5},
        {"trace identification: radio", {{"TRACE_TYPE", "RADIO"}}, {}, 29, 2, -1},
        {"trace identification: unknown", {{"TRACE_TYPE", "GEOPHONE"}}, {}, 29, 2, 1},
        {"trace identification: test data", {{"TRACE_TYPE", "TEST_DATA"}}, {}, 29, 2, 1},
        {"data use: test data", {{"TRACE_TYPE", "test_data"}}, {}, 35, 2, 2},
        {"data use: dead", {{"TRACE_TYPE", "DEAD"}}, {}, 35, 2, 1},
        {"summed traces", {{"STACK", "8"}}, {}, 31, 2, 8},
        {"summed traces: missing", {}, {}, 31, 2, 1},
        {"summed traces: 0", {{"STACK", "0"}}, {}, 31, 2, 1},
        {"summed traces: beyond 16 bits", {{"STACK", "40000"}}, {}, 31, 2, 32767, "vertically summed traces (bytes 31-32)"},
        {"data use", {}, {}, 35, 2, 1},
        {"offset, one-value locations", {{"RECEIVER_LOCATION", "10.6"}, {"SOURCE_LOCATION", "-5"}}, {}, 37, 4, 16},
        {"offset rounds half away from zero", {{"RECEIVER_LOCATION", "-2.5 0 9"}}, {}, 37, 4, -3},
        {"offset of a line along y", {{"RECEIVER_LOCATION", "0 12"}, {"SOURCE_LOCATION", "0 2"}}, {}, 37, 4, 10},
        {"offset behind the source along y", {{"RECEIVER_LOCATION", "1 -12"}, {"SOURCE_LOCATION", "0 2"}}, {}, 37, 4, -14},
        {"offset: the distance, signed by dx", {{"RECEIVER_LOCATION", "-4 3"}}, {}, 37, 4, -5},
        {"offset: |dx| = |dy| signs by dx", {{"RECEIVER_LOCATION", "-3 3"}}, {}, 37, 4, -4},
        {"offset in metres from centimetres", {{"RECEIVER_LOCATION", "250"}}, {{"UNITS", "CENTIMETERS"}}, 37, 4, 3},
        {"receiver elevation", {{"RECEIVER_LOCATION", "1 2 3.25"}}, {}, 41, 4, 3250},
        {"source elevation", {{"SOURCE_LOCATION", "1 2 -0.5"}}, {}, 45, 4, -500},
        {"elevation scalar", {}, {}, 69, 2, -1000},
        {"coordinate scalar", {}, {}, 71, 2, -1000},
        {"scalar -100 when millimetres do not fit", {{"RECEIVER_LOCATION", "3000000"}}, {}, 71, 2, -100},
        {"scalar -10", {{"SOURCE_LOCATION", "0 -30000000"}}, {}, 69, 2, -10},
        {"scalar 1", {{"RECEIVER_LOCATION", "0 0 220000000"}}, {}, 71, 2, 1},
        {"x beyond 32 bits at scalar 1", {{"RECEIVER_LOCATION", "5e9"}}, {}, 81, 4, 2147483647, "group x (bytes 81-84)"},
        {"source x of three values", {{"SOURCE_LOCATION", "7.5 8 9"}}, {}, 73, 4, 7500},
        {"source y of three values", {{"SOURCE_LOCATION", "7.5 8 9"}}, {}, 77, 4, 8000},
        {"group x of two values", {{"RECEIVER_LOCATION", "100.5 200.25"}}, {}, 81, 4, 100500},
        {"group y of two values", {{"RECEIVER_LOCATION", "100.5 200.25"}}, {}, 85, 4, 200250},
        {"group y of one value", {{"RECEIVER_LOCATION", "7"}}, {}, 85, 4, 0},
        {"1.005 at scalar -100 rounds to 101", {{"RECEIVER_LOCATION", "1.005 3000000"}}, {}, 81, 4, 101},
        {"millimetres written in metres", {{"RECEIVER_LOCATION", "1234"}}, {{"UNITS", "millimeters"}}, 81, 4, 1234},
        {"kilometres written in metres", {{"RECEIVER_LOCATION", "1.5"}}, {{"UNITS", "KILOMETRES"}}, 81, 4, 1500000},
        {"inches written in feet", {{"RECEIVER_LOCATION", "18"}}, {{"UNITS", "INCHES"}}, 81, 4, 1500},
        {"receiver datum elevation", {{"DATUM", "101.25"}}, {}, 53, 4, 101250},
        {"source datum elevation", {{"DATUM", "101.25"}}, {}, 57, 4, 101250},
        {"datum of the file descriptor", {}, {{"DATUM", "-3"}}, 57, 4, -3000},
        {"coordinate units", {}, {}, 89, 2, 1},
        {"delay in whole milliseconds", {{"DELAY", "-0.032"}}, {}, 109, 2, -32},
        {"time scalar of whole milliseconds", {{"DELAY", "-0.032"}}, {}, 215, 2, 1},
        {"delay missing", {}, {}, 109, 2, 0},
        {"time scalar of no delay", {}, {}, 215, 2, 1},
        {"delay of a fraction of a millisecond", {{"DELAY", "-0.0105"}}, {}, 109, 2, -105, kScaled},
        {"its time scalar, the coarsest exact", {{"DELAY", "-0.0105"}}, {}, 215, 2, -10, kScaled},
        {"delay -0.0125 s: -125 at -10", {{"DELAY", "-0.0125"}}, {}, 109, 2, -125, kScaled},
        {"-0.0125 s: the time scalar -10", {{"DELAY", "-0.0125"}}, {}, 215, 2, -10, kScaled},
        {"hundredths of a millisecond: -100", {{"DELAY", "0.01025"}}, {}, 215, 2, -100, kScaled},
        {"thousandths of a millisecond: -1000", {{"DELAY", "0.001234"}}, {}, 215, 2, -1000, kScaled},
        {"not exact at any scalar: the finest", {{"DELAY", "0.0012345"}}, {}, 109, 2, 1235, kScaled},
        {"exact only beyond 16 bits, and no finer scalar fits: 1", {{"DELAY", "10.0005"}}, {}, 215, 2, 1},
        {"the delay then rounded", {{"DELAY", "10.0005"}}, {}, 109, 2, 10001},
        {"time scalar -10 when -100 does not fit", {{"DELAY", "1.0005"}}, {}, 215, 2, -10, kScaled},
        {"delay at scalar -10", {{"DELAY", "1.0005"}}, {}, 109, 2, 10005, kScaled},
        {"a Summit's delay is the pre-trigger length", {{"DELAY", "0.2"}}, {{"INSTRUMENT", "SUMMIT X One"}}, 109, 2, -200},
        {"another instrument's delay as written", {{"DELAY", "0.2"}}, {{"INSTRUMENT", "Geode"}}, 109, 2, 200},
        {"delay beyond 16 bits", {{"DELAY", "40"}}, {}, 109, 2, 32767, "delay recording time (bytes 109-110)"},
        {"number of samples", {}, {}, 115, 2, 4},
        {"gain type fixed", {{"FIXED_GAIN", "24 dB"}}, {}, 119, 2, 1},
        {"instrument gain constant", {{"FIXED_GAIN", "24 dB"}}, {}, 121, 2, 24},
        {"no gain type without FIXED_GAIN", {}, {}, 119, 2, 0},
        {"sample interval in microseconds", {{"SAMPLE_INTERVAL", "0.00025"}}, {}, 117, 2, 250},
        {"alias filter", {{"ALIAS_FILTER", "416.66 0"}}, {}, 141, 2, 417},
        {"alias filter slope", {{"ALIAS_FILTER", "416.66 72"}}, {}, 143, 2, 72},
        {"low-cut slope", {{"LOW_CUT_FILTER", "10.5 12"}}, {}, 153, 2, 12},
        {"high-cut slope", {{"HIGH_CUT_FILTER", "250 24"}}, {}, 155, 2, 24},
        {"no slope without a second number", {{"HIGH_CUT_FILTER", "250"}}, {}, 155, 2, 0},
        {"notch", {{"NOTCH_FREQUENCY", "50 3"}}, {}, 145, 2, 50},
        {"low cut", {{"LOW_CUT_FILTER", "10.5 12"}}, {}, 149, 2, 11},
        {"high cut", {{"HIGH_CUT_FILTER", "250 24"}}, {}, 151, 2, 250},
        {"year, dd/MON/yyyy", {}, {{"ACQUISITION_DATE", "26/FEB/2020"}}, 157, 2, 2020},
        {"day, dd/MON/yyyy", {}, {{"ACQUISITION_DATE", "26/FEB/2020"}}, 159, 2, 57},
        {"day, dd/Mon/yyyy", {}, {{"ACQUISITION_DATE", "10/Jul/2018"}}, 159, 2, 191},
        {"day, d/MON/yyyy", {}, {{"ACQUISITION_DATE", "7/MAR/2018"}}, 159, 2, 66},
        {"day, mm/dd/yyyy", {}, {{"ACQUISITION_DATE", "03/02/2017"}}, 159, 2, 61},
        {"day, dd/mm/yyyy with the day over 12", {}, {{"ACQUISITION_DATE", "25/12/2019"}}, 159, 2, 359},
        {"day, leap year", {}, {{"ACQUISITION_DATE", "29/FEB/2020"}}, 159, 2, 60},
        {"day that does not exist", {}, {{"ACQUISITION_DATE", "29/FEB/2019"}}, 159, 2, 0},
        {"year of two digits", {}, {{"ACQUISITION_DATE", "03/02/17"}}, 157, 2, 2017},
        {"two-digit year 49 is 2049", {}, {{"ACQUISITION_DATE", "03/02/49"}}, 157, 2, 2049},
        {"two-digit year 50 is 1950", {}, {{"ACQUISITION_DATE", "03/02/50"}}, 157, 2, 1950},
        {"29/02/2000: 2000 is a leap year", {}, {{"ACQUISITION_DATE", "29/02/2000"}}, 159, 2, 60},
        {"03/01/2000 is the 1st of March", {}, {{"ACQUISITION_DATE", "03/01/2000"}}, 159, 2, 61},
        {"29/02/1900 does not exist", {}, {{"ACQUISITION_DATE", "29/02/1900"}}, 159, 2, 0},
        {"year of a date that cannot be read", {}, {{"ACQUISITION_DATE", "spring"}}, 157, 2, 0},
        {"trace date before the file's", {{"ACQUISITION_DATE", "1/JAN/2001"}}, {{"ACQUISITION_DATE", "26/FEB/2020"}}, 157, 2, 2001},
        {"hour", {}, {{"ACQUISITION_TIME", "16:55:36.75"}}, 161, 2, 16},
        {"minute", {}, {{"ACQUISITION_TIME", "16:55:36.75"}}, 163, 2, 55},
        {"second, fraction dropped", {}, {{"ACQUISITION_TIME", "16:55:36.75"}}, 165, 2, 36},
        {"hour of one digit", {}, {{"ACQUISITION_TIME", "3:12:45"}}, 161, 2, 3},
        {"time that cannot be read", {}, {{"ACQUISITION_TIME", "25:00:00"}}, 161, 2, 0},
        {"time basis: none", {}, {{"ACQUISITION_TIME", "16:55:36"}}, 167, 2, 0},
        {"time basis: UTC after the time", {}, {{"ACQUISITION_TIME", "16:55:36 UTC"}}, 167, 2, 4},
        {"the hour before a zone", {}, {{"ACQUISITION_TIME", "16:55:36Z"}}, 161, 2, 16},
        {"time basis: Z", {}, {{"ACQUISITION_TIME", "16:55:36Z"}}, 167, 2, 4},
        {"time basis: GMT", {}, {{"ACQUISITION_TIME", "16:55:36.5 gmt"}}, 167, 2, 2},
        {"time basis: another zone is local", {}, {{"ACQUISITION_TIME", "16:55:36 +01:00"}}, 167, 2, 1},
        {"time basis from TIME_ZONE", {}, {{"ACQUISITION_TIME", "16:55:36"}, {"TIME_ZONE", "UTC"}}, 167, 2, 4},
    };
    for (const Header_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that each row has a folder of its own; an a.sgy left by the
        // row before could otherwise hide that this run wrote nothing.
        Scratch_Dir dir;
        dir.write("a.sg2", one_trace(c.trace, c.file));
        const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
        // Stops the whole table at the first row that fails to export, since there would be no
        // output to read; the scoped trace tells which row it was. Rows that expect a warning must
        // exit with 0 too.
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const Bytes out = dir.read("a.sgy");
        // The exact size is settled first because trace_field below is told four samples. It also
        // shows that nothing extra, such as a second header, was written.
        ASSERT_EQ(out.size(), file_headers + 240 + 16);
        EXPECT_EQ(trace_field(out, 0, 4, c.first_byte, c.width), c.expected);
        if (c.warning) {
            // Only a part is looked for, because the full message also carries things the row does
            // not list, such as the record and trace it speaks of.
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        } else {
            // A row without a warning demands complete silence, so a new message for ordinary
            // input would break a large part of this table.
            EXPECT_EQ(r.err, "");
        }
    }
}

// Lengths in a smaller or larger unit are filed under the system they are converted to, so
// centimetres count as metres (1) and inches as feet (2). A missing UNITS and the word NONE both
// give 0 quietly, while an unknown unit gives 0 with a warning. Keywords are matched whatever
// their case, as common_source shows.
TEST(ExportSegy, BinaryHeaderFieldsFromKeywords) {
    const Header_Case cases[] = {
        {"measurement system: METERS", {}, {{"UNITS", "METERS"}}, 3255, 2, 1},
        {"measurement system: metre", {}, {{"UNITS", "metre"}}, 3255, 2, 1},
        {"measurement system: Feet", {}, {{"UNITS", "Feet"}}, 3255, 2, 2},
        {"measurement system: FOOT", {}, {{"UNITS", "FOOT"}}, 3255, 2, 2},
        {"measurement system: centimetres in metres", {}, {{"UNITS", "CENTIMETRES"}}, 3255, 2, 1},
        {"measurement system: inches in feet", {}, {{"UNITS", "INCH"}}, 3255, 2, 2},
        {"measurement system: NONE", {}, {{"UNITS", "NONE"}}, 3255, 2, 0},
        {"measurement system: no UNITS", {}, {}, 3255, 2, 0},
        {"measurement system: unknown units", {}, {{"UNITS", "FURLONGS"}}, 3255, 2, 0,
         "Warning: a.sgy: the UNITS FURLONGS are not a length SEG-Y knows; the measurement system (bytes 3255-3256) "
         "holds 0 and the lengths are written as the records hold them.\n"},
        {"sorting: none", {}, {}, 3229, 2, 1},
        {"sorting: AS_ACQUIRED", {}, {{"TRACE_SORT", "AS_ACQUIRED"}}, 3229, 2, 1},
        {"sorting: CDP_GATHER", {}, {{"TRACE_SORT", "CDP_GATHER"}}, 3229, 2, 2},
        {"sorting: CDP_STACK", {}, {{"TRACE_SORT", "CDP_STACK"}}, 3229, 2, 4},
        {"sorting: COMMON_SOURCE", {}, {{"TRACE_SORT", "common_source"}}, 3229, 2, 5},
        {"sorting: COMMON_RECEIVER", {}, {{"TRACE_SORT", "COMMON_RECEIVER"}}, 3229, 2, 6},
        {"sorting: COMMON_OFFSET", {}, {{"TRACE_SORT", "COMMON_OFFSET"}}, 3229, 2, 7},
        {"sorting: another", {}, {{"TRACE_SORT", "RANDOM"}}, 3229, 2, 1},
        {"ensemble fold", {}, {}, 3227, 2, 1},
    };
    for (const Header_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        dir.write("a.sg2", one_trace(c.trace, c.file));
        const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(binary_field(dir.read("a.sgy"), c.first_byte, c.width), c.expected);
        // The whole of standard error is compared here, so the expected text must keep its final
        // line break. The choice of an empty string avoids comparing against a null pointer.
        EXPECT_EQ(r.err, c.warning ? c.warning : "");
    }
}

// One record with several keywords is checked across both file headers, so fields that disturb one
// another would show here, unlike in the tables that look at a single field per run.
TEST(ExportSegy, FileHeadersByteByByte) {
    Scratch_Dir dir;
    // LINE_ID, DELAY and SAMPLE_INTERVAL belong to the trace, UNITS and COMPANY to the file. They
    // come back below as line number 12, -500 ms, 250 microseconds, and system 2 for feet.
    dir.write("a.sg2", one_trace({{"LINE_ID", "12"}, {"DELAY", "-0.5"}, {"SAMPLE_INTERVAL", "0.00025"}},
                                 {{"UNITS", "FEET"}, {"COMPANY", "Acme"}}));
    const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Bytes out = dir.read("a.sgy");
    // Has to be fatal, because out[0] below is a direct index without the bounds check field()
    // gives.
    ASSERT_GE(out.size(), file_headers);
    EXPECT_EQ(out[0], 0xC3);  // EBCDIC "C"
    const std::string text = textual_header(out);
    // The text takes 40 columns and the appended blanks the other 40, so comparing the full card
    // also proves the padding is EBCDIC blanks; a zero byte would decode as #.
    EXPECT_EQ(card(text, 1), std::string("C 1 quarrix 1.0.0 SEG-Y rev 1 from a.sg2").append(40, ' '));
    // Card 2 keeps the interval and the delay as the keywords write them, in seconds, while the
    // binary and trace headers hold them as whole microseconds and milliseconds. The text is 57
    // columns long and 23 blanks fill the card.
    EXPECT_EQ(card(text, 2), std::string("C 2 TRACES 1 SAMPLES 4 SAMPLE_INTERVAL 0.00025 DELAY -0.5").append(23, ' '));
    // The file's keywords follow from card 3, one a card. COMPANY is expected before UNITS
    // although the record above was given them the other way round, so do not take the order of
    // the call for the order of the cards.
    EXPECT_EQ(card(text, 3).substr(0, 16), "C 3 COMPANY Acme");
    EXPECT_EQ(card(text, 4).substr(0, 14), "C 4 UNITS FEET");
    // A card with nothing to say still carries its number; the three characters and 77 blanks keep
    // the next card on its multiple of 80.
    EXPECT_EQ(card(text, 5), "C 5" + std::string(77, ' '));
    EXPECT_EQ(card(text, 40), "C40 END TEXTUAL HEADER" + std::string(58, ' '));

    EXPECT_EQ(binary_field(out, 3205, 4), 12);      // line number
    EXPECT_EQ(binary_field(out, 3213, 2), 1);       // traces per ensemble
    EXPECT_EQ(binary_field(out, 3217, 2), 250);     // sample interval
    EXPECT_EQ(binary_field(out, 3221, 2), 4);       // samples per trace
    EXPECT_EQ(binary_field(out, 3225, 2), 5);       // IEEE floats
    EXPECT_EQ(binary_field(out, 3229, 2), 1);       // as recorded
    EXPECT_EQ(binary_field(out, 3255, 2), 2);       // feet
    // The major revision sits in the high byte, so revision 1 reads as 0x0100, which is 256, and
    // not as 1.
    EXPECT_EQ(binary_field(out, 3501, 2), 0x0100);  // revision 1
    EXPECT_EQ(binary_field(out, 3503, 2), 1);       // fixed length
    EXPECT_EQ(binary_field(out, 3505, 2), 0);       // no extended textual headers
    EXPECT_EQ(trace_field(out, 0, 4, 109, 2), -500);
    EXPECT_EQ(trace_samples(out, 0, 4), (std::vector<float>{1, 2, 3, 4}));
    // Big-endian IEEE 1.0f.
    EXPECT_EQ(out[file_headers + 240], 0x3F);
    // The two raw bytes are looked at as well as the decoded samples, so a mistake in byte order
    // inside trace_samples could not cancel out the same mistake in the output.
    EXPECT_EQ(out[file_headers + 241], 0x80);
}

// The first sample is base plus the trace's place, so it names both record and trace in a merged
// file: record_of(3, 20) starts its traces with 20, 21 and 22. Choose bases further apart than the
// trace counts, or the records can no longer be told apart. Two samples a trace make the stride
// 240 + 8 bytes.
Bytes record_of(std::size_t traces, float base, const Keywords& file = {}) {
    Seg2_Builder b;
    for (const auto& k : file) b.keyword(k.first, k.second);
    for (std::size_t i = 0; i < traces; ++i)
        b.add_trace().keyword("SAMPLE_INTERVAL", "0.002").keyword("DESCALING_FACTOR", "1").float32_samples(
            {base + static_cast<float>(i), -base});
    return b.bytes();
}

// The cases look at one card each, after decoding with this file's own table, and compare it over
// the full 80 columns, so stray text behind the expected words fails as well.
TEST(ExportSegy, TextualHeaderCards) {
    struct Card_Case {
        const char* what;
        std::string record;  // the record's name
        Keywords file;
        int card;
        std::string expected;  // the card, blanks to 80 added here
    };
    // The name has 93 characters, while card 1 has 80 - 35 = 45 columns left after its fixed
    // words. Three go to the dots, which leaves the last 42 characters: 28 times x and the 14 of
    // _shot_0001.sg2.
    const std::string long_name = "survey_2019_line_a/" + std::string(60, 'x') + "_shot_0001.sg2";
    // The literals with hex escapes are split on purpose: an escape swallows every hex digit after
    // it, so \x01 followed directly by B would be read as the single byte 0x1B. The pieces are
    // joined again by the compiler into A, 01, B, E9, C.
    const Card_Case cases[] = {
        {"card 39 names the revision", "a.sg2", {}, 39, "C39 SEG Y REV1"},
        {"card 40 ends the header", "a.sg2", {}, 40, "C40 END TEXTUAL HEADER"},
        {"signs of code page 037", "a.sg2", {{"NOTE", "[x] !a| ^2"}}, 3, "C 3 NOTE [x] !a| ^2"},
        {"a control byte becomes a blank, a byte over 0x7F ?", "a.sg2", {{"COMPANY", "A\x01" "B\xE9" "C"}}, 3,
         "C 3 COMPANY A B?C"},
        {"card 1 of a long name keeps its end", long_name, {}, 1,
         "C 1 quarrix 1.0.0 SEG-Y rev 1 from ..." + std::string(28, 'x') + "_shot_0001.sg2"},
    };
    for (const Card_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        // The folder in the long name has to exist before the record can be written into it; names
        // without a slash lie directly in the scratch folder.
        if (c.record.find('/') != std::string::npos) mkdir(dir.file(c.record.substr(0, c.record.find('/'))).c_str(), 0755);
        dir.write(c.record, one_trace({}, c.file));
        const Tool_Result r = run_tool({"-export_segy", "-infile", c.record, "-outfile", "a.sgy"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        std::string expected = c.expected;
        // Fills the expected text with blanks to a full card. The longest case is already exactly
        // 80 characters, so nothing is cut.
        expected.resize(80, ' ');
        EXPECT_EQ(card(textual_header(dir.read("a.sgy")), c.card), expected);
    }
}

// After the 35 columns of fixed words, the joining word with its blanks takes 4 and the count of
// records 12, so 29 columns are left for two names of 58 and 57 characters. Both must lose their
// beginnings, and the count must not be pushed off the card.
TEST(ExportSegy, FirstCardOfAListShortensBothNamesAndKeepsTheCount) {
    Scratch_Dir dir;
    const std::string a = "first_record_of_the_day_" + std::string(30, 'a') + ".sg2";
    const std::string b = "last_record_of_the_day_" + std::string(30, 'b') + ".sg2";
    dir.write(a, record_of(1, 1));
    dir.write(b, record_of(1, 2));
    dir.write("list", a + "\n" + b + "\n");
    const Tool_Result r = run_tool({"-export_segy", "-list", "list", "-outfile", "l.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string first = card(textual_header(dir.read("l.sgy")), 1);
    // Column 36 starts the dots and column 39 is the first kept letter, an a from the run near the
    // end of the name rather than the f it begins with.
    EXPECT_EQ(first.substr(0, 39), "C 1 quarrix 1.0.0 SEG-Y rev 1 from ...a");
    EXPECT_NE(first.find("aaa.sg2 to ...b"), std::string::npos) << first;
    // Everything from the last name's ending to the end of the card is compared, with no blanks
    // after the bracket, so the shortened names fill the card to column 80 exactly.
    EXPECT_EQ(first.substr(first.find("bbb.sg2")), "bbb.sg2 (2 records)");
}

// The three traces cover the three outcomes for -samples 4: three samples gain a zero, five lose
// the last, and four stay as they are. The factor 2 shows that scaling still applies to what is
// kept, and the int16 trace that it does so for another sample format in the same record.
TEST(ExportSegy, SamplesOptionPadsAndCuts) {
    Seg2_Builder b;
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "2").float32_samples({1, 2, 3});
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "2").int16_samples({4, 5, 6, 7, 8});
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "2").float32_samples({9, 10, 11, 12});
    Scratch_Dir dir;
    dir.write("a.sg2", b.bytes());
    const Tool_Result r =
        run_tool({"-export_segy", "-infile", "a.sg2", "-samples", "4", "-outfile", "a.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The count is 2 because the third trace already has four samples and is not counted. Without
    // -samples, unequal lengths are refused, as Refusals checks.
    EXPECT_EQ(r.err, "Warning: a.sgy: 2 traces padded with zeros or cut to 4 samples.\n");
    const Bytes out = dir.read("a.sgy");
    ASSERT_EQ(out.size(), file_headers + 3 * (240 + 16));
    EXPECT_EQ(binary_field(out, 3221, 2), 4);
    EXPECT_EQ(trace_field(out, 1, 4, 115, 2), 4);
    EXPECT_EQ(trace_samples(out, 0, 4), (std::vector<float>{2, 4, 6, 0}));
    EXPECT_EQ(trace_samples(out, 1, 4), (std::vector<float>{8, 10, 12, 14}));
    EXPECT_EQ(trace_samples(out, 2, 4), (std::vector<float>{18, 20, 22, 24}));
}

// 32767 is the largest count a signed 16-bit field holds. The neighbouring value, 32768, is
// refused in Refusals, so the two tests together fix the limit from both sides.
TEST(ExportSegy, LongestTraceOfRevisionOne) {
    Seg2_Builder b;
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "1").float32_samples(
        std::vector<float>(32767, 0.5f));
    Scratch_Dir dir;
    dir.write("a.sg2", b.bytes());
    const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Bytes out = dir.read("a.sgy");
    EXPECT_EQ(binary_field(out, 3221, 2), 32767);
    EXPECT_EQ(trace_field(out, 0, 32767, 115, 2), 32767);
}

TEST(ExportSegy, DelayOfASummitRecord) {
    // The shared Summit record holds DELAY 0.2, the pre-trigger length.
    const std::string summit = std::string(QUARRIX_TEST_DATA) + "/summit_60ch_float32.seg2";
    // The default and the word RULE both turn 0.2 s into -200 ms, and as_written leaves it at 200.
    // The capitals show that the option's value is matched without regard to case.
    for (const auto& c : {std::make_pair(std::vector<std::string>{}, -200),
                          std::make_pair(std::vector<std::string>{"-delay", "as_written"}, 200),
                          std::make_pair(std::vector<std::string>{"-delay", "RULE"}, -200)}) {
        Scratch_Dir dir;
        std::vector<std::string> args = {"-export_segy", "-infile", summit, "-outfile", "a.sgy"};
        args.insert(args.end(), c.first.begin(), c.first.end());
        const Tool_Result r = run_tool(args, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const Bytes out = dir.read("a.sgy");
        // Looks at the first and the last of the record's 60 traces, so the sign rule is seen to
        // hold beyond the first trace. The 4096 is the record's sample count, which the stride
        // needs.
        for (std::size_t t : {0, 59}) EXPECT_EQ(trace_field(out, t, 4096, 109, 2), c.second);
    }
}

TEST(ExportSegy, SamplesScaledAsExtractionScalesThem) {
    // DESCALING_FACTOR / STACK in single precision; a missing factor counts as 1 without a word,
    // one that is not a number (or 0) as 1 with one warning for the output naming the first such
    // trace.
    Seg2_Builder b;
    // The factor here is 0.1 / 3 and the samples are int16, so the result is not a round number
    // and shows the order of the arithmetic.
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "0.1").keyword("STACK", "3").int16_samples({3, -7});
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").int32_samples({5, 6});
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "abc").float64_samples({0.25, 1e-3});
    Scratch_Dir dir;
    dir.write("a.sg2", b.bytes());
    const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err,
              "Warning: a.sg2, trace 3: DESCALING_FACTOR is not a number or 0; its samples, and those "
              "of any later such trace, are written with the factor 1.\n");
    const Bytes out = dir.read("a.sgy");
    // Divided first and in single precision, then multiplied with the samples below. The
    // comparison is exact, so working in double precision or multiplying before dividing could
    // differ in the last bit and fail the test.
    const float q = 0.1f / 3.0f;
    EXPECT_EQ(trace_samples(out, 0, 2), (std::vector<float>{3.0f * q, -7.0f * q}));
    EXPECT_EQ(trace_samples(out, 1, 2), (std::vector<float>{5, 6}));
    // The samples are float64 in the record; 0.25 survives unchanged, while 1e-3 has no exact
    // float and must be rounded to the nearest one, which the cast does here too.
    EXPECT_EQ(trace_samples(out, 2, 2), (std::vector<float>{0.25f, static_cast<float>(1e-3)}));
}

TEST(ExportSegy, FormatThreeIsDecoded) {
    // Exponents 0, 1, 3, 15; mantissas 5, one's complement -1, 32767, 0x8000.
    const Bytes group = hex("10 F3 05 00 FE FF FF 7F 00 80");
    Seg2_Builder b;
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.000125").keyword("DESCALING_FACTOR", "0.5").keyword("STACK", "2").segd_samples(group, 4);
    Scratch_Dir dir;
    dir.write("a.sg2", b.bytes());
    const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const float q = 0.5f / 2.0f;
    // Each value is its mantissa times two to its exponent, times q: 5 * 1, -1 * 2, 32767 * 8 and
    // -32767 * 32768. In one's complement 0x8000 is -32767, not -32768. The products fit a float's
    // 24 bits, so comparing for equality is sound.
    EXPECT_EQ(trace_samples(dir.read("a.sgy"), 0, 4),
              (std::vector<float>{5 * q, -2 * q, 32767.0f * 8 * q, -32767.0f * 32768 * q}));
}

// The list puts b.sg2 before a.sg2, so an export that sorted its records by name would be caught
// by the samples and the field records below.
TEST(ExportSegy, ListOfRecordsGivesOneEnsembleEach) {
    Scratch_Dir dir;
    dir.write("a.sg2", record_of(2, 10));
    dir.write("b.sg2", record_of(3, 20, {{"SHOT_SEQUENCE_NUMBER", "42"}}));
    // An empty line, one of blanks only and a Windows line ending are mixed in; none of them may
    // add a record or become part of a name.
    dir.write("list", std::string("b.sg2\n\n  \na.sg2\r\n"));
    // Both ways of giving the list must lead to the same file. The second run writes over the
    // l.sgy of the first.
    for (const bool from_stdin : {false, true}) {
        SCOPED_TRACE(from_stdin ? "list on standard input" : "list file");
        const Tool_Result r = from_stdin
                                  ? run_tool({"-export_segy", "-list", "-", "-outfile", "l.sgy"}, dir.path(),
                                             dir.read_text("list"))
                                  : run_tool({"-export_segy", "-list", "list", "-outfile", "l.sgy"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Bytes out = dir.read("l.sgy");
        ASSERT_EQ(out.size(), file_headers + 5 * (240 + 8));
        EXPECT_EQ(card(textual_header(out), 1).substr(0, 61),
                  "C 1 quarrix 1.0.0 SEG-Y rev 1 from b.sg2 to a.sg2 (2 records)");
        // The records hold no DELAY, and card 2 says so in words, while the totals count the
        // traces of both records.
        EXPECT_EQ(card(textual_header(out), 2).substr(0, 58),
                  "C 2 TRACES 5 SAMPLES 2 SAMPLE_INTERVAL 0.002 DELAY (none) ");
        // The keyword cards come from the first record of the list, the one that holds
        // SHOT_SEQUENCE_NUMBER 42.
        EXPECT_EQ(card(textual_header(out), 3).substr(0, 27), "C 3 SHOT_SEQUENCE_NUMBER 42");
        EXPECT_EQ(binary_field(out, 3213, 2), 3);  // traces per ensemble of the largest record
        EXPECT_EQ(binary_field(out, 3227, 2), 3);  // ensemble fold
        // The first record brings its own number, 42. The second has none and takes its place in
        // the list, 2, not 1 as it would when exported alone.
        const std::int32_t records[5] = {42, 42, 42, 2, 2};
        // The trace number starts again at 1 with each record, in contrast to the two sequence
        // numbers checked below, which run from 1 to 5 through the whole file.
        const std::int32_t numbers[5] = {1, 2, 3, 1, 2};
        const float firsts[5] = {20, 21, 22, 10, 11};
        for (std::size_t t = 0; t < 5; ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ(trace_field(out, t, 2, 1, 4), static_cast<std::int32_t>(t + 1));
            EXPECT_EQ(trace_field(out, t, 2, 5, 4), static_cast<std::int32_t>(t + 1));
            EXPECT_EQ(trace_field(out, t, 2, 9, 4), records[t]);
            EXPECT_EQ(trace_field(out, t, 2, 13, 4), numbers[t]);
            EXPECT_EQ(trace_samples(out, t, 2)[0], firsts[t]);
        }
    }
}

// A list names its records one path a line: comments and blank lines are skipped, blanks around
// a path trimmed, and a relative path is taken from the list's folder (from the current folder
// for the list on standard input).
TEST(ExportSegy, ListLinesAreReadAsPaths) {
    Scratch_Dir dir;
    std::filesystem::create_directory(dir.file("day"));
    dir.write("day/a.sg2", record_of(2, 10));
    dir.write("day/b.sg2", record_of(3, 20));
    // The list mixes a comment, an empty line, a path with blanks, a tab and a carriage return
    // behind it, an indented comment, a path with a blank before it, a path built with dir.file,
    // and a last # without a line break. Three records remain: a, b and a again.
    dir.write("day/shots.list", "# the shots of the day\n\n  a.sg2 \t\r\n\t# b.sg2 is a repeat\n" +
                                    std::string(" b.sg2\n") + dir.file("day/a.sg2") + "\n#");
    const Tool_Result r = run_tool({"-export_segy", "-list", "day/shots.list", "-outfile", "l.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Bytes out = dir.read("l.sgy");
    ASSERT_EQ(out.size(), file_headers + 7 * (240 + 8));
    // The traces of a.sg2 appear at both ends: an ordinary file may be listed twice, unlike a
    // FIFO, which Refusals shows being turned down. That makes 2 + 3 + 2 = 7 traces.
    const float firsts[7] = {10, 11, 20, 21, 22, 10, 11};
    for (std::size_t t = 0; t < 7; ++t) EXPECT_EQ(trace_samples(out, t, 2)[0], firsts[t]) << t;

    // On standard input there is no list file whose folder could be used, so the path has to name
    // the folder day itself.
    const Tool_Result piped =
        run_tool({"-export_segy", "-list", "-", "-outfile", "p.sgy"}, dir.path(), std::string("  day/b.sg2\n# end\n"));
    ASSERT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    out = dir.read("p.sgy");
    ASSERT_EQ(out.size(), file_headers + 3 * (240 + 8));
    EXPECT_EQ(trace_samples(out, 0, 2)[0], 20.0f);
}

// Every listed record is opened only while it is read: a list of more FIFOs than the process may
// hold open goes through.
TEST(ExportSegy, ListOfMoreFifosThanOpenFilesAllowed) {
    Scratch_Dir dir;
    // The limit set below bounds descriptor numbers rather than how many are in use, so what
    // matters is the highest number open now. A limit under it would leave no room for new files
    // in this process, which still has to start the tool.
    int highest = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::atoi(e.path().filename().c_str()));
    // Twenty-four numbers are left above the highest one for starting and running the tool. With
    // 16 more FIFOs than the limit allows, a tool that kept each record open would have to fail
    // before the end of the list.
    const int allowed = highest + 24;
    const int count = allowed + 16;
    const Bytes record = record_of(1, 5);
    std::string list;
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i) + ".sg2";
        ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0600), 0);
        list += name + "\n";
    }
    dir.write("fifos.list", list);
    // Without this, a write to a FIFO whose reader has gone would end the whole test program by
    // signal. Ignored, the write returns an error and the loop below stops.
    std::signal(SIGPIPE, SIG_IGN);
    // One writer feeds the FIFOs in the list's order, each once, as the tool reads them.
    std::thread writer([&] {
        for (int i = 0; i < count; ++i) {
            const std::string path = dir.file("f" + std::to_string(i) + ".sg2");
            int fd = -1;
            for (int tries = 0; tries < 1000 && fd < 0; ++tries) {
                // Opening a FIFO for writing without blocking fails as long as nobody has it open
                // for reading. The retries turn that into a wait with an end, 1000 times 5 ms or
                // about 5 s a FIFO, where a blocking open could hang the test for good.
                fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Gives up on the remaining FIFOs as well: the tool reads them in order, so if it
            // never came to this one it will not come to a later one.
            if (fd < 0) return;
            // Clears the non-blocking flag, which was needed just for the open. From here a full
            // pipe makes write wait for the reader instead of failing halfway through the record.
            fcntl(fd, F_SETFL, 0);
            std::size_t at = 0;
            // A write may take fewer bytes than offered, so the loop goes on from where the last
            // one stopped.
            while (at < record.size()) {
                const ssize_t n = write(fd, record.data() + at, record.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            // Closing the writing end is what lets the reader see the end of the record.
            close(fd);
        }
    });
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    // Lowers the soft limit and leaves the hard one alone, so the old value can be set again
    // afterwards without special rights. The tool started next inherits the lowered limit.
    lowered.rlim_cur = static_cast<rlim_t>(allowed);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const Tool_Result r = run_tool({"-export_segy", "-list", "fifos.list", "-outfile", "f.sgy"}, dir.path(), std::nullopt, 30);
    // Put back before the outcome is checked, since a failed ASSERT leaves the function at once
    // and later tests in this process would go on with few descriptors.
    setrlimit(RLIMIT_NOFILE, &before);
    // Joined ahead of the ASSERT below for a like reason: leaving the function with a thread still
    // joinable would end the program.
    writer.join();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Each FIFO delivers one trace of two samples, so the size alone tells whether a record was
    // lost or read short.
    EXPECT_EQ(dir.read("f.sgy").size(), file_headers + static_cast<std::size_t>(count) * (240 + 8));
}

// The record is offered a single time. A tool that opened the FIFO once to inspect the headers and
// again for the samples would find no writer the second time. The ordinary file before it makes
// sure the FIFO is handled as a later member of a list.
TEST(ExportSegy, ListedRecordFromAFifoIsReadOnce) {
    Scratch_Dir dir;
    const Bytes record = record_of(2, 10);
    dir.write("a.sg2", record);
    ASSERT_EQ(mkfifo(dir.file("pipe.sg2").c_str(), 0600), 0);
    dir.write("list", std::string("a.sg2\npipe.sg2\n"));
    // One writer, once; it gives up after a while rather than wait for a reader that never comes.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        int fd = -1;
        // Up to 2000 tries of 10 ms wait about 20 s for the tool to open the FIFO.
        for (int tries = 0; tries < 2000 && fd < 0; ++tries) {
            fd = open(dir.file("pipe.sg2").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return;
        fcntl(fd, F_SETFL, 0);
        std::size_t at = 0;
        while (at < record.size()) {
            const ssize_t n = write(fd, record.data() + at, record.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    const Tool_Result r = run_tool({"-export_segy", "-list", "list", "-outfile", "l.sgy"}, dir.path(), std::nullopt, 20);
    writer.join();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Bytes out = dir.read("l.sgy");
    ASSERT_EQ(out.size(), file_headers + 4 * (240 + 8));
    // Trace 3, counted from 0, is the second one of the FIFO's record: 10 + 1 = 11. The first
    // sample of the last trace is right only if the record was read through.
    EXPECT_EQ(trace_samples(out, 3, 2)[0], 11.0f);
}

// The file holds 150 * 16240 = 2436000 bytes after its headers, so the traces cannot all travel in
// one group and the order has to survive the joins between groups.
TEST(ExportSegy, TracesOfSeveralWriteGroupsKeepTheirOrder) {
    // 150 traces of 4000 samples are more than two groups of about 1 MiB.
    constexpr std::size_t traces = 150;
    constexpr std::size_t samples = 4000;
    Seg2_Builder b;
    for (std::size_t t = 0; t < traces; ++t) {
        std::vector<std::int32_t> v(samples);
        // Multiplying by 10000 leaves room for the 4000 sample numbers, so no value appears twice.
        // The largest, 1493999, is below 2 to the 24th, so it passes through a float without
        // rounding.
        for (std::size_t i = 0; i < samples; ++i) v[i] = static_cast<std::int32_t>(t * 10000 + i);
        b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "1").int32_samples(v);
    }
    Scratch_Dir dir;
    dir.write("a.sg2", b.bytes());
    const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Bytes out = dir.read("a.sgy");
    ASSERT_EQ(out.size(), file_headers + traces * (240 + 4 * samples));
    for (std::size_t t = 0; t < traces; ++t) {
        ASSERT_EQ(trace_field(out, t, samples, 5, 4), static_cast<std::int32_t>(t + 1));
        const std::vector<float> v = trace_samples(out, t, samples);
        // First and last sample are enough to recognise a trace that was swapped or shifted; the
        // next test compares each sample.
        ASSERT_EQ(v.front(), static_cast<float>(t * 10000));
        ASSERT_EQ(v.back(), static_cast<float>(t * 10000 + samples - 1));
    }
}

TEST(ExportSegy, RecordOfManyWriteGroupsIsTheSameEveryRun) {
    // 120 traces of 12000 samples (5.8 MB, two traces in a group of 1 MiB too few): every
    // sample is its trace's and its own, run after run, so a slot refilled before it was
    // written shows as another trace's samples.
    constexpr std::size_t traces = 120;
    constexpr std::size_t samples = 12000;
    Seg2_Builder b;
    for (std::size_t t = 0; t < traces; ++t) {
        std::vector<float> v(samples);
        // Unique again, now with 100000 a trace. The largest value is 11911999, still below
        // 16777216, the point from which a float can no longer tell neighbouring whole numbers
        // apart.
        for (std::size_t i = 0; i < samples; ++i) v[i] = static_cast<float>(t * 100000 + i);
        b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "1").float32_samples(v);
    }
    Scratch_Dir dir;
    dir.write("a.sg2", b.bytes());
    // A fault of timing between reading and writing need not show in a single run, hence five on
    // the same input. Each run writes the same output name, so replacing an existing SEG-Y file is
    // exercised along the way.
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const Bytes out = dir.read("a.sgy");
        ASSERT_EQ(out.size(), file_headers + traces * (240 + 4 * samples));
        for (std::size_t t = 0; t < traces; ++t) {
            ASSERT_EQ(trace_field(out, t, samples, 1, 4), static_cast<std::int32_t>(t + 1));
            const std::vector<float> v = trace_samples(out, t, samples);
            for (std::size_t i = 0; i < samples; ++i)
                ASSERT_EQ(v[i], static_cast<float>(t * 100000 + i)) << "trace " << t + 1 << ", sample " << i;
        }
    }
}

// All three traces have the same two troubles, yet each warning is expected once and names the
// first place. The missing DESCALING_FACTOR adds nothing, since a missing factor counts as 1
// silently.
TEST(ExportSegy, WarningsOncePerOutput) {
    Seg2_Builder b;
    for (int i = 0; i < 3; ++i)
        b.add_trace().keyword("SAMPLE_INTERVAL", "0.0000625").keyword("DELAY", "-50").float32_samples({1});
    Scratch_Dir dir;
    dir.write("a.sg2", b.bytes());
    const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err,
              "Warning: the sample interval 0.0000625 s of a.sg2 is not a whole number of microseconds; the SEG-Y "
              "headers hold 63 (the textual header keeps 0.0000625).\n"
              "Warning: a.sg2, trace 1: the delay recording time (bytes 109-110) is beyond the field; the nearest "
              "value it holds is written (here and in any later trace).\n");
    const Bytes out = dir.read("a.sgy");
    // DELAY -50 s is -50000 ms, below what 16 bits hold, so the nearest value -32768 is written in
    // each trace. Dropping the high bits instead would give 15536.
    for (std::size_t t = 0; t < 3; ++t) EXPECT_EQ(trace_field(out, t, 1, 109, 2), -32768);
    // 0.0000625 s is 62.5 microseconds, and the half is rounded up to 63 in the trace header and
    // in the binary header alike.
    EXPECT_EQ(trace_field(out, 0, 1, 117, 2), 63);
    EXPECT_EQ(binary_field(out, 3217, 2), 63);

    // An interval that rounds to 0 microseconds is no interval either.
    for (const char* interval : {"0", "1e-300", "0.0000004"}) {
        SCOPED_TRACE(interval);
        Scratch_Dir none;
        none.write("a.sg2", one_trace({{"SAMPLE_INTERVAL", interval}}));
        const Tool_Result z = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, none.path());
        ASSERT_EQ(z.exit_status, 0) << z.err;
        EXPECT_EQ(z.err, "Warning: a.sg2, trace 1 has no sample interval (SAMPLE_INTERVAL missing or 0); the SEG-Y "
                         "headers hold 0.\n");
        EXPECT_EQ(trace_field(none.read("a.sgy"), 0, 4, 117, 2), 0);
        EXPECT_EQ(binary_field(none.read("a.sgy"), 3217, 2), 0);
    }
}

TEST(ExportSegy, SamplesBeyondSinglePrecisionAreClamped) {
    // 1e39 is beyond single precision itself; 1e30 makes only the larger samples overflow.
    Seg2_Builder b;
    // The factor itself would be infinite as a float, and zero times infinity is not a number. The
    // 0 in this trace therefore checks that a zero sample stays 0, while 3 and -2 go to the two
    // ends of the range.
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "1e39").int32_samples({0, 3, -2});
    // Here the factor fits. 1e9 * 1e30 = 1e39 is too large and is clamped, while -1 gives -1e30,
    // which a float holds; so clamping is decided for each sample, not for the trace.
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "1e30").float32_samples({1e9f, -1, 0});
    // Repeats the first case with float samples, so that both an integer and a float input format
    // meet a factor too large for a float.
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "1e39").float32_samples({2, 0, -1});
    Scratch_Dir dir;
    dir.write("a.sg2", b.bytes());
    const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "Warning: a.sg2, trace 1: samples times DESCALING_FACTOR / STACK go beyond single precision; "
                     "the nearest value it holds (+-3.40282e+38) is written (here and in any later trace).\n");
    const Bytes out = dir.read("a.sgy");
    const float max = std::numeric_limits<float>::max();
    EXPECT_EQ(trace_samples(out, 0, 3), (std::vector<float>{0, max, -max}));
    EXPECT_EQ(trace_samples(out, 1, 3), (std::vector<float>{max, -1e30f, 0}));
    EXPECT_EQ(trace_samples(out, 2, 3), (std::vector<float>{max, 0, -max}));
}

struct Refusal {
    const char* what;
    std::vector<std::string> args;
    // 2 stands for a command line that cannot be carried out, such as a missing or contradictory
    // option, and 1 for trouble with the files it names.
    int status;
    std::string message;  // the whole of standard error
};

// Each refusal is checked for its exit status, its exact message and an untouched output. The
// input files are made once and shared by the rows, so a new row can use them but must not change
// them.
TEST(ExportSegy, Refusals) {
    // Builds one trace for each interval given, so a row can place the odd interval at a chosen
    // trace; all of them get the same number of samples.
    auto with_interval = [](const std::vector<std::string>& intervals, std::size_t samples = 2) {
        Seg2_Builder b;
        for (const std::string& i : intervals)
            b.add_trace().keyword("SAMPLE_INTERVAL", i).keyword("DESCALING_FACTOR", "1").float32_samples(
                std::vector<float>(samples, 1.0f));
        return b.bytes();
    };
    Seg2_Builder uneven;
    uneven.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "1").float32_samples({1, 2});
    uneven.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DESCALING_FACTOR", "1").float32_samples({1, 2, 3});
    // Built from a copy, cut and uneven.sg2 come from the same two traces.
    Seg2_Image cut = Seg2_Builder(uneven).build();
    // Ends the file two bytes into the second trace's samples. The first trace stays whole, so the
    // fault lies at trace 2, as the message has to say.
    cut.truncate(cut.traces[1].data_offset + 2);

    Scratch_Dir dir;
    dir.write("uneven.sg2", uneven.bytes());
    dir.write("cut.sg2", cut.bytes);
    // The first two differ as text but not as numbers, so the message must name trace 3; comparing
    // the strings would wrongly blame trace 2.
    dir.write("intervals.sg2", with_interval({"0.001", "0.0010", "0.002"}));
    dir.write("negative.sg2", with_interval({"-0.001"}));
    // 0.07 s is 70000 microseconds, beyond even an unsigned 16-bit field. 0.04 s below is 40000,
    // which would fit unsigned but turn negative for a reader that takes the field as signed; both
    // are refused.
    dir.write("slow.sg2", with_interval({"0.07"}));
    dir.write("slower.sg2", with_interval({"0.04"}));
    dir.write("long.sg2", with_interval({"0.001"}, 32768));
    dir.write("longest.sg2", with_interval({"0.001"}, 32767));
    dir.write("two.sg2", with_interval({"0.001"}, 3));
    dir.write("one.sg2", with_interval({"0.001"}));
    dir.write("blank.list", std::string("\n  \n"));
    dir.write("mixed.list", std::string("one.sg2\ntwo.sg2\n"));
    dir.write("missing.list", std::string("one.sg2\nnowhere.sg2\n"));
    dir.write("cut.list", std::string("one.sg2\ncut.sg2\n"));
    dir.write("comments.list", std::string("# one.sg2\n\n   #two.sg2\n"));
    // The length 17 is given because a string made from the bare literal would end at the NUL:
    // eight bytes for the first line and nine for the second. Change it together with the text.
    dir.write("nul.list", std::string("one.sg2\none\0.sg2\n", 17));
    dir.write("long.list", "one.sg2\n\n" + std::string(5000, 'a') + "\n");
    ASSERT_EQ(mkfifo(dir.file("shot.fifo").c_str(), 0600), 0);
    // The two spellings lead to the same FIFO, so comparing the lines as text would miss it.
    // Nobody opens this FIFO for writing, so the tool has to refuse from the list itself; trying
    // to read the FIFO first would leave it waiting.
    dir.write("fifo.list", std::string("shot.fifo\none.sg2\n./shot.fifo\n"));

    const Refusal refusals[] = {
        {"both -infile and -list", {"-infile", "one.sg2", "-list", "mixed.list"}, 2,
         "The command -export_segy needs -infile or -list, not both.\n"},
        {"neither", {}, 2, "The command -export_segy needs either -infile or -list.\n"},
        {"lengths differ", {"-infile", "uneven.sg2"}, 1,
         "uneven.sg2, trace 2 has 3 samples and trace 1 of uneven.sg2 has 2; the traces of a SEG-Y file have one length (-samples N pads or cuts every trace to N samples).\n"},
        {"lengths differ between records", {"-list", "mixed.list"}, 1,
         "two.sg2, trace 1 has 3 samples and trace 1 of one.sg2 has 2; the traces of a SEG-Y file have one length (-samples N pads or cuts every trace to N samples).\n"},
        {"intervals differ as numbers", {"-infile", "intervals.sg2"}, 1,
         "intervals.sg2, trace 3 has the sample interval 0.002 and trace 1 of intervals.sg2 has 0.001; the traces of "
         "a SEG-Y file have one sample interval.\n"},
        {"more than 32767 samples", {"-infile", "long.sg2"}, 1,
         "SEG-Y rev 1 holds at most 32767 samples a trace; trace 1 of long.sg2 has 32768.\n"},
        {"-samples beyond 32767", {"-infile", "longest.sg2", "-samples", "32768"}, 2,
         "The option -samples needs a number of samples from 1 to 32767 after it (SEG-Y rev 1 holds at most 32767 "
         "samples a trace).\n"},
        {"-samples 0", {"-infile", "one.sg2", "-samples", "0"}, 2,
         "The option -samples needs a number of samples from 1 to 32767 after it (SEG-Y rev 1 holds at most 32767 "
         "samples a trace).\n"},
        {"-delay of another word", {"-infile", "one.sg2", "-delay", "late"}, 2,
         "The option -delay needs rule or as_written after it.\n"},

        {"negative interval", {"-infile", "negative.sg2"}, 1,
         "negative.sg2, trace 1: the sample interval -0.001 s is negative or over 32767 us, the most SEG-Y's 16-bit "
         "field holds (readers take it as signed).\n"},
        {"interval over 65535 microseconds", {"-infile", "slow.sg2"}, 1,
         "slow.sg2, trace 1: the sample interval 0.07 s is negative or over 32767 us, the most SEG-Y's 16-bit field "
         "holds (readers take it as signed).\n"},
        {"interval over 32767 microseconds, which segyio reads as negative", {"-infile", "slower.sg2"}, 1,
         "slower.sg2, trace 1: the sample interval 0.04 s is negative or over 32767 us, the most SEG-Y's 16-bit "
         "field holds (readers take it as signed).\n"},
        {"-revision of another number", {"-infile", "one.sg2", "-revision", "3"}, 2,
         "The option -revision needs 1 (SEG-Y rev 1) or 2 (SEG-Y rev 2.0) after it.\n"},
        {"a list that names no record", {"-list", "blank.list"}, 1,
         "The list blank.list names no record; nothing was written.\n"},
        {"a list of comments only", {"-list", "comments.list"}, 1,
         "The list comments.list names no record; nothing was written.\n"},
        {"a line holding a NUL byte", {"-list", "nul.list"}, 1, "Line 2 of the list nul.list holds a NUL byte.\n"},
        {"a line longer than any path", {"-list", "long.list"}, 1,
         "Line 3 of the list long.list is longer than 4096 bytes, the longest path the system takes.\n"},
        {"one FIFO named twice", {"-list", "fifo.list"}, 1,
         "Lines 1 and 3 of the list fifo.list name the same FIFO, shot.fifo; it can be read only once.\n"},
        {"a record that is missing", {"-list", "missing.list"}, 1,
         "Cannot open the input file nowhere.sg2: No such file or directory\nIn the record nowhere.sg2.\n"},
        {"a record that cannot be read", {"-infile", "cut.sg2"}, 1,
         "Trace 2: the file ends inside the data block.\n"},
        {"a listed record that cannot be read", {"-list", "cut.list"}, 1,
         "Trace 2: the file ends inside the data block.\nIn the record cut.sg2.\n"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        // Each refusal runs once with no output file and once over an old one, since not creating
        // a file and not damaging one are separate promises.
        for (const bool existing : {false, true}) {
            if (existing) dir.write("out.sgy", std::string("old bytes"));
            std::vector<std::string> args = {"-export_segy", "-outfile", "out.sgy"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const Tool_Result r = run_tool(args, dir.path());
            EXPECT_EQ(r.exit_status, c.status);
            EXPECT_EQ(r.err, c.message);
            EXPECT_EQ(r.out, "");
            if (existing) {
                EXPECT_EQ(dir.read_text("out.sgy"), "old bytes");
            } else {
                // A refused export must not leave an empty or half-written output behind, even
                // when the trouble is found at a later record.
                EXPECT_FALSE(dir.exists("out.sgy"));
            }
            // The folder is shared by all rows, so the old file has to go before the next row
            // starts with its run without one. After the first of the two runs there is normally
            // nothing to remove, which does no harm.
            std::remove(dir.file("out.sgy").c_str());
        }
    }
}

TEST(ExportSegy, ExistingSeg2RecordIsNotReplaced) {
    Scratch_Dir dir;
    const Bytes record = one_trace({});
    dir.write("a.sg2", record);
    dir.write("b.dat", record);
    // The target has a name that does not give it away as SEG-2, so the refusal has to come from
    // looking into the file. The second run below has the same name and other content, and is
    // allowed.
    const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "b.dat"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "The output b.dat is a SEG-2 record; -export_segy will not replace it.\n");
    EXPECT_EQ(dir.read("b.dat"), record);
    // Any other file is replaced.
    dir.write("b.dat", std::string("SEG-Y of yesterday"));
    EXPECT_EQ(run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "b.dat"}, dir.path()).exit_status, 0);
}

// The output is the input under another spelling, then a record named inside the list, then the
// list file itself. Opening any of these for writing would destroy what is still to be read.
TEST(ExportSegy, OutputThatIsAnInputIsRefused) {
    Scratch_Dir dir;
    const Bytes record = one_trace({});
    dir.write("a.sg2", record);
    dir.write("list", std::string("a.sg2\n"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-infile", "a.sg2", "-outfile", "./a.sg2"},
          std::vector<std::string>{"-list", "list", "-outfile", "a.sg2"},
          std::vector<std::string>{"-list", "list", "-outfile", "list"}}) {
        std::vector<std::string> line = {"-export_segy"};
        line.insert(line.end(), args.begin(), args.end());
        const Tool_Result r = run_tool(line, dir.path());
        EXPECT_EQ(r.exit_status, 1);
        // The names at the start of the message differ from case to case, so only the common
        // ending is compared.
        EXPECT_NE(r.err.find("are the same file; nothing was written."), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.read("a.sg2"), record);
    EXPECT_EQ(dir.read_text("list"), "a.sg2\n");
}

// segyio reading the file: every trace's samples, in native floats.
std::vector<std::vector<float>> read_with_segyio(const std::string& path, int& interval_us) {
    std::vector<std::vector<float>> traces;
    segy_file* fp = segy_open(path.c_str(), "rb");
    if (!fp) {
        ADD_FAILURE() << "segyio cannot open " << path;
        return traces;
    }
    char binary[SEGY_BINARY_HEADER_SIZE];
    EXPECT_EQ(segy_binheader(fp, binary), SEGY_OK);
    EXPECT_EQ(segy_format(binary), SEGY_IEEE_FLOAT_4_BYTE);
    const int samples = segy_samples(binary);
    const long trace0 = segy_trace0(binary);
    const int bsize = segy_trace_bsize(samples);
    int count = 0;
    // The library works out the number of traces from the size of the file, the start of the first
    // trace and the size of one, so a partly written last trace does not go unnoticed.
    EXPECT_EQ(segy_traces(fp, &count, trace0, bsize), SEGY_OK);
    segy_get_bfield(binary, SEGY_BIN_INTERVAL, &interval_us);
    for (int t = 0; t < count; ++t) {
        char header[SEGY_TRACE_HEADER_SIZE];
        EXPECT_EQ(segy_traceheader(fp, t, header, trace0, bsize), SEGY_OK);
        std::int32_t sequence = 0;
        segy_get_field(header, SEGY_TR_SEQ_FILE, &sequence);
        EXPECT_EQ(sequence, t + 1);
        std::vector<float> v(static_cast<std::size_t>(samples));
        EXPECT_EQ(segy_readtrace(fp, t, v.data(), trace0, bsize), SEGY_OK);
        // segy_readtrace hands over the bytes as they lie in the file; this step turns them into
        // the machine's own floats. Without it the comparison with -extract_traces would fail on a
        // little-endian machine.
        segy_to_native(SEGY_IEEE_FLOAT_4_BYTE, samples, v.data());
        traces.push_back(std::move(v));
    }
    segy_close(fp);
    return traces;
}

TEST(ExportSegy, RealRecordsReadBackWithSegyio) {
    struct Sample_Record {
        const char* name;
        std::size_t traces;
        std::size_t samples;
        int interval_us;
        bool has_descaling;
    };
    // An interval of 0 means the record gives none, and 63 is one that had to be rounded to whole
    // microseconds. No exact warning text is checked here, since these records may well cause
    // some.
    const Sample_Record records[] = {
        {"geode_24ch_float32.dat", 24, 1500, 1000, true},   {"vipa_3ch_int32.seg2", 3, 2000, 1000, true},
        {"summit_60ch_float32.seg2", 60, 4096, 250, false}, {"radar_233tr_int16.ra1", 233, 256, 0, false},
        {"strataview_24ch_int32.dat", 24, 2048, 63, true},
    };
    for (const Sample_Record& rec : records) {
        SCOPED_TRACE(rec.name);
        Scratch_Dir dir;
        const std::string input = std::string(QUARRIX_TEST_DATA) + "/" + rec.name;
        const Tool_Result r = run_tool({"-export_segy", "-infile", input, "-outfile", "out.sgy"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        // A value no record has, so an interval that was never read cannot pass for the expected
        // 0.
        int interval = -1;
        const std::vector<std::vector<float>> traces = read_with_segyio(dir.file("out.sgy"), interval);
        // Both sizes are fatal checks because the lines below index the traces and copy nothing: a
        // shorter trace would make memcmp read past its end.
        ASSERT_EQ(traces.size(), rec.traces);
        ASSERT_EQ(traces[0].size(), rec.samples);
        EXPECT_EQ(interval, rec.interval_us);

        // -extract_traces writes the same values; a record without DESCALING_FACTOR is given the
        // factor 1 first, as the export takes it.
        std::string extracted_from = input;
        // The keyword is set on a copy in the scratch folder, for traces 1 to the last, so the
        // shared test record stays as it is. The export itself was already made from the unchanged
        // record.
        if (!rec.has_descaling) {
            const Tool_Result s = run_tool({"-set_keywords", "-infile", input, "-outfile", "scaled.sg2"}, dir.path(),
                                           "t 1 " + std::to_string(rec.traces) + " DESCALING_FACTOR 1\n");
            ASSERT_EQ(s.exit_status, 0) << s.err;
            extracted_from = "scaled.sg2";
        }
        const Tool_Result x = run_tool({"-extract_traces", "-infile", extracted_from, "-tracefile", "raw"}, dir.path());
        ASSERT_EQ(x.exit_status, 0) << x.out << x.err;
        const Bytes raw = dir.read("raw");
        // The extracted file is bare samples, four bytes each, trace after trace without headers;
        // the offset in the loop below depends on that.
        ASSERT_EQ(raw.size(), rec.traces * rec.samples * 4);
        for (std::size_t t = 0; t < rec.traces; ++t)
            ASSERT_EQ(std::memcmp(traces[t].data(), raw.data() + t * rec.samples * 4, rec.samples * 4), 0) << t;
    }

    // The SEG-D record, which -extract_traces refuses: its known first integers, descaled.
    Scratch_Dir dir;
    const Tool_Result r = run_tool({"-export_segy", "-infile", std::string(QUARRIX_TEST_DATA) + "/smartseis_1ch_segd20.seg2",
                                    "-outfile", "out.sgy"},
                                   dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    int interval = -1;
    const std::vector<std::vector<float>> traces = read_with_segyio(dir.file("out.sgy"), interval);
    ASSERT_EQ(traces.size(), 1u);
    ASSERT_EQ(traces[0].size(), 2048u);
    EXPECT_EQ(interval, 125);
    const std::vector<float> first(traces[0].begin(), traces[0].begin() + 5);
    // Divided in single precision before multiplying, as in SamplesScaledAsExtractionScalesThem,
    // because the five values are compared exactly.
    const float q = 0.001199f / 8.0f;  // DESCALING_FACTOR / STACK
    EXPECT_EQ(first, (std::vector<float>{-20 * q, -22 * q, -27 * q, -32 * q, -38 * q}));
}

}  // namespace

namespace {

// A one-trace record of one float sample with its location and the record's UNITS.
Bytes located(const std::string& units, const std::string& receiver) {
    Seg2_Builder b;
    if (!units.empty()) b.keyword("UNITS", units);
    b.add_trace()
        .keyword("SAMPLE_INTERVAL", "0.001")
        .keyword("DESCALING_FACTOR", "1")
        .keyword("RECEIVER_LOCATION", receiver)
        .float32_samples({1});
    return b.bytes();
}

double extended_interval(const Bytes& b) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | b[3272 + static_cast<std::size_t>(i)];
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

// -revision 2 writes SEG-Y rev 2.0 with the exact sample interval; revision 1 rounds it.
TEST(ExportSegy, Revision2KeepsTheExactSampleInterval) {
    Seg2_Builder b;
    for (int i = 0; i < 2; ++i)
        b.add_trace().keyword("SAMPLE_INTERVAL", "0.0000625").keyword("DESCALING_FACTOR", "1").float32_samples({1, 2});
    Scratch_Dir dir;
    dir.write("a.sg2", b.bytes());
    const Tool_Result r = run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy", "-revision", "2"},
                                   dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Bytes out = dir.read("a.sgy");
    EXPECT_EQ(binary_field(out, 3501, 2), 0x0200);
    // Equality is fair here: the field is in microseconds, and 62.5 has an exact binary form,
    // which 0.0000625 s would not have.
    EXPECT_EQ(extended_interval(out), 62.5);
    // The bytes 01 02 03 04 in this order tell a reader of rev 2 that the file is big-endian;
    // field() reads big-endian, so it sees the same number.
    EXPECT_EQ(binary_field(out, 3297, 4), 0x01020304);
    EXPECT_EQ(binary_field(out, 3217, 2), 63);  // for a reader of rev 1's field
    EXPECT_EQ(trace_field(out, 1, 2, 117, 2), 63);
    EXPECT_EQ(binary_field(out, 3225, 2), 5);
    EXPECT_EQ(binary_field(out, 3503, 2), 1);
    const std::string text = textual_header(out);
    // The longer revision number moves the file name two columns to the right of where revision 1
    // has it, so 40 columns now end inside the name.
    EXPECT_EQ(card(text, 1).substr(0, 40), "C 1 quarrix 1.0.0 SEG-Y rev 2.0 from a.s");
    EXPECT_EQ(card(text, 39).substr(0, 16), "C39 SEG-Y_REV2.0");
    // Read back, the interval is the exact one.
    const Tool_Result i = run_tool({"-import_segy", "-infile", "a.sgy", "-outfile", "back.sg2"}, dir.path());
    ASSERT_EQ(i.exit_status, 0) << i.err;
    // The round trip goes through SEG-2 text: the line break in the searched string makes sure
    // that no further digits follow.
    EXPECT_NE(run_tool({"-print", "-infile", "back.sg2"}, dir.path()).out.find("SAMPLE_INTERVAL:  0.0000625\n"),
              std::string::npos);

    // Revision 1, the default, and -revision 1: 63 with the warning.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"-revision", "1"}}) {
        std::vector<std::string> args = {"-export_segy", "-infile", "a.sg2", "-outfile", "r1.sgy"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Tool_Result one = run_tool(args, dir.path());
        ASSERT_EQ(one.exit_status, 0) << one.err;
        EXPECT_NE(one.err.find("is not a whole number of microseconds; the SEG-Y headers hold 63"), std::string::npos);
        const Bytes r1 = dir.read("r1.sgy");
        EXPECT_EQ(binary_field(r1, 3501, 2), 0x0100);
        // In revision 1 these eight bytes stay zero, so the import has just the rounded field to
        // go by. That is why the interval comes back as 0.000063 below, and the loss is permanent.
        EXPECT_EQ(extended_interval(r1), 0.0);
        const Tool_Result back = run_tool({"-import_segy", "-infile", "r1.sgy", "-outfile", "r1.sg2"}, dir.path());
        ASSERT_EQ(back.exit_status, 0) << back.err;
        EXPECT_NE(run_tool({"-print", "-infile", "r1.sg2"}, dir.path()).out.find("SAMPLE_INTERVAL:  0.000063\n"),
                  std::string::npos);
    }
}

// The lengths of each listed record in the unit of the first record's system.
TEST(ExportSegy, LengthsOfAListInTheFirstRecordsUnit) {
    struct Units_Case {
        const char* what;
        std::string first_units;
        std::string second_units;
        std::string second_receiver;
        std::int32_t system;
        std::int32_t group_x;  // of the second record, at the coordinate scalar -1000
    };
    // All expected values are the converted length times 1000. 100 ft are 30.48 m and give 30480;
    // 3.048 m are 10 ft and give 10000; 30 in are 2.5 ft and give 2500.
    const Units_Case cases[] = {
        {"feet in metres", "METERS", "FEET", "100", 1, 30480},
        {"inches in metres", "METERS", "INCHES", "100", 1, 2540},
        {"metres in feet", "FEET", "METERS", "3.048", 2, 10000},
        {"centimetres in feet", "FEET", "CENTIMETERS", "3048", 2, 100000},
        {"inches in feet", "FEET", "INCH", "30", 2, 2500},
        {"millimetres in metres", "METERS", "MILLIMETRES", "2500", 1, 2500},
    };
    for (const Units_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        dir.write("a.sg2", located(c.first_units, "1"));
        dir.write("b.sg2", located(c.second_units, c.second_receiver));
        dir.write("list", std::string("a.sg2\nb.sg2\n"));
        const Tool_Result r = run_tool({"-export_segy", "-list", "list", "-outfile", "l.sgy"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const Bytes out = dir.read("l.sgy");
        EXPECT_EQ(binary_field(out, 3255, 2), c.system);
        // The scalar is checked along with the coordinate, since 30480 means 30.48 only at -1000.
        EXPECT_EQ(trace_field(out, 1, 1, 71, 2), -1000);
        EXPECT_EQ(trace_field(out, 1, 1, 81, 4), c.group_x);
    }
}

// TRACE_TYPE comes back from the trace identification and data use codes.
TEST(ExportSegy, TraceTypesComeBack) {
    // TEST_DATA is the case that needs two fields: its identification code is 1, the same as
    // ordinary data, and only the 2 in the data use field sets it apart on the way back.
    for (const char* type : {"RADIO", "DEAD", "TIMEBREAK", "UPHOLE", "TEST_DATA"}) {
        SCOPED_TRACE(type);
        Scratch_Dir dir;
        dir.write("a.sg2", one_trace({{"TRACE_TYPE", type}}));
        ASSERT_EQ(run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path()).exit_status, 0);
        ASSERT_EQ(run_tool({"-import_segy", "-infile", "a.sgy", "-outfile", "b.sg2"}, dir.path()).exit_status, 0);
        EXPECT_NE(run_tool({"-print", "-infile", "b.sg2"}, dir.path()).out.find(std::string("TRACE_TYPE:  ") + type + "\n"),
                  std::string::npos);
    }
}

// The records of a list in other units are written in the first record's system: feet and inches
// turned into metres, metres and centimetres into feet, each by its own factor (an inverted
// conversion would be off by 10.76 or 144).
TEST(ExportSegy, ListOfRecordsInOtherUnitsIsConverted) {
    struct Units_Case {
        const char* first_units;
        const char* other_units;
        const char* position;  // RECEIVER_LOCATION of the other record
        std::int32_t group_x;  // bytes 81-84 of its trace, at the coordinate scalar below
        std::int16_t system;   // binary header bytes 3255-3256
    };
    // The last row needs no conversion and shows that a matching unit leaves 12.5 as 12500. The
    // others go both ways between the systems, and within feet as well.
    const Units_Case cases[] = {
        {"METERS", "FEET", "100", 30480, 1},          // 100 ft = 30.48 m
        {"METERS", "INCHES", "120", 3048, 1},         // 120 in = 3.048 m
        {"FEET", "METERS", "30.48", 100000, 2},       // 30.48 m = 100 ft
        {"FEET", "CENTIMETERS", "3048", 100000, 2},   // 3048 cm = 100 ft
        {"FEET", "INCHES", "30", 2500, 2},            // 30 in = 2.5 ft
        {"METERS", "METERS", "12.5", 12500, 1},
    };
    for (const Units_Case& c : cases) {
        SCOPED_TRACE(std::string(c.first_units) + " then " + c.other_units);
        Scratch_Dir dir;
        Seg2_Builder first, other;
        first.keyword("UNITS", c.first_units);
        other.keyword("UNITS", c.other_units);
        first.add_trace().keyword("SAMPLE_INTERVAL", "0.002").keyword("RECEIVER_LOCATION", "1").float32_samples({1, 2});
        other.add_trace().keyword("SAMPLE_INTERVAL", "0.002").keyword("RECEIVER_LOCATION", c.position).float32_samples({1, 2});
        dir.write("a.sg2", first.bytes());
        dir.write("b.sg2", other.bytes());
        dir.write("list", std::string("a.sg2\nb.sg2\n"));
        // The records carry no DESCALING_FACTOR, which counts as 1. The converted value is read
        // from trace 1, the other record's, because the first record already has the unit of the
        // file.
        const Tool_Result r = run_tool({"-export_segy", "-list", "list", "-outfile", "l.sgy"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const Bytes out = dir.read("l.sgy");
        EXPECT_EQ(binary_field(out, 3255, 2), c.system);
        EXPECT_EQ(trace_field(out, 1, 2, 71, 2), -1000);
        EXPECT_EQ(trace_field(out, 1, 2, 81, 4), c.group_x);
    }
}

// Every trace type survives the round trip through SEG-Y, RADIO (code -1) among them.
TEST(ExportSegy, TraceTypesComeBackFromSegy) {
    for (const char* type : {"DEAD", "TIMEBREAK", "UPHOLE", "RADIO", "TEST_DATA"}) {
        SCOPED_TRACE(type);
        Scratch_Dir dir;
        Seg2_Builder b;
        b.add_trace().keyword("SAMPLE_INTERVAL", "0.002").keyword("TRACE_TYPE", type).float32_samples({1, 2});
        dir.write("a.sg2", b.bytes());
        ASSERT_EQ(run_tool({"-export_segy", "-infile", "a.sg2", "-outfile", "a.sgy"}, dir.path()).exit_status, 0);
        ASSERT_EQ(run_tool({"-import_segy", "-infile", "a.sgy", "-outfile", "b.sg2"}, dir.path()).exit_status, 0);
        const Tool_Result printed = run_tool({"-print", "-infile", "b.sg2"}, dir.path());
        // The type is searched with its keyword before it and a line break after it, so a longer
        // word that merely begins the same way does not match. The whole printout is shown if it
        // is missing.
        EXPECT_NE(printed.out.find(std::string("TRACE_TYPE:  ") + type + "\n"), std::string::npos) << printed.out;
    }
}
