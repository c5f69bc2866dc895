/*
 * Gathers output in fixed-size chunks and copies them out in order on request. The put area lies
 * in the last chunk, and next_chunk is called only once that is full, so write_to can take every
 * earlier chunk as completely used.
 */
#include "cli/report_buffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t chunk_size = std::size_t(1) << 20;

}  // namespace

void Report_Buffer::next_chunk() {
    // Only the pages written to are ever touched.
    chunks_.emplace_back(new char[chunk_size]);
    char* begin = chunks_.back().get();
    setp(begin, begin + chunk_size);
}

Report_Buffer::int_type Report_Buffer::overflow(int_type c) {
    // An eof argument carries no character to store, so it reports success without starting a
    // chunk.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    next_chunk();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize Report_Buffer::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (pptr() == epptr()) next_chunk();
        const std::streamsize room = epptr() - pptr();
        const std::streamsize step = std::min(room, n - done);
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(step));
        pbump(static_cast<int>(step));
        done += step;
    }
    return n;
}

void Report_Buffer::write_to(std::ostream& out) const {
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const char* begin = chunks_[i].get();
        // With 2.5 MiB held, the chunks give 1 MiB, 1 MiB and 512 KiB.
        const std::size_t used = i + 1 < chunks_.size() ? chunk_size : static_cast<std::size_t>(pptr() - begin);
        out.write(begin, static_cast<std::streamsize>(used));
    }
}
