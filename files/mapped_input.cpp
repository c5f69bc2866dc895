#include "files/mapped_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace {

// A record of many short traces gains from being read in place (no copy per trace, and the
// headers among the samples are reached without reading the samples); a record of long traces
// is read as fast through the stream in large blocks, and a mapping would only hold more of
// its pages. The count of traces is the 16-bit field at byte 6 of the file descriptor block.
// A small file is read in a few large reads anyway: a mapping would only add system calls.
constexpr std::uint64_t longest_mapped_trace = std::uint64_t(64) << 10;
constexpr std::uint64_t smallest_mapped_file = std::uint64_t(1) << 20;

bool short_traces(int fd, std::uint64_t size) {
    if (size < smallest_mapped_file) return false;
    unsigned char fixed[8];
    if (pread(fd, fixed, sizeof fixed, 0) != static_cast<ssize_t>(sizeof fixed)) return false;
    const std::uint64_t traces = static_cast<std::uint64_t>(fixed[6] | (fixed[7] << 8));
    return traces != 0 && size / traces <= longest_mapped_trace;
}

}  // namespace

Mapped_Input::~Mapped_Input() {
    if (base_) munmap(base_, static_cast<std::size_t>(length_));
}

bool Mapped_Input::map(const std::string& name) { return map_file(name, false); }

bool Mapped_Input::map_any(const std::string& name) { return map_file(name, true); }

bool Mapped_Input::map_file(const std::string& name, bool any) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    void* base = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= std::numeric_limits<std::size_t>::max() &&
        (any || short_traces(fd, static_cast<std::uint64_t>(st.st_size))))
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
    const std::uint64_t from = (begin + p - 1) / p * p;
    const std::uint64_t to = end / p * p;
    if (to > from)
        madvise(static_cast<char*>(base_) + from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
}
