// The merge list grammar, and merging with records held in memory.

#include "cli/merge_list.h"

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "seg2/seg2record.h"

namespace {

// Reads a list from a string. A refused list leaves as the exception of read_merge_list, which the
// refusal test relies on.
std::vector<Merge_Pair> parse(const std::string& text) {
    std::istringstream in(text);
    return read_merge_list(in);
}

// Records whose traces are told apart by their first sample: 100 x file + trace number.
//   a: 5 traces   b: 3 traces   c: 1 trace
std::map<std::string, seg2record> records() {
    std::map<std::string, seg2record> m;
    const std::pair<const char*, int> shapes[] = {{"a", 5}, {"b", 3}, {"c", 1}};
    // Counts the files from 1 in the order of `shapes`. first_sample derives the same number from
    // the letter, so names must stay single letters from a onwards without gaps.
    int file = 1;
    for (const auto& [name, n] : shapes) {
        seg2record& r = m[name];
        // COMPANY differs from record to record and UNITS does not, so COMPANY shows whose file
        // descriptor keywords a merged record holds.
        r.set_keyword("COMPANY", name);
        r.set_keyword("UNITS", "m");
        for (int t = 1; t <= n; ++t) {
            Trace_Parameters p;
            p.number_of_samples = 2;
            p.sample_interval = 0.001;
            p.number_of_stacks = 1;
            p.descaling_factor = 1;
            // The second sample is the record's trace count. Trace 4 of a starts with 104, trace 3
            // of b with 203 and the trace of c with 301, all exact as floats and therefore fit to
            // be compared for equality.
            const float samples[2] = {static_cast<float>(100 * file + t), static_cast<float>(n)};
            r.add_trace(p, samples);
        }
        ++file;
    }
    return m;
}

// The value records() put first in that trace: for trace 2 of b, 100 * 2 + 2 = 202.
float first_sample(const std::string& file, int trace) {
    return static_cast<float>(100 * (file[0] - 'a' + 1) + trace);
}

// Stands in for reading from disk. The loader holds a reference to the map, which must outlive it,
// and hands out copies, so a merge that cuts down its record leaves the map whole for the next
// case.
Record_Loader loader_of(const std::map<std::string, seg2record>& m) {
    return [&m](const std::string& file, seg2record& into) {
        auto it = m.find(file);
        if (it == m.end()) throw std::invalid_argument("no record " + file);
        into = it->second;
    };
}

// Turns a refusal into text that can be compared. Only std::invalid_argument is caught; another
// exception passes through and fails the test.
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace

// All words up to the first one that is exactly "No." are heading; from there on the words are
// taken in pairs of file name and trace number. In "No. No. 2 a 1" the second "No." is thus a file
// name, and names like "No.x" or "no." do not end the heading.
TEST(ReadMergeList, SkipsHeadingAndReadsPairs) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::pair<std::string, std::uint32_t>> pairs;
    };
    const Case cases[] = {
        {"heading_then_lines", "File   Trace No.\nshot1.sg2 3\nshot2.sg2 12\n", {{"shot1.sg2", 3}, {"shot2.sg2", 12}}},
        {"near_misses_in_heading", "No No.x no. No.. 7 No.\na 1", {{"a", 1}}},
        {"later_no_is_a_file_name", "No. No. 2 a 1", {{"No.", 2}, {"a", 1}}},
        {"any_white_space", "No.\ta\v1\fb\r\n2 \t\n", {{"a", 1}, {"b", 2}}},
        {"names_with_any_bytes", "No. ../x/r\xc3\xa9.sg2 4294967295", {{"../x/r\xc3\xa9.sg2", 4294967295u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Merge_Pair> got = parse(c.text);
        ASSERT_EQ(got.size(), c.pairs.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].file, c.pairs[i].first);
            EXPECT_EQ(got[i].trace, c.pairs[i].second);
        }
    }
}

// A list is refused when no "No." ends its heading, when a file name has no number after it, or
// when that number is a word. Good pairs before the fault, such as "a 1", do not save it.
TEST(ReadMergeList, RefusesListCutShortOrBroken) {
    const char* const texts[] = {
        "",
        "File Trace\na 1\n",
        "No. a 1 b",
        "No. a",
        "No. a 1 b two",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), std::invalid_argument);
    }
}

