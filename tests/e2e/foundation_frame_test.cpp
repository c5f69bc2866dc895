// The command frame: which command runs, the options it needs, the banner, exit statuses,
// outputs that cannot be created and one file named as both input and output.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expectations.h"
#include "support/seg2_builder.h"
#include "support/small_records.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

const std::string banner =
    "Program quarrix\n"
    "Did not find any recognizable command line arguments.\n"
    "No operations were performed.\n"
    "Run quarrix --help to see the commands and their options.\n";

const std::string no_input = "An input file was not specified.\n";
const std::string no_output = "An output file was not specified.\n";

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A directory holding the record a (numbered_record(3)).
class Frame : public ::testing::Test {
protected:
    Frame() { dir.write("a", input); }

    Tool_Result run(const std::vector<std::string>& args) { return run_tool(args, dir.path()); }

    // Traces of the input record as the expected output: the given one-based traces zeroed or
    // left out.
    Bytes with_traces_zeroed(std::size_t first, std::size_t last) const {
        Seg2_Builder b = numbered_record(3);
        for (std::size_t i = first; i <= last; ++i) b.traces[i - 1].int16_samples({0, 0, 0});
        return b.bytes();
    }
    Bytes without_traces(std::size_t first, std::size_t last) const {
        Seg2_Builder b = numbered_record(3);
        b.traces.erase(b.traces.begin() + static_cast<std::ptrdiff_t>(first - 1),
                       b.traces.begin() + static_cast<std::ptrdiff_t>(last));
        return b.bytes();
    }

    Scratch_Dir dir;
    const Bytes input = numbered_record(3).bytes();
};

}  // namespace

TEST_F(Frame, without_a_command_word_writes_the_banner) {
    // After the banner, the command word a near miss stands for (case ignored, any dashes).
    const std::vector<std::pair<std::vector<std::string>, std::string>> lines = {
        {{}, ""},
        {{"print", "-infile", "a"}, "Did you mean -print?\n"},
        {{"-Print", "-infile", "a"}, "Did you mean -print?\n"},
        {{"--print", "-infile", "a"}, "Did you mean -print?\n"},
        {{"-infile", "a", "-outfile", "b"}, ""},
        {{"-concise", "-delete_trace", "1", "2"}, "Did you mean -delete_traces?\n"},
        {{"-EXPORT-SEGY", "-list", "l"}, "Did you mean -export_segy?\n"},
        {{"-infile", "x.sgy", "-split"}, ""},
        {{"help"}, ""},
        {{"-version"}, ""},
        {{"--Help"}, ""},
    };
    for (const auto& [args, hint] : lines) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Tool_Result r = run(args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, banner + hint);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a"});
    }
}

// Only the first missing option is reported, in the command's order; nothing is opened.
TEST_F(Frame, a_missing_option_is_reported_and_nothing_is_created) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-delete_traces", "2", "3", "-infile", "a"}, no_output},
        {{"-delete_traces", "2", "3"}, no_input},
        {{"-delete_traces", "2", "3", "-outfile", "b"}, no_input},
        {{"-zero_traces", "1", "1", "-infile", "a"}, no_output},
        {{"-zero_traces", "1", "1", "-outfile", "b"}, no_input},
        {{"-zero_traces", "1", "1"}, no_input},
        {{"-print"}, no_input},
        {{"-print", "-concise", "-outfile", "b"}, "Ignored: -outfile\nIgnored: b\n" + no_input},
        {{"-print", "-infile1", "a"}, "Ignored: -infile1 (did you mean -infile?)\nIgnored: a\n" + no_input},
        {{"-print", "-input", "a.dat"}, "Ignored: -input (did you mean -infile?)\nIgnored: a.dat\n" + no_input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Tool_Result r = run(c.args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a"});
    }
}

