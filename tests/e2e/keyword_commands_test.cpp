// -set_keywords and -delete_keywords end to end: a record built byte by byte, an edit script on
// standard input, and the exact output file, standard error and exit status.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

using Keywords = std::map<std::string, std::string>;

// The index message, then what the record (of three traces in these tests) allows.
const std::string range_hint = "The record has 3 traces; FIRST and LAST must satisfy 1 <= FIRST <= LAST <= 3.\n";
// Built from range_hint, which must stay defined above it, because strings at namespace scope are
// initialised in order of definition. The hint names 3 traces, so this message fits records of
// exactly that many.
const std::string set_index_message = "Class: seg2record. Function: set_keyword. Error in trace indices.\n" + range_hint;
const std::string delete_index_message =
    "Class: seg2record. Function: delete_keyword. Error in trace indices.\n" + range_hint;

// The expected warning for a keyword set in the file descriptor block. The trace version below
// differs in the block's name, so a warning issued for the wrong block fails the comparison.
std::string fd_warning(const std::string& k) {
    return "WARNING: Keyword " + k + " is not a standard keyword for the file descriptor block.\n";
}
std::string trace_warning(const std::string& k) {
    return "WARNING: Keyword " + k + " is not a standard keyword for the trace descriptor block.\n";
}
// The notice carries no trace number. A deletion over several traces that lack the keyword
// therefore repeats the same text, and tests join copies of it to check how often it appears.
std::string not_found(const std::string& k) {
    return "Class String_Block, Function delete_keyword.\nKeyword " + k + " not found in string block.\n";
}

// Keywords in the order the tool writes them: sorted, NOTE last.
template <typename Add>
void add_sorted(const Keywords& k, Add add) {
    // The map already iterates in sorted order, so holding NOTE back and adding it last is all
    // that is left to do. The callback lets the file block and the traces share this code.
    for (const auto& kv : k) {
        if (kv.first != "NOTE") add(kv.first, kv.second);
    }
    auto note = k.find("NOTE");
    if (note != k.end()) add(note->first, note->second);
}

// A record of 16-bit traces with the given keywords; trace i holds the samples i, -i, 100 + i.
Bytes record_bytes(const Keywords& fd, const std::vector<Keywords>& traces) {
    // Tests use this for the input and for the expected output alike. Whole files can then be
    // compared byte by byte, as long as the builder's layout matches what the tool writes.
    Seg2_Builder b;
    add_sorted(fd, [&](const std::string& k, const std::string& v) { b.keyword(k, v); });
    for (std::size_t i = 0; i < traces.size(); ++i) {
        Trace_Desc& t = b.add_trace();
        add_sorted(traces[i], [&](const std::string& k, const std::string& v) { t.keyword(k, v); });
        // Numbering from 1 gives each trace its own samples, for example 3, -3, 103 for the third,
        // so traces that are swapped or copied show up in the comparison.
        const auto n = static_cast<std::int16_t>(i + 1);
        t.int16_samples({n, static_cast<std::int16_t>(-n), static_cast<std::int16_t>(100 + n)});
    }
    return b.bytes();
}

struct Outcome {
    Tool_Result result;
    Bytes output;
    // Kept apart from `output`, because an absent file and an empty one both leave that vector
    // empty.
    bool output_exists = false;
};

// Runs one command in a new scratch directory, with the script on standard input. The output is
// read into memory before returning, since the directory object ends with this function.
Outcome run_script(const char* command, const Bytes& input, const std::string& script, int timeout = 60) {
    Scratch_Dir dir;
    dir.write("in.sg2", input);
    Outcome run;
    run.result = run_tool({command, "-infile", "in.sg2", "-outfile", "out.sg2"}, dir.path(), script, timeout);
    run.output_exists = dir.exists("out.sg2");
    if (run.output_exists) run.output = dir.read("out.sg2");
    return run;
}

// The keywords that nearly all test traces start with. Tests copy this map and add to it to
// describe a trace after its edits.
const Keywords timing = {{"DELAY", "0"}, {"SAMPLE_INTERVAL", "0.001"}};

}  // namespace

