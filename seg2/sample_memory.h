#ifndef QUARRIX_SEG2_SAMPLE_MEMORY_H
#define QUARRIX_SEG2_SAMPLE_MEMORY_H

#include <algorithm>
#include <cstddef>
#include <vector>

// Where the sample arrays of traces get their memory: from operator new, or, while a
// Sample_Block_Scope is open on the calling thread, from one block of memory that the scope was
// given, carved front to back. Reading a record of many long traces into one block lets the
// block be made of large pages; an array carved from it may outlive the scope, and the block is
// given back (through the function it came with) once the scope is closed and the last array
// carved from it is freed.
namespace sample_memory {

void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;

// Bytes of a block an array of this many bytes takes (its start aligned to 64 bytes).
constexpr std::size_t carved_size(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

}  // namespace sample_memory

class Sample_Block_Scope {
public:
    using Release = void (*)(void* begin, std::size_t size);
    // `begin` is aligned to 64 bytes; allocations that do not fit in what is left of the block
    // come from operator new.
    Sample_Block_Scope(void* begin, std::size_t size, Release release);
    ~Sample_Block_Scope();
    Sample_Block_Scope(const Sample_Block_Scope&) = delete;
    Sample_Block_Scope& operator=(const Sample_Block_Scope&) = delete;

private:
    struct Block* block_;
    struct Block* previous_;
};

template <typename T>
struct Sample_Allocator {
    using value_type = T;
    Sample_Allocator() noexcept = default;
    template <typename U>
    Sample_Allocator(const Sample_Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(sample_memory::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { sample_memory::deallocate(p, n * sizeof(T)); }
};

template <typename T, typename U>
bool operator==(const Sample_Allocator<T>&, const Sample_Allocator<U>&) noexcept {
    return true;
}
template <typename T, typename U>
bool operator!=(const Sample_Allocator<T>&, const Sample_Allocator<U>&) noexcept {
    return false;
}

// The samples of a trace in one format.
template <typename T>
using Sample_Vector = std::vector<T, Sample_Allocator<T>>;

// Samples compare with a plain vector of the same values.
template <typename T>
bool operator==(const Sample_Vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
template <typename T>
bool operator==(const std::vector<T>& a, const Sample_Vector<T>& b) {
    return b == a;
}
template <typename T>
bool operator!=(const Sample_Vector<T>& a, const std::vector<T>& b) {
    return !(a == b);
}
template <typename T>
bool operator!=(const std::vector<T>& a, const Sample_Vector<T>& b) {
    return !(b == a);
}

#endif
