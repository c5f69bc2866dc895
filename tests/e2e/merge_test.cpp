// -merge end to end: single traces collected from the files of a merge list on standard input,
// compared byte for byte with the record the builder lays out.

#include <cstdint>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/seg2_builder.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

using Picks = std::vector<std::pair<std::string, int>>;   // file, one-based trace

// Source records whose every trace can be told apart by its samples and its keywords.
//   a.sg2  5 traces, format 1      b.sg2  3 traces, format 2
//   c.sg2  1 trace,  format 4      d.sg2  2 traces, format 5, another sample count
std::map<std::string, Seg2_Builder> sources() {
    std::map<std::string, Seg2_Builder> files;
    auto record = [&](const std::string& name, const std::string& company) -> Seg2_Builder& {
        Seg2_Builder& b = files[name];
        b.keyword("COMPANY", company).keyword("UNITS", "m");
        return b;
    };
    auto trace = [](Seg2_Builder& b, int t) -> Trace_Desc& {
        return b.add_trace()
            .keyword("CHANNEL_NUMBER", std::to_string(t))
            .keyword("SAMPLE_INTERVAL", "0.001");
    };
    Seg2_Builder& a = record("a.sg2", "Alpha");
    for (int t = 1; t <= 5; ++t)
        trace(a, t).int16_samples({static_cast<std::int16_t>(100 + t), static_cast<std::int16_t>(-t), 0});
    Seg2_Builder& b = record("b.sg2", "Bravo");
    for (int t = 1; t <= 3; ++t) trace(b, t).int32_samples({200000 + t, -t, 7});
    trace(record("c.sg2", "Charlie"), 1).float32_samples({0.25f, -0.5f, 1.0f});
    Seg2_Builder& d = record("d.sg2", "Delta");
    for (int t = 1; t <= 2; ++t) trace(d, t).float64_samples({1.0 * t, 2.0, 3.0, 4.0, 5.0, 6.0, -7.0});
    return files;
}

void write_sources(const Scratch_Dir& dir, const std::map<std::string, Seg2_Builder>& files) {
    for (const auto& [name, b] : files) dir.write(name, b.bytes());
}

// The merged record: the first pick's file descriptor block, then the picked traces in order.
Bytes merged(const std::map<std::string, Seg2_Builder>& files, const Picks& picks) {
    Seg2_Builder out = files.at(picks.at(0).first);
    out.traces.clear();
    for (const auto& [name, t] : picks) out.traces.push_back(files.at(name).traces.at(t - 1));
    return out.bytes();
}

Tool_Result merge(const Scratch_Dir& dir, const std::string& list, const std::string& out = "out.sg2") {
    return run_tool({"-merge", "-outfile", out}, dir.path(), list);
}

bool holds_no_bytes(const Scratch_Dir& dir, const std::string& name) {
    return !dir.exists(name) || dir.read(name).empty();
}

}  // namespace

// The first file is reduced to its selected trace and keeps its file descriptor block; each
// later pair appends its trace, whatever its format or sample count, a file named twice
// giving each of its traces in list order.
TEST(Merge, CollectsSelectedTracesInListOrder) {
    struct Case {
        const char* name;
        const char* list;
        Picks picks;
    };
    const Case cases[] = {
        {"one_pair", "File Trace No.\na.sg2 1\n", {{"a.sg2", 1}}},
        {"first_of_five", "No. a.sg2 1 b.sg2 2", {{"a.sg2", 1}, {"b.sg2", 2}}},
        {"last_of_five", "No. a.sg2 5 b.sg2 2", {{"a.sg2", 5}, {"b.sg2", 2}}},
        {"middle_of_five", "No. a.sg2 3 b.sg2 1", {{"a.sg2", 3}, {"b.sg2", 1}}},
        {"one_trace_first_file", "No. c.sg2 1 a.sg2 4 a.sg2 2", {{"c.sg2", 1}, {"a.sg2", 4}, {"a.sg2", 2}}},
        {"same_file_in_two_later_pairs", "No. a.sg2 2 b.sg2 2 b.sg2 3",
         {{"a.sg2", 2}, {"b.sg2", 2}, {"b.sg2", 3}}},
        {"first_file_named_again", "No. a.sg2 3 a.sg2 3 a.sg2 1", {{"a.sg2", 3}, {"a.sg2", 3}, {"a.sg2", 1}}},
        {"other_formats_and_sample_counts", "No. b.sg2 3 d.sg2 2 c.sg2 1 a.sg2 5",
         {{"b.sg2", 3}, {"d.sg2", 2}, {"c.sg2", 1}, {"a.sg2", 5}}},
        {"heading_with_near_misses", "Merge No No.x no. No.. 1 2 3 No.\n\tb.sg2\t1\r\n  a.sg2 2 \n",
         {{"b.sg2", 1}, {"a.sg2", 2}}},
    };
    const auto files = sources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        write_sources(dir, files);

        const Tool_Result r = merge(dir, c.list);

        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(dir.read("out.sg2"), merged(files, c.picks));
    }
}