// An option, or a command word that takes numbers, standing last without what must follow it.
TEST_F(Frame, a_word_at_the_end_without_its_value_is_refused) {
    struct Case {
        std::vector<std::string> args;
        std::string message;   // exact, or empty: must name the command word
        std::string command;
    };
    const std::vector<Case> cases = {
        {{"-zero_traces", "1", "2", "-infile", "a", "-outfile"}, no_output, ""},
        {{"-outfile", "b", "-zero_traces", "1", "2", "-infile"}, no_input, ""},
        {{"-delete_traces", "1", "1", "-outfile", "b", "-infile"}, no_input, ""},
        {{"-print", "-infile"}, no_input, ""},
        {{"-infile", "a", "-outfile", "b", "-zero_traces", "1"}, "", "-zero_traces"},
        {{"-infile", "a", "-outfile", "b", "-zero_traces"}, "", "-zero_traces"},
        {{"-infile", "a", "-outfile", "b", "-delete_traces", "2"}, "", "-delete_traces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Tool_Result r = run(c.args);
        EXPECT_EQ(r.exit_status, 2);
        if (c.message.empty()) {
            EXPECT_NE(r.err.find(c.command), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, c.message);
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a"});
    }
}

// Each word the command does not use is named on standard error, with the word most likely meant
// for a near miss; the command runs as before.
TEST_F(Frame, a_word_the_command_does_not_use_is_named) {
    struct Case {
        std::vector<std::string> args;
        std::string warnings;
    };
    const std::vector<Case> cases = {
        {{"-print", "-infile", "a", "-concsie"}, "Ignored: -concsie (did you mean -concise?)\n"},
        {{"-print", "-infile", "a", "--concise"}, "Ignored: --concise (did you mean -concise?)\n"},
        {{"-print", "-infile", "a", "-conc"}, "Ignored: -conc (did you mean -concise?)\n"},
        {{"-print", "-infile", "a", "-infil", "b"}, "Ignored: -infil (did you mean -infile?)\nIgnored: b\n"},
        {{"-print", "-infile", "a", "-xyzzy", "-5", "x"}, "Ignored: -xyzzy\nIgnored: -5\nIgnored: x\n"},
        {{"-print", "-infile", "a", "-infile", "b"}, "Ignored: -infile\nIgnored: b\n"},
        {{"-print", "-infile", "a", "-concise", "-concise"}, ""},
        {{"-print", "-infile", "a", "--help", "-h"}, "Ignored: --help\nIgnored: -h\n"},
        {{"-print", "-infile", "a", "-zero_trace", "1"}, "Ignored: -zero_trace (did you mean -zero_traces?)\nIgnored: 1\n"},
        // A swap and a changed letter are two edits; a word sharing only its first letter is none.
        {{"-print", "-infile", "a", "-ifnilx", "b"}, "Ignored: -ifnilx (did you mean -infile?)\nIgnored: b\n"},
        {{"-print", "-infile", "a", "-jpeg"}, "Ignored: -jpeg\n"},
        // Command words of lower rank, and the arguments they would take, go unnamed.
        {{"-print", "-infile", "a", "-scale_traces", "2", "-stack_traces", "add", "-merge"}, ""},
        {{"-print", "-infile", "a", "-merge", "2"}, "Ignored: 2\n"},
    };
    const Tool_Result plain = run({"-print", "-infile", "a"});
    const Tool_Result concise = run({"-print", "-infile", "a", "-concise"});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Tool_Result r = run(c.args);
        const bool is_concise = std::find(c.args.begin(), c.args.end(), "-concise") != c.args.end();
        const Tool_Result& expected = is_concise ? concise : plain;
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, c.warnings + expected.err);
        EXPECT_EQ(r.out, expected.out);
    }

    // The words after the command word that it takes, and the options' values, are used.
    const Tool_Result z = run({"-zero_traces", "1", "1", "-infile", "a", "-outfile", "b", "extra", "-outfil", "c"});
    EXPECT_EQ(z.exit_status, 0);
    EXPECT_EQ(z.err, "Ignored: extra\nIgnored: -outfil (did you mean -outfile?)\nIgnored: c\n");
    EXPECT_TRUE(same_bytes(with_traces_zeroed(1, 1), dir.read("b")));
    EXPECT_FALSE(dir.exists("c"));

    // The factor is one word: what follows it is named, and the record is scaled by 1.
    const Tool_Result s = run({"-scale_traces", "1", "N", "2", "-infile", "a", "-outfile", "s"});
    EXPECT_EQ(s.exit_status, 0);
    EXPECT_EQ(s.err, "Ignored: N\nIgnored: 2\n");
    EXPECT_TRUE(same_bytes(input, dir.read("s")));
}

