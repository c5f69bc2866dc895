// -import_segy end to end, on SEG-Y files built here byte by byte (big- and little-endian, every
// sample format the import reads) and on what -export_segy writes. The records written are
// read back with -print and -extract_traces.

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// A SEG-Y file of fixed-length traces, its fields set at one-based byte positions.
class Segy_Bytes {
public:
    // The file starts as the 3600 bytes before the first trace: 3200 of textual header filled with
    // blanks, then 400 of binary header filled with zeros. little_ must be set before the body
    // runs, since binary() goes through put(), which reads it. The interval of 1000 microseconds
    // is the one a trace falls back on while its own bytes 117-118 hold 0.
    Segy_Bytes(int format, int samples, bool little = false) : format_(format), samples_(samples), little_(little) {
        bytes_.assign(3600, 0);
        for (std::size_t i = 0; i < 3200; ++i) bytes_[i] = 0x40;  // EBCDIC blanks
        binary(3217, 2, 1000);
        binary(3221, 2, samples);
        binary(3225, 2, format);
    }
    // Format 3 stores 2 bytes a sample and format 8 stores 1; the other formats used here (1, 2
    // and 5) store 4. The trace stride is computed from this, so it follows the format given to
    // the constructor, not a code written later at bytes 3225-3226.
    int sample_size() const { return format_ == 3 ? 2 : format_ == 8 ? 1 : 4; }
    // Positions are one-based, as SEG-Y numbers its bytes, so 3217 is index 3216. Changing the
    // count or format here leaves the layout of the traces as the constructor set it, which lets a
    // test make the header disagree with the data.
    void binary(int position, int width, std::int64_t value) { put(static_cast<std::size_t>(position - 1), width, value); }
    // A trace whose samples are given as their stored values (integers, or the bits of floats).
    std::size_t add_trace(const std::vector<std::int64_t>& values) {
        // The old size is where the new trace header begins; it has to be taken before the resize
        // moves the end.
        const std::size_t at = bytes_.size();
        // The added bytes are zero, so header fields that are not set read as 0 and a trace given
        // fewer values than samples_ ends in zero samples.
        bytes_.resize(at + 240 + static_cast<std::size_t>(samples_ * sample_size()), 0);
        // traces_ is still the index of the trace being added, because it is incremented only on
        // return. The bytes must already exist, as field() writes in place.
        field(traces_, 115, 2, samples_);
        // Traces belong to field record 1 unless a test changes the number, so -split would put
        // them in one record.
        field(traces_, 9, 4, 1);
        // Values beyond samples_ are dropped, since they would be written past the end of the
        // trace.
        for (std::size_t j = 0; j < values.size() && j < static_cast<std::size_t>(samples_); ++j)
            put(at + 240 + j * static_cast<std::size_t>(sample_size()), sample_size(), values[j]);
        // Returns the zero-based index that field() takes; the tool's messages and -print number
        // the same trace one higher.
        return traces_++;
    }
    // The trace index is zero-based and the position is one-based within its 240-byte header. With
    // format 5 and 2 samples the stride is 240 + 8 = 248, so bytes 115-116 of trace index 1 start
    // at offset 3600 + 248 + 114 = 3962. The trace must have been added already.
    void field(std::size_t trace, int position, int width, std::int64_t value) {
        const std::size_t stride = 240 + static_cast<std::size_t>(samples_ * sample_size());
        put(3600 + trace * stride + static_cast<std::size_t>(position - 1), width, value);
    }
    // Bytes at a one-based position of the file.
    void raw(std::size_t position, const std::vector<unsigned char>& values) {
        // Overwrites bytes in place as they are given, without regard to the file's byte order;
        // the range must lie inside the file.
        std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position - 1));
    }
    // A double in the file's byte order at a one-based position of the binary header.
    void binary_double(int position, double value) {
        // The bit pattern goes through an integer so that put() can order its bytes by shifting,
        // whatever the order of the host. 62.5 has the bits 0x404F400000000000, so a big-endian
        // file gets 40 4F 40 and then zeros.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        put(static_cast<std::size_t>(position - 1), 8, static_cast<std::int64_t>(bits));
    }
    // Card `card` (1 to 40) of the textual header, in ASCII, padded with blanks.
    void card(int card, const std::string& text) {
        std::string line = text;
        // Resizing pads a short line and cuts a long one, so a card fills exactly its 80 bytes and
        // cannot run into the next one. Card 40 starts at offset 39 x 80 = 3120 and ends where the
        // binary header begins.
        line.resize(80, ' ');
        std::copy(line.begin(), line.end(), bytes_.begin() + (card - 1) * 80);
    }
    // The reference is writable, so a test can shorten the file after building it. Later calls to
    // field() still compute offsets from the full layout.
    Bytes& bytes() { return bytes_; }

private:
    void put(std::size_t at, int width, std::int64_t value) {
        // Writes the low `width` bytes of the value, the highest first unless the file is
        // little-endian. The cast to unsigned makes a negative value its two's complement: -2 in 2
        // bytes is FF FE, or FE FF in a little-endian file. 40000 in 2 bytes is 9C 40, whose top
        // bit is set, so the reader has to take the field as unsigned to see 40000 again.
        for (int b = 0; b < width; ++b) {
            const int shift = little_ ? 8 * b : 8 * (width - 1 - b);
            bytes_[at + static_cast<std::size_t>(b)] = static_cast<unsigned char>((static_cast<std::uint64_t>(value) >> shift) & 0xFF);
        }
    }
    int format_;
    int samples_;
    bool little_;
    // Counts the traces added so far; add_trace() uses it as the index of the next one.
    std::size_t traces_ = 0;
    Bytes bytes_;
};

// Gives the stored form of an IEEE float as add_trace() takes it: 1.5f becomes 0x3FC00000. The
// bits are copied rather than converted, which would give 1. The result is widened without sign
// extension, so a negative float is a positive number here, and put() writes its low 4 bytes.
std::int64_t float_bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// The bytes are taken as floats in the order of the host, so the tests rely on the trace file and
// the machine agreeing on it. A remainder of fewer than 4 bytes is dropped by the division.
std::vector<float> floats_of(const Bytes& raw) {
    std::vector<float> v(raw.size() / 4);
    std::memcpy(v.data(), raw.data(), v.size() * 4);
    return v;
}

// The keyword lines -print writes for trace `trace` (from 1) of a record.
std::string trace_keywords(const std::string& print, int trace) {
    // The newlines on both sides make the match a whole line, so that trace 1 is not found at
    // "Trace 10".
    const std::string head = "\nTrace " + std::to_string(trace) + "\n";
    std::size_t at = print.find(head);
    // A trace that is not in the report gives an empty string, which keyword_value() then turns
    // into "(none)".
    if (at == std::string::npos) return std::string();
    // Searching on from the trace's own heading skips the sub-blocks of the file and of earlier
    // traces. The text returned starts with the sub-block's title and stops before the RMS line,
    // so it can be compared as a whole.
    at = print.find("String Sub-block of Trace Block\n", at);
    const std::size_t end = print.find("RMS value", at);
    return print.substr(at, end - at);
}

