#ifndef QUARRIX_SEG2_MEMORY_INPUT_H
#define QUARRIX_SEG2_MEMORY_INPUT_H

#include <cstddef>
#include <cstdint>
#include <ios>
#include <streambuf>

// A seekable input buffer over bytes in memory, so that a record held in memory is read by
// the same reader as a file, without a copy. The bytes must outlive the buffer. A Byte_Reader
// over a stream with this buffer reads the bytes in place, and tells the buffer which bytes
// it has left behind (release), so that a mapped file need not keep every page it passed.
class Memory_Input : public std::streambuf {
public:
    Memory_Input(const char* data, std::size_t size) { reset(data, size); }
    Memory_Input(const Memory_Input&) = delete;
    Memory_Input& operator=(const Memory_Input&) = delete;

    const char* data() const { return eback(); }
    std::size_t size() const { return static_cast<std::size_t>(egptr() - eback()); }

    // The bytes [begin, end) will not be read again soon. Nothing by default.
    virtual void release(std::uint64_t begin, std::uint64_t end) {
        (void)begin;
        (void)end;
    }

protected:
    Memory_Input() = default;
    void reset(const char* data, std::size_t size) {
        char* const begin = const_cast<char*>(data);  // the get area is only read
        setg(begin, begin, begin + size);
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        const off_type size = egptr() - eback();
        const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : size;
        if ((off < 0 && -off > base) || (off > 0 && off > size - base)) return pos_type(off_type(-1));
        setg(eback(), eback() + base + off, egptr());
        return pos_type(base + off);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

#endif
