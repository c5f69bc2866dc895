#include "cli/report_buffer.h"

#include <algorithm>

namespace {

constexpr std::size_t chunk_size = std::size_t(1) << 20;

}  // namespace

void Report_Buffer::append(const std::string& text) {
    std::size_t from = 0;
    while (from < text.size()) {
        if (chunks_.empty() || chunks_.back().size() == chunk_size) {
            chunks_.emplace_back();
            chunks_.back().reserve(chunk_size);
        }
        std::string& chunk = chunks_.back();
        const std::size_t n = std::min(text.size() - from, chunk_size - chunk.size());
        chunk.append(text, from, n);
        from += n;
    }
}

void Report_Buffer::write_to(std::ostream& out) const {
    for (const std::string& chunk : chunks_) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}