// Each case makes a file of one trace and three samples, imports it and checks both the data
// format of the record and the sample values, since a right value could hide a wrong choice of
// format.
TEST(ImportSegy, SampleFormatsAndByteOrders) {
    struct Format_Case {
        const char* what;
        int format;
        bool little;
        std::vector<std::int64_t> stored;
        const char* seg2_format;      // as -print names it
        std::vector<float> extracted;  // what -extract_traces writes
    };
    // In 0x40800000 the exponent byte 0x40 stands for 16^0 and the fraction is 8/16, hence 0.5.
    // 2147483647 needs 31 bits and a float holds 24, so the extracted value is 2147483648. The
    // 8-bit samples are signed, 0xFF being -1 and 0x80 being -128, and they come out as floating
    // point, unlike the 16-bit and 32-bit integers, which keep their size.
    const Format_Case cases[] = {
        // IBM 0x42640000 is 100, 0xC1100000 -1, 0x3F800000 0.5 (16^-1 x 8).
        {"IBM float", 1, false, {0x42640000, 0xC1100000, 0x40800000}, "32-bit floating point", {100, -1, 0.5f}},
        {"32-bit integers", 2, false, {7, -70000, 2147483647}, "32-bit fixed point", {7, -70000, 2147483648.0f}},
        {"16-bit integers", 3, false, {1, -2, 32767}, "16-bit fixed point", {1, -2, 32767}},
        {"IEEE float", 5, false, {float_bits(1.5f), float_bits(-2e-9f), float_bits(3e30f)}, "32-bit floating point",
         {1.5f, -2e-9f, 3e30f}},
        {"8-bit integers", 8, false, {1, 0xFF, 0x80}, "32-bit floating point", {1, -1, -128}},
        {"IEEE float, little-endian", 5, true, {float_bits(1.5f), float_bits(-2.0f), 0}, "32-bit floating point",
         {1.5f, -2.0f, 0}},
        {"16-bit integers, little-endian", 3, true, {1, -2, 300}, "16-bit fixed point", {1, -2, 300}},
        {"IBM float, little-endian", 1, true, {0x42640000, 0x40000001, 0xC1100000}, "32-bit floating point",
         {100, 0x1p-24f, -1}},
    };
    for (const Format_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Segy_Bytes segy(c.format, 3, c.little);
        segy.add_trace(c.stored);
        Scratch_Dir dir;
        dir.write("in.sgy", segy.bytes());
        const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "out.sg2"}, dir.path());
        ASSERT_EQ(r.exit_status, 0) << r.err;
        // An empty standard error shows that the import gave no warning; a zero exit status alone
        // would not, as warnings leave it at 0.
        EXPECT_EQ(r.err, "");
        const Tool_Result p = run_tool({"-print", "-infile", "out.sg2"}, dir.path());
        EXPECT_NE(p.out.find(std::string("Data format: ") + c.seg2_format), std::string::npos) << p.out;
        const Tool_Result x = run_tool({"-extract_traces", "-infile", "out.sg2", "-tracefile", "raw"}, dir.path());
        ASSERT_EQ(x.exit_status, 0) << x.err;
        // The comparison is exact: every expected value is the float that the stored sample
        // converts to, with no tolerance.
        EXPECT_EQ(floats_of(dir.read("raw")), c.extracted);
    }
}

// One trace has its header fields filled with distinct values where possible, so that a keyword
// taken from the wrong bytes shows in the text. The whole keyword list of the trace is compared,
// so a keyword too many fails as well as one missing.
TEST(ImportSegy, HeaderFieldsBecomeKeywords) {
    Segy_Bytes segy(5, 2);
    segy.binary(3205, 4, 12);  // line
    segy.binary(3255, 2, 2);   // feet
    segy.binary(3229, 2, 5);   // common source
    const std::size_t t = segy.add_trace({float_bits(1), float_bits(2)});
    // The 2-byte fields, as pairs of position and value. Day 66 of 2018 is 31 + 28 + 7, the 7th of
    // March. The delay of -105 with the time scalar -10 (bytes 215-216) is -10.5 ms, written as
    // -0.0105 seconds.
    const std::pair<int, std::int64_t> fields2[] = {
        {29, 4}, {31, 3}, {69, -100}, {71, -1000}, {109, -105}, {117, 250}, {119, 1}, {121, 24}, {141, 417},
        {143, 72}, {145, 50}, {149, 10}, {151, 250}, {153, 12}, {155, 24}, {157, 2018}, {159, 66}, {161, 16},
        {163, 55}, {165, 36}, {167, 4}, {215, -10}};
    for (const auto& f : fields2) segy.field(t, f.first, 2, f.second);
    // The 4-byte fields. A negative scalar divides: elevations and datum use -100 from bytes
    // 69-70, so 32525 becomes 325.25 and -50 becomes -0.5, while coordinates use -1000 from bytes
    // 71-72, so 12500 becomes 12.5 and 1005 becomes 1.005. The 42 at byte 9 replaces the 1 that
    // add_trace() wrote.
    const std::pair<int, std::int64_t> fields4[] = {{9, 42},     {13, 7},     {17, 118},  {21, 2301},
                                                    {25, 12},    {41, 32525}, {45, -50},  {53, 10125},
                                                    {73, 1005},  {77, -2000}, {81, 12500}, {85, 0}};
    for (const auto& f : fields4) segy.field(t, f.first, 4, f.second);
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "out.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Tool_Result p = run_tool({"-print", "-infile", "out.sg2"}, dir.path());
    EXPECT_EQ(trace_keywords(p.out, 1),
              "String Sub-block of Trace Block\n"
              "ACQUISITION_DATE:  07/MAR/2018\n"
              "ACQUISITION_TIME:  16:55:36\n"
              "ALIAS_FILTER:  417 72\n"
              "CDP_NUMBER:  2301\n"
              "CDP_TRACE:  12\n"
              "CHANNEL_NUMBER:  7\n"
              "DATUM:  101.25\n"
              "DELAY:  -0.0105\n"
              "DESCALING_FACTOR:  3\n"
              "FIXED_GAIN:  24\n"
              "HIGH_CUT_FILTER:  250 24\n"
              "LINE_ID:  12\n"
              "LOW_CUT_FILTER:  10 12\n"
              "NOTCH_FREQUENCY:  50\n"
              "RECEIVER_LOCATION:  12.5 0 325.25\n"
              "SAMPLE_INTERVAL:  0.00025\n"
              "SHOT_SEQUENCE_NUMBER:  42\n"
              "SOURCE_LOCATION:  1.005 -2 -0.5\n"
              "SOURCE_STATION_NUMBER:  118\n"
              "STACK:  3\n"
              "TIME_ZONE:  UTC\n"
              "TRACE_TYPE:  TIMEBREAK\n");
    // Sort order and units come from the binary header and describe the whole file, so they are
    // looked for in the full report and not in the keywords of the trace.
    EXPECT_NE(p.out.find("TRACE_SORT:  COMMON_SOURCE\nUNITS:  FEET\n"), std::string::npos) << p.out;
}