// Trace numbers that name no trace, files that cannot be read, and lists that break their
// grammar: the message on standard error, exit 1, nothing in the output.
TEST(Merge, RefusedListsWriteNothing) {
    struct Case {
        const char* name;
        std::string list;
        std::string message;   // empty: wording of the tool's choice, not empty
    };
    std::string over_the_limit = "No.\n";   // one pair more than a file holds, then a broken one
    for (int i = 0; i < 16384; ++i) over_the_limit += "a.sg2 1\n";
    over_the_limit += "b.sg2\n";
    const std::string trace_index = "Class: seg2record. Function: get_trace_block. Error in trace index.\n";
    const std::string delete_index = "Class: seg2record. Function: delete_traces. Error in trace indices.\n";
    const Case cases[] = {
        {"later_trace_zero", "No. a.sg2 1 b.sg2 0",
         "The merge list asks for trace 0 of b.sg2, which has 3 traces.\n" + trace_index},
        {"later_trace_beyond_last", "No. a.sg2 1 b.sg2 4",
         "The merge list asks for trace 4 of b.sg2, which has 3 traces.\n" + trace_index},
        {"later_trace_beyond_after_good_ones", "No. a.sg2 1 b.sg2 1 c.sg2 2 b.sg2 3",
         "The merge list asks for trace 2 of c.sg2, which has 1 trace.\n" + trace_index},
        {"first_trace_beyond_last", "No. a.sg2 6 b.sg2 1",
         "The merge list asks for trace 6 of a.sg2, which has 5 traces.\n" + delete_index},
        {"first_trace_beyond_one_trace_file", "No. c.sg2 2",
         "The merge list asks for trace 2 of c.sg2, which has 1 trace.\n" + delete_index},
        {"first_trace_zero", "No. a.sg2 0 b.sg2 1",
         "The merge list asks for trace 0 of a.sg2, which has 5 traces.\n" + delete_index},
        {"later_file_missing", "No. a.sg2 1 missing.sg2 1",
         "Cannot open the input file missing.sg2: No such file or directory\n"},
        {"first_file_missing", "No. missing.sg2 1 a.sg2 1",
         "Cannot open the input file missing.sg2: No such file or directory\n"},
        {"later_file_a_directory", "No. a.sg2 1 . 1", "Cannot open the input file .: Is a directory\n"},
        {"no_pair_after_heading", "File Trace No.\n", "The number of traces must be >= 1.\n"},
        {"empty_input", "", ""},
        {"no_heading_end", "File Trace\na.sg2 1\n", ""},
        {"file_name_without_number", "No. a.sg2 1 b.sg2", ""},
        {"trace_number_not_a_number", "No. a.sg2 1 b.sg2 two", ""},
        {"trace_number_beyond_32_bits", "No. a.sg2 1 b.sg2 99999999999",
         "The merge list names the file b.sg2 with the trace number 99999999999, beyond the range of 0 to "
         "4294967295. No record was written.\n"},
        {"trace_number_negative", "No. a.sg2 -1 b.sg2 1",
         "The merge list names the file a.sg2 with the trace number -1, beyond the range of 0 to 4294967295. No "
         "record was written.\n"},
        {"more_pairs_than_a_file_holds", over_the_limit,
         "The record holds 16384 traces; a SEG-2 file holds at most 16383.\n"},
        {"trace_number_in_32_bits_beyond_the_file", "No. a.sg2 1 b.sg2 4294967295",
         "The merge list asks for trace 4294967295 of b.sg2, which has 3 traces.\n" + trace_index},
    };
    const auto files = sources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_Dir dir;
        write_sources(dir, files);

        const Tool_Result r = merge(dir, c.list);

        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, "");
        if (!c.message.empty())
            EXPECT_EQ(r.err, c.message);
        else
            EXPECT_NE(r.err, "");
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_TRUE(holds_no_bytes(dir, "out.sg2"));
    }
}

// A listed file that is the output, however it is spelled and wherever it stands in the list,
// is refused before the output is opened: the output keeps its bytes.
TEST(Merge, ListedFileThatIsTheOutputIsRefused) {
    const char* const lists[] = {
        "No. out.sg2 1 a.sg2 1",
        "No. a.sg2 1 b.sg2 2 out.sg2 2",
        "No. a.sg2 1 ./out.sg2 1",
        "No. a.sg2 1 sub/../out.sg2 3",
        "No. a.sg2 1 link.sg2 1",
        "No. a.sg2 1 out.sg2",   // the list breaks off after naming it: still a listed file
    };
    const auto files = sources();
    const Bytes old = files.at("b.sg2").bytes();
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        Scratch_Dir dir;
        write_sources(dir, files);
        dir.write("out.sg2", old);
        ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
        ASSERT_EQ(::link(dir.file("out.sg2").c_str(), dir.file("link.sg2").c_str()), 0);

        const Tool_Result r = merge(dir, list);

        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_TRUE(dir.read("out.sg2") == old) << "the output file was changed";
    }
}

// A long list over a few files: every pair gives its own trace, in list order.
TEST(Merge, LongListOverTwentyFiles) {
    std::map<std::string, Seg2_Builder> files;
    for (int f = 0; f < 20; ++f) {
        Seg2_Builder& b = files["f" + std::to_string(f) + ".sg2"];
        b.keyword("UNITS", "m");
        for (int t = 1; t <= 10; ++t)
            b.add_trace()
                .keyword("CHANNEL_NUMBER", std::to_string(t))
                .int16_samples({static_cast<std::int16_t>(f * 100 + t), static_cast<std::int16_t>(t)});
    }
    Picks picks;
    std::string list = "File Trace No.\n";
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "f" + std::to_string(i % 20) + ".sg2";
        const int t = (i / 20) % 10 + 1;
        picks.emplace_back(name, t);
        list += name + " " + std::to_string(t) + "\n";
    }
    Scratch_Dir dir;
    write_sources(dir, files);

    const Tool_Result r = merge(dir, list);

    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(dir.read("out.sg2") == merged(files, picks));
}
