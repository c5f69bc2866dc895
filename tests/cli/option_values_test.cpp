// Option values are words of the command line's grammar, read without regard to case.

#include "cli/options.h"

#include <gtest/gtest.h>

TEST(Option_Values, case_is_ignored_and_nothing_else) {
    EXPECT_TRUE(equals_ignoring_case("AGC", "agc"));
    EXPECT_TRUE(equals_ignoring_case("Trace", "trace"));
    EXPECT_TRUE(equals_ignoring_case("", ""));
    EXPECT_FALSE(equals_ignoring_case("agc ", "agc"));
    EXPECT_FALSE(equals_ignoring_case("ag", "agc"));
    EXPECT_FALSE(equals_ignoring_case("\xC4gc", "\xE4gc"));  // Latin-1 letters are not folded
    EXPECT_EQ(choice_index("RECORD", {"trace", "record", "agc"}), 1);
    EXPECT_EQ(choice_index("Agc", {"trace", "record", "agc"}), 2);
    EXPECT_EQ(choice_index("agcx", {"trace", "record", "agc"}), -1);
    EXPECT_EQ(choice_index("", {"trace", "record", "agc"}), -1);
}