TEST(ImportSegy, SplitWritesOneRecordPerFieldRecord) {
    Segy_Bytes segy(5, 1);
    // Two neighbouring traces share a number, and 12345 has more digits than the four that names
    // are padded to. Each sample holds its trace's index, so the contents of a record show which
    // traces went into it.
    const std::int64_t numbers[] = {7, 7, 8, 12345};
    for (std::size_t i = 0; i < 4; ++i) {
        segy.add_trace({float_bits(static_cast<float>(i))});
        segy.field(i, 9, 4, numbers[i]);
    }
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "shot", "-split"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With -split the name given is only the stem of the record names; no file of that name itself
    // may appear.
    EXPECT_FALSE(dir.exists("shot"));
    // The expected traces per record are 2, 1 and 1; 7 is padded to 0007 and 12345 is written in
    // full.
    for (const auto& c : {std::make_pair("shot_0007.seg2", 2), std::make_pair("shot_0008.seg2", 1),
                          std::make_pair("shot_12345.seg2", 1)}) {
        SCOPED_TRACE(c.first);
        const Tool_Result p = run_tool({"-print", "-concise", "-infile", c.first}, dir.path());
        ASSERT_EQ(p.exit_status, 0) << p.err;
        EXPECT_NE(p.out.find("Number of traces = " + std::to_string(c.second)), std::string::npos) << p.out;
    }
    const Tool_Result x = run_tool({"-extract_traces", "-infile", "shot_0008.seg2", "-tracefile", "raw"}, dir.path());
    // Field record 8 is the third trace, index 2, so its one sample is 2.
    EXPECT_EQ(floats_of(dir.read("raw")), std::vector<float>{2});

    // Without -split, one record of every trace.
    const Tool_Result one = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "all.sg2"}, dir.path());
    ASSERT_EQ(one.exit_status, 0) << one.err;
    const Tool_Result p = run_tool({"-print", "-concise", "-infile", "all.sg2"}, dir.path());
    EXPECT_NE(p.out.find("Number of traces = 4"), std::string::npos) << p.out;
}

TEST(ImportSegy, FailedWriteKeepsTheRecordsWrittenBeforeIt) {
    Segy_Bytes segy(5, 1);
    for (std::size_t i = 0; i < 3; ++i) {
        segy.add_trace({float_bits(1)});
        segy.field(i, 9, 4, static_cast<std::int64_t>(i + 1));
    }
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    // A directory that has the name of the third record makes creating that file fail after the
    // first two have been written. Unlike a file without write permission, it also stops a user
    // with full rights.
    ASSERT_EQ(mkdir(dir.file("r_0003.seg2").c_str(), 0755), 0);
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "r", "-split"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    // Only the text before the first colon is compared, because the reason after it comes from the
    // system and its wording may vary.
    EXPECT_EQ(r.err.substr(0, r.err.find(':')), "Cannot create the output file r_0003.seg2") << r.err;
    EXPECT_NE(r.err.find("\nThe records written before it are kept: r_0001.seg2 and r_0002.seg2.\n"),
              std::string::npos)
        << r.err;
    // A failure part way through must not remove the finished records; the exit status is 1 all
    // the same.
    EXPECT_TRUE(dir.exists("r_0001.seg2"));
    EXPECT_TRUE(dir.exists("r_0002.seg2"));
}

struct Refusal {
    const char* what;
    // When empty, no in.sgy is written, as the case of the missing file needs.
    Bytes bytes;
    std::vector<std::string> args;  // after -infile in.sgy -outfile out
    // 1 when the input is refused, 2 when the command line itself is wrong.
    int status;
    std::string message;  // the whole of standard error
};

