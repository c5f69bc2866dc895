// The picks CSV that -plot -picks reads: records interleaved line by line, names relative to the
// CSV's folder, and a byte order mark at the start.

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "formats/pick_file.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

TEST(PickFile, InterleavedRecordsAreGatheredByFile) {
    std::istringstream in(
        "\xEF\xBB\xBF" "file,trace,time,quality\r\n"
        "a.sg2,1,0.010,0.9\r\n"
        "b.sg2,1,0.020,0.8\r\n"
        "a.sg2,2,,\r\n"
        "b.sg2,2,0.021,0.7\r\n"
        "a.sg2,3,0.012,0.5\r\n");
    const Pick_File picks = read_pick_file(in, "p.csv");
    ASSERT_EQ(picks.sets.size(), 2u);
    EXPECT_EQ(picks.sets[0].file, "a.sg2");
    EXPECT_EQ(picks.sets[1].file, "b.sg2");
    ASSERT_EQ(picks.sets[0].lines.size(), 3u);
    ASSERT_EQ(picks.sets[1].lines.size(), 2u);
    EXPECT_EQ(picks.sets[0].lines[0].trace, 1u);
    EXPECT_DOUBLE_EQ(picks.sets[0].lines[0].time, 0.010);
    EXPECT_FALSE(picks.sets[0].lines[1].picked);
    EXPECT_EQ(picks.sets[0].lines[2].trace, 3u);
    EXPECT_DOUBLE_EQ(picks.sets[0].lines[2].time, 0.012);
    EXPECT_EQ(picks.sets[1].lines[1].trace, 2u);
    EXPECT_DOUBLE_EQ(picks.sets[1].lines[1].time, 0.021);
}

// Two records of one name in two folders: the CSV's relative name, taken from the CSV's own
// folder, tells them apart.
TEST(PickFile, NamesRelativeToTheCsvFolder) {
    Scratch_Dir dir;
    std::filesystem::create_directories(dir.file("picks"));
    std::filesystem::create_directories(dir.file("day1"));
    std::filesystem::create_directories(dir.file("day2"));
    dir.write("day1/shot.sg2", std::string("one"));
    dir.write("day2/shot.sg2", std::string("two"));
    std::istringstream in("file,trace,time\n../day1/shot.sg2,1,0.01\n../day2/shot.sg2,1,0.02\n");
    const Pick_File picks = read_pick_file(in, dir.file("picks/p.csv"));
    EXPECT_EQ(picks_for_record(picks, dir.file("picks/p.csv"), dir.file("day2/shot.sg2")).file, "../day2/shot.sg2");
    EXPECT_EQ(picks_for_record(picks, dir.file("picks/p.csv"), dir.file("day1/shot.sg2")).file, "../day1/shot.sg2");
    std::filesystem::create_directories(dir.file("day3"));
    dir.write("day3/shot.sg2", std::string("three"));
    try {
        picks_for_record(picks, dir.file("picks/p.csv"), dir.file("day3/shot.sg2"));
        ADD_FAILURE() << "picked by its name alone";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("has picks of more than one record named shot.sg2"), std::string::npos);
    }
}

}  // namespace