// The first pair's record is reduced to its trace and keeps its file descriptor keywords; later
// pairs append their traces in list order.
TEST(MergeTraces, ReducesFirstRecordAndAppendsInListOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> picks;
    };
    const Case cases[] = {
        {"one_pair", {{"a", 1}}},
        {"first_of_five", {{"a", 1}, {"b", 2}}},
        {"last_of_five", {{"a", 5}, {"b", 2}}},
        {"middle_of_five", {{"a", 3}, {"c", 1}}},
        {"one_trace_first_record", {{"c", 1}, {"a", 4}, {"a", 2}}},
        {"same_record_twice_later", {{"b", 1}, {"a", 2}, {"a", 4}}},
        {"first_record_again", {{"a", 3}, {"a", 3}, {"a", 5}}},
    };
    // Shared by all cases, which works because the loader only copies from it.
    const auto m = records();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Merge_Pair> pairs;
        for (const auto& [file, t] : c.picks) pairs.push_back({file, static_cast<std::uint32_t>(t)});
        seg2record result;

        merge_traces(result, pairs, loader_of(m));

        // Appending traces of other files must not bring their keywords along: after {"c", 1},
        // {"a", 4} the COMPANY is still c.
        EXPECT_EQ(result.strings.entries(), m.at(c.picks[0].first).strings.entries());
        ASSERT_EQ(result.traces.size(), c.picks.size());
        // The count, the pointer list and the trace list must agree after the first record is cut
        // down and again after each append.
        EXPECT_EQ(static_cast<std::size_t>(result.number_of_traces), c.picks.size());
        EXPECT_EQ(result.trace_pointers.size(), c.picks.size());
        for (std::size_t i = 0; i < c.picks.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(result.traces[i].samples_float32.size(), 2u);
            // The case first_record_again matters most here: the first pair reduces a to its trace
            // 3, yet the later pairs ask for traces 3 and 5 of the full file. The samples must be
            // 103, 103 and 105, so later pairs must not be served from the reduced record.
            EXPECT_EQ(result.traces[i].samples_float32[0], first_sample(c.picks[i].first, c.picks[i].second));
        }
    }
}

// Trace numbers run from 1 to the file's own trace count. The count in the message is that of the
// file, also for the first pair, whose record would be cut down to one trace.
TEST(MergeTraces, RefusesTraceNumbersThatNameNoTrace) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::uint32_t>> pairs;
        std::string message;   // empty: any message
    };
    // The line that says which trace of which file was asked for, then the index message.
    const std::string trace_index = "\nClass: seg2record. Function: get_trace_block. Error in trace index.";
    // The first pair is refused while its record is reduced, by delete_traces, and later pairs
    // while their trace is fetched, by get_trace_block. Hence two endings for the same mistake.
    const std::string indices = "\nClass: seg2record. Function: delete_traces. Error in trace indices.";
    const Case cases[] = {
        {"later_zero", {{"a", 1}, {"b", 0}}, "The merge list asks for trace 0 of b, which has 3 traces." + trace_index},
        {"later_beyond_last", {{"a", 1}, {"b", 4}},
         "The merge list asks for trace 4 of b, which has 3 traces." + trace_index},
        {"later_far_beyond", {{"a", 1}, {"c", 4294967295u}},
         "The merge list asks for trace 4294967295 of c, which has 1 trace." + trace_index},
        {"first_beyond_last", {{"a", 6}}, "The merge list asks for trace 6 of a, which has 5 traces." + indices},
        {"first_beyond_one_trace_record", {{"c", 2}, {"a", 1}},
         "The merge list asks for trace 2 of c, which has 1 trace." + indices},
        {"first_zero", {{"a", 0}, {"b", 1}}, "The merge list asks for trace 0 of a, which has 5 traces." + indices},
        {"first_zero_one_trace_record", {{"c", 0}},
         "The merge list asks for trace 0 of c, which has 1 trace." + indices},
        {"loader_refuses", {{"a", 1}, {"missing", 1}}, "no record missing"},
    };
    const auto m = records();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Merge_Pair> pairs;
        for (const auto& [file, t] : c.pairs) pairs.push_back({file, t});
        seg2record result;
        const std::string what = message_of([&] { merge_traces(result, pairs, loader_of(m)); });
        if (!c.message.empty())
            EXPECT_EQ(what, c.message);
        else
            EXPECT_NE(what, "(nothing thrown)");
    }
}

// A file named again and again is read once, and each trace of the result knows the offset it
// came from in its file, so that its samples can be read there when the result is written.
TEST(MergeTraces, ReadsEachFileOnceAndTellsWhereEachTraceLies) {
    auto m = records();
    for (auto& [name, r] : m)
        for (std::size_t t = 0; t < r.trace_pointers.size(); ++t)
            r.trace_pointers[t] = static_cast<std::uint32_t>(1000 * (name[0] - 'a' + 1) + t + 1);
    std::map<std::string, int> reads;
    const Record_Loader counting = [&](const std::string& file, seg2record& into) {
        ++reads[file];
        into = m.at(file);
    };
    // The files alternate, so keeping just the record read last would not do: a is asked for
    // first, third and fifth, and must still be loaded once.
    const std::vector<Merge_Pair> pairs = {{"a", 2}, {"b", 3}, {"a", 5}, {"c", 1}, {"a", 1}, {"b", 1}};
    seg2record result;
    std::vector<std::uint32_t> sources;

    // The fourth argument is optional and receives one offset per pair, in list order. The other
    // merge tests leave it out.
    merge_traces(result, pairs, counting, &sources);

    EXPECT_EQ(reads, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
    ASSERT_EQ(sources.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(i);
        // For the pair b 3 this expects 1000 * 2 + 3 = 2003, the offset in b's own file and not a
        // place in the merged record.
        EXPECT_EQ(sources[i], 1000u * static_cast<std::uint32_t>(pairs[i].file[0] - 'a' + 1) + pairs[i].trace);
        EXPECT_EQ(result.traces[i].samples_float32.at(0), first_sample(pairs[i].file, static_cast<int>(pairs[i].trace)));
    }
}
