#include "seg2/sample_memory.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

// One block given to a scope: what is carved from it and how many of its arrays are alive.
struct Block {
    char* begin = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
    std::size_t live = 0;
    bool open = true;
    Sample_Block_Scope::Release release = nullptr;
};

namespace {

// The blocks by their first byte, for the arrays that are freed on any thread.
std::mutex blocks_mutex;
std::map<std::uintptr_t, Block*>& blocks() {
    static std::map<std::uintptr_t, Block*>* const all = new std::map<std::uintptr_t, Block*>();
    return *all;
}
std::atomic<std::size_t> block_count{0};

thread_local Block* current_block = nullptr;

// The block holding p, or null; called with the mutex held.
Block* block_of(const void* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    auto& all = blocks();
    auto it = all.upper_bound(at);
    if (it == all.begin()) return nullptr;
    --it;
    Block* b = it->second;
    return at < it->first + b->size ? b : nullptr;
}

// Removes a block that is closed and holds no array; called with the mutex held. Gives back
// the block to release once the mutex is let go.
Block* retire_if_done(Block* b) {
    if (b->open || b->live != 0) return nullptr;
    blocks().erase(reinterpret_cast<std::uintptr_t>(b->begin));
    block_count.fetch_sub(1, std::memory_order_relaxed);
    return b;
}

void give_back(Block* b) {
    if (!b) return;
    if (b->release) b->release(b->begin, b->size);
    delete b;
}

}  // namespace

namespace sample_memory {

void* allocate(std::size_t bytes) {
    if (Block* b = current_block) {
        const std::size_t need = carved_size(bytes);
        if (bytes != 0 && need <= b->size - b->used) {
            std::lock_guard<std::mutex> lock(blocks_mutex);
            void* p = b->begin + b->used;
            b->used += need;
            ++b->live;
            return p;
        }
    }
    return ::operator new(bytes);
}

void deallocate(void* p, std::size_t bytes) noexcept {
    if (block_count.load(std::memory_order_relaxed) != 0) {
        Block* done = nullptr;
        {
            std::lock_guard<std::mutex> lock(blocks_mutex);
            if (Block* b = block_of(p)) {
                --b->live;
                done = retire_if_done(b);
                p = nullptr;
            }
        }
        give_back(done);
        if (!p) return;
    }
    (void)bytes;
    ::operator delete(p);
}

}  // namespace sample_memory

Sample_Block_Scope::Sample_Block_Scope(void* begin, std::size_t size, Release release)
    : block_(new Block), previous_(nullptr) {
    block_->begin = static_cast<char*>(begin);
    block_->size = size;
    block_->release = release;
    {
        std::lock_guard<std::mutex> lock(blocks_mutex);
        blocks().emplace(reinterpret_cast<std::uintptr_t>(begin), block_);
        block_count.fetch_add(1, std::memory_order_relaxed);
    }
    previous_ = current_block;
    current_block = block_;
}

Sample_Block_Scope::~Sample_Block_Scope() {
    current_block = previous_;
    Block* done = nullptr;
    {
        std::lock_guard<std::mutex> lock(blocks_mutex);
        block_->open = false;
        done = retire_if_done(block_);
    }
    give_back(done);
}
