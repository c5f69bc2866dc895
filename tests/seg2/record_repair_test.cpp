// Which strict refusals may point to -repair: the block ids and the two block sizes, whether or
// not a line naming the trace follows them; damage that names its trace does not.

#include <gtest/gtest.h>

#include "seg2/record_repair.h"

TEST(Record_Repair, layout_refusals) {
    EXPECT_TRUE(is_layout_refusal("In the file descriptor block, the block id is incorrect."));
    EXPECT_TRUE(is_layout_refusal("In the trace descriptor block, the block id is incorrect.\nIn trace 2."));
    EXPECT_TRUE(is_layout_refusal("The size of the trace descriptor block is wrong."));
    EXPECT_TRUE(is_layout_refusal("The size of the data block is wrong.\nIn trace 24."));
    EXPECT_FALSE(is_layout_refusal("The size of the trace pointer sub-block is wrong."));
    EXPECT_FALSE(is_layout_refusal("The format of the data is not recognized.\nIn trace 1."));
    EXPECT_FALSE(is_layout_refusal("Trace 1: the file ends inside the data block."));
    EXPECT_FALSE(is_layout_refusal("The size of the data block is wrong. "));
}
