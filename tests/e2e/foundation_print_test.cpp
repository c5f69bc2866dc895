// -print: the full report of a record, exact text.

#include <sys/wait.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expectations.h"
#include "support/seg2_builder.h"
#include "support/small_records.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

// Relies on QUARRIX_SOURCE_DIR being defined as a string when this compiles, so the expected files
// are found in the source tree whatever directory the tests run from.
std::string expected_path(const std::string& name) {
    return std::string(QUARRIX_SOURCE_DIR) + "/tests/expected/" + name;
}

// Compares with tests/expected/<name>; with QUARRIX_WRITE_EXPECTED set, rewrites it instead.
void expect_report(const std::string& name, const std::string& actual) {
    // Only the presence of the variable counts, so even an empty value selects writing. The
    // function then returns before any comparison, and the check proves nothing until a run with
    // the variable unset.
    if (std::getenv("QUARRIX_WRITE_EXPECTED")) {
        // The temporary stream is flushed and closed at the end of the statement. Binary mode
        // keeps the report's bytes as they are, which the exact comparison depends on.
        std::ofstream(expected_path(name), std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(to_string(read_file(expected_path(name))), actual);
}

// The tool runs in the scratch directory, which is why the bare name in.sg2 is enough. Callers get
// the exit status and both output streams and decide themselves what counts as a failure.
Tool_Result print_record(const Bytes& record) {
    Scratch_Dir dir;
    dir.write("in.sg2", record);
    return run_tool({"-print", "-infile", "in.sg2"}, dir.path());
}

// The report up to the first empty line: the fixed part of the file descriptor block.
std::string fixed_part_report(const std::string& out) { return out.substr(0, out.find("\n\n") + 1); }

// Returns the last line with its newline, given text that ends in one. The search starts before
// that final newline: for "a\nb\n", end is 3, the newline at 1 is found and "b\n" is returned.
// Text with a single line comes back whole, and empty text stays empty.
std::string last_line(const std::string& out) {
    const std::size_t end = out.size() - 1;
    const std::size_t start = out.rfind('\n', end - 1);
    return out.substr(start == std::string::npos ? 0 : start + 1);
}

// Exact standard error text, newline included, so that the two messages can be joined in the order
// the tool prints them.
const std::string missing_descaling =
    "Class: String_Block   Function: get_value   Error: Keyword DESCALING_FACTOR not found.\n";
const std::string missing_stack = "Class: String_Block   Function: get_value   Error: Keyword STACK not found.\n";

}  // namespace

// Standard error must be empty too, so the record has to carry the keywords whose absence would be
// reported there.
TEST(Full_Report, three_traces_exact_text) {
    const Tool_Result r = print_record(three_trace_record().bytes());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    expect_report("print_three_traces.stdout", r.out);
}

// A report that cannot be written (standard output on a full device) is a failure, said on
// standard error with the system's reason.
TEST(Full_Report, a_report_that_cannot_be_written_fails) {
    // Goes through the shell instead of print_record because standard output has to be redirected
    // to /dev/full, the Linux device on which every write fails for lack of space.
    Scratch_Dir dir;
    dir.write("in.sg2", three_trace_record().bytes());
    // The flag is pasted straight after the file name, hence the leading blank in " -concise".
    for (const char* flags : {"", " -concise"}) {
        SCOPED_TRACE(flags);
        // The cd comes first, so in.sg2 and err.txt are both names inside the scratch directory. A
        // relative tool_path() would be looked up from there as well. The quotes keep paths with
        // blanks in one piece.
        const std::string command = "cd '" + dir.path() + "' && '" + tool_path() + "' -print -infile in.sg2" + flags +
                                    " > /dev/full 2> err.txt";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only
        // after a normal exit.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = dir.read_text("err.txt");
        const std::string expected = "Cannot write the report to standard output: No space left on device\n";
        // Only the end of the text is compared, so other messages may come before it. Without this
        // check a shorter text would make the subtraction below wrap around and substr throw.
        ASSERT_GE(err.size(), expected.size()) << err;
        EXPECT_EQ(err.substr(err.size() - expected.size()), expected) << err;
    }
}

// Three pointers of 4 bytes and 8 spare bytes make the 20. The spare room shifts all three traces
// and the 12-byte gap shifts the last two, so offsets computed for the tool's own compact layout
// would not match.
TEST(Full_Report, offsets_are_those_of_the_input_file) {
    Seg2_Builder b = three_trace_record();
    b.spare_pointer_bytes = 8;
    b.traces[1].gap_before = 12;
    const Tool_Result r = print_record(b.bytes());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("Size of trace pointer sub-block (in bytes) = 20\n"), std::string::npos);
    EXPECT_NE(r.out.find("Number  (in bytes)\n1   108\n2   192\n3   276\n\n"), std::string::npos) << r.out;
}

