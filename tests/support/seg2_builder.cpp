/*
 * Assembles SEG-2 images byte by byte, so that tests can give a reader well-formed files as well
 * as ones whose fields contradict their contents. Keywords, raw entries and samples are collected
 * in descriptions, and build turns them into bytes without changing the builder. It also records
 * where each block, string entry and data area landed. The setters of Seg2_Image use those
 * recorded positions to patch a finished image, so they rely on the layout and not on the pointers
 * stored in the bytes.
 */
#include "support/seg2_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace seg2test {

// Overwrites bytes that must already exist: at() throws std::out_of_range when the position lies
// beyond the end, where append_le16 would grow the buffer.
void put_le16(Bytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<unsigned char>(v);
    b.at(at + 1) = static_cast<unsigned char>(v >> 8);
}

void put_le32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<unsigned char>(v >> (8 * i));
}

std::uint16_t get_le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::uint32_t get_le32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    // Goes from the highest byte down, shifting what it has so far: 0c 00 00 00 gives 12.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}

void append_le16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

void append_le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void append(Bytes& b, const std::string& more) { b.insert(b.end(), more.begin(), more.end()); }

namespace {
// Copies the values as they lie in memory, so samples take the byte order of the machine, unlike
// the header fields, which are written low byte first by shifting.
template <typename T>
Bytes memory_bytes(const T* p, std::size_t n) {
    Bytes b(n * sizeof(T));
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (n != 0) std::memcpy(b.data(), p, b.size());
    return b;
}

void pad_blanks(Bytes& b) {
    while (b.size() % 4 != 0) b.push_back(0x20);
}
}  // namespace

