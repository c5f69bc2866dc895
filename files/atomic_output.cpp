#include "files/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "files/temporary_files.h"

namespace {

constexpr int max_link_depth = 40;  // as the kernel's own limit on a path's links

bool under_proc(const std::string& path) { return path.compare(0, 6, "/proc/") == 0; }

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from `path` to the file they lead to (which need not exist). False
// when a link leads into /proc: a descriptor of a process, written where it leads.
bool follow_links(const std::string& path, std::string& target) {
    target = path;
    for (int depth = 0; depth < max_link_depth; ++depth) {
        if (under_proc(target)) return false;
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = readlink(target.c_str(), text.data(), text.size() - 1);
        if (n < 0) return true;
        const std::string link(text.data(), static_cast<std::size_t>(n));
        target = link.size() > 0 && link[0] == '/' ? link : folder_of(target) + "/" + link;
    }
    return true;  // a loop of links: the open reports it
}

// A name no other process picks: the folder, a dot, the file's name, the program and a
// suffix made of the process id, the time and a counter.
std::string temporary_name(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const unsigned long long mix =
        (static_cast<unsigned long long>(getpid()) << 32) ^
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned long long>(counter.fetch_add(1)) << 20) ^ attempt;
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    unsigned long long v = mix * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 8; ++i) {
        suffix.push_back(digits[v % 36]);
        v /= 36;
    }
    std::string name = name_of(target);
    if (name.size() > 200) name.resize(200);  // the whole name stays within NAME_MAX
    return folder_of(target) + "/." + name + ".quarrix-" + suffix;
}

}  // namespace

Atomic_Output::Atomic_Output() : stream_(&buffer_) {}

Atomic_Output::~Atomic_Output() { abandon(); }

bool Atomic_Output::open(const std::string& path) {
    abandon();
    committed_ = false;
    buffer_.reset_error();
    error_.clear();
    error_number_ = 0;
    stream_.clear();
    direct_ = false;

    std::string target;
    struct stat st;
    const bool replaceable = follow_links(path, target);
    const bool exists = replaceable && stat(target.c_str(), &st) == 0;
    if (!replaceable || (exists && !S_ISREG(st.st_mode))) {
        // Written where it is: a pipe, a FIFO, a device. A regular file reached through /proc
        // (standard output redirected to a file) is emptied first, as the shell's > would.
        const int flags = O_WRONLY | O_CLOEXEC | (replaceable ? 0 : O_CREAT | O_TRUNC);
        fd_ = ::open(path.c_str(), flags, 0666);
        if (fd_ < 0) return fail(errno);
        buffer_.set_fd(fd_);
        direct_ = true;
        target_ = path;
        return true;
    }
    // A file the user may not write is not replaced behind their back.
    if (exists && access(target.c_str(), W_OK) != 0) return fail(errno);

    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(target, attempt);
        Signals_Held held;  // the file is remembered before a signal can leave it behind
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            buffer_.set_fd(fd_);
            temporary_ = name;
            slot_ = remember_temporary_file(name.c_str());
            break;
        }
        if (errno != EEXIST) return fail(errno);
    }
    if (fd_ < 0) return fail(EEXIST);
    if (exists) {
        // The owner's group and the mode bits the umask took away, as the old file had them.
        if (st.st_uid != geteuid() || st.st_gid != getegid()) {
            if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
                // Not allowed to give it away: it stays ours, which the mode alone cannot undo.
            }
        }
        if (fchmod(fd_, mode) != 0) return fail(errno);
    }
    target_ = target;
    return true;
}

bool Atomic_Output::commit() {
    if (fd_ < 0) return fail(EBADF);
    stream_.flush();
    buffer_.drain();
    if (buffer_.error() != 0) return fail(buffer_.error());
    if (!stream_) return fail(EIO);
    const int fd = fd_;
    fd_ = -1;
    buffer_.set_fd(-1);
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    if (direct_) {
        committed_ = true;
        return true;
    }
    Signals_Held held;  // renamed and forgotten in one step
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    forget_temporary_file(slot_);
    slot_ = -1;
    temporary_.clear();
    committed_ = true;
    return true;
}

void Atomic_Output::close_fd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.set_fd(-1);
}

void Atomic_Output::abandon() {
    buffer_.discard();
    close_fd();
    if (!temporary_.empty()) {
        Signals_Held held;
        unlink(temporary_.c_str());
        forget_temporary_file(slot_);
        slot_ = -1;
        temporary_.clear();
    }
}

bool Atomic_Output::fail(int reason) {
    error_ = std::strerror(reason);
    error_number_ = reason;
    abandon();
    return false;
}
