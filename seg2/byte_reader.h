#ifndef QUARRIX_SEG2_BYTE_READER_H
#define QUARRIX_SEG2_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <istream>

class Memory_Input;

// Reads a seekable binary input stream whose size is known, so that every offset and length
// taken from the file can be checked against the bytes that are really there before anything
// is allocated or read. The reader keeps its own position and avoids seeks that would only
// throw away the stream's buffer (a short skip forward, or a seek to where it already is).
// A stream whose buffer is a Memory_Input (a mapped file) is read in place: reads are copies,
// seeks cost nothing, and view() hands out the bytes themselves.
class Byte_Reader {
public:
    explicit Byte_Reader(std::istream& in);

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return pos_; }
    // Bytes from the current position to the end of the input (0 past the end).
    std::uint64_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

    // Moves to an absolute offset; an offset past the end leaves remaining() at 0.
    void seek(std::uint64_t offset);

    // Reads up to n bytes and returns how many arrived (fewer only at the end of the input).
    std::size_t read_some(void* dst, std::size_t n);

    // Reads exactly n bytes or throws Damaged_Input(message) without reading anything.
    void read_exact(void* dst, std::size_t n, const char* message);

    // The n bytes at the current position, in place, and the position moved past them; nullptr
    // (and nothing moved) when the input is not in memory or does not hold them.
    const char* take(std::size_t n);
    bool in_memory() const { return memory_ != nullptr; }

private:
    void passed(std::uint64_t offset);

    std::istream& in_;
    Memory_Input* buffer_ = nullptr;
    const char* memory_ = nullptr;
    std::uint64_t released_ = 0;   // the bytes below this have been given back
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
    bool stream_at_pos_ = true;
};

// Little-endian field decoding from bytes already in memory.
inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put_le16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put_le32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

#endif
