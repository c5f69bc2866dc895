#ifndef QUARRIX_TESTS_SUPPORT_SEG2_BUILDER_H
#define QUARRIX_TESTS_SUPPORT_SEG2_BUILDER_H

// A test-only writer of whole SEG-2 files, byte by byte, from a short description.
//
// By default the layout is the one quarrix itself writes, so a record that the tool reads
// and writes back unchanged (keywords given in sorted order, NOTE last) comes out equal to
// the builder's bytes:
//
//   0                 file descriptor fixed part (32 bytes)
//   32                trace pointer sub-block: N pointers, then M - 4N spare bytes
//   32 + M            file descriptor string sub-block, blanks to a multiple of 4
//   pointer of trace  32-byte trace header, string sub-block, blanks to a multiple of 4,
//                     samples, blanks to a multiple of 4 ... trace after trace
//                     (fill counted from the trace's start, so a gap_before that is not a
//                     multiple of 4 gives odd pointers and sizes that are still multiples of 4)
//
// Every size and pointer is computed unless the description overrides it; after build() a
// test may change single bytes of the image (set_le16/set_le32/truncate ...).
//
// Example:
//   Seg2_Builder b;
//   b.keyword("UNITS", "m");
//   b.add_trace().keyword("SAMPLE_INTERVAL", "0.001").int16_samples({3, -4});
//   b.trace_pointer(0) = 0xFFFFFFF0;           // optional override
//   Seg2_Image img = b.build();
//   img.truncate(img.traces[0].data_offset + 1); // optional damage
//   write_file(path, img.bytes);

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace seg2test {

using Bytes = std::vector<unsigned char>;

// ---- little helpers ----------------------------------------------------------------------

// Write a little-endian value at a position (the vector must already be long enough).
void put_le16(Bytes& b, std::size_t at, std::uint16_t v);
void put_le32(Bytes& b, std::size_t at, std::uint32_t v);
// Read a little-endian value at a position.
std::uint16_t get_le16(const Bytes& b, std::size_t at);
std::uint32_t get_le32(const Bytes& b, std::size_t at);
// Append a little-endian value.
void append_le16(Bytes& b, std::uint16_t v);
void append_le32(Bytes& b, std::uint32_t v);
void append(Bytes& b, const Bytes& more);
void append(Bytes& b, const std::string& more);

// The in-memory (little-endian) bytes of a float or double.
Bytes float_bytes(float v);
Bytes double_bytes(double v);
// Sample vectors as their little-endian bytes.
Bytes int16_bytes(const std::vector<std::int16_t>& v);
Bytes int32_bytes(const std::vector<std::int32_t>& v);
Bytes float32_bytes(const std::vector<float>& v);
Bytes float64_bytes(const std::vector<double>& v);

Bytes to_bytes(const std::string& s);
std::string to_string(const Bytes& b);

// Bytes from a text of hex pairs separated by blanks, e.g. hex("55 3a 00").
Bytes hex(const std::string& pairs);

// ---- description -------------------------------------------------------------------------

// One entry of a string sub-block: the text after the 2-byte length field. The length field
// is text.size() + 2 unless overridden.
struct String_Entry {
    std::string text;
    std::optional<std::uint16_t> length;
};

// The keyword entries of one string sub-block. keyword() forms "keyword value<terminator>"
// with the terminator of the file descriptor (known only at build time); raw() takes the
// entry text exactly as given.
struct String_List {
    struct Item {
        bool formed = false;        // true: keyword + " " + value + terminator
        std::string keyword;
        std::string value;
        String_Entry raw;
    };
    std::vector<Item> items;
    bool end_field = true;          // false: no 2-byte end field after the last entry

    void keyword(const std::string& k, const std::string& v);
    void raw(const std::string& text, std::optional<std::uint16_t> length = std::nullopt);
};

struct Trace_Desc {
    std::uint16_t block_id = 0x4422;
    std::optional<std::uint16_t> block_size;        // default: as written (header+strings+fill)
    std::optional<std::uint32_t> data_block_size;   // default: samples + fill
    std::uint32_t number_of_samples = 0;            // set by the sample setters below
    std::uint8_t data_format = 4;
    std::array<unsigned char, 19> reserved;         // default: 19 blanks
    String_List strings;
    Bytes samples;                                  // raw sample bytes as stored
    std::size_t gap_before = 0;                     // zero bytes stored before this trace
    bool pad_strings = true;                        // blank fill: block size a multiple of 4
    bool pad_samples = true;                        // blank fill: data size a multiple of 4

    Trace_Desc();

    Trace_Desc& keyword(const std::string& k, const std::string& v);
    Trace_Desc& raw_entry(const std::string& text, std::optional<std::uint16_t> length = std::nullopt);
    // Each sets data_format, number_of_samples and the sample bytes.
    Trace_Desc& int16_samples(const std::vector<std::int16_t>& v);    // format 1
    Trace_Desc& int32_samples(const std::vector<std::int32_t>& v);    // format 2
    Trace_Desc& segd_samples(const Bytes& raw, std::uint32_t count);  // format 3, raw bytes
    Trace_Desc& float32_samples(const std::vector<float>& v);         // format 4
    Trace_Desc& float64_samples(const std::vector<double>& v);        // format 5
    // Any format code, bytes and sample count, unchecked.
    Trace_Desc& raw_samples(std::uint8_t format, const Bytes& raw, std::uint32_t count);
};

// Where things landed in the built file (absolute offsets).
struct Trace_Layout {
    std::size_t offset = 0;              // trace descriptor block (the trace pointer)
    std::size_t strings_offset = 0;      // offset + 32
    std::vector<std::size_t> entry_offsets;  // each entry's length field
    std::size_t end_field_offset = 0;    // the 2-byte end field (or where it would be)
    std::size_t data_offset = 0;         // first sample byte
    std::size_t end = 0;                 // one past the data block fill
    std::uint16_t block_size = 0;        // as stored in the file
    std::uint32_t data_block_size = 0;   // as stored in the file
};

struct Seg2_Image {
    Bytes bytes;
    std::size_t fd_strings_offset = 0;
    std::vector<std::size_t> fd_entry_offsets;
    std::size_t fd_end_field_offset = 0;
    std::size_t fd_end = 0;              // one past the file descriptor block fill
    std::vector<Trace_Layout> traces;    // in trace pointer order

    // Pokes after building.
    void set_u8(std::size_t at, std::uint8_t v);
    void set_le16(std::size_t at, std::uint16_t v);
    void set_le32(std::size_t at, std::uint32_t v);
    void truncate(std::size_t size);
    void set_trace_pointer(std::size_t i, std::uint32_t v);                   // at 32 + 4i
    void set_trace_number_of_samples(std::size_t i, std::uint32_t v);         // trace header +8
    void set_trace_block_size(std::size_t i, std::uint16_t v);                // trace header +2
    // Length field of entry j of trace i's strings, or of the file descriptor's (i = npos).
    void set_entry_length(std::size_t trace, std::size_t entry, std::uint16_t v);
    static constexpr std::size_t fd = static_cast<std::size_t>(-1);
};

class Seg2_Builder {
public:
    Seg2_Builder();

    // File descriptor fixed part.
    std::int16_t block_id = 0x3A55;                  // bytes 55 3A
    std::int16_t revision_number = 1;
    std::optional<std::uint16_t> pointer_sub_block_size;   // M; default 4N + spare_pointer_bytes
    std::size_t spare_pointer_bytes = 0;             // room after the N pointers (zero bytes)
    std::optional<std::uint16_t> number_of_traces;   // N as stored; default traces.size()
    std::int8_t string_terminator_size = 1;
    std::int8_t first_string_terminator = 0;
    std::int8_t second_string_terminator = 32;
    std::int8_t line_terminator_size = 1;
    std::int8_t first_line_terminator = 10;
    std::int8_t second_line_terminator = 32;
    std::array<unsigned char, 18> reserved;          // default: 18 blanks
    bool pad_fd_strings = true;                      // blank fill after the FD string sub-block

    String_List strings;                             // file descriptor keywords
    std::vector<Trace_Desc> traces;                  // in trace pointer order
    // Order in which traces are stored in the file (indices into traces); empty: pointer order.
    std::vector<std::size_t> storage_order;

    Seg2_Builder& keyword(const std::string& k, const std::string& v);
    Seg2_Builder& raw_entry(const std::string& text, std::optional<std::uint16_t> length = std::nullopt);
    Trace_Desc& add_trace();

    // Override of trace pointer i (the value stored in the pointer sub-block); the trace is
    // still stored where the layout puts it.
    std::uint32_t& trace_pointer(std::size_t i);

    // The terminator as the tool writes it: one character for size 1, two otherwise.
    std::string terminator() const;

    Seg2_Image build() const;
    Bytes bytes() const { return build().bytes; }

private:
    std::map<std::size_t, std::uint32_t> pointer_overrides_;
};

// The string sub-block bytes of a list, entries then end field, with a terminator.
Bytes encode_strings(const String_List& list, const std::string& terminator,
                     std::vector<std::size_t>* entry_offsets = nullptr);

}  // namespace seg2test

#endif
