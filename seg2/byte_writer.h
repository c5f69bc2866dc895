#ifndef QUARRIX_SEG2_BYTE_WRITER_H
#define QUARRIX_SEG2_BYTE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

// Buffered binary output with seeking back. The bytes written since the last flush stay in
// memory, so patching a size field of the block being written is a store into the buffer;
// only a seek outside the buffer reaches the stream. Large blocks (a trace's samples) go to
// the stream in one write. The destructor flushes; call flush() to see a failure.
class Byte_Writer {
public:
    explicit Byte_Writer(std::ostream& out);
    ~Byte_Writer();
    Byte_Writer(const Byte_Writer&) = delete;
    Byte_Writer& operator=(const Byte_Writer&) = delete;

    std::uint64_t position() const { return base_ + cursor_; }
    std::uint64_t end() const;

    void write(const void* src, std::size_t n);
    void seek(std::uint64_t offset);
    void seek_end() { seek(end()); }

    // Writes the buffer to the stream; false when the stream has failed.
    bool flush();

private:
    std::ostream& out_;
    std::vector<char> buffer_;
    std::uint64_t base_ = 0;       // file offset of buffer_[0]; the stream stands there
    std::size_t cursor_ = 0;       // write position inside the buffer
    std::uint64_t end_ = 0;        // highest offset written so far
};

#endif
