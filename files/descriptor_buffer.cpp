/*
 * Gathers written bytes in one block of memory and sends them to a file descriptor, alone or in a
 * list of pieces that mixes them with the caller's own blocks. xsputn() decides whether a block is
 * kept by reference, sent at once or copied, and drain() writes everything in order of arrival and
 * starts the block afresh. An empty pieces_ selects the plain write path. Once error_ is set,
 * drain() writes nothing more and drops what it holds until reset_error().
 */
#include "files/descriptor_buffer.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {
// Blocks at least this large are written from the caller's memory, not copied.
constexpr std::size_t direct_block = std::size_t(64) << 10;
// Of the blocks a writer lets it keep, those at least this large are kept by reference, and
// at most this much is kept (or this many pieces) before it is written.
constexpr std::size_t kept_block = std::size_t(4) << 10;
constexpr std::size_t most_kept = std::size_t(8) << 20;
constexpr std::size_t most_pieces = 512;
}  // namespace

// A size of 0 becomes 1, since overflow() stores a character right after a drain and needs room
// for it.
Descriptor_Buffer::Descriptor_Buffer(int fd, std::size_t size)
    : fd_(fd), size_(size > 0 ? size : 1), bytes_(new char[size_]) {
    discard();
}

bool Descriptor_Buffer::write_all(const char* p, std::size_t n) {
    if (quiet_on_closed_pipe_) return write_quietly(p, n);
    while (n > 0) {
        const ssize_t written = ::write(fd_, p, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (error_ == 0) error_ = errno;
            return false;
        }
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool Descriptor_Buffer::write_pieces(std::vector<struct iovec>& pieces) {
    std::size_t first = 0;
    while (first < pieces.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - first, IOV_MAX));
        const ssize_t written = ::writev(fd_, pieces.data() + first, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (error_ == 0) error_ = errno;
            return false;
        }
        // Past the pieces written whole, into the one the call stopped inside.
        std::size_t done = static_cast<std::size_t>(written);
        while (first < pieces.size() && done >= pieces[first].iov_len) done -= pieces[first++].iov_len;
        // With pieces of 10, 20 and 30 bytes and 15 written, the loop passes the first and leaves
        // done at 5; the second then starts 5 bytes further on with 15 left.
        if (done > 0) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + done;
            pieces[first].iov_len -= done;
        }
    }
    return true;
}

// The put area is not reset here, because the new piece points into it. 100 bytes buffered, a kept
// block and 50 more bytes give the pieces 0 to 100, the block, and 100 to 150.
void Descriptor_Buffer::queue_buffered() {
    if (pptr() > queued_to_) pieces_.push_back({queued_to_, static_cast<std::size_t>(pptr() - queued_to_)});
    queued_to_ = pptr();
}

bool Descriptor_Buffer::write_quietly(const char* p, std::size_t n) {
    if (pipe_closed_) return true;
    // SIGPIPE is blocked in this thread while it writes; the one that a closed pipe raises is
    // taken back from the pending signals, so it never reaches its handler.
    sigset_t pipe_signal, saved;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
    bool done = true;
    while (n > 0) {
        const ssize_t written = ::write(fd_, p, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) {
                // A closed pipe counts as success: error_ is left alone and true is returned, so
                // later calls drop their bytes at the top.
                pipe_closed_ = true;
                const struct timespec now = {0, 0};
                // The zero timeout makes this return at once when no signal is pending. It must
                // run before the old mask comes back, or the pending SIGPIPE could be delivered
                // then.
                while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
                }
            } else {
                if (error_ == 0) error_ = errno;
                done = false;
            }
            break;
        }
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return done;
}

bool Descriptor_Buffer::drain() {
    if (pieces_.empty()) {
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        // Only the pointers are reset; the n bytes still lie in bytes_ for the write below. If
        // that fails they are not tried again.
        discard();
        if (error_ != 0) return false;
        return n == 0 || write_all(bytes_.get(), n);
    }
    queue_buffered();
    const bool written = error_ == 0 && write_pieces(pieces_);
    discard();
    return written;
}

void Descriptor_Buffer::discard() {
    setp(bytes_.get(), bytes_.get() + size_);
    queued_to_ = pbase();
    pieces_.clear();
    kept_bytes_ = 0;
}

Descriptor_Buffer::int_type Descriptor_Buffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize Descriptor_Buffer::xsputn(const char* s, std::streamsize n) {
    const std::size_t count = static_cast<std::size_t>(n);
    if (keep_ && count >= kept_block && keep_(s, count)) {
        queue_buffered();
        pieces_.push_back({const_cast<char*>(s), count});
        kept_bytes_ += count;
        if ((kept_bytes_ >= most_kept || pieces_.size() >= most_pieces) && !drain()) return 0;
        return n;
    }
    if (count >= direct_block && !quiet_on_closed_pipe_) {
        // The bytes buffered and the caller's block in one call, the block not copied.
        queue_buffered();
        pieces_.push_back({const_cast<char*>(s), count});
        return drain() ? n : 0;
    }
    // With 65000 of 65536 bytes used, a block of 1000 finds 536 free: the buffer is drained first
    // and the block copied to its start.
    if (count > static_cast<std::size_t>(epptr() - pptr())) {
        if (!drain()) return 0;
        if (count >= size_) return write_all(s, count) ? n : 0;
    }
    std::memcpy(pptr(), s, count);
    pbump(static_cast<int>(count));
    return n;
}

int Descriptor_Buffer::sync() { return drain() ? 0 : -1; }

Descriptor_Buffer::pos_type Descriptor_Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode) {
    // Draining first puts the buffered bytes at the offset they were meant for. tellp() comes
    // through here too, so it also writes out the buffer, and the offset it gets counts those
    // bytes.
    if (!seekable_ || !drain()) return pos_type(off_type(-1));
    const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t at = lseek(fd_, static_cast<off_t>(off), whence);
    return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at));
}

Descriptor_Buffer::pos_type Descriptor_Buffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}