TEST(ImportSegy, Refusals) {
    // Builds a valid file of zero samples, one field record and the constructor's 1000
    // microseconds. Each case below then spoils a single thing, so the message expected can only
    // come from that.
    auto file = [](int format, int samples, std::size_t traces, bool little = false) {
        Segy_Bytes s(format, samples, little);
        for (std::size_t i = 0; i < traces; ++i) s.add_trace({});
        return s;
    };
    // Built as format 5 and relabelled afterwards, so the trace length still fits and the format
    // code is the only reason to refuse it.
    Segy_Bytes format4 = file(5, 2, 1);
    format4.binary(3225, 2, 4);
    Segy_Bytes long_binary = file(5, 2, 1);
    long_binary.binary(3221, 2, 32768);
    // 40000 fits in 16 unsigned bits but would read as -25536 if taken as signed; the message has
    // to show 40000.
    Segy_Bytes long_trace = file(5, 2, 2);
    long_trace.field(1, 115, 2, 40000);
    Segy_Bytes other_count = file(5, 2, 2);
    other_count.field(1, 115, 2, 3);
    // Two traces of 248 bytes are 496, and 3 bytes less leaves the 493 that the message names.
    Segy_Bytes cut = file(5, 2, 2);
    cut.bytes().resize(cut.bytes().size() - 3);
    // Zero bytes of traces is a multiple of 248, so the import has to refuse this as a case of its
    // own.
    Segy_Bytes no_traces = file(5, 2, 0);
    // Traces 1 and 2 hold 0 at bytes 117-118 and take the binary header's 1000, so trace 3 with
    // its own 500 is the first to differ.
    Segy_Bytes intervals = file(5, 2, 3);
    intervals.field(2, 117, 2, 500);
    Segy_Bytes zero = file(5, 1, 2);
    zero.field(1, 9, 4, 0);
    // The field record numbers run 1, 2, 1. Going on would need a second file for record 1, whose
    // name is already taken.
    Segy_Bytes again = file(5, 1, 3);
    again.field(1, 9, 4, 2);
    // Three extended headers of 3200 bytes would end at 3600 + 9600 = 13200, far beyond the 3600 +
    // 240 + 4 = 3844 bytes of this file.
    Segy_Bytes extended = file(5, 1, 1);
    extended.binary(3505, 2, 3);
    Bytes small(3000, 0x40);

    const Refusal refusals[] = {
        {"a file smaller than its headers", small, {}, 1,
         "in.sgy is not a SEG-Y file: it holds 3000 bytes, fewer than the 3600 of the textual and binary headers.\n"},
        {"format 4", format4.bytes(), {}, 1,
         "in.sgy: the sample format code (bytes 3225-3226) is 4; quarrix reads 1 (IBM float), 2 (32-bit integers), 3 "
         "(16-bit integers), 5 (IEEE float) and 8 (8-bit integers).\n"},
        {"32768 samples in the binary header", long_binary.bytes(), {}, 1,
         "in.sgy: the samples per trace (bytes 3221-3222) are 32768; SEG-Y rev 1 holds at most 32767.\n"},
        {"too many samples in a trace header", long_trace.bytes(), {}, 1,
         "in.sgy, trace 2: the number of samples (bytes 115-116) is 40000; SEG-Y rev 1 holds at most 32767.\n"},
        {"a trace of another length", other_count.bytes(), {}, 1,
         "in.sgy, trace 2: the number of samples (bytes 115-116) is 3 and the binary header's (bytes 3221-3222) 2; "
         "quarrix reads fixed-length traces.\n"},
        {"a file cut inside a trace", cut.bytes(), {}, 1,
         "in.sgy: the 493 bytes after the file headers are not a whole number of traces of 248 bytes (240 of header "
         "and 2 samples, bytes 3221-3222, of format 5, bytes 3225-3226).\n"},
        {"no traces", no_traces.bytes(), {}, 1,
         "in.sgy: the 0 bytes after the file headers are not a whole number of traces of 248 bytes (240 of header "
         "and 2 samples, bytes 3221-3222, of format 5, bytes 3225-3226).\n"},
        {"extended headers beyond the file", extended.bytes(), {}, 1,
         "in.sgy: its 3 extended textual headers (bytes 3505-3506) go beyond the file's 3844 bytes.\n"},
        {"sample intervals that differ", intervals.bytes(), {}, 1,
         "in.sgy, trace 3: the sample interval (bytes 117-118) is 500 microseconds and that of trace 1, the first of "
         "its record, 1000; the traces of one record share their sample interval.\n"},
        {"-split with a field record number 0", zero.bytes(), {"-split"}, 1,
         "in.sgy, trace 2: the field record number (bytes 9-12) is 0; -split names each record by its number, which "
         "starts at 1.\n"},
        {"-split with a number that comes back", again.bytes(), {"-split"}, 1,
         "in.sgy, trace 3: the field record number (bytes 9-12) 1 comes back after 2; -split writes one record for "
         "each number.\n"},
        {"a missing file", {}, {"-infile", "nowhere.sgy"}, 1,
         "Cannot open the input file nowhere.sgy: No such file or directory\n"},
        {"a mistyped word", file(5, 1, 1).bytes(), {"-spilt"}, 2,
         "The command -import_segy does not use the word -spilt (did you mean -split?).\n"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        if (!c.bytes.empty()) dir.write("in.sgy", c.bytes);
        std::vector<std::string> args = {"-import_segy", "-outfile", "out"};
        // A case may bring its own -infile, which must then be its first argument; otherwise
        // in.sgy is added, so that the word is given once.
        if (c.args.empty() || c.args[0] != "-infile") args.insert(args.end(), {"-infile", "in.sgy"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Tool_Result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_status, c.status);
        // The whole of standard error is compared, so a second message or a stray warning fails
        // the case too.
        EXPECT_EQ(r.err, c.message);
        // A refusal has to come before any output is created, under the plain name or under the
        // names that -split would make.
        EXPECT_FALSE(dir.exists("out"));
        EXPECT_FALSE(dir.exists("out_0001.seg2"));
        EXPECT_FALSE(dir.exists("out_0002.seg2"));
    }

    // 32767 samples a trace are read.
    Scratch_Dir dir;
    // The largest count accepted, one below the 32768 refused above. Format 3 keeps the file to 2
    // bytes a sample.
    dir.write("in.sgy", file(3, 32767, 1).bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "out"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(run_tool({"-print", "-infile", "out"}, dir.path()).out.find("Number of samples = 32767"),
              std::string::npos);
}

TEST(ImportSegy, RoundTripOfEveryFieldRecord) {
    // -export_segy and back, both with -delay as_written: the floats -extract_traces writes
    // come back bit for bit (a record without DESCALING_FACTOR is given 1, as the export takes
    // it); the SEG-D record, which -extract_traces refuses, is compared with the export's floats.
    for (const char* name : {"geode_24ch_float32.dat", "vipa_3ch_int32.seg2", "summit_60ch_float32.seg2",
                             "radar_233tr_int16.ra1", "strataview_24ch_int32.dat", "smartseis_1ch_segd20.seg2"}) {
        SCOPED_TRACE(name);
        Scratch_Dir dir;
        const std::string input = std::string(QUARRIX_TEST_DATA) + "/" + name;
        const Tool_Result e = run_tool(
            {"-export_segy", "-infile", input, "-outfile", "a.sgy", "-delay", "as_written"}, dir.path());
        ASSERT_EQ(e.exit_status, 0) << e.err;
        const Tool_Result i = run_tool(
            {"-import_segy", "-infile", "a.sgy", "-outfile", "back.sg2", "-delay", "as_written"}, dir.path());
        ASSERT_EQ(i.exit_status, 0) << i.err;
        const Tool_Result x = run_tool({"-extract_traces", "-infile", "back.sg2", "-tracefile", "back"}, dir.path());
        ASSERT_EQ(x.exit_status, 0) << x.err;
        const Bytes back = dir.read("back");
        const Bytes segy = dir.read("a.sgy");
        // The export's floats, from its bytes (big-endian after each 240-byte header).
        const std::size_t samples = (static_cast<std::size_t>(segy[3220]) << 8) | segy[3221];
        // The division relies on the export having no extended textual headers and 4-byte samples;
        // the size check on the next line fails if either is not so.
        const std::size_t traces = (segy.size() - 3600) / (240 + 4 * samples);
        ASSERT_EQ(back.size(), traces * samples * 4);
        Bytes exported;
        for (std::size_t t = 0; t < traces; ++t)
            for (std::size_t j = 0; j < samples; ++j) {
                const std::size_t at = 3600 + t * (240 + 4 * samples) + 240 + 4 * j;
                // Pushing byte 3 first turns each big-endian float around, giving the
                // little-endian order in which the extracted file is compared.
                for (int b = 3; b >= 0; --b) exported.push_back(segy[at + static_cast<std::size_t>(b)]);
            }
        EXPECT_TRUE(exported == back) << "samples differ";
        // From here on the original is read with -extract_traces, which cannot be done for this
        // record, so its check ends with the export's floats.
        if (std::string(name) == "smartseis_1ch_segd20.seg2") continue;
        std::string extracted_from = input;
        const Tool_Result print = run_tool({"-print", "-infile", input}, dir.path());
        // The imported record has a factor of 1 where the original has no such keyword. The
        // original is therefore copied with the factor 1 set on traces 1 to the last, so that both
        // extractions scale their samples alike. An original that has the keyword is used as it
        // is.
        if (print.out.find("DESCALING_FACTOR") == std::string::npos) {
            const Tool_Result s = run_tool({"-set_keywords", "-infile", input, "-outfile", "scaled.sg2"}, dir.path(),
                                           "t 1 " + std::to_string(traces) + " DESCALING_FACTOR 1\n");
            ASSERT_EQ(s.exit_status, 0) << s.err;
            extracted_from = "scaled.sg2";
        }
        const Tool_Result o = run_tool({"-extract_traces", "-infile", extracted_from, "-tracefile", "orig"}, dir.path());
        ASSERT_EQ(o.exit_status, 0) << o.err;
        // This compares the result with the source itself; the check above would miss a sample
        // that the export had already changed.
        EXPECT_TRUE(dir.read("orig") == back) << "-extract_traces differs";
    }
}

}  // namespace

namespace {

// Lets values be compared by their bits: 0 and -0 are equal as floats but differ here, and a NaN,
// which is unequal even to itself, can be matched.
std::uint32_t bits_of(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// A keyword's value as -print writes it in the part `part` of its report (the file descriptor
// block when trace is 0), or "(none)".
std::string keyword_value(const std::string& print, int trace, const std::string& keyword) {
    // The file's own block ends where trace 1 begins; cutting there keeps a keyword of a trace
    // from being taken for one of the file. If the report has no trace 1, the whole text is
    // searched.
    std::string part = trace == 0 ? print.substr(0, print.find("\nTrace 1\n")) : trace_keywords(print, trace);
    // The newline before and the colon after make the match a whole keyword, not the end of a
    // longer one.
    const std::size_t at = part.find("\n" + keyword + ":  ");
    if (at == std::string::npos) return "(none)";
    // The 4 is the newline plus the colon and its two blanks. For UNITS the value starts 5 + 4 = 9
    // characters after the match.
    const std::size_t begin = at + keyword.size() + 4;
    // Stops at the end of the line, so only the first line of a value of several lines is
    // returned.
    return part.substr(begin, part.find('\n', begin) - begin);
}

// Hands back two results: the import's through the reference and the report's as the return value.
// -print runs even if the import failed, so a test must check `import` before it relies on the
// report.
Tool_Result import_and_print(Scratch_Dir& dir, const Bytes& bytes, Tool_Result& import) {
    dir.write("in.sgy", bytes);
    import = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "out.sg2"}, dir.path());
    return run_tool({"-print", "-infile", "out.sg2"}, dir.path());
}

}  // namespace

// IBM floats are (-1)^S x 0.F x 16^(E-64) whether or not F is normalised; each expected value
// is worked out here from the word's bits, as a float literal of F x 2^(4E-280).
TEST(ImportSegy, IbmFloatsDecodedExactly) {
    // The value is exact because the word is an integer times a power of two. For 0x42640000, E is
    // 66 and F is 0x640000 = 6553600, and 4 x 66 - 280 = -16, so the value is 6553600 / 65536 =
    // 100.
    struct Word {
        std::uint32_t word;
        float value;
        const char* what;
    };
    // The cases near the limits follow rounding to nearest, ties to even. 0x1E123456 has E = 30,
    // hence 2^-160; 1193046 / 2^11 is 582.54 units of the smallest subnormal, which rounds to 583
    // = 0x247. A decoder that rounded to 24 bits first and to the subnormal afterwards could go
    // wrong here.
    const Word words[] = {
        {0x42640000, 100.0f, "normalised: 0x64 x 16^-4 x 16^2"},
        {0xC2640000, -100.0f, "its negative"},
        {0x41FFFFFF, 0xFFFFFFp-20f, "a full fraction"},
        {0x40000001, 0x1p-24f, "unnormalised: 1 x 2^-24, not 0.03125"},
        {0x390012C1, 0x12C1p-52f, "unnormalised: 4801 x 2^-52 (1.066e-12)"},
        {0x44000100, 1.0f, "unnormalised 1"},
        {0x00000000, 0.0f, "zero"},
        {0x80000000, -0.0f, "zero of the negative sign"},
        {0x7F000000, 0.0f, "zero fraction, the largest exponent"},
        {0x60FFFFFF, FLT_MAX, "FLT_MAX itself: (2^24-1) x 2^104"},
        {0x7FFFFFFF, FLT_MAX, "the largest IBM value, beyond single precision"},
        {0xFFFFFFFF, -FLT_MAX, "its negative"},
        {0x61100000, FLT_MAX, "2^128, just beyond"},
        {0x23004000, 0x1p-126f, "the smallest normal float: 2^14 x 2^-140"},
        {0x20000008, 0x1p-149f, "the smallest subnormal: 8 x 2^-152"},
        {0x20000004, 0.0f, "half of it: to even, 0"},
        {0x2000000C, 0x1p-148f, "one and a half of it: to even, 2"},
        {0x1E123456, 0x247p-149f, "a subnormal rounded: 1193046 x 2^-160 is 582.54 x 2^-149"},
        {0x20FFFFFF, 0x1p-128f, "(2^24-1) x 2^-152 rounds up to 2^-128"},
        {0x00FFFFFF, 0.0f, "the smallest exponent: below every float"},
        {0x80000001, -0.0f, "2^-280, negative: -0"},
    };
    const std::size_t n = sizeof words / sizeof words[0];
    // Two records (-split), so that the warning is seen to count the whole file's samples.
    Segy_Bytes segy(1, static_cast<int>(n));
    std::vector<std::int64_t> stored;
    for (const Word& w : words) stored.push_back(w.word);
    segy.add_trace(stored);
    segy.add_trace(stored);
    // The second copy of the trace becomes field record 2, which gives -split two records to
    // write.
    segy.field(1, 9, 4, 2);
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "r", "-split"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Three words exceed the range (0x7FFFFFFF, 0xFFFFFFFF and 0x61100000), and two traces hold
    // them, hence 6. 0x60FFFFFF is exactly FLT_MAX and is not counted, nor is 0x7F000000, whose
    // fraction is zero.
    EXPECT_EQ(r.err, "Warning: in.sgy: 6 IBM samples are beyond single precision; the nearest value it holds "
                     "(+-3.40282e+38) is written.\n");
    for (const char* record : {"r_0001.seg2", "r_0002.seg2"}) {
        const Tool_Result x = run_tool({"-extract_traces", "-infile", record, "-tracefile", "raw"}, dir.path());
        ASSERT_EQ(x.exit_status, 0) << x.err;
        const std::vector<float> got = floats_of(dir.read("raw"));
        ASSERT_EQ(got.size(), n);
        // Compared by bits so that the sign of a zero counts: 0x80000000 and 0x80000001 must give
        // -0, not 0.
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(bits_of(got[i]), bits_of(words[i].value)) << words[i].what << ": " << got[i];
    }
}

TEST(ImportSegy, IeeeInfinitiesAndNansKeptWithAWarning) {
    Segy_Bytes segy(5, 4);
    // Plus infinity, minus infinity, a quiet NaN and one ordinary value; the warning counts the
    // first three.
    segy.add_trace({0x7F800000, 0xFF800000, 0x7FC00000, float_bits(2.5f)});
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "out.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "Warning: in.sgy: 3 IEEE samples are infinite or NaN; kept as read.\n");
    const Tool_Result x = run_tool({"-extract_traces", "-infile", "out.sg2", "-tracefile", "raw"}, dir.path());
    const std::vector<float> got = floats_of(dir.read("raw"));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(bits_of(got[0]), 0x7F800000u);
    EXPECT_EQ(bits_of(got[1]), 0xFF800000u);
    // A NaN has to be compared by its bits, since comparing it as a float would fail even when it
    // came through unchanged.
    EXPECT_EQ(bits_of(got[2]), 0x7FC00000u);
    EXPECT_EQ(got[3], 2.5f);
}

// Geometry: only offsets (as Seismic Unix writes a line without coordinates), offsets that
// disagree with the coordinates, coordinates that are not lengths.
TEST(ImportSegy, OffsetsCoordinatesAndTheirUnits) {
    // The raw header values of a trace. The scalar applies to the coordinates and not to the
    // offset: with -10, gx = 1000 is 100, which agrees with an offset of 100.
    struct Trace_Fields {
        std::int64_t offset, sx, gx, gy, scalar, units;
    };
    struct Geometry_Case {
        const char* what;
        std::vector<Trace_Fields> traces;
        std::vector<std::pair<std::string, std::string>> receivers_sources;  // per trace
        std::string units;  // UNITS of the record (the binary header says metres)
        std::string warnings;
    };
    // In the disagreeing case the distances are 100, 200, 300 and 400 against offsets of 100, 150,
    // -300 and 395. The sign is ignored, so traces 2 and 4 disagree, by 50 and by 5; the warning
    // describes the first and counts both. In the case of degrees, minutes and seconds the offset
    // 50 does not match the difference of 1, yet only the units are warned about, as such numbers
    // are not distances.
    const Geometry_Case cases[] = {
        {"only offsets: receivers at x = offset",
         {{25, 0, 0, 0, 0, 1}, {-30, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}},
         {{"25 0 0", "0 0 0"}, {"-30 0 0", "0 0 0"}, {"0 0 0", "0 0 0"}},
         "METERS",
         "Warning: in.sgy: the traces have offsets but no coordinates; receivers placed at x = offset from a source "
         "at x = 0.\n"},
        {"offsets that agree, by magnitude",
         {{100, 0, 1000, 0, -10, 1}, {-300, 1000, -2000, 0, -10, 1}, {5, 0, 30, 40, -10, 1}},
         {{"100 0 0", "0 0 0"}, {"-200 0 0", "100 0 0"}, {"3 4 0", "0 0 0"}},
         "METERS",
         ""},
        {"offsets that disagree: the coordinates kept",
         {{100, 0, 1000, 0, -10, 1}, {150, 0, 2000, 0, -10, 1}, {-300, 0, 3000, 0, -10, 1}, {395, 0, 4000, 0, -10, 1}},
         {{"100 0 0", "0 0 0"}, {"200 0 0", "0 0 0"}, {"300 0 0", "0 0 0"}, {"400 0 0", "0 0 0"}},
         "METERS",
         "Warning: in.sgy, trace 2: the offset (bytes 37-40) is 150 and the coordinates put the receiver 200 from the "
         "source; 2 traces disagree by more than a unit, and the coordinates are kept.\n"},
        {"seconds of arc",
         {{0, 360000, 360100, 7200, 1, 2}},
         {{"360100 7200 0", "360000 0 0"}},
         "NONE",
         "Warning: in.sgy: the coordinate units (bytes 89-90) are seconds of arc (2), not a length; the locations are "
         "written as stored and UNITS is NONE.\n"},
        {"decimal degrees, with the scalar",
         {{0, 123457, 123460, -456780, -10000, 3}},
         {{"12.346 -45.678 0", "12.3457 0 0"}},
         "NONE",
         "Warning: in.sgy: the coordinate units (bytes 89-90) are decimal degrees (3), not a length; the locations "
         "are written as stored and UNITS is NONE.\n"},
        {"degrees, minutes and seconds; no distance compared",
         {{50, 10203, 10204, 0, 1, 4}},
         {{"10204 0 0", "10203 0 0"}},
         "NONE",
         "Warning: in.sgy: the coordinate units (bytes 89-90) are degrees, minutes and seconds (4), not a length; "
         "the locations are written as stored and UNITS is NONE.\n"},
        {"a length", {{0, 5, 7, 0, 1, 1}}, {{"7 0 0", "5 0 0"}}, "METERS", ""},
    };
    for (const Geometry_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Segy_Bytes segy(5, 1);
        // Metres in the binary header, so a UNITS of NONE can only come from the coordinate units
        // in the traces.
        segy.binary(3255, 2, 1);
        for (std::size_t i = 0; i < c.traces.size(); ++i) {
            const Trace_Fields& t = c.traces[i];
            segy.add_trace({float_bits(1)});
            segy.field(i, 37, 4, t.offset);
            segy.field(i, 73, 4, t.sx);
            segy.field(i, 81, 4, t.gx);
            segy.field(i, 85, 4, t.gy);
            // The scalar and the units are 2-byte fields, unlike the offset and coordinates;
            // writing 4 bytes here would spill into the field that follows.
            segy.field(i, 71, 2, t.scalar);
            segy.field(i, 89, 2, t.units);
        }
        Scratch_Dir dir;
        Tool_Result r;
        const Tool_Result p = import_and_print(dir, segy.bytes(), r);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        // An empty expectation is a check as well: offsets that agree must pass without a warning.
        EXPECT_EQ(r.err, c.warnings);
        EXPECT_EQ(keyword_value(p.out, 0, "UNITS"), c.units);
        for (std::size_t i = 0; i < c.receivers_sources.size(); ++i) {
            EXPECT_EQ(keyword_value(p.out, static_cast<int>(i + 1), "RECEIVER_LOCATION"), c.receivers_sources[i].first);
            EXPECT_EQ(keyword_value(p.out, static_cast<int>(i + 1), "SOURCE_LOCATION"), c.receivers_sources[i].second);
        }
    }
}

// The keywords the import computes read as the decimals they stand for; the sample interval is
// written from its whole microseconds.
TEST(ImportSegy, NumbersAsText) {
    struct Text_Case {
        const char* what;
        std::vector<std::pair<int, std::int64_t>> fields2;  // trace header, 16 bits
        const char* keyword;
        std::string value;
    };
    // Delays are milliseconds times the scalar at bytes 215-216, written in seconds: -125 at -10
    // is -12.5 ms, or -0.0125, and 12 at 10 is 120 ms, or 0.12. The intervals of 10 and 1
    // microseconds sit on both sides of the change of notation, 0.00001 in plain digits and 1e-06
    // with an exponent.
    const Text_Case cases[] = {
        {"100 us", {{117, 100}}, "SAMPLE_INTERVAL", "0.0001"},
        {"250 us", {{117, 250}}, "SAMPLE_INTERVAL", "0.00025"},
        {"1 us, below 1e-5", {{117, 1}}, "SAMPLE_INTERVAL", "1e-06"},
        {"10 us", {{117, 10}}, "SAMPLE_INTERVAL", "0.00001"},
        {"a delay at scalar -10", {{109, -125}, {215, -10}}, "DELAY", "-0.0125"},
        {"a delay at scalar -1000", {{109, 7}, {215, -1000}}, "DELAY", "7e-06"},
        {"a delay of tenths at scalar -1000", {{109, -105}, {215, -1000}}, "DELAY", "-0.000105"},
        {"a delay at scalar 10", {{109, 12}, {215, 10}}, "DELAY", "0.12"},
        {"whole milliseconds", {{109, 120}}, "DELAY", "0.12"},
        {"an elevation at scalar -100", {{41, 1000}, {69, -100}}, "RECEIVER_LOCATION", "0 0 10"},
        {"an elevation at scalar 10", {{45, 12}, {69, 10}}, "SOURCE_LOCATION", "0 0 120"},
    };
    for (const Text_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Segy_Bytes segy(5, 1);
        segy.add_trace({float_bits(1)});
        // The elevations at bytes 41 and 45 are 4 bytes wide and the other fields 2. Written in 2
        // bytes, 1000 at byte 41 would land in the upper half of the field and read as 65536000.
        for (const auto& f : c.fields2) segy.field(0, f.first, f.first == 41 || f.first == 45 ? 4 : 2, f.second);
        Scratch_Dir dir;
        Tool_Result r;
        const Tool_Result p = import_and_print(dir, segy.bytes(), r);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(keyword_value(p.out, 1, c.keyword), c.value);
    }

    // Records of 100 us imported, and one whose SAMPLE_INTERVAL is written otherwise, are one
    // list for -export_segy: sample intervals are compared as numbers.
    Segy_Bytes segy(5, 1);
    segy.binary(3217, 2, 100);
    segy.add_trace({float_bits(1)});
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    ASSERT_EQ(run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "a.sg2"}, dir.path()).exit_status, 0);
    // The text differs from the 0.0001 that the import writes, by about one unit in the last place
    // of a double; comparing the strings, or the doubles exactly, would make these two intervals.
    const Tool_Result s = run_tool({"-set_keywords", "-infile", "a.sg2", "-outfile", "b.sg2"}, dir.path(),
                                   std::string("t 1 1 SAMPLE_INTERVAL 9.999999999999999e-05\n"));
    ASSERT_EQ(s.exit_status, 0) << s.err;
    // a.sg2 stands on both sides of b.sg2, so the differing text is met both as the later record
    // and as the one before.
    dir.write("list", std::string("a.sg2\nb.sg2\na.sg2\n"));
    const Tool_Result e = run_tool({"-export_segy", "-list", "list", "-outfile", "l.sgy"}, dir.path());
    EXPECT_EQ(e.exit_status, 0) << e.err;
    EXPECT_EQ(e.err, "");
    // One nanosecond apart is another interval.
    const Tool_Result t = run_tool({"-set_keywords", "-infile", "a.sg2", "-outfile", "c.sg2"}, dir.path(),
                                   std::string("t 1 1 SAMPLE_INTERVAL 0.000101\n"));
    ASSERT_EQ(t.exit_status, 0) << t.err;
    dir.write("list2", std::string("a.sg2\nc.sg2\n"));
    const Tool_Result f = run_tool({"-export_segy", "-list", "list2", "-outfile", "m.sgy"}, dir.path());
    // 101 microseconds against 100 must be refused, so the tolerance that lets the list above
    // through cannot be wide. The message quotes both values as their keywords have them.
    EXPECT_EQ(f.exit_status, 1);
    EXPECT_EQ(f.err, "c.sg2, trace 1 has the sample interval 0.000101 and trace 1 of a.sg2 has 0.0001; the traces of "
                     "a SEG-Y file have one sample interval.\n");
}

