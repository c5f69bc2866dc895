/*
 * Maps a regular, non-empty file read-only and lets its reader give back the pages it is done
 * with. While nothing is mapped, release() does nothing and the destructor has nothing to unmap.
 */
#include "cli/mapped_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

Mapped_Input::~Mapped_Input() {
    if (base_) munmap(base_, static_cast<std::size_t>(length_));
}

bool Mapped_Input::map(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    void* base = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= std::numeric_limits<std::size_t>::max())
        base = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (base == MAP_FAILED) return false;
    base_ = base;
    length_ = static_cast<std::uint64_t>(st.st_size);
    reset(static_cast<const char*>(base_), static_cast<std::size_t>(length_));
    return true;
}

void Mapped_Input::release(std::uint64_t begin, std::uint64_t end) {
    // The pages are the page cache's; giving them back only drops them from this process.
    if (!base_ || end <= begin || end > length_) return;
    const long page = sysconf(_SC_PAGESIZE);
    const std::uint64_t p = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
    // The start rounds up and the end down, so that a page partly outside the range stays. With
    // pages of 4096 bytes, 100 to 9000 drops 4096 to 8192, and 100 to 200 drops nothing.
    const std::uint64_t from = (begin + p - 1) / p * p;
    const std::uint64_t to = end / p * p;
    if (to > from)
        madvise(static_cast<char*>(base_) + from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
}
