// The descriptor buffer: small writes gathered, large blocks written from the caller's memory
// (with the bytes buffered before them, in order, however little each call takes), blocks a
// writer lets it keep written only at the next drain.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/descriptor_buffer.h"
#include "support/tool_runner.h"

using namespace seg2test;

namespace {

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
    return s;
}

}  // namespace

TEST(Descriptor_Buffer, blocks_of_every_size_arrive_whole_and_in_order_through_a_small_pipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);  // every write is taken in small parts
    std::string received;
    std::thread reader([&] {
        char chunk[1000];  // read slowly, in pieces that cut across the blocks
        for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;) received.append(chunk, std::size_t(got));
    });
    std::string sent;
    {
        Descriptor_Buffer buffer(fds[1], 16 << 10);
        std::ostream out(&buffer);
        // Small (copied), at the buffer's size, and past the direct size (64 KiB, uncopied).
        const std::size_t sizes[] = {7, 5000, 16 << 10, 3, 70000, 1, 200000, 16383, 65536, 12};
        unsigned seed = 0;
        for (std::size_t n : sizes) {
            const std::string block = pattern(n, ++seed);
            out.write(block.data(), std::streamsize(block.size()));
            sent += block;
        }
        ASSERT_TRUE(buffer.drain());
        EXPECT_EQ(buffer.error(), 0);
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);
    ASSERT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

TEST(Descriptor_Buffer, kept_blocks_are_written_at_the_next_drain_or_dropped_with_a_discard) {
    Scratch_Dir dir;
    const std::string path = dir.file("out");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string kept = pattern(40000, 1);
    const std::string other = pattern(40000, 2);
    {
        Descriptor_Buffer buffer(fd, 1 << 20);
        buffer.set_keep([&](const char* block, std::size_t n) { return block == kept.data() && n == kept.size(); });
        std::ostream out(&buffer);
        out << "head";
        out.write(kept.data(), std::streamsize(kept.size()));
        out.write(other.data(), std::streamsize(other.size()));  // not accepted: copied
        EXPECT_EQ(dir.read_text("out").size(), 0u);             // nothing written yet
        out.flush();
        ASSERT_TRUE(out);
        EXPECT_TRUE(dir.read_text("out") == "head" + kept + other);

        // A kept block dropped with a discard is never read again, even once changed.
        out.write(kept.data(), std::streamsize(kept.size()));
        buffer.discard();
        kept.assign(kept.size(), 'x');
        out << "tail";
        out.flush();
        buffer.set_keep(Descriptor_Buffer::Keep());
    }
    close(fd);
    EXPECT_TRUE(dir.read_text("out") == "head" + pattern(40000, 1) + other + "tail");
}

TEST(Descriptor_Buffer, a_failed_write_of_a_large_block_keeps_its_reason) {
    Scratch_Dir dir;
    dir.write("in", std::string("bytes"));
    const int fd = open(dir.file("in").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Descriptor_Buffer buffer(fd, 4096);
    std::ostream out(&buffer);
    out << "held";
    const std::string block = pattern(100000, 3);
    out.write(block.data(), std::streamsize(block.size()));
    EXPECT_FALSE(out);
    EXPECT_EQ(buffer.error(), EBADF);
    close(fd);
}
