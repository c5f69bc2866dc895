#include "seg2/byte_reader.h"

#include <cstring>

#include "seg2/damaged_input.h"
#include "seg2/memory_input.h"

namespace {
// A skip forward shorter than this is read and dropped instead of seeking, which would throw
// away the stream's buffer.
constexpr std::uint64_t skip_by_reading = 16384;
// Bytes of a mapped input read and left behind are given back in steps of this size, so that
// reading a large record does not keep every page of it.
constexpr std::uint64_t release_step = std::uint64_t(2) << 20;
constexpr std::uint64_t release_align = std::uint64_t(64) << 10;
}

Byte_Reader::Byte_Reader(std::istream& in) : in_(in) {
    if (auto* memory = dynamic_cast<Memory_Input*>(in.rdbuf())) {
        buffer_ = memory;
        memory_ = memory->data();
        size_ = memory_ ? memory->size() : 0;
        return;
    }
    // The size is worked out once; an input that cannot tell its size holds nothing.
    const std::istream::pos_type start = in_.tellg();
    if (start == std::istream::pos_type(-1)) {
        in_.clear();
        return;
    }
    in_.seekg(0, std::ios::end);
    const std::istream::pos_type end = in_.tellg();
    if (end != std::istream::pos_type(-1) && end > 0) size_ = static_cast<std::uint64_t>(end);
    in_.clear();
    in_.seekg(0, std::ios::beg);
    pos_ = 0;
}

void Byte_Reader::passed(std::uint64_t offset) {
    if (offset < released_) {
        // Back to bytes given back: they come in again, and are given back again later.
        released_ = offset / release_align * release_align;
        return;
    }
    if (offset - released_ < release_step) return;
    const std::uint64_t end = offset / release_align * release_align;
    buffer_->release(released_, end);
    released_ = end;
}

const char* Byte_Reader::take(std::size_t n) {
    if (!memory_ || pos_ > size_ || n > remaining()) return nullptr;
    // The bytes handed out are not given back yet: the caller may still be writing them out,
    // and touching them after their pages were given back would bring them in again (a large
    // page cache folio whole) for the rest of the run.
    const char* p = memory_ + pos_;
    passed(pos_);
    pos_ += n;
    return p;
}

void Byte_Reader::seek(std::uint64_t offset) {
    if (memory_) {
        pos_ = offset;
        return;
    }
    if (offset == pos_) return;
    if (stream_at_pos_ && offset > pos_ && offset - pos_ < skip_by_reading && offset <= size_) {
        char skipped[skip_by_reading];
        const std::streamsize n = static_cast<std::streamsize>(offset - pos_);
        const std::streamsize got = in_.rdbuf() ? in_.rdbuf()->sgetn(skipped, n) : 0;
        if (got == n) {
            pos_ = offset;
            return;
        }
        pos_ += static_cast<std::uint64_t>(got > 0 ? got : 0);
    }
    pos_ = offset;
    stream_at_pos_ = false;
}

std::size_t Byte_Reader::read_some(void* dst, std::size_t n) {
    const std::uint64_t left = remaining();
    if (n > left) n = static_cast<std::size_t>(left);
    if (n == 0) return 0;
    if (memory_) {
        std::memcpy(dst, memory_ + pos_, n);
        pos_ += n;
        passed(pos_);
        return n;
    }
    if (!stream_at_pos_) {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(pos_), std::ios::beg);
        stream_at_pos_ = true;
    }
    // Straight from the stream's buffer: the reader keeps the position and the checks itself.
    const std::streamsize read = in_.rdbuf() ? in_.rdbuf()->sgetn(static_cast<char*>(dst), static_cast<std::streamsize>(n)) : 0;
    const std::size_t got = read > 0 ? static_cast<std::size_t>(read) : 0;
    pos_ += got;
    if (got < n) size_ = pos_;  // the stream delivered less than it said it holds
    return got;
}

void Byte_Reader::read_exact(void* dst, std::size_t n, const char* message) {
    if (n > remaining()) throw Damaged_Input(message);
    if (read_some(dst, n) != n) throw Damaged_Input(message);
}
