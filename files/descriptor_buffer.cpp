#include "files/descriptor_buffer.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Descriptor_Buffer::Descriptor_Buffer(int fd, std::size_t size) : fd_(fd), bytes_(size > 0 ? size : 1) {
    setp(bytes_.data(), bytes_.data() + bytes_.size());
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
                pipe_closed_ = true;
                const struct timespec now = {0, 0};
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
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    discard();
    if (error_ != 0) return false;
    return n == 0 || write_all(bytes_.data(), n);
}

void Descriptor_Buffer::discard() { setp(bytes_.data(), bytes_.data() + bytes_.size()); }

Descriptor_Buffer::int_type Descriptor_Buffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize Descriptor_Buffer::xsputn(const char* s, std::streamsize n) {
    const std::size_t count = static_cast<std::size_t>(n);
    if (count > static_cast<std::size_t>(epptr() - pptr())) {
        if (!drain()) return 0;
        if (count >= bytes_.size()) return write_all(s, count) ? n : 0;
    }
    std::memcpy(pptr(), s, count);
    pbump(static_cast<int>(count));
    return n;
}

int Descriptor_Buffer::sync() { return drain() ? 0 : -1; }

Descriptor_Buffer::pos_type Descriptor_Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode) {
    if (!seekable_ || !drain()) return pos_type(off_type(-1));
    const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t at = lseek(fd_, static_cast<off_t>(off), whence);
    return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at));
}

Descriptor_Buffer::pos_type Descriptor_Buffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}
