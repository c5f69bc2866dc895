#ifndef QUARRIX_FILES_MAPPED_INPUT_H
#define QUARRIX_FILES_MAPPED_INPUT_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "seg2/memory_input.h"

// A regular file mapped into memory for reading, as a stream buffer: the record is then read
// in place, and the pages a reader has left behind are given back as it goes, so that a large
// record does not stay in memory. map() fails quietly (the file is then read through its
// stream): not a regular file, under 1 MB, a record of long traces (over 64 KB a trace on average,
// read as fast through the stream), or the system refuses the mapping.
//
// Another program may cut the file short while it is mapped: touching a page past its new end
// raises SIGBUS. A handler (installed with the first mapping, and passing any other fault on
// to the handler before it) puts zero pages in place of the whole mapping and marks it
// changed, so that the read goes on over zeros and ends soon: release() then throws
// Input_Changed, and the front ends ask changed_mapped_input() before they keep any output
// or take a refusal at its word. A file is mapped only while the handler has a slot for it.
class Mapped_Input : public Memory_Input {
public:
    Mapped_Input() = default;
    ~Mapped_Input() override;

    bool map(const std::string& name);
    // Maps any regular file that is not empty, whatever its size and traces: for a reader that
    // comes back to the same small records (the two passes of a list of records).
    // With `populate`, every page is read in at once (the whole file will be read).
    bool map_any(const std::string& name, bool populate = false);
    bool mapped() const { return data() != nullptr; }
    // True once a fault in the mapping has been met.
    bool changed() const;

    // Gives back the pages; throws Input_Changed once the mapping has met a fault.
    void release(std::uint64_t begin, std::uint64_t end) override;

private:
    bool map_file(const std::string& name, bool any, bool populate);
    void* base_ = nullptr;
    std::uint64_t length_ = 0;
    int slot_ = -1;  // in the table the SIGBUS handler reads
    std::string name_;
};

// "The input FILE changed while it was being read."
class Input_Changed : public std::invalid_argument {
public:
    explicit Input_Changed(const std::string& name)
        : std::invalid_argument("The input " + name + " changed while it was being read."), name(name) {}
    std::string name;
};

// The name of a mapped input that has met a fault, or whose file is now shorter than its
// mapping, or nullptr. (The tail of the last page of a file cut short reads as zeros without a
// fault, and a write straight from the mapping fails with EFAULT instead of one.)
const std::string* changed_mapped_input();

#endif
