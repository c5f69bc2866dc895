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
    "No operations were performed.\n";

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
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"print", "-infile", "a"},
        {"-Print", "-infile", "a"},
        {"-infile", "a", "-outfile", "b"},
        {"-concise", "-delete_trace", "1", "2"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Tool_Result r = run(args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, banner);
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
        {{"-print", "-concise", "-outfile", "b"}, no_input},
        {{"-print", "-infile1", "a"}, no_input},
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
        const Tool_Result r =
            run({later, "2", "-print", "-infile", "a", "-outfile", "b", "-tracefile", "t", "-infile1", "a"});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, plain.err);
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

    // An input that cannot be opened reads as an empty stream.
    r = run({"-print", "-infile", "missing"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "The number of traces must be >= 1.\n");
    EXPECT_EQ(r.out, "");

    r = run({"-zero_traces", "1", "1", "-infile", "missing", "-outfile", "b"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "The number of traces must be >= 1.\n");
    EXPECT_TRUE(dir.exists("b"));
    EXPECT_TRUE(dir.read("b").empty());

    // A number that is no number is an index that the range check refuses.
    r = run({"-zero_traces", "1", "-infile", "a", "-outfile", "c"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "Class: seg2record. Function: zero_traces. Error in trace indices.\n");
    EXPECT_TRUE(dir.read("c").empty());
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
