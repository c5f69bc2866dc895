#ifndef QUARRIX_FILES_RECORD_INPUT_H
#define QUARRIX_FILES_RECORD_INPUT_H

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/mapped_input.h"
#include "seg2/memory_input.h"

// An input file opened for binary reading through a buffer large enough that reading a record
// takes few, large reads; the same checks for both front ends. A regular file of many short
// traces is read in place through a mapping (mapped_input.h). A file that cannot be opened or
// read (missing, no permission, a directory) is told by error_number(). An existing empty file
// opens, and reads as a record of no bytes. A device (/dev/zero) is read through the stream as
// a file is, so that its first bytes are judged at once and it is never read to an end.
//
// A pipe or FIFO (or socket) cannot seek, so it is read whole when it is opened: into memory
// up to 64 MB, and beyond that into a temporary file (in $TMPDIR, or /tmp), removed from its
// folder as soon as it is open again for reading, so that memory stays bounded by the record's
// needs whatever the pipe delivers.
class Record_Input {
public:
    Record_Input() = default;
    Record_Input(const Record_Input&) = delete;
    Record_Input& operator=(const Record_Input&) = delete;

    // False when the file cannot be opened or read; error_number() tells why.
    bool open(const std::string& name);
    std::istream& stream() { return in_; }
    // Gives the descriptor back; the stream reads no more.
    void close() { in_.close(); }
    int error_number() const { return error_; }
    bool mapped() const { return mapped_.mapped(); }
    // True when the mapped file was cut short while it was read (mapped_input.h).
    bool changed() const { return mapped_.changed(); }

private:
    bool read_pipe();

    std::vector<char> buffer_;
    Mapped_Input mapped_;    // when it maps the file, the stream reads through it
    std::ifstream in_;
    std::vector<char> memory_;  // a pipe's bytes, up to the spooling size
    std::unique_ptr<Memory_Input> memory_input_;
    std::ifstream spooled_;     // a pipe's bytes beyond it, from the temporary file
    int error_ = 0;
};

#endif