// The sample count and interval: fixed-length files whose trace headers disagree, rev 2's
// extended fields, an interval missing or negative.
TEST(ImportSegy, SampleCountsAndIntervals) {
    struct Interval_Case {
        const char* what;
        int revision;             // bytes 3501-3502: 1 (0x0100) or 2 (0x0200)
        std::int64_t binary;      // bytes 3217-3218
        double extended;          // bytes 3273-3280
        std::int64_t own;         // bytes 117-118
        std::string interval;     // SAMPLE_INTERVAL
        std::string warnings;
    };
    // With revision 2 and an extended interval of 62.5, a trace's own 62 or 63 counts as that
    // number forced into an integer and gives way to it, while 125 is an interval of its own and
    // is kept. Under revision 1 the same 8 bytes are ignored and 63 stands. A trace interval of 0
    // falls back silently if the header has one; a negative one falls back with a warning.
    const Interval_Case cases[] = {
        {"rev 2, the trace's own 0", 2, 63, 62.5, 0, "0.0000625", ""},
        {"rev 2, the trace's own the extended rounded up", 2, 63, 62.5, 63, "0.0000625", ""},
        {"rev 2, the trace's own the extended cut", 2, 62, 62.5, 62, "0.0000625", ""},
        {"rev 2, a trace of its own interval", 2, 63, 62.5, 125, "0.000125", ""},
        {"rev 2, no extended interval", 2, 250, 0, 0, "0.00025", ""},
        {"rev 1: the extended interval is no field", 1, 63, 62.5, 63, "0.000063", ""},
        {"no interval anywhere", 1, 0, 0, 0, "0",
         "Warning: in.sgy, trace 1 has no sample interval (bytes 117-118 and 3217-3218 hold 0); SAMPLE_INTERVAL is "
         "0.\n"},
        {"a negative trace interval: the binary header's", 1, 500, 0, -1000, "0.0005",
         "Warning: in.sgy, trace 1: the sample interval (bytes 117-118) is -1000; the binary header's 500 "
         "microseconds is used (here and in any later such trace).\n"},
    };
    for (const Interval_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Segy_Bytes segy(5, 1);
        // The major revision is the high byte of the 2-byte field, so revision 2 is 0x0200.
        segy.binary(3501, 2, c.revision == 2 ? 0x0200 : 0x0100);
        segy.binary(3217, 2, c.binary);
        // Written in every case, also under revision 1, to show that the revision decides whether
        // these bytes are read.
        segy.binary_double(3273, c.extended);
        segy.add_trace({float_bits(1)});
        segy.field(0, 117, 2, c.own);
        Scratch_Dir dir;
        Tool_Result r;
        const Tool_Result p = import_and_print(dir, segy.bytes(), r);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, c.warnings);
        EXPECT_EQ(keyword_value(p.out, 1, "SAMPLE_INTERVAL"), c.interval);
    }

    // Rev 2's extended sample count where bytes 3221-3222 hold 0, little-endian too.
    for (const bool little : {false, true}) {
        SCOPED_TRACE(little ? "extended count, little-endian" : "extended count");
        // The 5 given here sets the trace length and the traces' own count; the header's short
        // count is then cleared, so the extended field has to supply the 5.
        Segy_Bytes segy(5, 5, little);
        segy.binary(3501, 2, 0x0200);
        segy.binary(3221, 2, 0);
        segy.binary(3269, 4, 5);
        segy.binary(3217, 2, 63);
        // Repeated in both byte orders because an 8-byte float has to be swapped as a whole, not
        // as two halves.
        segy.binary_double(3273, 62.5);
        segy.add_trace({float_bits(1), float_bits(2), float_bits(3), float_bits(4), float_bits(5)});
        Scratch_Dir dir;
        Tool_Result r;
        const Tool_Result p = import_and_print(dir, segy.bytes(), r);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(p.out.find("Number of samples = 5"), std::string::npos) << p.out;
        EXPECT_EQ(keyword_value(p.out, 1, "SAMPLE_INTERVAL"), "0.0000625");
        const Tool_Result x = run_tool({"-extract_traces", "-infile", "out.sg2", "-tracefile", "raw"}, dir.path());
        EXPECT_EQ(floats_of(dir.read("raw")), (std::vector<float>{1, 2, 3, 4, 5}));
    }

    // The fixed-length flag: the binary header's count holds, whatever a trace header says.
    Segy_Bytes segy(5, 2);
    // With this flag set, the counts of 3 and 40000 below are overridden; without it, files with
    // such counts are refused, as Refusals checks.
    segy.binary(3503, 2, 1);
    segy.add_trace({float_bits(1), float_bits(2)});
    segy.add_trace({float_bits(3), float_bits(4)});
    segy.add_trace({float_bits(5), float_bits(6)});
    segy.field(1, 115, 2, 3);
    segy.field(2, 115, 2, 40000);
    Scratch_Dir dir;
    Tool_Result r;
    const Tool_Result p = import_and_print(dir, segy.bytes(), r);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Only the first trace that disagrees is named. Trace 3 says 40000, above the usual limit, and
    // that neither stops the import nor adds a line.
    EXPECT_EQ(r.err, "Warning: in.sgy: trace 2's header says 3 samples; the file is fixed-length with 2, as read.\n");
    const Tool_Result x = run_tool({"-extract_traces", "-infile", "out.sg2", "-tracefile", "raw"}, dir.path());
    // Six samples in order show that each trace was read with 2 samples; taking the 3 of trace 2
    // would have shifted what follows.
    EXPECT_EQ(floats_of(dir.read("raw")), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

// -split judges each record alone: a file of more than 65535 traces is read, a record of more
// than 16383 refused before anything is written.
TEST(ImportSegy, SplitOfAFileOfManyTraces) {
    Segy_Bytes many(3, 1);
    for (std::size_t i = 0; i < 70000; ++i) {
        many.add_trace({static_cast<std::int64_t>(i % 1000)});
        // The traces fall into runs of 1000: i = 0 to 999 is record 1, and i = 69999 gives 69 + 1
        // = 70, the last.
        many.field(i, 9, 4, static_cast<std::int64_t>(i / 1000 + 1));
    }
    Scratch_Dir dir;
    dir.write("in.sgy", many.bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "s", "-split"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* name : {"s_0001.seg2", "s_0035.seg2", "s_0070.seg2"}) {
        const Tool_Result p = run_tool({"-print", "-concise", "-infile", name}, dir.path());
        EXPECT_NE(p.out.find("Number of traces = 1000"), std::string::npos) << name;
    }
    // Ensures that no empty record is written after the last run.
    EXPECT_FALSE(dir.exists("s_0071.seg2"));
    // The same file without -split would be a single record of 70000 traces, so the limit applies
    // to the whole of it.
    const Tool_Result whole = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "w.sg2"}, dir.path());
    EXPECT_EQ(whole.exit_status, 1);
    EXPECT_EQ(whole.err, "in.sgy holds 70000 traces; a SEG-2 record holds at most 16383 (-split writes a record for "
                         "each field record number).\n");

    Segy_Bytes big(3, 1);
    // Ten traces of record 1 and then 16384 of record 2, one more than a record holds. Record 2
    // starts at the eleventh trace, as the message says.
    for (std::size_t i = 0; i < 10 + 16384; ++i) {
        big.add_trace({1});
        big.field(i, 9, 4, i < 10 ? 1 : 2);
    }
    dir.write("big.sgy", big.bytes());
    const Tool_Result b = run_tool({"-import_segy", "-infile", "big.sgy", "-outfile", "b", "-split"}, dir.path());
    EXPECT_EQ(b.exit_status, 1);
    EXPECT_EQ(b.err, "big.sgy: the field record 2 (bytes 9-12) has 16384 traces, from trace 11; a SEG-2 record holds "
                     "at most 16383.\n");
    // Record 1 with its 10 traces would fit, so its absence shows that the sizes of all records
    // are checked before the first is written.
    EXPECT_FALSE(dir.exists("b_0001.seg2"));
}