// Covers how a value is taken from its line, with an empty value, bytes outside ASCII and a
// repeated keyword among the edits.
TEST(Set_Keywords, edits_file_descriptor_and_trace_keywords) {
    const Bytes input = record_bytes({{"UNITS", "m"}}, {timing, timing, timing});
    // The first line is skipped, as it does not start with the word f or t. Blanks around a value
    // and the carriage return are dropped while the blanks inside it stay, so CLIENT becomes "Acme
    // Survey Co". COMPANY gets an empty value, and the second NOTE replaces the first.
    const std::string script =
        "Edits for the survey of line 7\n"
        "f CLIENT   Acme   Survey Co  \r\n"
        "f COMPANY\n"
        "t 2 3 RECEIVER_GEOMETRY  \xC3\xA9 line \xC3\xA9 \n"
        "f NOTE first\n"
        "f NOTE second\n"
        "t 1 1 DELAY 0.5\n";
    const Outcome run = run_script("-set_keywords", input, script);
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "");

    Keywords edited = timing;
    edited["RECEIVER_GEOMETRY"] = "\xC3\xA9 line \xC3\xA9";
    const Bytes expected = record_bytes(
        {{"CLIENT", "Acme   Survey Co"}, {"COMPANY", ""}, {"NOTE", "second"}, {"UNITS", "m"}},
        {{{"DELAY", "0.5"}, {"SAMPLE_INTERVAL", "0.001"}}, edited, edited});
    EXPECT_EQ(run.output, expected);
}

// BAR is set on three traces but warned about once. STACK_COUNT and UNITS_OF_DEPTH pass without a
// warning because they begin with the listed keywords STACK and UNITS.
TEST(Set_Keywords, non_standard_keywords_warn_once_per_edit) {
    const Bytes input = record_bytes({}, {timing, timing, timing});
    const Outcome run = run_script("-set_keywords", input,
                               "f FOO 1\n"
                               "t 1 3 BAR 2\n"
                               "t 2 2 STACK_COUNT 3\n"
                               "f UNITS_OF_DEPTH 4\n");
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.err, fd_warning("FOO") + trace_warning("BAR"));
    Keywords bar = timing;
    bar["BAR"] = "2";
    Keywords bar_stack = bar;
    bar_stack["STACK_COUNT"] = "3";
    EXPECT_EQ(run.output, record_bytes({{"FOO", "1"}, {"UNITS_OF_DEPTH", "4"}}, {bar, bar_stack, bar}));
}

// A keyword set as written that looks like a slip of a listed keyword of its block gets a hint
// after the warning, or alone where the prefix test takes the keyword; it is set as written.
TEST(Set_Keywords, a_near_miss_of_a_listed_keyword_gets_a_hint) {
    // Builds the expected hint from the listed keyword and the word as typed. Cases put it after a
    // warning or use it alone.
    auto hint = [](const std::string& meant, const std::string& word) {
        return "Did you mean " + meant + "? The keyword " + word + " was set as written.\n";
    };
    struct Case {
        std::string line;
        std::string err;
    };
    // SOURCE_LOCATIONS begins with a listed keyword and so gets a hint without a warning, while
    // RECIEVER_LOCATION does not and gets both. In STACK=3 the keyword runs up to the next blank,
    // so the equals sign and the digit belong to it.
    const std::vector<Case> cases = {
        {"t 1 3 DELAY: 0.5", hint("DELAY", "DELAY:")},  // as -print shows it
        {"t 1 3 SOURCE_LOCATIONS 1 2 3", hint("SOURCE_LOCATION", "SOURCE_LOCATIONS")},
        {"t 2 2 STACK=3", hint("STACK", "STACK=3")},
        {"t 1 1 RECIEVER_LOCATION 5", trace_warning("RECIEVER_LOCATION") + hint("RECEIVER_LOCATION", "RECIEVER_LOCATION")},
        {"t 1 1 DELAI 0", trace_warning("DELAI") + hint("DELAY", "DELAI")},
        {"t 1 1 sample_interval 0.002", trace_warning("sample_interval") + hint("SAMPLE_INTERVAL", "sample_interval")},
        {"f CLEINT Acme", fd_warning("CLEINT") + hint("CLIENT", "CLEINT")},
        {"f INSTRUMENTS Geode", hint("INSTRUMENT", "INSTRUMENTS")},
        // Its own block's list only: DELAY is no slip in the file descriptor block.
        {"f DELAY 0", fd_warning("DELAY")},
        // Vendor keywords, extensions of a listed keyword and words far from every one: no hint.
        {"t 1 3 DEVICE_NAME Geode", trace_warning("DEVICE_NAME")},
        {"t 1 3 DATA x", trace_warning("DATA")},
        {"t 1 3 STACK_COUNT 2", ""},
        {"f UNITS_X m", ""},
        {"f NOTE2 x", ""},
        {"t 1 3 DELAY 0.5", ""},
    };
    const Bytes input = record_bytes({}, {timing, timing, timing});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome run = run_script("-set_keywords", input, c.line + "\n");
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.err, c.err);
        // Set as written.
        const std::string word = c.line.substr(c.line[0] == 'f' ? 2 : 6, c.line.find(' ', c.line[0] == 'f' ? 2 : 6) - (c.line[0] == 'f' ? 2 : 6));
        EXPECT_NE(std::string(run.output.begin(), run.output.end()).find(word), std::string::npos) << word;
    }
}

