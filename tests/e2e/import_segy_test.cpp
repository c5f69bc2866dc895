// -import_segy end to end, on SEG-Y files built here byte by byte (big- and little-endian, every
// sample format the import reads) and on what -export_segy writes. The records written are
// read back with -print and -extract_traces.

#include <cstdint>
#include <cstring>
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
    // The 3600 zeroed bytes are the 3200-byte textual header, blanked below, and the 400-byte
    // binary header. A field that no test sets therefore reads as zero, and traces start at offset
    // 3600.
    Segy_Bytes(int format, int samples, bool little = false) : format_(format), samples_(samples), little_(little) {
        bytes_.assign(3600, 0);
        for (std::size_t i = 0; i < 3200; ++i) bytes_[i] = 0x40;  // EBCDIC blanks
        // This interval of 1000 microseconds stands in for trace headers that leave bytes 117-118
        // at zero. The refusal of differing intervals relies on it: trace 1 there sets nothing and
        // is reported as 1000.
        binary(3217, 2, 1000);
        binary(3221, 2, samples);
        binary(3225, 2, format);
    }
    // Bytes taken by one stored sample. Codes other than 3 and 8 fall to 4, which fits formats 1,
    // 2 and 5. Trace strides are computed from it, so a new format with another width needs its
    // own case here.
    int sample_size() const { return format_ == 3 ? 2 : format_ == 8 ? 1 : 4; }
    // Positions are one-based, so 3217 lands on index 3216. An existing value is overwritten,
    // which lets a test spoil one header field after the traces have been added.
    void binary(int position, int width, std::int64_t value) { put(static_cast<std::size_t>(position - 1), width, value); }
    // A trace whose samples are given as their stored values (integers, or the bits of floats).
    std::size_t add_trace(const std::vector<std::int64_t>& values) {
        // The old end of the buffer is where the new trace header begins. The resize must come
        // before the field calls below, since they write into bytes that do not exist until then.
        const std::size_t at = bytes_.size();
        bytes_.resize(at + 240 + static_cast<std::size_t>(samples_ * sample_size()), 0);
        // The trace count has not been raised yet, so it doubles as the zero-based index of the
        // trace being added.
        field(traces_, 115, 2, samples_);
        // A field record number of 1 is the default for each trace. Tests that need other numbers
        // overwrite it with field() afterwards.
        field(traces_, 9, 4, 1);
        // Surplus values are ignored and missing ones stay zero, so an empty list gives a trace of
        // zero samples with its full length.
        for (std::size_t j = 0; j < values.size() && j < static_cast<std::size_t>(samples_); ++j)
            put(at + 240 + j * static_cast<std::size_t>(sample_size()), sample_size(), values[j]);
        // Returns the zero-based index that field() expects, while the tool's messages and -print
        // count traces from 1.
        return traces_++;
    }
    // Writes into the header of a trace that add_trace has already made. With 2 samples of format
    // 5 the stride is 240 + 2 x 4 = 248, so position 9 of trace index 1 is at 3600 + 248 + 8 =
    // 3856.
    void field(std::size_t trace, int position, int width, std::int64_t value) {
        const std::size_t stride = 240 + static_cast<std::size_t>(samples_ * sample_size());
        put(3600 + trace * stride + static_cast<std::size_t>(position - 1), width, value);
    }
    // The reference is mutable so that a test can shorten the file directly. Adding a trace after
    // such a cut would put it off the stride that field() assumes.
    Bytes& bytes() { return bytes_; }

private:
    // Stores the low `width` bytes of the value in the file's byte order. The cast to unsigned
    // keeps two's complement: -2 in two bytes becomes FF FE big-endian and FE FF little-endian.
    // Higher bytes are dropped without notice, and 40000 in two bytes keeps its pattern 9C 40.
    void put(std::size_t at, int width, std::int64_t value) {
        for (int b = 0; b < width; ++b) {
            const int shift = little_ ? 8 * b : 8 * (width - 1 - b);
            bytes_[at + static_cast<std::size_t>(b)] = static_cast<unsigned char>((static_cast<std::uint64_t>(value) >> shift) & 0xFF);
        }
    }
    int format_;
    int samples_;
    bool little_;
    // Counts the traces added so far, and so is also the index of the next one.
    std::size_t traces_ = 0;
    Bytes bytes_;
};

