// The shot number rule and the station tables' grammar, on records and texts made here.

#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ops/shot_number.h"
#include "ops/station_tables.h"
#include "seg2/seg2record.h"
#include "support/expectations.h"

namespace {

// An empty argument means that the keyword is not set at all, rather than set to an empty value.
// The shot numbers go to the first trace and to the file descriptor block.
seg2record record_with(const std::string& trace_shot, const std::string& file_shot, const std::string& raw,
                       bool raw_in_trace = true) {
    seg2record r;
    r.traces.emplace_back();
    r.trace_pointers.push_back(0);
    r.number_of_traces = 1;
    if (!trace_shot.empty()) r.traces[0].strings.set_keyword("SHOT_SEQUENCE_NUMBER", trace_shot);
    if (!file_shot.empty()) r.strings.set_keyword("SHOT_SEQUENCE_NUMBER", file_shot);
    // The conditional picks the block that receives RAW_RECORD, so one helper covers both places
    // where the rule looks for it.
    if (!raw.empty()) (raw_in_trace ? r.traces[0].strings : r.strings).set_keyword("RAW_RECORD", raw);
    return r;
}

// A source that yields no whole number is passed over, so "12a" in the trace gives way to the file
// descriptor's 13. From RAW_RECORD the last run of digits in the file name counts, without folder
// and extension: "/data/line2/shot17b.sg2" gives 17, neither the 2 of line2 nor that of sg2.
TEST(ShotNumber, TraceOneThenFileDescriptorThenRawRecord) {
    const struct {
        const char* what;
        std::string trace, file, raw;
        bool raw_in_trace;
        std::optional<long long> expected;
    } cases[] = {
        {"trace 1's", "12", "13", "1041.DAT", true, 12},
        {"the file descriptor's", "", "13", "1041.DAT", true, 13},
        {"a trace value that is no whole number", "12a", "13", "", true, 13},
        {"a whole number written as a decimal", " 12.0 ", "", "", true, 12},
        {"RAW_RECORD's digits", "", "", "1041.DAT", true, 1041},
        {"a DOS path", "", "", "C:\\DATA2017\\1041.DAT", true, 1041},
        {"the last run of digits", "", "", "/data/line2/shot17b.sg2", true, 17},
        {"RAW_RECORD of the file descriptor", "", "", "0099.dat", false, 99},
        {"digits only in the folder", "", "", "D:\\2017\\notes.txt", true, std::nullopt},
        {"nothing", "", "", "", true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(record_shot_number(record_with(c.trace, c.file, c.raw, c.raw_in_trace)), c.expected) << c.what;
}

TEST(StationTables, TextAndCsvWithHeaderAndComments) {
    std::istringstream csv("station,x,y,z\r\n007, 1.50 ,2,3e2\n\n# a comment\n8,4,5,6 # the last one\n");
    const Station_Table t = read_station_table(csv, "r.csv");
    ASSERT_EQ(t.size(), 2u);
    // Coordinates are kept as the words of the table, stripped of blanks around them, so 1.50 and
    // 3e2 are not rewritten. The key is a number, which makes 007 station 7.
    EXPECT_EQ(t.at(7).location(), "1.50 2 3e2");
    EXPECT_EQ(t.at(8).location(), "4 5 6");
    EXPECT_EQ(t.at(8).line, 5u);
    std::istringstream text("  -3\t10 0 0\n+4 11 0 0\n");
    const Station_Table u = read_station_table(text, "s.txt");
    EXPECT_EQ(u.at(-3).x, "10");
    EXPECT_EQ(u.at(4).x, "11");
    // The folder is dropped from the file name, so "day/a.dat" is found under "a.dat".
    std::istringstream shots("file station\nday/a.dat 7\nb.dat,8\n");
    const Shot_Station_Table s = read_shot_station_table(shots, "shots.txt");
    EXPECT_EQ(s.at("a.dat"), 7);
    EXPECT_EQ(s.at("b.dat"), 8);
}

// Messages name the table and the line. In "1,0,,0" the empty field counts as a word, so the
// complaint is about the coordinate and not the number of words. Stations are compared as numbers,
// which makes 007 a repetition of 7.
TEST(StationTables, Refusals) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 0 0 0\nx 1 1 1\n", "The table t.txt, line 2: the station \"x\" is not a whole number."},
        {"1 0 0\n", "The table t.txt, line 1: expected station, x, y and z, found 3 words."},
        {"1,0,,0\n", "The table t.txt, line 1: the coordinate \"\" is not a number."},
        {"1 0 0 north\n", "The table t.txt, line 1: the coordinate \"north\" is not a number."},
        {"7 0 0 0\n007 1 1 1\n", "The table t.txt, line 2: station 7 is given again (first on line 1)."},
        {"1.5 0 0 0\n", "The table t.txt, line 1: the station \"1.5\" is not a whole number."},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        seg2test::expect_invalid_argument([&] { read_station_table(in, "t.txt"); }, c.message);
    }
    // A decimal such as 7.0 passes because its value is whole; hexadecimal notation and a lone
    // sign do not.
    for (const char* s : {"7", "007", "+7", "7.0", " 7 "}) EXPECT_EQ(station_number(s), 7) << s;
    for (const char* s : {"7.5", "7a", "", "0x7", "-"}) EXPECT_FALSE(station_number(s).has_value()) << s;
}

}  // namespace
