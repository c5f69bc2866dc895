/*
 * Writes an output so that readers of its path see the old file or the finished one, not a partial
 * one. The constructor opens the stream, the caller writes through it, and commit() must come
 * last; without it the destructor discards the temporary file.
 */
#include "python/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "python/file_error.h"

Atomic_File::Atomic_File(const std::string& path) : path_(path) {
    struct stat info;
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) throw File_Error(EISDIR, path);
    if (!exists || S_ISREG(info.st_mode)) {
        std::vector<char> name(path.begin(), path.end());
        const char suffix[] = ".quarrix-XXXXXX";
        // sizeof counts the terminating zero, which mkstemp needs.
        name.insert(name.end(), suffix, suffix + sizeof suffix);
        const int fd = ::mkstemp(name.data());
        if (fd < 0) throw File_Error(errno, path);
        // The mode a new file would get, or the mode of the file replaced.
        mode_t mode = 0;
        if (exists) {
            mode = info.st_mode & 07777;
        } else {
            // umask can only be read by setting it, so it is put back at once. A mask of 022 gives
            // mode 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd, mode);
        ::close(fd);
        temporary_ = name.data();
    }
    errno = 0;
    out_.open(temporary_.empty() ? path : temporary_, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!out_.is_open()) {
        const int reason = errno != 0 ? errno : EACCES;
        // A throwing constructor gets no destructor call, so the temporary file is removed here.
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        throw File_Error(reason, path);
    }
}

Atomic_File::~Atomic_File() {
    if (committed_) return;
    out_.close();
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void Atomic_File::commit() {
    errno = 0;
    out_.flush();
    const bool written = static_cast<bool>(out_);
    // Saved before close() can overwrite errno.
    const int reason = errno;
    out_.close();
    if (!written || out_.fail()) throw File_Error(reason != 0 ? reason : EIO, path_);
    if (!temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) throw File_Error(errno, path_);
    // Set only after the rename, so a failure above leaves the cleanup to the destructor.
    committed_ = true;
}
