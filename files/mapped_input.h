#ifndef QUARRIX_FILES_MAPPED_INPUT_H
#define QUARRIX_FILES_MAPPED_INPUT_H

#include <cstdint>
#include <string>

#include "seg2/memory_input.h"

// A regular file mapped into memory for reading, as a stream buffer: the record is then read
// in place, and the pages a reader has left behind are given back as it goes, so that a large
// record does not stay in memory. map() fails quietly (the file is then read through its
// stream): not a regular file, under 1 MB, a record of long traces (over 64 KB a trace on average,
// read as fast through the stream), or the system refuses the mapping.
class Mapped_Input : public Memory_Input {
public:
    Mapped_Input() = default;
    ~Mapped_Input() override;

    bool map(const std::string& name);
    // Maps any regular file that is not empty, whatever its size and traces: for a reader that
    // comes back to the same small records (the two passes of a list of records).
    bool map_any(const std::string& name);
    bool mapped() const { return data() != nullptr; }

    void release(std::uint64_t begin, std::uint64_t end) override;

private:
    bool map_file(const std::string& name, bool any);
    void* base_ = nullptr;
    std::uint64_t length_ = 0;
};

#endif
