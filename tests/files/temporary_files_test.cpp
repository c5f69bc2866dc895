// A temporary file is remembered for the signal handlers before it exists: when the table is
// full nothing is created, so that no file is ever on disk that a signal would leave behind.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/temporary_files.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

TEST(TemporaryFiles, NothingIsCreatedThatTheHandlersCannotFind) {
    Scratch_Dir dir;
    int slot = -1;
    const std::string first = temporary_file_name(dir.path(), "out.sg2", 0);
    EXPECT_EQ(first.rfind(dir.path() + "/.out.sg2.quarrix-", 0), 0u) << first;
    const int fd = create_temporary_file(first, O_WRONLY, 0644, slot);
    ASSERT_GE(fd, 0);
    EXPECT_GE(slot, 0);
    close(fd);
    // The same name again is another process's file: refused, and that file is not forgotten by us.
    int again = -1;
    EXPECT_EQ(create_temporary_file(first, O_WRONLY, 0644, again), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(again, -1);
    unlink(first.c_str());
    forget_temporary_file(slot);

    std::vector<int> taken;
    for (int s; (s = remember_temporary_file("/nonexistent/quarrix-test")) >= 0;) taken.push_back(s);
    EXPECT_GE(taken.size(), 64u);
    const std::string name = temporary_file_name(dir.path(), "full", 0);
    EXPECT_EQ(create_temporary_file(name, O_WRONLY, 0644, slot), -1);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_FALSE(dir.exists(name.substr(dir.path().size() + 1)));
    for (int s : taken) forget_temporary_file(s);
    const int made = create_temporary_file(name, O_WRONLY, 0644, slot);
    EXPECT_GE(made, 0);
    close(made);
    unlink(name.c_str());
    forget_temporary_file(slot);
}

}  // namespace
