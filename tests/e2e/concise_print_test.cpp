// -print -concise end to end: the summary and the one-line-per-trace table on standard output,
// the not-found notices on standard error, and their interleaving on one shared pipe.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/report_texts.h"

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

using Keywords = std::map<std::string, std::string>;

std::string not_found(const std::string& k) { return seg2test::not_found_notice(k); }

const std::string& header = seg2test::concise_table_header;

// Empty units still leave the label and its trailing space, so a record without UNITS is expected
// to print "Spatial units: " and then the line end.
std::string summary(int traces, const std::string& units) {
    return "Information about the SEG-2 record\n\nNumber of traces = " + std::to_string(traces) +
           "\nSpatial units: " + units + "\n";
}

// Trace 1: format 2 with 1000 samples and every keyword. Trace 2: format 1 with 4 samples,
// no locations. Trace 3: format 4 with 2 samples, no STACK and no SAMPLE_INTERVAL.
Bytes three_traces(const char* units) {
    // A null units pointer leaves the keyword out of the record altogether; that, not an empty
    // value, is what the tests on the UNITS notice rely on.
    Seg2_Builder b;
    if (units) b.keyword("UNITS", units);
    b.add_trace()
        .keyword("DELAY", "0")
        .keyword("DESCALING_FACTOR", "1")
        .keyword("RECEIVER_LOCATION", "10 0 0")
        .keyword("SAMPLE_INTERVAL", "0.00025")
        .keyword("SOURCE_LOCATION", "0 0 0")
        .keyword("STACK", "1")
        .int32_samples(std::vector<std::int32_t>(1000, 7));
    // "12abc" checks that the leading digits of a STACK value are used, and the missing locations
    // cause the first two trace notices. Row 2 holds the matching 12 and six zero coordinates.
    b.add_trace()
        .keyword("DELAY", "-0.5")
        .keyword("DESCALING_FACTOR", "2.697400E-003")
        .keyword("SAMPLE_INTERVAL", "0.001")
        .keyword("STACK", "12abc")
        .int16_samples({-2, 0, 3, 4});
    // The two locations have the wrong number of coordinates on purpose: four for the receiver, of
    // which the row shows the first three, and one for the source, whose other two columns show 0.
    b.add_trace()
        .keyword("DELAY", "0.2")
        .keyword("DESCALING_FACTOR", "-1")
        .keyword("RECEIVER_LOCATION", "-1.5 2.25 1e5 7")
        .keyword("SOURCE_LOCATION", "3")
        .float32_samples({1.0f, 2.0f});
    return b.bytes();
}

// Columns are trace number, format, sample count, stack, delay, descaling factor, sample interval,
// then receiver x y z and source x y z. Widths are 5, three times 10 and nine times 13, so 5 + 30
// + 117 = 152 characters before the line end. Changing a value in three_traces means changing its
// row here.
const std::string row_1 =
    "    1         2      1000         1    0.000e+00    1.000e+00    2.500e-04    1.000e+01"
    "    0.000e+00    0.000e+00    0.000e+00    0.000e+00    0.000e+00\n";
const std::string row_2_number = "    2";
// 2.697400E-003 is rounded to three decimals, 2.697e-03. The absent locations print as zeros, so
// only the notices tell them apart from a location written as "0 0 0".
const std::string row_2_rest =
    "         1         4        12   -5.000e-01    2.697e-03    1.000e-03    0.000e+00"
    "    0.000e+00    0.000e+00    0.000e+00    0.000e+00    0.000e+00\n";
const std::string row_3_number = "    3";
// The stack count 0 and the interval 0.000e+00 stand for the two keywords this trace lacks.
const std::string row_3_rest =
    "         4         2         0    2.000e-01   -1.000e+00    0.000e+00   -1.500e+00"
    "    2.250e+00    1.000e+05    3.000e+00    0.000e+00    0.000e+00\n";

// Runs the tool with standard output and standard error on one pipe, as a terminal or a
// "2>&1" redirection sees them.
std::string run_merged(const std::vector<std::string>& args, const std::string& cwd, int* status) {
    // The exec puts the tool in the shell's place, so the status from pclose is the tool's own; if
    // cd fails, the tool does not run and the status is non-zero. Words are put in single quotes
    // without escaping, so no argument or path may contain a single quote.
    std::string command = "cd '" + cwd + "' && exec '" + tool_path() + "'";
    for (const auto& a : args) command += " '" + a + "'";
    command += " </dev/null 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "popen failed";
        // Status is left untouched here, so callers set it to -1 beforehand and their check for 0
        // fails too.
        return "";
    }
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // The pipe has been read to its end by now, so the tool cannot be stuck on a full pipe while
    // pclose waits for it. A tool ended by a signal gives status -1.
    const int rc = ::pclose(pipe);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Runs the tool with standard output and standard error on a pseudo-terminal, as a user at a