// The commands added to the first ten refuse a word they do not use (a typo, a second file of a
// shell glob, another command word) before anything is opened; nothing runs.
TEST_F(Frame, a_new_command_refuses_a_word_it_does_not_use) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-plot", "-infile", "a", "-outfile", "p.svg", "-widht", "300"},
         "The command -plot does not use the word -widht (did you mean -width?).\n"
         "The command -plot does not use the word 300.\n"},
        {{"-export_segy", "-infile", "a", "b", "c", "-outfile", "o.sgy"},
         "The command -export_segy does not use the word b.\nThe command -export_segy does not use the word c.\n"},
        {{"-export_segy", "-infile", "a", "-outfile", "o.sgy", "-infile", "b"},
         "The command -export_segy does not use the word -infile.\nThe command -export_segy does not use the word b.\n"},
        {{"-repair", "-ifnilx", "a", "-outfile", "r"},
         "The command -repair does not use the word -ifnilx (did you mean -infile?).\n"
         "The command -repair does not use the word a.\n"},
        {{"-repair", "-infile", "a", "-outfile", "r", "-jpeg"}, "The command -repair does not use the word -jpeg.\n"},
        {{"-plot", "-infile", "a", "-outfile", "p.svg", "-repair"}, "The command -plot does not use the word -repair.\n"},
        {{"-pick_first_breaks", "-infile", "a", "-velocty", "1500"},
         "The command -pick_first_breaks does not use the word -velocty (did you mean -velocity?).\n"
         "The command -pick_first_breaks does not use the word 1500.\n"},
        {{"-import_segy", "-infile", "a", "-outfile", "r", "-splt"},
         "The command -import_segy does not use the word -splt (did you mean -split?).\n"},
        {{"-survey", "-list", "l", "--outfile", "s"},
         "The command -survey does not use the word --outfile (did you mean -outfile?).\n"
         "The command -survey does not use the word s.\n"},
        {{"-set_geometry", "-list", "l", "-source", "s"},
         "The command -set_geometry does not use the word -source (did you mean -sources?).\n"
         "The command -set_geometry does not use the word s.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Tool_Result r = run(c.args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a"});
    }
}

// A command word with --help (or -h, -help) prints that command's part of --help, and nothing
// runs; a strict command takes a help word anywhere on its line so.
TEST_F(Frame, a_command_word_with_help_prints_its_part) {
    const Tool_Result help = run({"--help"});
    ASSERT_EQ(help.exit_status, 0);
    const std::vector<std::string> commands = {"-delete_traces", "-zero_traces", "-print", "-set_keywords",
        "-delete_keywords", "-extract_traces", "-create_seg2", "-merge", "-scale_traces", "-stack_traces",
        "-export_segy", "-plot", "-repair", "-pick_first_breaks", "-import_segy", "-survey", "-set_geometry"};
    for (const std::string& command : commands) {
        for (const char* word : {"--help", "-h", "-help"}) {
            SCOPED_TRACE(command + " " + word);
            const Tool_Result r = run({command, word});
            EXPECT_EQ(r.exit_status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind("  " + command + " ", 0), 0u) << r.out;
            // Whole lines of --help, in its order.
            std::size_t from = 0;
            std::size_t at = 0;
            while (at < r.out.size()) {
                const std::size_t end = r.out.find('\n', at) + 1;
                const std::size_t found = help.out.find("\n" + r.out.substr(at, end - at), from);
                EXPECT_NE(found, std::string::npos) << r.out.substr(at, end - at);
                if (found == std::string::npos) break;
                from = found + 1;
                at = end;
            }
        }
    }
    const Tool_Result script = run({"-set_keywords", "-h"});
    EXPECT_EQ(script.out,
              "  -set_keywords -infile FILE -outfile FILE < SCRIPT\n"
              "      set keywords by the edit script on standard input\n"
              "  SCRIPT  {f KEYWORD VALUE | t FIRST LAST KEYWORD VALUE}...  (delete: no VALUE)\n"
              "  f: the file descriptor block; t: traces FIRST to LAST; VALUE: rest of the line\n");
    const Tool_Result strict = run({"-plot", "-infile", "a", "-outfile", "p.svg", "--help"});
    EXPECT_EQ(strict.exit_status, 0);
    EXPECT_EQ(strict.out, run({"-plot", "--help"}).out);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a"});
}