// The terminator fields are 8-bit signed numbers; a size other than 1 prints both characters.
TEST(Full_Report, file_descriptor_fixed_part_variants) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(Seg2_Builder&);
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"string terminator of two characters",
         [](Seg2_Builder& b) {
             b.string_terminator_size = 2;
             b.first_string_terminator = 13;
             b.second_string_terminator = 10;
         },
         "File descriptor block id: 0x3a55\nRevision number: 1\n"
         "Size of trace pointer sub-block (in bytes) = 4\nNumber of traces = 1\n"
         "Size of string terminator = 2\n"
         "First string terminator character (decimal equivalent): 13\n"
         "Second string terminator character (decimal equivalent): 10\n"
         "Size of line terminator = 1\nLine terminator character (decimal equivalent): 10\n"},
        {"line terminator size 0, revision FF FF",
         [](Seg2_Builder& b) {
             // Stored as FF FF. Read as an unsigned 16-bit number it would print 65535 instead of
             // -1.
             b.revision_number = -1;
             b.line_terminator_size = 0;
             b.first_line_terminator = 13;
             b.second_line_terminator = 10;
         },
         "File descriptor block id: 0x3a55\nRevision number: -1\n"
         "Size of trace pointer sub-block (in bytes) = 4\nNumber of traces = 1\n"
         "Size of string terminator = 1\nString terminator character (decimal equivalent): 0\n"
         "Size of line terminator = 0\n"
         "First line terminator character (decimal equivalent): 13\n"
         "Second line terminator character (decimal equivalent): 10\n"},
        {"bytes of 128 and more print as negative numbers",
         [](Seg2_Builder& b) {
             b.line_terminator_size = -1;
             // The bytes are FF and 80 in hexadecimal, which would print as 255 and 128 if they
             // were taken as unsigned.
             b.first_line_terminator = -1;
             b.second_line_terminator = -128;
         },
         "File descriptor block id: 0x3a55\nRevision number: 1\n"
         "Size of trace pointer sub-block (in bytes) = 4\nNumber of traces = 1\n"
         "Size of string terminator = 1\nString terminator character (decimal equivalent): 0\n"
         "Size of line terminator = -1\n"
         "First line terminator character (decimal equivalent): -1\n"
         "Second line terminator character (decimal equivalent): -128\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seg2_Builder b;
        b.keyword("UNITS", "m");
        b.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples({1});
        // Applied last, so that a case overrides what the common record has set.
        c.change(b);
        const Tool_Result r = print_record(b.bytes());
        EXPECT_EQ(r.exit_status, 0) << r.err;
        // The helper keeps the newline of the last fixed line, which the expected texts therefore
        // end with. If the report had no empty line, npos + 1 would be 0 and the helper would
        // return an empty string, failing here.
        EXPECT_EQ(fixed_part_report(r.out), c.expected);
    }
}

