/*
 * Pins the exact text that number_text, time_text and quality_text give for chosen doubles, and
 * checks that number_text's output reads back through strtod as the same value.
 */
#include "ops/number_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Number_Text, ShortestDigitsPlainBetweenTheLimitsExponentOutside) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0001, "0.0001"}, {1e-5, "0.00001"}, {9.999999999999999e-06, "9.999999999999999e-06"},
        {10.0, "10"}, {120.0, "120"}, {-0.0, "0"}, {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1e+15"}, {999999999999999.0, "999999999999999"}, {-2.5, "-2.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number_text(c.value), c.text) << c.text;
        EXPECT_EQ(std::strtod(number_text(c.value).c_str(), nullptr), c.value == 0 ? 0.0 : c.value);
    }
}

TEST(Number_Text, TimesAreRoundedToTheNanosecondAndNeverInExponentForm) {
    // The sum gives 0.028 only up to binary rounding error, which rounding to nine decimals
    // removes; 4e-10 is under half a nanosecond and becomes 0.
    EXPECT_EQ(time_text(-0.2 + 912 * 0.00025), "0.028");
    EXPECT_EQ(time_text(1e-9), "0.000000001");
    EXPECT_EQ(time_text(4e-10), "0");
    EXPECT_EQ(time_text(-0.0125), "-0.0125");
    EXPECT_EQ(quality_text(0.98765), "0.988");
    EXPECT_EQ(quality_text(1.0), "1");
}
