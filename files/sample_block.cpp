#include "files/sample_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int populate_write = MADV_POPULATE_WRITE;
#else
constexpr int populate_write = 23;  // Linux's value, for older headers
#endif

constexpr std::size_t large_page = std::size_t(2) << 20;

void unmap(void* begin, std::size_t size) { ::munmap(begin, size); }

}  // namespace

std::unique_ptr<Sample_Block_Scope> open_sample_block(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * large_page) return nullptr;
    const std::size_t size = (bytes + large_page - 1) / large_page * large_page;
    // One large page more than needed, so that the block can start on a large page's boundary.
    const std::size_t mapped = size + large_page;
    void* const p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = (start + large_page - 1) / large_page * large_page;
    if (begin > start) ::munmap(p, begin - start);
    const std::uintptr_t end = begin + size;
    if (start + mapped > end) ::munmap(reinterpret_cast<void*>(end), start + mapped - end);
    void* const block = reinterpret_cast<void*>(begin);
    // Faulting the pages in one by one, as the reader first touches them, costs more than
    // reading the samples from the page cache. A kernel without these advices (before Linux
    // 5.14 for the second) refuses them, and the pages come as they are touched.
    ::madvise(block, size, MADV_HUGEPAGE);
    put_pages_in_place(block, size);
    return std::make_unique<Sample_Block_Scope>(block, size, &unmap);
}

void put_pages_in_place(void* begin, std::size_t bytes) { ::madvise(begin, bytes, populate_write); }
