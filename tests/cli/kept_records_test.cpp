// "The records written before it are kept: ..." names every record up to ten, else the first
// and the last five and their count.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_frame.h"

namespace {

std::vector<std::string> records(std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= n; ++i) names.push_back("r" + std::to_string(i));
    return names;
}

TEST(KeptRecords, EveryNameUpToTenThenTheFirstAndLastFive) {
    EXPECT_EQ(kept_records_text(records(1)), "r1");
    EXPECT_EQ(kept_records_text(records(2)), "r1 and r2");
    EXPECT_EQ(kept_records_text(records(3)), "r1, r2 and r3");
    EXPECT_EQ(kept_records_text(records(10)), "r1, r2, r3, r4, r5, r6, r7, r8, r9 and r10");
    EXPECT_EQ(kept_records_text(records(11)), "r1, r2, r3, r4, r5, ..., r7, r8, r9, r10 and r11: 11 records");
    EXPECT_EQ(kept_records_text(records(5000)),
              "r1, r2, r3, r4, r5, ..., r4996, r4997, r4998, r4999 and r5000: 5000 records");
}

}  // namespace