// Deletions are read word by word and not line by line: one line may hold two of them, and words
// that start no edit, such as "and", are passed over.
TEST(Delete_Keywords, deletes_file_descriptor_and_trace_keywords) {
    Keywords datum = timing;
    datum["DATUM"] = "12";
    const Bytes input = record_bytes({{"CLIENT", "x"}, {"UNITS", "m"}}, {datum, datum, datum});
    const Outcome run = run_script("-delete_keywords", input,
                               "Deletions for line 7\n"
                               "f UNITS t 1 2 DATUM\n"
                               "t 3 3 NOPE and f CLIENT\n");
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.out, "");
    // A keyword that is not there is a notice and not a failure: the exit status stays 0 and the
    // deletion of CLIENT after it still takes place.
    EXPECT_EQ(run.result.err, not_found("NOPE"));
    // The range 1 to 2 leaves DATUM on the third trace, and the file descriptor block loses both
    // of its keywords.
    EXPECT_EQ(run.output, record_bytes({}, {timing, timing, datum}));
}

// Traces 1 and 3 lack DATUM, which gives two notices for one edit, and the deletion still reaches
// traces 2 and 4. The third notice comes from the file descriptor block, which is empty here.
TEST(Delete_Keywords, each_trace_lacking_the_keyword_is_reported) {
    Keywords datum = timing;
    datum["DATUM"] = "12";
    const Bytes input = record_bytes({}, {timing, datum, timing, datum});
    const Outcome run = run_script("-delete_keywords", input, "t 1 4 DATUM\nf UNITS\n");
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.err, not_found("DATUM") + not_found("DATUM") + not_found("UNITS"));
    EXPECT_EQ(run.output, record_bytes({}, {timing, timing, timing, timing}));
}

// Overlapping ranges are applied in script order: trace 2 ends with DATUM 2 while trace 1 keeps 1.
// UNITS goes to ft and back to m, so its final value equals the original.
TEST(Keyword_Commands, later_edits_override_earlier_ones) {
    const Bytes input = record_bytes({{"UNITS", "m"}}, {timing, timing});
    const Outcome set = run_script("-set_keywords", input,
                               "t 1 2 DATUM 1\n"
                               "t 2 2 DATUM 2\n"
                               "f UNITS ft\n"
                               "f UNITS m\n");
    EXPECT_EQ(set.result.exit_status, 0);
    EXPECT_EQ(set.result.err, "");
    Keywords d1 = timing, d2 = timing;
    d1["DATUM"] = "1";
    d2["DATUM"] = "2";
    EXPECT_EQ(set.output, record_bytes({{"UNITS", "m"}}, {d1, d2}));
}