TEST(ImportSegy, SeismicUnixFilesNamed) {
    // Traces of 240-byte headers (the count at bytes 115-116, little-endian) and floats, with no
    // file headers: small, and large enough to have a "format code".
    for (const std::size_t samples : {std::size_t{100}, std::size_t{1000}}) {
        // With 100 samples a trace is 640 bytes, and bytes 3225-3226, where the format code would
        // be, fall in the header of the sixth trace. With 1000 samples they fall among the samples
        // of the first one.
        SCOPED_TRACE(samples);
        Bytes su;
        for (int t = 0; t < 10; ++t) {
            Bytes header(240, 0);
            // The low byte comes first: 1000 is 0x03E8, stored as E8 03.
            header[114] = static_cast<unsigned char>(samples & 0xFF);
            header[115] = static_cast<unsigned char>(samples >> 8);
            su.insert(su.end(), header.begin(), header.end());
            // The four bytes are 1.0 as a little-endian float.
            for (std::size_t j = 0; j < samples; ++j) su.insert(su.end(), {0x00, 0x00, 0x80, 0x3F});
        }
        Scratch_Dir dir;
        dir.write("line.su", su);
        const Tool_Result r = run_tool({"-import_segy", "-infile", "line.su", "-outfile", "out"}, dir.path());
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, "line.su looks like a Seismic Unix file (traces without SEG-Y file headers); convert it "
                         "with segyhdrs/segywrite first.\n");
        EXPECT_FALSE(dir.exists("out"));
    }
}

