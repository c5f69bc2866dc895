#ifndef QUARRIX_OPS_TRACE_RANGE_H
#define QUARRIX_OPS_TRACE_RANGE_H

#include <cstddef>
#include <cstdint>

// first <= last <= count - 1, zero-based and inclusive; nothing passes in an empty record.
inline bool valid_trace_range(std::uint32_t first, std::uint32_t last, std::size_t count) {
    return count != 0 && last <= count - 1 && first <= last;
}

#endif