TEST(Keyword_Commands, empty_script_writes_the_record_unchanged) {
    // The input is not in the layout the tool writes: spare room in the pointer sub-block,
    // keywords out of order, a value with trailing blanks. The output is the plain rewrite.
    Seg2_Builder b;
    b.spare_pointer_bytes = 8;
    b.keyword("UNITS", "m  ");
    b.keyword("CLIENT", "x");
    // The samples repeat those record_bytes gives traces 1 and 2. They have to, since the expected
    // file is built with that function.
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DELAY", "0").int16_samples({1, -1, 101});
    b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").keyword("DELAY", "0").int16_samples({2, -2, 102});
    const Bytes input = b.bytes();
    const Bytes expected = record_bytes({{"CLIENT", "x"}, {"UNITS", "m"}}, {timing, timing});
    // Guards the test itself: were the input already in the tool's own layout, a plain copy of the
    // file would pass for a rewrite.
    ASSERT_NE(input, expected);
    const char* const commands[] = {"-set_keywords", "-delete_keywords"};
    const char* const scripts[] = {"", "Nothing to edit\n", "\n\n"};
    for (const char* command : commands) {
        for (const char* script : scripts) {
            SCOPED_TRACE(std::string(command) + " with script '" + script + "'");
            const Outcome run = run_script(command, input, script);
            EXPECT_EQ(run.result.exit_status, 0);
            EXPECT_EQ(run.result.err, "");
            EXPECT_EQ(run.output, expected);
        }
    }
}

// A range outside the record stops the run with exit status 1. Edits ahead of it may have printed
// their warnings or notices, but no file is written.
TEST(Keyword_Commands, refused_trace_range_writes_no_output) {
    struct Case {
        const char* name;
        const char* command;
        std::string script;
        std::string err;
    };
    // In the case with BAR, the expected text holds the warning for FOO and none for BAR, so the
    // range is checked before the keyword. Nothing is expected from the edit of UNITS behind it
    // either.
    const Case cases[] = {
        {"set beyond the last trace", "-set_keywords", "t 2 4 DATUM 1\n", set_index_message},
        {"set from trace 0", "-set_keywords", "t 0 1 DATUM 1\n", set_index_message},
        {"set first greater than last", "-set_keywords", "t 3 2 DATUM 1\n", set_index_message},
        {"set after a warning; the refused edit writes none", "-set_keywords",
         "f FOO x\nt 1 4 BAR y\nf UNITS z\n", fd_warning("FOO") + set_index_message},
        {"delete beyond the last trace", "-delete_keywords", "t 1 4 DELAY\n", delete_index_message},
        {"delete after a notice", "-delete_keywords", "f NOPE\nt 0 0 DELAY\nf UNITS\n",
         not_found("NOPE") + delete_index_message},
        // The script is read in order and the first failure wins: the broken edit after the
        // refused range is never read.
        {"set: refused range before a broken edit", "-set_keywords", "f FOO bar\nt 5 6 STACK 1\nt 1\n",
         fd_warning("FOO") + set_index_message},
        {"delete: refused range before a broken edit", "-delete_keywords", "f NOPE\nt 5 6 STACK\nt x\n",
         not_found("NOPE") + delete_index_message},
    };
    // Three traces are required here, because the expected messages contain the number 3 from
    // range_hint.
    const Bytes input = record_bytes({{"UNITS", "m"}}, {timing, timing, timing});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = run_script(c.command, input, c.script);
        EXPECT_EQ(run.result.exit_status, 1);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, c.err);
        EXPECT_FALSE(run.output_exists);
    }
}

TEST(Keyword_Commands, last_trace_is_accepted) {
    // Trace numbers read as unsigned numbers are: a plus sign, leading zeros, and a number
    // ending at its first non-digit.
    const char* const scripts[] = {"t 2 3 DATUM 5\n", "t +2 00003 DATUM 5\n", "t 2 3DATUM 5\n"};
    const Bytes input = record_bytes({}, {timing, timing, timing});
    Keywords datum = timing;
    datum["DATUM"] = "5";
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const Outcome run = run_script("-set_keywords", input, script);
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.output, record_bytes({}, {timing, datum, datum}));
    }
}

