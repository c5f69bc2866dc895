#include "files/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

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

// The number that `text` holds whole (decimal digits only), or -1.
int whole_number(const std::string& text) {
    if (text.empty() || text.size() > 9) return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The descriptor of this process that a path names, or -1: /dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N, and N under /proc/self/fd, /proc/thread-self/fd or this process's
// /proc/PID/fd.
int named_descriptor(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), own})
        if (path.compare(0, folder.size(), folder) == 0) return whole_number(path.substr(folder.size()));
    return -1;
}

// Where an output path leads, its symbolic links followed.
struct Destination {
    enum Kind { file, descriptor, proc, loop, shared_link } kind = file;
    std::string target;  // file: the file to replace (which need not exist)
    int fd = -1;         // descriptor: the descriptor named
};

// A link that the kernel's protected-symlinks rule would not follow: in a sticky folder that
// everyone may write (as /tmp), a link owned neither by the folder's owner nor by the user.
bool shared_folder_link(const std::string& link, const struct stat& link_info) {
    struct stat folder;
    if (stat(folder_of(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && link_info.st_uid != folder.st_uid && link_info.st_uid != geteuid();
}

}  // namespace

bool passes_shared_link(const std::string& path) {
    // Each folder the path names on its way, from the first: a link among them is followed by
    // the kernel, which (as root) the protected-symlinks rule does not hold back.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (folder.empty() || folder.back() == '/') continue;
        struct stat st;
        if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && shared_folder_link(folder, st)) return true;
    }
    return false;
}

namespace {

// Follows symbolic links from `path` to what they lead to, one link at a time, so that each is
// judged: a descriptor of this process, another place under /proc (written where it leads), a
// loop of links, or a link in a shared folder that is not to be followed.
Destination follow_links(const std::string& path) {
    Destination d;
    d.target = path;
    for (int depth = 0; depth <= max_link_depth; ++depth) {
        d.fd = named_descriptor(d.target);
        if (d.fd >= 0) {
            d.kind = Destination::descriptor;
            return d;
        }
        if (under_proc(d.target)) {
            d.kind = Destination::proc;
            return d;
        }
        struct stat st;
        if (passes_shared_link(d.target)) {
            d.kind = Destination::shared_link;
            return d;
        }
        if (lstat(d.target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return d;
        if (depth == max_link_depth) break;
        if (shared_folder_link(d.target, st)) {
            d.kind = Destination::shared_link;
            return d;
        }
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = readlink(d.target.c_str(), text.data(), text.size() - 1);
        if (n < 0) return d;
        const std::string link(text.data(), static_cast<std::size_t>(n));
        d.target = link.size() > 0 && link[0] == '/' ? link : folder_of(d.target) + "/" + link;
    }
    d.kind = Destination::loop;  // as the shell is told: too many levels of links
    return d;
}

}  // namespace

// A buffer of 1 MiB: blocks smaller than what goes out uncopied gather into writes this large.
Atomic_Output::Atomic_Output() : buffer_(-1, std::size_t(1) << 20), stream_(&buffer_) {}

Atomic_Output::~Atomic_Output() { abandon(); }

bool Atomic_Output::open(const std::string& path) {
    abandon();
    committed_ = false;
    buffer_.reset_error();
    buffer_.set_seekable(true);
    error_.clear();
    error_number_ = 0;
    refused_link_ = false;
    stream_.clear();
    direct_ = false;

    const Destination destination = follow_links(path);
    if (destination.kind == Destination::loop) return fail(ELOOP);
    if (destination.kind == Destination::shared_link) {
        refused_link_ = true;
        return fail(EPERM);
    }
    if (destination.kind == Destination::descriptor) return open_descriptor(destination.fd);
    const std::string& target = destination.target;
    const bool replaceable = destination.kind == Destination::file;
    struct stat st;
    const bool exists = replaceable && stat(target.c_str(), &st) == 0;
    if (!replaceable || (exists && !S_ISREG(st.st_mode))) {
        // Written where it is: a pipe, a FIFO, a device. A regular file reached through another
        // process's descriptor under /proc is emptied first, as the shell's > would.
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
        const std::string name = temporary_file_name(folder_of(target), name_of(target), attempt);
        // Remembered before it exists, so that a signal in any thread removes it.
        fd_ = create_temporary_file(name, O_WRONLY, mode, slot_);
        if (fd_ >= 0) {
            buffer_.set_fd(fd_);
            temporary_ = name;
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

bool Atomic_Output::open_descriptor(int named) {
    // Written through the descriptor itself, never reopened: the bytes go where its offset
    // stands (after what the shell's >> kept), and a file reopened by name would lose them. A
    // copy of it is ours to close; it shares the offset.
    const int flags = fcntl(named, F_GETFL);
    if (flags < 0) return fail(errno);
    if ((flags & O_ACCMODE) == O_RDONLY) return fail(EBADF);
    fd_ = fcntl(named, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) return fail(errno);
    buffer_.set_fd(fd_);
    buffer_.set_seekable(false);  // the bytes before the offset are not the record's
    direct_ = true;
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        // A regular file: a failure cuts it back to what it held.
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        kept_length_ = st.st_size;
        kept_offset_ = at < 0 ? st.st_size : at;
        Signals_Held held;
        cut_back_ = true;
        slot_ = remember_written_descriptor(fd_, kept_length_);
    }
    return true;
}

bool Atomic_Output::commit() {
    if (fd_ < 0) return fail(EBADF);
    stream_.flush();
    buffer_.drain();
    if (buffer_.error() != 0) return fail(buffer_.error());
    if (!stream_) return fail(EIO);
    if (cut_back_) {
        // The bytes are all written; only the copy of the descriptor remains to close.
        Signals_Held held;
        forget_temporary_file(slot_);
        slot_ = -1;
        cut_back_ = false;
    }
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
    if (cut_back_ && fd_ >= 0) {
        Signals_Held held;
        if (ftruncate(fd_, kept_length_) == 0) lseek(fd_, kept_offset_, SEEK_SET);
        forget_temporary_file(slot_);
        slot_ = -1;
    }
    cut_back_ = false;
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
