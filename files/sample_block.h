#ifndef QUARRIX_FILES_SAMPLE_BLOCK_H
#define QUARRIX_FILES_SAMPLE_BLOCK_H

#include <cstddef>
#include <memory>

#include "seg2/sample_memory.h"

// Opens a block of `bytes` of fresh memory for the sample arrays this thread allocates while the
// scope lives (seg2/sample_memory.h): anonymous memory in large pages where the system gives
// them, its pages put in place in one call, so that reading the samples of a large record costs
// about what reading its bytes does. The block is unmapped once the scope is closed and the last
// array carved from it is freed. Null when the memory cannot be mapped (the arrays then come
// from operator new).
std::unique_ptr<Sample_Block_Scope> open_sample_block(std::size_t bytes);

// Puts the pages of [begin, begin + bytes) in place in one call, where the system allows it
// (Linux 5.14 and later): faulting them in one by one, as a reader first touches them, costs
// more than reading samples from the page cache.
void put_pages_in_place(void* begin, std::size_t bytes);

#endif