// Gives the bit pattern of a float as a stored value for add_trace. Going through an unsigned
// 32-bit integer keeps the widening free of sign extension: -2.0f gives 0xC0000000 as a positive
// number, whose low four bytes put() then writes.
std::int64_t float_bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// Reads the bytes as floats in the host's own byte order. The division drops a remainder of one to
// three bytes, so a comparison made through this function does not notice such a tail.
std::vector<float> floats_of(const Bytes& raw) {
    std::vector<float> v(raw.size() / 4);
    std::memcpy(v.data(), raw.data(), v.size() * 4);
    return v;
}

// The keyword lines -print writes for trace `trace` (from 1) of a record.
std::string trace_keywords(const std::string& print, int trace) {
    // The line breaks on both sides keep "Trace 1" from matching the heading of trace 10 or text
    // inside another line.
    const std::string head = "\nTrace " + std::to_string(trace) + "\n";
    std::size_t at = print.find(head);
    if (at == std::string::npos) return std::string();
    // The search resumes at this trace's heading, which skips the string sub-blocks printed for
    // the file or for earlier traces. The block is then cut just before the next "RMS value".
    at = print.find("String Sub-block of Trace Block\n", at);
    const std::size_t end = print.find("RMS value", at);
    return print.substr(at, end - at);
}

// Runs one three-sample trace per format through the importer, then asks two other commands about
// the result: -print for the stored data format and -extract_traces for the sample values.
TEST(ImportSegy, SampleFormatsAndByteOrders) {
    struct Format_Case {
        const char* what;
        int format;
        bool little;
        std::vector<std::int64_t> stored;
        const char* seg2_format;      // as -print names it
        std::vector<float> extracted;  // what -extract_traces writes
    };
    // IBM floats are base 16 with an exponent offset of 64: 0x42640000 has exponent 2 and fraction
    // 0x64/256, so 256 x 100/256 = 100. The integer 2147483647 has no exact float and rounds to
    // 2147483648. 8-bit samples are signed, so 0xFF is -1 and 0x80 is -128, and they come out as
    // floating point.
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
    };
    for (const Format_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Segy_Bytes segy(c.format, 3, c.little);
        segy.add_trace(c.stored);
        Scratch_Dir dir;
        dir.write("in.sgy", segy.bytes());
        const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "out.sg2"}, dir.path());
        // A failed import ends the whole test, the remaining formats included, since the steps
        // below need out.sg2.
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Tool_Result p = run_tool({"-print", "-infile", "out.sg2"}, dir.path());
        EXPECT_NE(p.out.find(std::string("Data format: ") + c.seg2_format), std::string::npos) << p.out;
        const Tool_Result x = run_tool({"-extract_traces", "-infile", "out.sg2", "-tracefile", "raw"}, dir.path());
        ASSERT_EQ(x.exit_status, 0) << x.err;
        // The floats are compared exactly, without a tolerance, so a conversion that loses even
        // the last bit of a value fails here.
        EXPECT_EQ(floats_of(dir.read("raw")), c.extracted);
    }
}

// Sets header fields to values that need scaling, unit conversion or decoding, then compares the
// complete keyword block printed for the trace.
TEST(ImportSegy, HeaderFieldsBecomeKeywords) {
    Segy_Bytes segy(5, 2);
    segy.binary(3205, 4, 12);  // line
    segy.binary(3255, 2, 2);   // feet
    segy.binary(3229, 2, 5);   // common source
    const std::size_t t = segy.add_trace({float_bits(1), float_bits(2)});
    // Negative scalars divide: -100 at byte 69 applies to elevations and -1000 at byte 71 to
    // coordinates. Day 66 of 2018 is 7 March, as January and February take 59 days. The -105 at
    // byte 109 with the scalar -10 at byte 215 is -10.5 ms, printed as -0.0105 seconds.
    const std::pair<int, std::int64_t> fields2[] = {
        {29, 4}, {31, 3}, {69, -100}, {71, -1000}, {109, -105}, {117, 250}, {119, 1}, {121, 24}, {141, 417},
        {143, 72}, {145, 50}, {149, 10}, {151, 250}, {153, 12}, {155, 24}, {157, 2018}, {159, 66}, {161, 16},
        {163, 55}, {165, 36}, {167, 4}, {215, -10}};
    for (const auto& f : fields2) segy.field(t, f.first, 2, f.second);
    // With the scalars above, 10125 / 100 gives the datum 101.25, 12500 / 1000 the receiver's
    // 12.5, and 1005 / 1000 the source's 1.005. The elevations 32525 and -50 become 325.25 and
    // -0.5, the third number of each location.
    const std::pair<int, std::int64_t> fields4[] = {{9, 42},     {13, 7},     {17, 118},  {21, 2301},
                                                    {25, 12},    {41, 32525}, {45, -50},  {53, 10125},
                                                    {73, 1005},  {77, -2000}, {81, 12500}, {85, 0}};
    // This replaces the record number 1 that add_trace wrote with 42. In the same way, the
    // interval of 250 set at byte 117 above wins over the file's 1000 and is printed as 0.00025
    // seconds.
    for (const auto& f : fields4) segy.field(t, f.first, 4, f.second);
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "out.sg2"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Tool_Result p = run_tool({"-print", "-infile", "out.sg2"}, dir.path());
    // The block is matched as one string, so an additional, missing or reordered keyword fails the
    // test as much as a wrong value does. The expected lines are in alphabetical order.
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
    EXPECT_NE(p.out.find("TRACE_SORT:  COMMON_SOURCE\nUNITS:  FEET\n"), std::string::npos) << p.out;
}