// terminal sees them; the terminal's line ends (CR LF) are given back as LF.
std::string run_on_terminal(const std::vector<std::string>& args, const std::string& cwd, int* status) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return "";
    }
    // ptsname returns a buffer that a later call may overwrite, so the name is copied, and this is
    // done before the fork.
    const std::string slave_name = ::ptsname(master);
    std::vector<std::string> words = {tool_path()};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers refer to the strings in words, which must not be changed or resized from here
    // until execv. execv needs the closing null pointer.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        // Only the child opens the slave side. If the parent held it open as well, its read loop
        // would not see the end when the tool exits.
        const int slave = ::open(slave_name.c_str(), O_RDWR);
        const int null_input = ::open("/dev/null", O_RDONLY);
        // _exit ends the child without running the test program's exit handlers or flushing its
        // copied output buffers. The parent sees 127 as the status, as it does when execv fails.
        if (slave < 0 || null_input < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::dup2(null_input, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        // An interrupted read is tried again; end of file or another error ends the loop. Reading
        // comes before waitpid, because a tool blocked on a full terminal buffer would never exit.
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO once the tool has closed the terminal
    }
    ::close(master);
    int rc = 0;
    ::waitpid(pid, &rc, 0);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    // A CR is dropped only directly before an LF: "a\r\nb" becomes "a\nb", while a lone CR stays
    // and would show up in the comparisons.
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) text += out[i];
    return text;
}

}  // namespace

TEST(Print_Concise, summary_and_table) {
    Scratch_Dir dir;
    dir.write("rec.sg2", three_traces("m"));
    // The options may come in any order, as long as the file name follows -infile. The trace
    // message below reads four words, so each list needs at least four.
    const std::vector<std::vector<std::string>> command_lines = {
        {"-print", "-concise", "-infile", "rec.sg2"},
        {"-print", "-infile", "rec.sg2", "-concise"},
        {"-concise", "-infile", "rec.sg2", "-print"},
    };
    for (const auto& args : command_lines) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2] + " " + args[3]);
        const Tool_Result r = run_tool(args, dir.path());
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, summary(3, "m") + header + row_1 + row_2_number + row_2_rest + row_3_number + row_3_rest);
        // Notices follow trace order: the first two belong to trace 2, the last two to trace 3,
        // and trace 1 causes none.
        EXPECT_EQ(r.err, not_found("RECEIVER_LOCATION") + not_found("SOURCE_LOCATION") + not_found("SAMPLE_INTERVAL") +
                             not_found("STACK"));
    }
}

