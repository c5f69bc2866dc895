// The list of records: a path of the longest length the lines hold, with either line end, is a
// path; one byte more is refused by its length; NUL bytes are refused by their line.

#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "files/record_list.h"

namespace {

std::string refusal(const std::string& text) {
    std::istringstream in(text);
    try {
        read_record_list(in, "day.list");
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

TEST(RecordList, TheLongestPathWithEitherLineEnd) {
    const std::string longest(4096, 'a');
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
        std::istringstream in("first.sg2\r\n" + longest + end + "last.sg2\n");
        const auto records = read_record_list(in, "day.list");
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[1].as_given, longest);
        EXPECT_EQ(records[2].as_given, "last.sg2");
        EXPECT_EQ(records[2].line, 3u);
    }
    std::istringstream at_the_end("first.sg2\n" + longest);
    EXPECT_EQ(read_record_list(at_the_end, "day.list").at(1).as_given, longest);
    const std::string too_long = "Line 2 of the list day.list is longer than 4096 bytes, the longest path the system takes.";
    EXPECT_EQ(refusal("a.sg2\n" + longest + "b\r\n"), too_long);
    EXPECT_EQ(refusal("a.sg2\n" + longest + "b\n"), too_long);
    EXPECT_EQ(refusal("a.sg2\n" + longest + "\r\r\n"), too_long);
    EXPECT_EQ(refusal("a.sg2\n" + std::string(100 << 20, 'x')), too_long);
}

TEST(RecordList, ANulByteIsRefusedByItsLine) {
    EXPECT_EQ(refusal(std::string("a.sg2\nb\0.sg2\r\n", 15)), "Line 2 of the list day.list holds a NUL byte.");
    EXPECT_EQ(refusal(std::string("# a comment \0\n", 14)), "Line 1 of the list day.list holds a NUL byte.");
}

}  // namespace
