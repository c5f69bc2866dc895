#include "seg2/byte_writer.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t buffer_capacity = std::size_t(1) << 20;
// Blocks at least this large bypass the buffer and go to the stream in one write.
// (An output's own buffer gathers them into large writes, or writes them from where they lie.)
constexpr std::size_t direct_write = std::size_t(16) << 10;
}

Byte_Writer::Byte_Writer(std::ostream& out) : out_(out) {
    const std::ostream::pos_type p = out_.tellp();
    if (p != std::ostream::pos_type(-1)) base_ = static_cast<std::uint64_t>(p);
    end_ = base_;
}

Byte_Writer::~Byte_Writer() { flush(); }

std::uint64_t Byte_Writer::end() const {
    const std::uint64_t buffered_end = base_ + buffer_.size();
    return buffered_end > end_ ? buffered_end : end_;
}

void Byte_Writer::write(const void* src, std::size_t n) {
    const char* p = static_cast<const char*>(src);
    // Overwrite inside the buffer (a size patch), then append whatever goes past its end.
    if (cursor_ < buffer_.size()) {
        const std::size_t inside = std::min(n, buffer_.size() - cursor_);
        std::memcpy(buffer_.data() + cursor_, p, inside);
        cursor_ += inside;
        p += inside;
        n -= inside;
        if (n == 0) return;
    }
    if (n >= direct_write || buffer_.size() + n > buffer_capacity) flush();
    if (n >= direct_write) {
        out_.write(p, static_cast<std::streamsize>(n));
        base_ += n;
        if (base_ > end_) end_ = base_;
        return;
    }
    // Reserved whole at the first write that is buffered: pages not written to are never
    // touched, and the buffer is neither copied nor mapped anew as it fills. The new bytes are
    // copied in without being cleared.
    if (buffer_.capacity() < buffer_capacity) buffer_.reserve(buffer_capacity);
    buffer_.insert(buffer_.end(), p, p + n);
    cursor_ = buffer_.size();
}

void Byte_Writer::seek(std::uint64_t offset) {
    if (offset >= base_ && offset <= base_ + buffer_.size()) {
        cursor_ = static_cast<std::size_t>(offset - base_);
        return;
    }
    flush();
    out_.seekp(static_cast<std::streamoff>(offset), std::ios::beg);
    base_ = offset;
}

bool Byte_Writer::flush() {
    if (!buffer_.empty()) {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        base_ += buffer_.size();
        if (base_ > end_) end_ = base_;
        // The stream now stands at the end of what was buffered; keep the write position.
        const std::size_t back = buffer_.size() - cursor_;
        buffer_.clear();
        cursor_ = 0;
        if (back != 0) {
            base_ -= back;
            out_.seekp(static_cast<std::streamoff>(base_), std::ios::beg);
        }
    }
    return static_cast<bool>(out_);
}