// A script that breaks its grammar is refused as a whole: one message naming the edit and its
// line, no edit applied (so no warning or notice from earlier edits), no output.
TEST(Keyword_Commands, broken_script_is_refused_with_nothing_applied) {
    struct Case {
        const char* name;
        const char* command;
        std::string script;
        int line;
    };
    // 4294967296 is 2^32, one more than 32 bits can hold. The last two cases put a refused range
    // behind the broken edit, and the single message must still name the line of the broken one.
    const Case cases[] = {
        {"set: t cut short after a warning edit", "-set_keywords", "f FOO x\nt 1", 2},
        {"set: f at the end", "-set_keywords", "f UNITS ft\nf", 2},
        {"set: t without its keyword", "-set_keywords", "f UNITS ft\nt 1 2\n", 2},
        {"set: first number is a word", "-set_keywords", "f UNITS ft\nt x 2 DELAY 1\n", 2},
        {"set: number beyond 32 bits", "-set_keywords", "t 1 4294967296 DELAY 1\n", 1},
        {"set: negative trace number", "-set_keywords", "t -1 2 DATUM 1\n", 1},
        {"delete: t cut short after a notice edit", "-delete_keywords", "f NOPE\nt 1 2\n", 2},
        {"delete: f at the end", "-delete_keywords", "f UNITS\nf  \n", 2},
        {"delete: last number is a word", "-delete_keywords", "f UNITS\nt 1 y DELAY\n", 2},
        {"set: broken edit before a refused range", "-set_keywords", "f FOO x\nt 1 -3 A 1\nt 5 6 B 1\n", 2},
        {"delete: broken edit before a refused range", "-delete_keywords", "f NOPE\nt\n+ 1 A\nt 0 0 B\n", 2},
    };
    const Bytes input = record_bytes({{"UNITS", "m"}}, {timing, timing, timing});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = run_script(c.command, input, c.script);
        EXPECT_EQ(run.result.exit_status, 1);
        EXPECT_EQ(run.result.out, "");
        // Several scripts open with an edit that would warn or give a notice by itself. Finding
        // neither text shows that those edits had no visible effect.
        EXPECT_EQ(run.result.err.find("WARNING"), std::string::npos) << run.result.err;
        EXPECT_EQ(run.result.err.find("not found"), std::string::npos) << run.result.err;
        // This has to come before the next check. On an empty string find returns npos and size()
        // - 1 wraps to the same value, so the comparison would hold with no message at all.
        ASSERT_FALSE(run.result.err.empty());
        // The first line break being the last character means that the message is exactly one
        // line.
        EXPECT_EQ(run.result.err.find('\n'), run.result.err.size() - 1) << run.result.err;
        EXPECT_NE(run.result.err.find("line " + std::to_string(c.line)), std::string::npos) << run.result.err;
        EXPECT_FALSE(run.output_exists);
    }
}

// A value that makes its string entry longer than the 16-bit length field can say is refused
// before anything is written, on the file descriptor block as on a trace.
TEST(Keyword_Commands, value_too_long_for_a_string_entry) {
    const Bytes input = record_bytes({}, {timing, timing});
    // 65600 characters exceed 65535, the largest number a 16-bit length can hold, before the
    // keyword is even counted.
    const std::string long_value(65600, 'x');
    const std::string scripts[] = {"f NOTE " + long_value + "\n", "t 2 2 NOTE " + long_value + "\n"};
    for (const std::string& script : scripts) {
        // Labels the case with the start of the script, which keeps the long value out of a
        // failure report.
        SCOPED_TRACE(script.substr(0, 10));
        const Outcome run = run_script("-set_keywords", input, script);
        EXPECT_EQ(run.result.exit_status, 1);
        EXPECT_FALSE(run.result.err.empty());
        // An absent file passes as well, since run_script leaves `output` empty when there is
        // nothing to read.
        EXPECT_EQ(run.output, Bytes{});
    }
    // The longest file descriptor value that fits: 2 + "NOTE" + blank + value + NUL = 65535 bytes.
    const std::string fits(65535 - 2 - 4 - 1 - 1, 'y');
    const Outcome run = run_script("-set_keywords", input, "f NOTE " + fits + "\n");
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.err, "");
    EXPECT_TRUE(run.output == record_bytes({{"NOTE", fits}}, {timing, timing}));
}

