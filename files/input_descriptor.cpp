/*
 * Holds one regular file open and reads blocks of it at given offsets. open() drops the file held
 * before and leaves either a descriptor with its size or a message for the user; read_at() and
 * reopen_path() need that descriptor to be still open.
 */
#include "files/input_descriptor.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/mapped_input.h"

Input_Descriptor::~Input_Descriptor() { close(); }

void Input_Descriptor::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Input_Descriptor::open(const std::string& path, const std::string& name) {
    close();
    // Only `path` is opened; `name` is what messages and Input_Changed show.
    name_ = name;
    if (path.find('\0') != std::string::npos) {
        message_ = "Cannot open the input file " + name + ": its name holds a NUL byte.";
        return false;
    }
    // Not blocking, so that a FIFO named here is refused rather than waited on.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        message_ = "Cannot open the input file " + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        // The message is built before close(), which may overwrite errno.
        message_ = "Cannot open the input file " + name + ": " + std::strerror(errno);
        close();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        message_ = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)
                       ? "Cannot open the input file " + name + ": a device, not a file."
                       : "Cannot open the input file " + name +
                             ": it is not a regular file (a SEG-Y file is read from a file on disk).";
        close();
        return false;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// pread may return less than asked: of 100 bytes at offset 1000, a first 60 leave 40 to read at
// 1060. The descriptor's own offset never moves.
void Input_Descriptor::read_at(void* to, std::size_t size, std::uint64_t offset) const {
    auto* p = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t n = pread(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end of the file came too early; bytes already copied stay in `to`.
        if (n <= 0) throw Input_Changed(name_);
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

std::string Input_Descriptor::reopen_path() const { return "/proc/self/fd/" + std::to_string(fd_); }