// Checks how -split groups traces and names files, then imports the same input without it to show
// that the grouping comes from the option alone.
TEST(ImportSegy, SplitWritesOneRecordPerFieldRecord) {
    Segy_Bytes segy(5, 1);
    // The two neighbouring 7s must share a record. Numbers are padded to four digits but not cut
    // to them: 7 gives shot_0007 and 12345 gives shot_12345.
    const std::int64_t numbers[] = {7, 7, 8, 12345};
    for (std::size_t i = 0; i < 4; ++i) {
        // The sample equals the trace's index, so a trace that lands in the wrong record can be
        // told by its value.
        segy.add_trace({float_bits(static_cast<float>(i))});
        segy.field(i, 9, 4, numbers[i]);
    }
    Scratch_Dir dir;
    dir.write("in.sgy", segy.bytes());
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "shot", "-split"}, dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With -split the -outfile word is a prefix for the record names, so nothing may be written
    // under the bare name.
    EXPECT_FALSE(dir.exists("shot"));
    for (const auto& c : {std::make_pair("shot_0007.seg2", 2), std::make_pair("shot_0008.seg2", 1),
                          std::make_pair("shot_12345.seg2", 1)}) {
        SCOPED_TRACE(c.first);
        const Tool_Result p = run_tool({"-print", "-concise", "-infile", c.first}, dir.path());
        ASSERT_EQ(p.exit_status, 0) << p.err;
        EXPECT_NE(p.out.find("Number of traces = " + std::to_string(c.second)), std::string::npos) << p.out;
    }
    const Tool_Result x = run_tool({"-extract_traces", "-infile", "shot_0008.seg2", "-tracefile", "raw"}, dir.path());
    // Record 8 holds the third trace, index 2, whose single sample is therefore 2.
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
    // A directory under the third record's name makes creating that file fail. Unlike removed
    // write permission, this also works when the tests run as root.
    ASSERT_EQ(mkdir(dir.file("r_0003.seg2").c_str(), 0755), 0);
    const Tool_Result r = run_tool({"-import_segy", "-infile", "in.sgy", "-outfile", "r", "-split"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    // Just the text before the first colon is compared, which leaves the reason that follows it
    // out of the match.
    EXPECT_EQ(r.err.substr(0, r.err.find(':')), "Cannot create the output file r_0003.seg2") << r.err;
    EXPECT_NE(r.err.find("\nThe records written before it are kept: r_0001.seg2 and r_0002.seg2.\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(dir.exists("r_0001.seg2"));
    EXPECT_TRUE(dir.exists("r_0002.seg2"));
}

// One refused import. Empty `bytes` means that no in.sgy is written, which is how the missing-file
// case is set up.
struct Refusal {
    const char* what;
    Bytes bytes;
    std::vector<std::string> args;  // after -infile in.sgy -outfile out
    int status;
    std::string message;  // the whole of standard error
};

// Each case spoils one property of an otherwise valid file and expects the exact message, the exit
// status and no output under the names the tool could have used.
TEST(ImportSegy, Refusals) {
    // Makes a valid file of zero samples for the cases below to spoil. Its traces carry the record
    // number 1 and no interval of their own.
    auto file = [](int format, int samples, std::size_t traces, bool little = false) {
        Segy_Bytes s(format, samples, little);
        for (std::size_t i = 0; i < traces; ++i) s.add_trace({});
        return s;
    };
    // The file is built as format 5 and the code patched afterwards, so the layout stays that of
    // 4-byte samples and the code is the one thing wrong.
    Segy_Bytes format4 = file(5, 2, 1);
    format4.binary(3225, 2, 4);
    // The traces still hold 2 samples, so the file's length does not fit this count either. The
    // expected message shows that the limit on the count is reported ahead of the length.
    Segy_Bytes long_binary = file(5, 2, 1);
    long_binary.binary(3221, 2, 32768);
    // 40000 also differs from the binary header's 2, yet the message expected is the one about the
    // limit, not the one about unequal lengths.
    Segy_Bytes long_trace = file(5, 2, 2);
    long_trace.field(1, 115, 2, 40000);
    Segy_Bytes other_count = file(5, 2, 2);
    other_count.field(1, 115, 2, 3);
    // Two traces take 2 x 248 = 496 bytes, and cutting three leaves the 493 named in the message.
    Segy_Bytes cut = file(5, 2, 2);
    cut.bytes().resize(cut.bytes().size() - 3);
    // Zero bytes would divide evenly by 248, so this case pins down that a file without traces is
    // refused all the same.
    Segy_Bytes no_traces = file(5, 2, 0);
    Segy_Bytes intervals = file(5, 2, 3);
    intervals.field(2, 117, 2, 500);
    Segy_Bytes zero = file(5, 1, 2);
    zero.field(1, 9, 4, 0);
    // The record numbers run 1, 2, 1, as the first and third traces keep the default. The number
    // that returns is not next to its first use, so it cannot join that record.
    Segy_Bytes again = file(5, 1, 3);
    again.field(1, 9, 4, 2);
    // Three extended headers of 3200 bytes would need 9600 more bytes, while the file ends at 3600
    // + 240 + 4 = 3844.
    Segy_Bytes extended = file(5, 1, 1);
    extended.binary(3505, 2, 3);
    Bytes small(3000, 0x40);

    // Exit status 1 marks an input that cannot be read or is refused, and 2 a command line that is
    // not understood.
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
        // The default input is left out when the case names its own, so that -infile is not given
        // twice.
        if (c.args.empty() || c.args[0] != "-infile") args.insert(args.end(), {"-infile", "in.sgy"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Tool_Result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(dir.exists("out"));
        // The -split cases would write numbered records. Their faults sit in trace 2 or 3, after a
        // first record that could have been written, and still no record may be left behind.
        EXPECT_FALSE(dir.exists("out_0001.seg2"));
        EXPECT_FALSE(dir.exists("out_0002.seg2"));
    }

    // 32767 samples a trace are read.
    Scratch_Dir dir;
    // 32767 is the largest count accepted, one below the refused 32768. Format 3 keeps the file
    // small at two bytes a sample.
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
        const std::size_t traces = (segy.size() - 3600) / (240 + 4 * samples);
        // The sizes must agree before the contents are compared, so that a lost trace is reported
        // as such.
        ASSERT_EQ(back.size(), traces * samples * 4);
        Bytes exported;
        for (std::size_t t = 0; t < traces; ++t)
            for (std::size_t j = 0; j < samples; ++j) {
                const std::size_t at = 3600 + t * (240 + 4 * samples) + 240 + 4 * j;
                // Taking each sample's four bytes from last to first turns big-endian into the
                // little-endian order of the extracted file: 3F C0 00 00, which is 1.5, becomes 00
                // 00 C0 3F.
                for (int b = 3; b >= 0; --b) exported.push_back(segy[at + static_cast<std::size_t>(b)]);
            }
        EXPECT_TRUE(exported == back) << "samples differ";
        if (std::string(name) == "smartseis_1ch_segd20.seg2") continue;
        std::string extracted_from = input;
        const Tool_Result print = run_tool({"-print", "-infile", input}, dir.path());
        // The factor goes into a copy in the scratch directory, so the shared test data stays as
        // it is. The range 1 to `traces` covers the whole record, using the count derived from the
        // export.
        if (print.out.find("DESCALING_FACTOR") == std::string::npos) {
            const Tool_Result s = run_tool({"-set_keywords", "-infile", input, "-outfile", "scaled.sg2"}, dir.path(),
                                           "t 1 " + std::to_string(traces) + " DESCALING_FACTOR 1\n");
            ASSERT_EQ(s.exit_status, 0) << s.err;
            extracted_from = "scaled.sg2";
        }
        const Tool_Result o = run_tool({"-extract_traces", "-infile", extracted_from, "-tracefile", "orig"}, dir.path());
        ASSERT_EQ(o.exit_status, 0) << o.err;
        EXPECT_TRUE(dir.read("orig") == back) << "-extract_traces differs";
    }
}

}  // namespace
