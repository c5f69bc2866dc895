/*
 * Parses SEG-2 bytes held in memory into plain structs, going by the sizes and pointers stored in
 * the file. parse_seg2 reads the fixed part first, because its trace count, pointer sub-block size
 * and terminator size steer everything after it. It then follows the trace pointers in order, and
 * parse_strings serves both the file's and each trace's keywords. Reads of file bytes come after a
 * need() check, since the little-endian getters expect the bytes to be there.
 */
#include "support/seg2_reference_reader.h"

#include <algorithm>
#include <stdexcept>

namespace seg2test {

namespace {

// The offset is tested first so that the subtraction cannot wrap, and no sum is formed that could
// overflow. With 10 bytes, offset 8 and n 4 throws (4 > 2), while offset 10 and n 0 passes.
void need(const Bytes& file, std::uint64_t offset, std::uint64_t n, const char* what) {
    if (offset > file.size() || n > file.size() - offset)
        throw std::runtime_error(std::string("reference reader: file ends in ") + what);
}

bool blank(unsigned char c) { return c <= 0x20 || c == 0x7F; }

}  // namespace

std::uint64_t sample_bytes(std::uint8_t format, std::uint32_t count) {
    switch (format) {
        case 1: return 2ull * count;
        case 2: return 4ull * count;
        // Multiplying before dividing keeps the half bytes: 8 samples give 20, and 3 give 7.
        case 3: return 5ull * count / 2;
        case 4: return 4ull * count;
        case 5: return 8ull * count;
        default: return 0;
    }
}

std::string trim_value(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && blank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && blank(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::pair<std::string, std::string> split_entry(const std::string& text, int terminator_size) {
    const std::size_t drop =
        terminator_size <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(terminator_size), text.size());
    const std::size_t k = text.find_first_of("\t ");
    if (k == std::string::npos) return {text.substr(0, text.size() - drop), ""};
    const std::size_t value_end = text.size() - drop;
    // When the terminator bytes reach back to the separator nothing is left, and the test keeps
    // the unsigned length from wrapping. "UNITS m" plus one terminator byte has k = 5 and
    // value_end = 7, giving "m".
    const std::string raw = value_end > k + 1 ? text.substr(k + 1, value_end - (k + 1)) : "";
    return {text.substr(0, k), trim_value(raw)};
}

Parsed_Strings parse_strings(const Bytes& file, std::size_t offset, int terminator_size) {
    Parsed_Strings s;
    std::size_t pos = offset;
    for (;;) {
        need(file, pos, 2, "a string sub-block");
        const std::uint16_t len = get_le16(file, pos);
        if (len == 0) break;
        // The length counts its own two bytes, so 2 is an empty entry and the subtraction below
        // needs at least that.
        if (len < 2) throw std::runtime_error("reference reader: entry length below 2");
        need(file, pos + 2, len - 2u, "a string entry");
        Parsed_Entry e;
        e.offset = pos;
        e.length = len;
        e.text.assign(file.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                      file.begin() + static_cast<std::ptrdiff_t>(pos + len));
        s.entries.push_back(e);
        auto kv = split_entry(e.text, terminator_size);
        s.keywords.emplace(kv.first, kv.second);  // first occurrence wins
        pos += len;
    }
    s.end = pos + 2;
    return s;
}

Parsed_Record parse_seg2(const Bytes& file) {
    Parsed_Record r;
    need(file, 0, 32, "the file descriptor block");
    r.fixed.assign(file.begin(), file.begin() + 32);
    r.block_id = get_le16(file, 0);
    r.pointer_sub_block_size = get_le16(file, 4);
    r.number_of_traces = get_le16(file, 6);
    r.string_terminator_size = static_cast<std::int8_t>(file[8]);
    need(file, 32, 4ull * r.number_of_traces, "the trace pointers");
    for (std::size_t i = 0; i < r.number_of_traces; ++i) r.trace_pointers.push_back(get_le32(file, 32 + 4 * i));
    r.strings = parse_strings(file, 32 + r.pointer_sub_block_size, r.string_terminator_size);
    for (std::uint32_t p : r.trace_pointers) {
        Parsed_Trace t;
        t.offset = p;
        need(file, p, 32, "a trace descriptor block");
        t.block_id = get_le16(file, p);
        t.block_size = get_le16(file, p + 2);
        t.data_block_size = get_le32(file, p + 4);
        t.number_of_samples = get_le32(file, p + 8);
        t.data_format = file[p + 12];
        t.reserved.assign(file.begin() + p + 13, file.begin() + p + 32);
        t.strings = parse_strings(file, p + 32u, r.string_terminator_size);
        // The sum is 64 bits wide so that a pointer near 4 GiB cannot wrap to a low offset. The
        // samples are found by the stored block size, not by where the strings ended.
        const std::uint64_t data = std::uint64_t(p) + t.block_size;
        const std::uint64_t n = sample_bytes(t.data_format, t.number_of_samples);
        need(file, data, n, "a data block");
        t.samples.assign(file.begin() + static_cast<std::ptrdiff_t>(data),
                         file.begin() + static_cast<std::ptrdiff_t>(data + n));
        r.traces.push_back(t);
    }
    return r;
}

}  // namespace seg2test