// -h and -help answer like --help when no command word is given.
TEST_F(Frame, h_and_help_answer_like_help) {
    const Tool_Result help = run({"--help"});
    ASSERT_EQ(help.exit_status, 0);
    for (const char* word : {"-h", "-help"}) {
        SCOPED_TRACE(word);
        const Tool_Result r = run({word});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, help.out);
        EXPECT_EQ(r.err, "");
    }
}

// The command words are tried in a fixed order; their place on the line does not matter.
TEST_F(Frame, the_first_command_word_in_the_fixed_order_runs) {
    Tool_Result r = run({"-print", "-delete_traces", "1", "2", "-infile", "a", "-outfile", "b"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(same_bytes(without_traces(1, 2), dir.read("b")));

    r = run({"-zero_traces", "1", "1", "-delete_traces", "3", "3", "-infile", "a", "-outfile", "c"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(same_bytes(without_traces(3, 3), dir.read("c")));

    r = run({"-outfile", "d", "-infile", "a", "-zero_traces", "2", "3"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(with_traces_zeroed(2, 3), dir.read("d")));
}

TEST_F(Frame, print_comes_before_every_later_command_word) {
    const Tool_Result plain = run({"-print", "-infile", "a"});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    ASSERT_FALSE(plain.out.empty());
    for (const char* later : {"-set_keywords", "-delete_keywords", "-extract_traces", "-create_seg2", "-merge",
                              "-scale_traces", "-stack_traces"}) {
        SCOPED_TRACE(later);
        // The later command word and the argument it would take are ignored without a word; the
        // options that -print does not use are named.
        const bool takes_argument = std::string(later) == "-scale_traces" || std::string(later) == "-stack_traces";
        const Tool_Result r =
            run({later, "2", "-print", "-infile", "a", "-outfile", "b", "-tracefile", "t", "-infile1", "a"});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, std::string(takes_argument ? "" : "Ignored: 2\n") +
                             "Ignored: -outfile\nIgnored: b\nIgnored: -tracefile\nIgnored: t\n"
                             "Ignored: -infile1 (did you mean -infile?)\nIgnored: a\n");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a"});
    }
}

TEST_F(Frame, a_repeated_option_takes_its_first_value) {
    const Tool_Result plain = run({"-print", "-infile", "a"});
    const Tool_Result twice = run({"-print", "-infile", "a", "-infile", "missing"});
    EXPECT_EQ(twice.exit_status, 0);
    EXPECT_EQ(twice.out, plain.out);

    const Tool_Result r = run({"-zero_traces", "1", "1", "-infile", "a", "-outfile", "b", "-outfile", "c"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(same_bytes(with_traces_zeroed(1, 1), dir.read("b")));
    EXPECT_FALSE(dir.exists("c"));

    // The factor is one word: what follows it is named, and the record is scaled by 1.
    const Tool_Result s = run({"-scale_traces", "1", "N", "2", "-infile", "a", "-outfile", "s"});
    EXPECT_EQ(s.exit_status, 0);
    EXPECT_EQ(s.err, "Ignored: N\nIgnored: 2\n");
    EXPECT_TRUE(same_bytes(input, dir.read("s")));
}

TEST_F(Frame, concise_changes_nothing_but_print) {
    const Tool_Result r = run({"-zero_traces", "2", "2", "-concise", "-infile", "a", "-outfile", "b"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(same_bytes(with_traces_zeroed(2, 2), dir.read("b")));
}

// 0 when the work is done, 1 when the command failed.
TEST_F(Frame, exit_status_tells_done_from_failed) {
    Tool_Result r = run({"-print", "-infile", "a"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");

    // An input that cannot be opened is named; nothing is written.
    r = run({"-zero_traces", "1", "1", "-infile", "missing", "-outfile", "b"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "Cannot open the input file missing: No such file or directory\n");
    EXPECT_FALSE(dir.exists("b"));

    // A range the record does not hold.
    r = run({"-zero_traces", "1", "4", "-infile", "a", "-outfile", "c"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "Class: seg2record. Function: zero_traces. Error in trace indices.\n"
                     "The record has 3 traces; FIRST and LAST must satisfy 1 <= FIRST <= LAST <= 3.\n");
    EXPECT_FALSE(dir.exists("c"));

    // A command line that cannot be run: the last trace number forgotten, an option in its place.
    for (const char* command : {"-zero_traces", "-delete_traces"}) {
        for (const std::vector<std::string>& numbers : {std::vector<std::string>{"1"}, std::vector<std::string>{}}) {
            std::vector<std::string> args = {command};
            args.insert(args.end(), numbers.begin(), numbers.end());
            args.insert(args.end(), {"-infile", "a", "-outfile", "d"});
            SCOPED_TRACE(::testing::PrintToString(args));
            r = run(args);
            EXPECT_EQ(r.exit_status, 2);
            EXPECT_EQ(r.err, std::string("The command ") + command + " needs the first and the last trace number after it.\n");
            EXPECT_FALSE(dir.exists("d"));
        }
    }
    // A word that is no number, nor an option, is named.
    r = run({"-zero_traces", "1", "x", "-infile", "a", "-outfile", "d"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "The trace number \"x\" of -zero_traces is not a whole number.\n");
    EXPECT_FALSE(dir.exists("d"));
}

// Every input that cannot be opened or read is named with the system's reason, exit 1, and
// nothing is written; an input that exists but is empty reads as a record of no bytes.
TEST_F(Frame, an_input_that_cannot_be_opened_is_named) {
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("empty", std::string());
    dir.write("raw", std::string(12, '\0'));
    const bool root = geteuid() == 0;
    if (!root) {
        dir.write("locked", input);
        std::filesystem::permissions(dir.file("locked"), std::filesystem::perms::none);
    }
    struct Case {
        std::string name;   // the input that cannot be read
        std::string reason;
    };
    std::vector<Case> bad = {{"missing", std::strerror(ENOENT)}, {"sub", std::strerror(EISDIR)}};
    if (!root) bad.push_back({"locked", std::strerror(EACCES)});
    const std::string table = "A x B y Z 1 3 0 0.001 0 0 0\n";
    for (const Case& c : bad) {
        const std::string open = "Cannot open the input file " + c.name + ": " + c.reason + "\n";
        const std::string raw = "Cannot open the raw trace file " + c.name + ": " + c.reason + "\n";
        const std::vector<std::pair<std::vector<std::string>, std::string>> lines = {
            {{"-print", "-infile", c.name}, open},
            {{"-zero_traces", "1", "1", "-infile", c.name, "-outfile", "out"}, open},
            {{"-set_keywords", "-infile", c.name, "-outfile", "out"}, open},
            {{"-extract_traces", "-infile", c.name, "-tracefile", "out"}, open},
            {{"-scale_traces", "2", "-infile", c.name, "-outfile", "out"}, open},
            {{"-stack_traces", "add", "-infile1", c.name, "-infile2", "a", "-outfile", "out"}, open},
            {{"-stack_traces", "add", "-infile1", "a", "-infile2", c.name, "-outfile", "out"}, open},
            {{"-create_seg2", "-tracefile", c.name, "-outfile", "out"}, raw},
        };
        for (const auto& [args, message] : lines) {
            SCOPED_TRACE(::testing::PrintToString(args));
            const Tool_Result r = run_tool(args, dir.path(), table);
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.err, message);
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(dir.exists("out"));
        }
    }
    // An empty file opens; the record it holds has no traces.
    const Tool_Result r = run({"-print", "-infile", "empty"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "The number of traces must be >= 1.\nempty is not a SEG-2 record: it is empty.\n");
}

// A pipe cannot seek: it is read whole first, and then read like a file.
TEST_F(Frame, an_input_through_a_pipe_reads_like_the_file) {
    const std::string bytes(input.begin(), input.end());
    const Tool_Result plain = run({"-print", "-infile", "a"});
    const Tool_Result piped = run_tool({"-print", "-infile", "/dev/stdin"}, dir.path(), bytes);
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(piped.out, plain.out);

    const Tool_Result z = run_tool({"-zero_traces", "2", "3", "-infile", "/dev/stdin", "-outfile", "b"}, dir.path(), bytes);
    EXPECT_EQ(z.exit_status, 0) << z.err;
    EXPECT_TRUE(same_bytes(with_traces_zeroed(2, 3), dir.read("b")));

    const Tool_Result empty = run_tool({"-print", "-infile", "/dev/stdin"}, dir.path(), std::string());
    EXPECT_EQ(empty.exit_status, 1);
    EXPECT_EQ(empty.err, "The number of traces must be >= 1.\n/dev/stdin is not a SEG-2 record: it is empty.\n");
}

// The file's name and the system's reason; exit 1.
TEST_F(Frame, an_output_that_cannot_be_created_is_reported) {
    std::filesystem::create_directory(dir.file("sub"));
    struct Case {
        std::string output;
        int error;
    };
    const std::vector<Case> cases = {
        {"nodir/b", ENOENT},
        {"sub", EISDIR},
        {"/dev/full", ENOSPC},
    };
    for (const Case& c : cases) {
        for (const char* command : {"-zero_traces", "-delete_traces"}) {
            SCOPED_TRACE(c.output + " " + command);
            const Tool_Result r = run({command, "1", "1", "-infile", "a", "-outfile", c.output});
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_NE(r.err.find(c.output), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(std::strerror(c.error)), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_TRUE(same_bytes(input, dir.read("a")));
}

TEST_F(Frame, an_output_without_write_permission_is_reported) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    std::filesystem::create_directory(dir.file("locked"));
    std::filesystem::permissions(dir.file("locked"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
    const Tool_Result r = run({"-zero_traces", "1", "1", "-infile", "a", "-outfile", "locked/b"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("locked/b"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(EACCES)), std::string::npos) << r.err;
}

// The same file as input and output, however named, is refused before the output is opened.
TEST_F(Frame, the_input_named_as_output_is_refused_and_kept) {
    std::filesystem::create_directory(dir.file("sub"));
    ASSERT_EQ(symlink("a", dir.file("link").c_str()), 0);
    ASSERT_EQ(link(dir.file("a").c_str(), dir.file("hard").c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> spellings = {
        {"a", "a"},
        {"a", "./a"},
        {"./a", "sub/../a"},
        {"a", dir.file("a")},
        {"a", "link"},
        {"link", "a"},
        {"a", "hard"},
    };
    for (const auto& [in, out] : spellings) {
        for (const char* command : {"-zero_traces", "-delete_traces"}) {
            SCOPED_TRACE(std::string(command) + " -infile " + in + " -outfile " + out);
            const Tool_Result r = run({command, "1", "2", "-infile", in, "-outfile", out});
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_FALSE(r.err.empty());
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(same_bytes(input, dir.read("a")));
        }
    }
}
