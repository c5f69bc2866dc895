// The text inputs a user writes by hand (station tables, picks files): numbers are decimal
// numbers, a byte order mark is skipped, a value echoed in a message is cut short, and a line
// is refused by its length before it is held whole.

#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "formats/pick_file.h"
#include "ops/station_tables.h"
#include "ops/text_lines.h"

namespace {

// Gives the message of the refusal, or an empty string when the table was read. Only
// std::invalid_argument is caught, so another exception type escapes and fails the test that
// called.
std::string station_refusal(const std::string& text) {
    std::istringstream in(text);
    try {
        read_station_table(in, "s.txt");
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// Works as station_refusal does, for a picks file.
std::string picks_refusal(const std::string& text) {
    std::istringstream in(text);
    try {
        read_pick_file(in, "p.csv");
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

TEST(TextInputs, StationCoordinatesAreDecimalNumbers) {
    const struct {
        const char* line;
        const char* refusal;  // empty: read
    } cases[] = {
        {"1 10.5 -2 3e2", ""},
        {"1 .5 +2. 1E-3", ""},
        {"1 nan 0 0", "The table s.txt, line 2: the coordinate \"nan\" is not a number."},
        {"1 0 inf 0", "The table s.txt, line 2: the coordinate \"inf\" is not a number."},
        {"1 0 0 -Infinity", "The table s.txt, line 2: the coordinate \"-Infinity\" is not a number."},
        {"1 0x1p3 0 0", "The table s.txt, line 2: the coordinate \"0x1p3\" is not a number."},
        {"1 1e999 0 0", "The table s.txt, line 2: the coordinate \"1e999\" is not a number."},
        {"1 1e 0 0", "The table s.txt, line 2: the coordinate \"1e\" is not a number."},
        {"1 . 0 0", "The table s.txt, line 2: the coordinate \".\" is not a number."},
    };
    for (const auto& c : cases) EXPECT_EQ(station_refusal(std::string("station x y z\n") + c.line + "\n"), c.refusal) << c.line;
}

TEST(TextInputs, PickTimesAreDecimalNumbers) {
    const struct {
        const char* time;
        const char* refusal;
    } cases[] = {
        {"0.0125", ""},
        {"1e-3", ""},
        {"nan", "The picks file p.csv, line 2: the time \"nan\" is not a number of seconds."},
        {"inf", "The picks file p.csv, line 2: the time \"inf\" is not a number of seconds."},
        {"0x1p-4", "The picks file p.csv, line 2: the time \"0x1p-4\" is not a number of seconds."},
        {"1e400", "The picks file p.csv, line 2: the time \"1e400\" is not a number of seconds."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picks_refusal(std::string("file,trace,time\na.dat,1,") + c.time + "\n"), c.refusal) << c.time;
}

TEST(TextInputs, AByteOrderMarkAtTheStartIsSkipped) {
    std::istringstream table("\xEF\xBB\xBFstation,x,y,z\r\n1,10,0,0\r\n");
    const Station_Table stations = read_station_table(table, "s.csv");
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations.at(1).x, "10");
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows it: joined, \xBF7 would be read as one escape. The f of "file" below needs the same
    // split.
    std::istringstream table_without_header("\xEF\xBB\xBF" "7 1 2 3\n");
    EXPECT_EQ(read_station_table(table_without_header, "s.txt").at(7).z, "3");
    std::istringstream picks("\xEF\xBB\xBF" "file,trace,time\r\na.dat,2,0.5\r\n");
    const Pick_File read = read_pick_file(picks, "p.csv");
    ASSERT_EQ(read.sets.size(), 1u);
    EXPECT_EQ(read.sets[0].lines.at(0).trace, 2u);
    // Only at the very start: a mark on a later line is a byte of that line.
    EXPECT_EQ(station_refusal("station x y z\n\xEF\xBB\xBF" "1 0 0 0\n"),
              "The table s.txt, line 2: the station \"\xEF\xBB\xBF" "1\" is not a whole number.");
}

TEST(TextInputs, AValueEchoedIsCutTo40Characters) {
    const std::string long_value(100, '7');
    const std::string shown = long_value.substr(0, 37) + "...";
    EXPECT_EQ(shown.size(), 40u);
    EXPECT_EQ(station_refusal("1 x" + long_value + " 0 0\n"),
              "The table s.txt, line 1: the coordinate \"x" + long_value.substr(0, 36) + "...\" is not a number.");
    EXPECT_EQ(picks_refusal("file,trace,time\na.dat,1,x" + long_value + "\n"),
              "The picks file p.csv, line 2: the time \"x" + long_value.substr(0, 36) + "...\" is not a number of seconds.");
    EXPECT_EQ(picks_refusal("file,trace,time\na.dat,-" + long_value + ",0\n"),
              "The picks file p.csv, line 2: the trace \"-" + long_value.substr(0, 36) + "...\" is not a trace number.");
    // The limit itself: 40 characters are kept whole, while 41 are cut to 37 and three dots, which
    // is 40 again.
    EXPECT_EQ(echoed(std::string(40, 'a')), std::string(40, 'a'));
    EXPECT_EQ(echoed(std::string(41, 'a')), std::string(37, 'a') + "...");
}

TEST(TextInputs, ALongLineOrANulByteIsRefusedByItsLine) {
    const std::string longest(longest_text_line, ' ');
    // The first seven characters replace seven of the spaces, so the line is exactly
    // longest_text_line long. The carriage return before the newline must not count towards the
    // limit.
    EXPECT_EQ(station_refusal("1 0 0 0" + longest.substr(7) + "\r\n"), "");
    EXPECT_EQ(station_refusal("1 0 0 0\n1 0 0 0" + longest + "\n"),
              "The table s.txt, line 2: the line is longer than 65536 bytes.");
    // One byte over the limit is enough for a refusal.
    EXPECT_EQ(picks_refusal("file,trace,time\n" + longest + "x\n"),
              "The picks file p.csv, line 2: the line is longer than 65536 bytes.");
    // The length is given because a string built from the bare literal would end at the NUL: 8
    // bytes for the first line and 9 for the second make 17.
    EXPECT_EQ(station_refusal(std::string("1 0 0 0\n2 0\0 0 0\n", 17)), "The table s.txt, line 2: the line holds a NUL byte.");
    EXPECT_EQ(picks_refusal(std::string("file,trace,time\na\0,1,0\n", 24)),
              "The picks file p.csv, line 2: the line holds a NUL byte.");
}

}  // namespace
