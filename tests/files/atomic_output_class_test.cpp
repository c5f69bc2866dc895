// The atomic output as a library class: nothing at the path changes until commit().
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "files/atomic_output.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

std::size_t files_in(const Scratch_Dir& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.is_regular_file() ? 1 : 0;
    return n;
}

}  // namespace

TEST(Atomic_Output_Class, the_path_changes_only_on_commit) {
    Scratch_Dir dir;
    dir.write("out", std::string("old"));
    {
        Atomic_Output out;
        ASSERT_TRUE(out.open(dir.file("out"))) << out.error();
        EXPECT_FALSE(out.direct());
        out.stream() << "new bytes";
        out.stream().seekp(0);  // a file can seek back
        out.stream() << "N";
        EXPECT_EQ(dir.read_text("out"), "old");
        EXPECT_EQ(files_in(dir), 2u);  // the temporary file beside it
    }  // not committed: abandoned
    EXPECT_EQ(dir.read_text("out"), "old");
    EXPECT_EQ(files_in(dir), 1u);

    Atomic_Output out;
    ASSERT_TRUE(out.open(dir.file("out")));
    out.stream() << "new bytes";
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(dir.read_text("out"), "new bytes");
    EXPECT_EQ(files_in(dir), 1u);
}

TEST(Atomic_Output_Class, failures_give_the_system_reason) {
    Scratch_Dir dir;
    Atomic_Output out;
    EXPECT_FALSE(out.open(dir.file("no/such/folder/out")));
    EXPECT_EQ(out.error(), "No such file or directory");

    ASSERT_TRUE(out.open("/dev/full"));
    EXPECT_TRUE(out.direct());
    out.stream() << std::string(100000, 'x');
    EXPECT_FALSE(out.commit());
    EXPECT_EQ(out.error(), "No space left on device");

    ASSERT_TRUE(out.open("/dev/null"));  // an object can be opened again
    out.stream() << "gone";
    EXPECT_TRUE(out.commit()) << out.error();
}