// A file of several groups of traces read ahead (about 1 MiB each): every trace comes out as it
// was, so the output has written each group before its buffers were read over.
TEST(ImportSegy, EveryTraceOfALargeFile) {
    constexpr int samples = 32767;
    // A trace takes 240 + 4 x 32767 = 131308 bytes, so about eight make a group and the 200
    // traces, some 25 MiB, need many groups.
    constexpr std::size_t traces = 200;
    Segy_Bytes segy(5, samples);
    std::vector<std::int64_t> values(samples);
    // Each sample is its own index in the file. The largest, 200 x 32767 - 1 = 6553399, is below
    // 2^24, so every one is exact as a float and no two are equal; a trace that was overwritten or
    // misplaced cannot pass.
    for (std::size_t t = 0; t < traces; ++t) {
        for (int j = 0; j < samples; ++j)
            values[static_cast<std::size_t>(j)] = float_bits(static_cast<float>(t * samples + static_cast<std::size_t>(j)));
        segy.add_trace(values);
    }
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "out.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Tool_Result x = run_tool({"-extract_traces", "-infile", "out.sg2", "-tracefile", "raw"}, dir.path());
    ASSERT_EQ(x.exit_status, 0) << x.err;
    const std::vector<float> got = floats_of(dir.read("raw"));
    ASSERT_EQ(got.size(), traces * samples);
    std::size_t wrong_traces = 0;
    // Counts the wrong traces instead of checking each sample with the test macros, which could
    // print millions of failures.
    for (std::size_t t = 0; t < traces; ++t) {
        bool wrong = false;
        for (std::size_t j = 0; j < samples; ++j) wrong = wrong || got[t * samples + j] != static_cast<float>(t * samples + j);
        wrong_traces += wrong;
    }
    EXPECT_EQ(wrong_traces, 0u);
}