TEST(Print_Concise, every_table_line_is_152_characters) {
    Scratch_Dir dir;
    dir.write("rec.sg2", three_traces("m"));
    const Tool_Result r = run_tool({"-print", "-concise", "-infile", "rec.sg2"}, dir.path());
    // The extra 1 skips the line end that opens the header, which would otherwise count as an
    // empty line and fail the width check.
    const std::string table = r.out.substr(summary(3, "m").size() + 1);
    std::size_t start = 0;
    int lines = 0;
    while (start < table.size()) {
        const std::size_t end = table.find('\n', start);
        // This must be an ASSERT: with npos, end + 1 wraps round to 0 and the loop would start
        // over without end.
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(end - start, 152u) << table.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    // Three of the lines are trace rows, the other three belong to the header.
    EXPECT_EQ(lines, 6);
}

TEST(Print_Concise, record_without_units) {
    Scratch_Dir dir;
    dir.write("rec.sg2", three_traces(nullptr));
    const Tool_Result r = run_tool({"-print", "-concise", "-infile", "rec.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, summary(3, "") + header + row_1 + row_2_number + row_2_rest + row_3_number + row_3_rest);
    EXPECT_EQ(r.err, not_found("UNITS") + not_found("RECEIVER_LOCATION") + not_found("SOURCE_LOCATION") +
                         not_found("SAMPLE_INTERVAL") + not_found("STACK"));
}

// On one pipe, a trace's notices come before its whole row; the UNITS notice before the summary.
TEST(Print_Concise, notices_come_before_the_row_of_their_trace) {
    Scratch_Dir dir;
    dir.write("rec.sg2", three_traces(nullptr));
    int status = -1;
    const std::string merged = run_merged({"-print", "-concise", "-infile", "rec.sg2"}, dir.path(), &status);
    EXPECT_EQ(status, 0);
    // Row 1 has to appear before the notices of trace 2, so a tool that held its standard output
    // in a buffer until exit would fail here even though each stream alone is right.
    EXPECT_EQ(merged, not_found("UNITS") + summary(3, "") + header + row_1 + not_found("RECEIVER_LOCATION") +
                          not_found("SOURCE_LOCATION") + row_2_number + row_2_rest + not_found("SAMPLE_INTERVAL") +
                          not_found("STACK") + row_3_number + row_3_rest);
}

// On a terminal every line of the table and of the full report is whole: each line is a
// notice or a line of the report, and without the notices the report is what a pipe receives.
TEST(Print_Concise, every_line_is_whole_on_a_terminal) {
    Scratch_Dir dir;
    dir.write("rec.sg2", three_traces(nullptr));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-print", "-concise", "-infile", "rec.sg2"}, {"-print", "-infile", "rec.sg2"}}) {
        SCOPED_TRACE(args.size() == 4 ? "concise" : "full report");
        // The piped run keeps the two streams apart and serves as the reference for the lines
        // sorted out of the terminal text below.
        const Tool_Result piped = run_tool(args, dir.path());
        int status = -1;
        const std::string seen = run_on_terminal(args, dir.path(), &status);
        EXPECT_EQ(status, 0);
        std::istringstream lines(seen);
        std::string report;
        std::string notices;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Class: String_Block", 0) == 0) {
                // The keyword lies between this fixed prefix and " not found."; for a UNITS notice
                // the cut gives "UNITS". Rebuilding the notice from it and comparing whole lines
                // exposes report text stuck to the end of a notice.
                const std::size_t at = std::string("Class: String_Block   Function: get_value   Error: Keyword ").size();
                const std::size_t end = line.rfind(" not found.");
                ASSERT_NE(end, std::string::npos) << line;
                EXPECT_EQ(line + "\n", not_found(line.substr(at, end - at))) << line;
                notices += line + "\n";
            } else {
                // A notice that starts in the middle of a line means a report line was broken by
                // it.
                EXPECT_EQ(line.find("Class: String_Block"), std::string::npos) << line;
                report += line + "\n";
            }
        }
        EXPECT_EQ(report, piped.out);
        EXPECT_EQ(notices, piped.err);
        // The exact interleaving is checked for the concise form only, which is the command line
        // with four words.
        if (args.size() == 4) {
            EXPECT_EQ(seen, not_found("UNITS") + summary(3, "") + header + row_1 + not_found("RECEIVER_LOCATION") +
                                not_found("SOURCE_LOCATION") + row_2_number + row_2_rest +
                                not_found("SAMPLE_INTERVAL") + not_found("STACK") + row_3_number + row_3_rest);
        }
    }
}

// A trace without DESCALING_FACTOR shows 1 in the Descaling Factor column (its samples are in
// their own units), after the notice; a written 0 shows 0.
TEST(Print_Concise, missing_descaling_factor_shows_one) {
    Seg2_Builder b;
    b.keyword("UNITS", "m");
    // The cast gives both list elements the type const char*, without which the list type could
    // not be deduced. The null pointer makes trace 1, with no factor, and "0" makes trace 2.
    for (const char* factor : {static_cast<const char*>(nullptr), "0"}) {
        Trace_Desc& t = b.add_trace()
                            .keyword("DELAY", "0")
                            .keyword("RECEIVER_LOCATION", "0 0 0")
                            .keyword("SAMPLE_INTERVAL", "0.001")
                            .keyword("SOURCE_LOCATION", "0 0 0")
                            .keyword("STACK", "1");
        if (factor) t.keyword("DESCALING_FACTOR", factor);
        t.int16_samples({1, 2});
    }
    Scratch_Dir dir;
    dir.write("rec.sg2", b.bytes());
    const Tool_Result r = run_tool({"-print", "-concise", "-infile", "rec.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    const std::string rest = "    1.000e-03    0.000e+00    0.000e+00    0.000e+00    0.000e+00    0.000e+00    0.000e+00\n";
    EXPECT_EQ(r.out, summary(2, "m") + header + "    1         1         2         1    0.000e+00    1.000e+00" + rest +
                         "    2         1         2         1    0.000e+00    0.000e+00" + rest);
    // A single notice is expected, from trace 1; the written 0 counts as found.
    EXPECT_EQ(r.err, not_found("DESCALING_FACTOR"));
}

TEST(Print_Concise, damaged_record_prints_nothing) {
    Scratch_Dir dir;
    Bytes bytes = three_traces("m");
    // Only the first two bytes change and the rest of the record stays intact, so the id check
    // alone causes the failure. Empty standard output shows that the check comes before the
    // summary is printed.
    bytes[0] = 0x3A;
    bytes[1] = 0x55;
    dir.write("rec.sg2", bytes);
    const Tool_Result r = run_tool({"-print", "-concise", "-infile", "rec.sg2"}, dir.path());
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "In the file descriptor block, the block id is incorrect.\n");
}