// Names the input again as the output in four ways: plainly, with a leading ./, through a
// subdirectory and through a symbolic link. Comparing the two words as text would catch just the
// first.
TEST(Keyword_Commands, same_file_as_input_and_output_is_refused) {
    const Bytes input = record_bytes({{"UNITS", "m"}}, {timing});
    const char* const commands[] = {"-set_keywords", "-delete_keywords"};
    const char* const outputs[] = {"rec.sg2", "./rec.sg2", "sub/../rec.sg2", "link.sg2"};
    for (const char* command : commands) {
        for (const char* output : outputs) {
            SCOPED_TRACE(std::string(command) + " -outfile " + output);
            Scratch_Dir dir;
            dir.write("rec.sg2", input);
            // The directory has to exist, or the path sub/../rec.sg2 would not resolve to the
            // input.
            std::filesystem::create_directory(dir.file("sub"));
            // The link's target is relative to the directory that holds the link, so it leads to
            // the record beside it.
            ASSERT_EQ(::symlink("rec.sg2", dir.file("link.sg2").c_str()), 0);
            // run_script is no use here because it fixes two different file names. The script is a
            // valid edit for both commands, changing UNITS or deleting it, so a command that went
            // ahead would alter the record.
            const Tool_Result r =
                run_tool({command, "-infile", "rec.sg2", "-outfile", output}, dir.path(), "f UNITS ft\n");
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(r.err.empty());
            // An output opened for writing too early would already have emptied the input, so the
            // refusal has to leave its bytes as they were.
            EXPECT_EQ(dir.read("rec.sg2"), input);
        }
    }
}

// A long script on a record of many traces must simply run through (the CTest timeout guards
// against work that grows with the whole record for every edit).
TEST(Keyword_Commands, long_script_on_many_traces) {
    constexpr std::size_t traces = 200;
    constexpr std::size_t lines = 20000;
    std::vector<Keywords> model(traces, timing);
    Keywords fd = {{"UNITS", "m"}};
    // Built before the loop, while the model still holds the unedited record. From there on the
    // script and the model are changed side by side, and the model gives the expected file.
    const Bytes input = record_bytes(fd, model);

    std::ostringstream script;
    script << "Generated edit script\n";
    // The fixed seed makes each run produce the same script, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken.
        return (seed >> 8) % n;
    };
    for (std::size_t i = 0; i < lines; ++i) {
        const std::uint32_t kind = next(10);
        const std::string value = "value " + std::to_string(i);
        // Of the ten kinds, 0 to 6 edit traces, 7 and 8 the file descriptor block, and 9 writes a
        // line that is no edit. That is roughly 14000, 4000 and 2000 of the 20000 lines.
        if (kind < 7) {
            std::uint32_t a = next(traces), b = next(traces);
            // Puts the ends in order, as a range with FIRST above LAST would be refused and end
            // the run. Kind 0 then narrows the range to a single trace.
            if (a > b) std::swap(a, b);
            if (kind == 0) b = a;
            // The prefix STACK keeps these keywords free of warnings, as CLIENT does for the
            // file's, and the test expects empty standard error. With 30 names, later edits often
            // overwrite earlier ones.
            const std::string keyword = "STACK_K" + std::to_string(next(30));
            // Indices from 0 are written as trace numbers from 1. The extra blanks around the
            // value must be trimmed, since the model stores it without them.
            script << "t " << a + 1 << ' ' << b + 1 << ' ' << keyword << "  " << value << " \n";
            for (std::uint32_t j = a; j <= b; ++j) model[j][keyword] = value;
        } else if (kind < 9) {
            const std::string keyword = "CLIENT_" + std::to_string(next(20));
            script << "f " << keyword << ' ' << value << "\r\n";
            fd[keyword] = value;
        } else {
            script << "comment line " << i << "\n";
        }
    }
    // The limit of 300 replaces the default of 60, and timed_out is checked first so that a slow
    // run is told apart from a wrong one.
    const Outcome run = run_script("-set_keywords", input, script.str(), 300);
    EXPECT_FALSE(run.result.timed_out);
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.err, "");
    EXPECT_TRUE(run.output == record_bytes(fd, model)) << "output differs from the edited record";
}