Bytes float_bytes(float v) { return memory_bytes(&v, 1); }
Bytes double_bytes(double v) { return memory_bytes(&v, 1); }
Bytes int16_bytes(const std::vector<std::int16_t>& v) { return memory_bytes(v.data(), v.size()); }
Bytes int32_bytes(const std::vector<std::int32_t>& v) { return memory_bytes(v.data(), v.size()); }
Bytes float32_bytes(const std::vector<float>& v) { return memory_bytes(v.data(), v.size()); }
Bytes float64_bytes(const std::vector<double>& v) { return memory_bytes(v.data(), v.size()); }

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Blanks are skipped between pairs, and each pair becomes one byte: "22 44" gives 0x22, 0x44. Text
// that does not start with a hex digit makes std::stoul throw.
Bytes hex(const std::string& pairs) {
    Bytes b;
    std::size_t i = 0;
    while (i < pairs.size()) {
        if (pairs[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(static_cast<unsigned char>(std::stoul(pairs.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return b;
}

void String_List::keyword(const std::string& k, const std::string& v) {
    Item it;
    it.formed = true;
    it.keyword = k;
    it.value = v;
    items.push_back(it);
}

// Leaves formed unset, so encode_strings writes the text as given, with no terminator added.
// Without a length the true one is computed.
void String_List::raw(const std::string& text, std::optional<std::uint16_t> length) {
    Item it;
    it.raw.text = text;
    it.raw.length = length;
    items.push_back(it);
}

Bytes encode_strings(const String_List& list, const std::string& terminator,
                     std::vector<std::size_t>* entry_offsets) {
    Bytes b;
    for (const auto& it : list.items) {
        const std::string text = it.formed ? it.keyword + " " + it.value + terminator : it.raw.text;
        // Offsets count from the start of the list; build adds the position of the list in the
        // file.
        if (entry_offsets) entry_offsets->push_back(b.size());
        // The length includes its own 2 bytes: "UNITS ab" with a one-byte terminator is 9 + 2 =
        // 11. A length given for a raw entry is written unchanged, even if it does not match the
        // text.
        const std::uint16_t length =
            it.formed || !it.raw.length ? static_cast<std::uint16_t>(text.size() + 2) : *it.raw.length;
        append_le16(b, length);
        append(b, text);
    }
    // A length of zero marks the end of the list. Leaving it out makes a list that runs straight
    // into whatever follows.
    if (list.end_field) append_le16(b, 0);
    return b;
}

Trace_Desc::Trace_Desc() { reserved.fill(0x20); }

Trace_Desc& Trace_Desc::keyword(const std::string& k, const std::string& v) {
    strings.keyword(k, v);
    return *this;
}

Trace_Desc& Trace_Desc::raw_entry(const std::string& text, std::optional<std::uint16_t> length) {
    strings.raw(text, length);
    return *this;
}

// The count is stored apart from the bytes and is not checked against them, so a trace can claim
// more or fewer samples than it carries.
Trace_Desc& Trace_Desc::raw_samples(std::uint8_t format, const Bytes& raw, std::uint32_t count) {
    data_format = format;
    samples = raw;
    number_of_samples = count;
    return *this;
}

Trace_Desc& Trace_Desc::int16_samples(const std::vector<std::int16_t>& v) {
    return raw_samples(1, int16_bytes(v), static_cast<std::uint32_t>(v.size()));
}
Trace_Desc& Trace_Desc::int32_samples(const std::vector<std::int32_t>& v) {
    return raw_samples(2, int32_bytes(v), static_cast<std::uint32_t>(v.size()));
}
Trace_Desc& Trace_Desc::segd_samples(const Bytes& raw, std::uint32_t count) {
    return raw_samples(3, raw, count);
}
Trace_Desc& Trace_Desc::float32_samples(const std::vector<float>& v) {
    return raw_samples(4, float32_bytes(v), static_cast<std::uint32_t>(v.size()));
}
Trace_Desc& Trace_Desc::float64_samples(const std::vector<double>& v) {
    return raw_samples(5, float64_bytes(v), static_cast<std::uint32_t>(v.size()));
}

void Seg2_Image::set_u8(std::size_t at, std::uint8_t v) { bytes.at(at) = v; }
void Seg2_Image::set_le16(std::size_t at, std::uint16_t v) { put_le16(bytes, at, v); }
void Seg2_Image::set_le32(std::size_t at, std::uint32_t v) { put_le32(bytes, at, v); }
void Seg2_Image::truncate(std::size_t size) {
    // Can only shorten the image; a larger size is ignored.
    if (size < bytes.size()) bytes.resize(size);
}
void Seg2_Image::set_trace_pointer(std::size_t i, std::uint32_t v) { set_le32(32 + 4 * i, v); }
void Seg2_Image::set_trace_number_of_samples(std::size_t i, std::uint32_t v) {
    // The count follows the 2-byte id, the 2-byte block size and the 4-byte data size, hence 8.
    set_le32(traces.at(i).offset + 8, v);
}
void Seg2_Image::set_trace_block_size(std::size_t i, std::uint16_t v) {
    set_le16(traces.at(i).offset + 2, v);
}
void Seg2_Image::set_entry_length(std::size_t trace, std::size_t entry, std::uint16_t v) {
    // The value fd selects the strings of the file descriptor block; other values are trace
    // indices.
    const std::size_t at =
        trace == fd ? fd_entry_offsets.at(entry) : traces.at(trace).entry_offsets.at(entry);
    set_le16(at, v);
}

Seg2_Builder::Seg2_Builder() { reserved.fill(0x20); }

Seg2_Builder& Seg2_Builder::keyword(const std::string& k, const std::string& v) {
    strings.keyword(k, v);
    return *this;
}

Seg2_Builder& Seg2_Builder::raw_entry(const std::string& text, std::optional<std::uint16_t> length) {
    strings.raw(text, length);
    return *this;
}

Trace_Desc& Seg2_Builder::add_trace() {
    traces.emplace_back();
    return traces.back();
}

// Looking up an index creates its entry, so a call without an assignment already overrides that
// pointer with 0.
std::uint32_t& Seg2_Builder::trace_pointer(std::size_t i) { return pointer_overrides_[i]; }

std::string Seg2_Builder::terminator() const {
    std::string t(1, static_cast<char>(first_string_terminator));
    // A size other than 1 gives two characters, so the size field can hold an odd value while the
    // strings still end in a definite way.
    if (string_terminator_size != 1) t.push_back(static_cast<char>(second_string_terminator));
    return t;
}

Seg2_Image Seg2_Builder::build() const {
    Seg2_Image img;
    Bytes& b = img.bytes;
    const std::string term = terminator();
    const std::size_t n = traces.size();

    const std::uint16_t m = pointer_sub_block_size
                                ? *pointer_sub_block_size
                                : static_cast<std::uint16_t>(4 * n + spare_pointer_bytes);
    append_le16(b, static_cast<std::uint16_t>(block_id));
    append_le16(b, static_cast<std::uint16_t>(revision_number));
    append_le16(b, m);
    append_le16(b, number_of_traces ? *number_of_traces : static_cast<std::uint16_t>(n));
    for (std::int8_t c : {string_terminator_size, first_string_terminator, second_string_terminator,
                          line_terminator_size, first_line_terminator, second_line_terminator})
        b.push_back(static_cast<unsigned char>(c));
    b.insert(b.end(), reserved.begin(), reserved.end());

    // Pointer sub-block: M bytes (N pointers written last, spare room zero). With M below 4N
    // the strings start where a reader looks for them and the pointers overlay them.
    img.fd_strings_offset = 32 + static_cast<std::size_t>(m);
    b.resize(img.fd_strings_offset, 0);
    std::vector<std::size_t> offs;
    const Bytes fd_strings = encode_strings(strings, term, &offs);
    for (std::size_t o : offs) img.fd_entry_offsets.push_back(img.fd_strings_offset + o);
    // The end field is the last 2 bytes of the list. If it is left out, this is the position just
    // after the last entry.
    img.fd_end_field_offset = img.fd_strings_offset + fd_strings.size() - (strings.end_field ? 2 : 0);
    append(b, fd_strings);
    if (pad_fd_strings) pad_blanks(b);
    if (b.size() < 32 + 4 * n) b.resize(32 + 4 * n, 0);  // keep room for the pointers
    img.fd_end = b.size();

    img.traces.resize(n);
    // Sets the order of the blocks in the file only; layouts and pointers stay in index order.
    // With an order of 1, 0 the second trace is stored first but its pointer is still the second.
    std::vector<std::size_t> order = storage_order;
    if (order.empty())
        for (std::size_t i = 0; i < n; ++i) order.push_back(i);

    for (std::size_t i : order) {
        const Trace_Desc& t = traces.at(i);
        Trace_Layout& lay = img.traces[i];
        b.resize(b.size() + t.gap_before, 0);
        lay.offset = b.size();
        lay.strings_offset = lay.offset + 32;

        // Built apart from the image so that the sizes can be patched at fixed positions 2 and 4,
        // wherever the trace starts.
        Bytes block;
        append_le16(block, t.block_id);
        append_le16(block, 0);  // block size, patched below
        append_le32(block, 0);  // data block size, patched below
        append_le32(block, t.number_of_samples);
        block.push_back(t.data_format);
        block.insert(block.end(), t.reserved.begin(), t.reserved.end());
        std::vector<std::size_t> entry_offs;
        const Bytes s = encode_strings(t.strings, term, &entry_offs);
        for (std::size_t o : entry_offs) lay.entry_offsets.push_back(lay.strings_offset + o);
        lay.end_field_offset = lay.strings_offset + s.size() - (t.strings.end_field ? 2 : 0);
        append(block, s);
        // Fill so that both block sizes are multiples of 4 (a trace at an odd offset, as some
        // instruments write, keeps its odd offset for the next one).
        if (t.pad_strings)
            while (block.size() % 4 != 0) block.push_back(0x20);
        // The samples are placed by the real length of the block. A block size set by the test
        // changes only the field, so a reader that trusts it looks in the wrong place.
        const std::size_t written_block = block.size();
        lay.data_offset = lay.offset + written_block;
        Bytes data = t.samples;
        if (t.pad_samples)
            while (data.size() % 4 != 0) data.push_back(0x20);

        lay.block_size = t.block_size ? *t.block_size : static_cast<std::uint16_t>(written_block);
        lay.data_block_size =
            t.data_block_size ? *t.data_block_size : static_cast<std::uint32_t>(data.size());
        put_le16(block, 2, lay.block_size);
        put_le32(block, 4, lay.data_block_size);
        append(b, block);
        append(b, data);
        lay.end = b.size();
    }

    // Written last because the offsets are known only once all blocks are placed. An override
    // replaces the stored pointer but not the offset in the layout.
    for (std::size_t i = 0; i < n; ++i) {
        auto it = pointer_overrides_.find(i);
        const std::uint32_t p =
            it != pointer_overrides_.end() ? it->second : static_cast<std::uint32_t>(img.traces[i].offset);
        put_le32(b, 32 + 4 * i, p);
    }
    return img;
}

}  // namespace seg2test