TEST(ImportSegy, InputNamedAsItsOutput) {
    Segy_Bytes segy(5, 1);
    segy.add_trace({float_bits(1)});
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "in.sgy"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "The input file in.sgy and the output file in.sgy are the same file; nothing was written.\n");
    // The message claims that nothing was written, so the input is compared byte for byte with
    // what was built.
    EXPECT_TRUE(dir.read("in.sgy") == segy.bytes());
}

TEST(ImportSegy, TextualCardsWithoutTextLeftOutOfNote) {
    Segy_Bytes segy(5, 1);
    // Replaces all the EBCDIC blanks with ASCII ones, so that the header is ASCII throughout and
    // not a mixture of the two.
    for (int c = 1; c <= 40; ++c) segy.card(c, "");
    segy.card(1, "C 1 CLIENT ACME");
    // Cards 2, 3, 4 and 40 hold only their label, with or without a blank after it or inside it,
    // and count as having no text.
    segy.card(2, "C 2");
    segy.card(3, "C 3 ");
    segy.card(4, "C 4");
    segy.card(5, "C 5 LINE 7");
    segy.card(40, "C40");
    segy.add_trace({float_bits(1)});
    Scratch_Dir dir;
    Tool_Result r;
    const Tool_Result p = import_and_print(dir, segy.bytes(), r);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Card 5 must follow card 1 directly, which shows that the cards between are dropped and that
    // the padding to 80 characters is taken off.
    EXPECT_NE(p.out.find("NOTE:  C 1 CLIENT ACME\nC 5 LINE 7\n"), std::string::npos) << p.out;
    EXPECT_EQ(p.out.find("C 4"), std::string::npos) << p.out;
}
