// The command table and the bodies of cli/dispatch.cpp name the same commands: every row runs.

#include <cstring>

#include <gtest/gtest.h>

#include "cli/command_table.h"
#include "cli/dispatch.h"

TEST(CommandTable, EveryCommandWordHasABodyAndOneRow) {
    ASSERT_FALSE(command_table().empty());
    for (const Command_Entry& command : command_table()) {
        EXPECT_NE(command_body(command.word), nullptr) << command.word << " has no body in cli/dispatch.cpp";
        EXPECT_EQ(find_command(command.word), &command) << command.word << " has two rows";
    }
    EXPECT_EQ(command_body("-no_such_command"), nullptr);
    EXPECT_EQ(find_command("-no_such_command"), nullptr);
}