// sqrt(sum of squares / n) * DESCALING_FACTOR / STACK, with STACK 0 or missing taken as 1 and
// a missing DESCALING_FACTOR as 0; no samples give 0.
TEST(Full_Report, rms_line) {
    struct Case {
        const char* name;
        Trace_Desc trace;
        std::string line;
        // The whole of standard error, empty when nothing is to be reported.
        std::string err;
    };
    // Sets keywords only. Each case chains its samples onto the result, and that call also chooses
    // the data format.
    auto trace = [](std::vector<std::pair<std::string, std::string>> keywords) {
        Trace_Desc t;
        for (auto& [k, v] : keywords) t.keyword(k, v);
        return t;
    };
    // Samples 3 and -4 give sqrt((9 + 16) / 2) = 3.54, so factor 2 prints 7.07, and stack 4
    // divides that to 1.77. A missing DESCALING_FACTOR leaves 3.54, as factor 1 would, while a
    // written 0 is used and gives 0. The values "5e-1x" and "2z" are read as 0.5 and 2, so 8
    // becomes 2. The square of INT32_MIN is 2^62, far beyond 32 bits. Cases without samples guard
    // against a division of 0 by 0.
    const std::vector<Case> cases = {
        {"format 1", trace({{"DESCALING_FACTOR", "2"}, {"STACK", "1"}}).int16_samples({3, -4}),
         "RMS value of trace = 7.07e+00\n", ""},
        {"stack 0 counts as 1", trace({{"DESCALING_FACTOR", "2"}, {"STACK", "0"}}).int16_samples({3, -4}),
         "RMS value of trace = 7.07e+00\n", ""},
        {"stack missing counts as 1", trace({{"DESCALING_FACTOR", "2"}}).int16_samples({3, -4}),
         "RMS value of trace = 7.07e+00\n", missing_stack},
        {"stack 4", trace({{"DESCALING_FACTOR", "2"}, {"STACK", "4"}}).int16_samples({3, -4}),
         "RMS value of trace = 1.77e+00\n", ""},
        {"format 4", trace({{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}).float32_samples({1, -1, 1, -1}),
         "RMS value of trace = 1.00e+00\n", ""},
        {"format 2, most negative value",
         trace({{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}).int32_samples({INT32_MIN}),
         "RMS value of trace = 2.15e+09\n", ""},
        {"format 5", trace({{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}).float64_samples({12.5, -12.5}),
         "RMS value of trace = 1.25e+01\n", ""},
        {"value prefix as strtod takes it", trace({{"DESCALING_FACTOR", "5e-1x"}, {"STACK", "2z"}}).int16_samples({8}),
         "RMS value of trace = 2.00e+00\n", ""},
        // A trace without DESCALING_FACTOR holds its samples in their own units: factor 1.
        {"descaling factor missing", trace({{"STACK", "1"}}).int16_samples({3, -4}),
         "RMS value of trace = 3.54e+00\n", missing_descaling},
        {"descaling factor written as 0", trace({{"DESCALING_FACTOR", "0"}, {"STACK", "1"}}).int16_samples({3, -4}),
         "RMS value of trace = 0.00e+00\n", ""},
        {"both missing, descaling factor first", trace({}).int16_samples({3, -4}),
         "RMS value of trace = 3.54e+00\n", missing_descaling + missing_stack},
        {"no samples, format 1", trace({{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}).int16_samples({}),
         "RMS value of trace = 0.00e+00\n", ""},
        {"no samples, format 2", trace({{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}).int32_samples({}),
         "RMS value of trace = 0.00e+00\n", ""},
        {"no samples, format 4", trace({{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}).float32_samples({}),
         "RMS value of trace = 0.00e+00\n", ""},
        {"no samples, format 5", trace({{"DESCALING_FACTOR", "1"}, {"STACK", "1"}}).float64_samples({}),
         "RMS value of trace = 0.00e+00\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seg2_Builder b;
        // One trace only, so that its RMS line is the last line of the report, where last_line
        // looks for it.
        b.traces.push_back(c.trace);
        const Tool_Result r = print_record(b.bytes());
        // A missing keyword is reported on standard error but does not make the run fail.
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(last_line(r.out), c.line);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Full_Report, format_names_and_keyword_lines) {
    // Four SEG-D samples of 20 bits fill 80 bits, hence the 10 bytes; the report must give the
    // count as 4.
    const std::vector<std::pair<Trace_Desc, std::string>> cases = {
        {Trace_Desc().int16_samples({1}), "Data format: 16-bit fixed point\n\n"},
        {Trace_Desc().int32_samples({1}), "Data format: 32-bit fixed point\n\n"},
        {Trace_Desc().segd_samples(Bytes(10, 0), 4), "Data format: 20-bit floating point (SEG-D)\n\n"},
        {Trace_Desc().float32_samples({1}), "Data format: 32-bit floating point\n\n"},
        {Trace_Desc().float64_samples({1}), "Data format: 64-bit floating point\n\n"},
    };
    for (const auto& [trace, line] : cases) {
        SCOPED_TRACE(line);
        Seg2_Builder b;
        b.traces.push_back(trace);
        // Added to the builder's copy, since the table is const.
        b.traces[0].keyword("DESCALING_FACTOR", "1").keyword("STACK", "1");
        const Tool_Result r = print_record(b.bytes());
        EXPECT_EQ(r.exit_status, 0);
        // One search across the sample count, format name and keyword lines, so anything printed
        // between them fails the test.
        EXPECT_NE(r.out.find("Number of samples = " + std::to_string(trace.number_of_samples) + "\n" + line +
                             "String Sub-block of Trace Block\nDESCALING_FACTOR:  1\nSTACK:  1\n"),
                  std::string::npos)
            << r.out;
    }
}

// NOTE comes last and prints as many lines as it holds; an empty string sub-block prints nothing.
TEST(Full_Report, note_is_last_and_keeps_its_lines) {
    Seg2_Builder b;
    b.keyword("ACQUISITION_DATE", "1/1/2000").keyword("UNITS", "m");
    // The explicit length of 29 takes in the closing zero byte, at which a string built from the
    // literal alone would stop.
    b.raw_entry(std::string("NOTE first line\nsecond line\n\0", 29));
    // Keywords are case-sensitive: this one is not the NOTE that goes last, but sorts after UNITS
    // because lower case follows upper case in ASCII.
    b.raw_entry(std::string("note lower case\0", 16));
    b.add_trace().keyword("DESCALING_FACTOR", "1").keyword("STACK", "1").int16_samples({1});
    const Tool_Result r = print_record(b.bytes());
    EXPECT_EQ(r.exit_status, 0);
    // Of the three newlines after "second line", one ends the line and two are the gap that also
    // follows an empty sub-block, as checked below. The newline that ended the stored note is
    // therefore trimmed.
    EXPECT_NE(r.out.find("String Sub-block of File Descriptor Block\n"
                         "ACQUISITION_DATE:  1/1/2000\nUNITS:  m\nnote:  lower case\n"
                         "NOTE:  first line\nsecond line\n\n\nTrace 1\n"),
              std::string::npos)
        << r.out;

    Seg2_Builder empty;
    empty.add_trace().int16_samples({});
    const Tool_Result e = print_record(empty.bytes());
    EXPECT_NE(e.out.find("String Sub-block of File Descriptor Block\n\n\nTrace 1\n"), std::string::npos) << e.out;
    // Unlike the file descriptor's sub-block, the trace's has no blank lines after it: the RMS
    // line follows the heading directly when there are no keywords.
    EXPECT_NE(e.out.find("String Sub-block of Trace Block\nRMS value of trace = 0.00e+00\n"), std::string::npos)
        << e.out;
}
