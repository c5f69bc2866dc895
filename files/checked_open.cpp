/*
 * Opens regular files for reading, makes folders and answers questions about paths by stat alone.
 * Regular_Input::open() looks at the path first, opens it without waiting, then judges the
 * descriptor itself; read_regular_file() relies on the size kept there and compares it again after
 * its last read. open_closed_standard_descriptors() helps only if it runs before other files are
 * opened, since a new file takes the lowest free number.
 */
#include "files/checked_open.h"

#include "files/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Regular_Input::~Regular_Input() { close(); }

void Regular_Input::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Regular_Input::open(const std::string& path) {
    close();
    error_ = 0;
    not_regular_ = false;
    size_ = 0;
    // c_str() ends at the first NUL, so "a\0b" would otherwise open the file "a".
    if (path.find('\0') != std::string::npos) {
        error_ = EINVAL;
        return false;
    }
    // What is not a regular file is told by stat(), which opens nothing: a FIFO opened and
    // closed again would lose the bytes its writer put in meanwhile.
    struct stat named;
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        not_regular_ = true;
        error_ = S_ISDIR(named.st_mode) ? EISDIR : (S_ISCHR(named.st_mode) || S_ISBLK(named.st_mode)) ? ENODEV : ESPIPE;
        return false;
    }
    // The path may have changed since stat(), so a FIFO must still not block here, nor a terminal
    // become the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        not_regular_ = true;
        error_ = S_ISDIR(st.st_mode) ? EISDIR : (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ? ENODEV : ESPIPE;
        ::close(fd);
        return false;
    }
    // Reads wait for the disk as usual from here on.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<unsigned long long>(st.st_size);
    return true;
}

std::string Regular_Input::proc_path() const { return "/proc/self/fd/" + std::to_string(fd_); }

// An empty file gives false with *changed untouched. *changed is never cleared here, so the caller
// sets it to false beforehand.
bool read_regular_file(const std::string& path, std::vector<char>& bytes, bool* changed) {
    Regular_Input input;
    if (!input.open(path) || input.size() == 0) return false;
    const std::size_t size = static_cast<std::size_t>(input.size());
    // Where size_t has 32 bits, 4 GiB + 10 would shrink to 10; comparing back refuses such a file.
    if (static_cast<unsigned long long>(size) != input.size()) return false;
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(input.fd(), bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    struct stat st;
    // A file that grew from 100 to 120 bytes still yields got == size, and only the second fstat
    // shows the change.
    const bool same = got == size && ::fstat(input.fd(), &st) == 0 && static_cast<unsigned long long>(st.st_size) == input.size();
    if (!same && changed) *changed = true;
    return same;
}

bool make_folder(const std::string& path, std::string& reason) {
    // passes_shared_link() leaves out the last component; the added slash makes the folder's own
    // name one of those judged.
    if (passes_shared_link(path + "/")) {
        reason = "a symbolic link in a shared folder, owned by another user, is on its way; quarrix will not write through it";
        return false;
    }
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    const int e = errno;
    struct stat st;
    // EEXIST also comes for a plain file, so stat decides. It can overwrite errno, hence the copy
    // in e.
    if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    reason = std::strerror(e);
    return false;
}

void open_closed_standard_descriptors() {
    // Going upwards, each open normally lands on fd itself, as the lower numbers are already
    // taken; dup2 covers the other case.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool names_a_device(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

unsigned long long largest_file_size(const std::vector<std::string>& paths) {
    unsigned long long largest = 0;
    for (const std::string& path : paths) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > largest)
            largest = static_cast<unsigned long long>(st.st_size);
    }
    return largest;
}
