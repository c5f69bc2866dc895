// The lenient reader. It walks the record as the strict reader does (the file descriptor block,
// then trace after trace in pointer order) and makes the same checks in the same order, with the
// same words, except for the layout faults it mends. What it reads goes into the image:
//
//   0             file descriptor fixed part, little-endian; M = 4N
//   32            N trace pointers
//   32 + 4N       file descriptor string sub-block, end field, blanks to a multiple of 4
//   pointer i     trace header, string sub-block, end field, blanks; samples, blanks
//
// The strict reader reads the image as it reads any sound record.
#include "seg2/record_repair.h"

#include <algorithm>
#include <cstring>

#include "seg2/byte_reader.h"
#include "seg2/damaged_input.h"
#include "seg2/file_descriptor.h"
#include "seg2/string_block.h"
#include "seg2/trace_block.h"

namespace {

// The strict reader's words, so that a record refused here reads the same.
const char* const fd_strings_cut_short = "The file ends inside the string sub-block of the file descriptor block.";
const char* const fd_strings_bad_length = "A string entry of the file descriptor block has a length below 2.";
const char* const pointers_cut_short = ": the file ends inside the trace pointer sub-block.";
const char* const pointer_past_end = ": the trace pointer lies beyond the end of the file.";
const char* const descriptor_cut_short = ": the file ends inside the trace descriptor block.";
const char* const data_cut_short = ": the file ends inside the data block.";
const char* const too_much_memory =
    ": the trace pointers lead to the same blocks so often that the record would take far more memory than the "
    "file holds.";

constexpr std::uint64_t max_descriptor_block = 65532;
constexpr std::uint64_t max_offset = 4294967295u;

std::string trace_name(std::size_t index) { return "Trace " + std::to_string(index + 1); }

std::uint64_t round_up_4(std::uint64_t n) { return (n + 3) / 4 * 4; }

// Fields in the record's byte order.
struct Byte_Order {
    bool big = false;
    std::uint16_t u16(const unsigned char* p) const {
        return big ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : le16(p);
    }
    std::uint32_t u32(const unsigned char* p) const {
        if (!big) return le32(p);
        return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
               (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
    }
};

// The blocks mended of one kind: how many, and the first one's trace index.
struct Tally {
    std::size_t count = 0;
    std::size_t first = 0;
    void add(std::size_t index) {
        if (count++ == 0) first = index;
    }
};

std::string tally_line(const char* what, const char* unit, std::size_t count, const std::string& first) {
    return std::string("Repaired: ") + what + " (" + std::to_string(count) + " " + unit + ", first " + first + ").";
}

// Bytes a sample swaps as a unit: format 3 is stored as 16-bit words (an exponent word, then
// four mantissas per group of four samples).
std::size_t sample_width(std::uint8_t format) {
    switch (format) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 2;
    case 4: return 4;
    case 5: return 8;
    default: return 1;
    }
}

void swap_units(char* bytes, std::size_t size, std::size_t width) {
    if (width < 2) return;
    for (std::size_t at = 0; at + width <= size; at += width) std::reverse(bytes + at, bytes + at + width);
}

void pad_image(std::vector<char>& image) {
    while (image.size() % 4 != 0) image.push_back(' ');
}

struct Strings_Read {
    String_Read_Status status = String_Read_Status::complete;
    bool end_field_missing = false;
    std::uint64_t size = 0;  // bytes as written to the image, end field included
};

// The first byte that is not a blank, as far as a search of one block has found it: the
// question is asked at every pair of blanks of a block, always about the same end, so the
// answer found once serves every later start before it, and the block is searched once.
struct Blank_Search {
    std::uint64_t from = 0;       // blanks from here ...
    std::uint64_t to = 0;         // the end the answer is for
    std::uint64_t not_blank = 0;  // ... up to the first byte that is not one (or `to`)
    bool known = false;
};

// True when every byte from `from` up to `to` is a blank: fill after the last entry of a block
// that has no end field.
bool only_blanks(Byte_Reader& in, std::uint64_t from, std::uint64_t to, Blank_Search& search) {
    if (search.known && search.to == to && search.from <= from && from <= search.not_blank)
        return search.not_blank >= to;
    const std::uint64_t start = from;
    in.seek(from);
    char chunk[4096];
    while (from < to) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, to - from));
        if (in.read_some(chunk, n) != n) return false;  // cut short: asked again, it fails again
        for (std::size_t i = 0; i < n; ++i)
            if (chunk[i] != ' ') {
                search = Blank_Search{start, to, from + i, true};
                return false;
            }
        from += n;
    }
    search = Blank_Search{start, to, to, true};
    return true;
}

// Reads the string sub-block at `start` and appends it to `out` (when given) with little-endian
// entry lengths and an end field. With a block end (not 0), entries that fill the block up to its
// end, or up to blank fill, are the whole sub-block; an entry that runs past the end is read on
// from the file, as the strict reader reads it.
Strings_Read read_strings(Byte_Reader& in, std::uint64_t start, std::uint64_t block_end, const Byte_Order& order,
                          std::vector<char>* out) {
    Blank_Search search;
    Strings_Read result;
    const std::size_t out_start = out ? out->size() : 0;
    std::uint64_t at = start;
    in.seek(start);
    for (;;) {
        if (block_end != 0 && block_end - at < 2) {
            result.end_field_missing = true;
            break;
        }
        unsigned char field[2];
        if (in.read_some(field, 2) != 2) {
            result.status = String_Read_Status::cut_short;
            return result;
        }
        if (block_end != 0 && field[0] == ' ' && field[1] == ' ') {
            if (only_blanks(in, at + 2, block_end, search)) {
                result.end_field_missing = true;
                break;
            }
            in.seek(at + 2);
        }
        const std::uint16_t length = order.u16(field);
        if (length == 0) break;  // the end field
        if (length < 2) {
            result.status = String_Read_Status::bad_length;
            return result;
        }
        if (block_end != 0 && length > block_end - at) {
            if (out) out->resize(out_start);
            return read_strings(in, start, 0, order, out);
        }
        const std::size_t n = length - 2u;
        if (n > in.remaining()) {
            result.status = String_Read_Status::cut_short;
            return result;
        }
        if (out) {
            const std::size_t entry = out->size();
            out->resize(entry + length);
            put_le16(reinterpret_cast<unsigned char*>(out->data() + entry), length);
            if (in.read_some(out->data() + entry + 2, n) != n) {
                result.status = String_Read_Status::cut_short;
                return result;
            }
        } else {
            in.seek(in.position() + n);
        }
        result.size += length;
        at += length;
    }
    result.size += 2;
    if (out) out->insert(out->end(), 2, '\0');
    return result;
}

}  // namespace

Record_Repair repair_record(Byte_Reader& in, bool build_image) {
    Record_Repair result;
    std::vector<char>* const image = build_image ? &result.image : nullptr;
    const std::uint64_t size = in.size();

    // The fixed part as the strict reader takes it: a field whose bytes are missing keeps its
    // default, and the pointers are read only after a whole fixed part.
    in.seek(0);
    unsigned char fixed[32];
    const std::size_t got = in.read_some(fixed, sizeof fixed);
    Byte_Order order;
    order.big = got >= 2 && fixed[0] == 0x3A && fixed[1] == 0x55;
    File_Descriptor fd;
    if (got >= 2) fd.block_id = static_cast<std::int16_t>(order.u16(fixed));
    if (got >= 4) fd.revision_number = static_cast<std::int16_t>(order.u16(fixed + 2));
    if (got >= 6) fd.trace_pointer_sub_block_size = order.u16(fixed + 4);
    if (got >= 8) fd.number_of_traces = order.u16(fixed + 6);
    std::int8_t* const one_byte_fields[6] = {&fd.string_terminator_size, &fd.first_string_terminator,
                                             &fd.second_string_terminator, &fd.line_terminator_size,
                                             &fd.first_line_terminator, &fd.second_line_terminator};
    for (std::size_t i = 0; i < 6; ++i)
        if (got >= 9 + i) *one_byte_fields[i] = static_cast<std::int8_t>(fixed[8 + i]);
    for (std::size_t i = 0; i < fd.reserved.size(); ++i)
        if (got >= 15 + i) fd.reserved[i] = fixed[14 + i];

    std::vector<std::uint32_t> pointers;
    if (got == sizeof fixed) {
        const std::uint64_t count = std::min<std::uint64_t>(in.remaining() / 4, fd.number_of_traces);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * 4);
        const std::size_t arrived = bytes.empty() ? 0 : in.read_some(bytes.data(), bytes.size()) / 4;
        for (std::size_t i = 0; i < arrived; ++i) pointers.push_back(order.u32(bytes.data() + 4 * i));
    }
    fd.validate();

    const std::uint16_t n_traces = fd.number_of_traces;
    if (image) {
        image->resize(32 + 4u * n_traces, '\0');
        unsigned char* const p = reinterpret_cast<unsigned char*>(image->data());
        put_le16(p, static_cast<std::uint16_t>(fd.block_id));
        put_le16(p + 2, static_cast<std::uint16_t>(fd.revision_number));
        put_le16(p + 4, static_cast<std::uint16_t>(4u * n_traces));
        put_le16(p + 6, n_traces);
        for (std::size_t i = 0; i < 6; ++i) p[8 + i] = static_cast<unsigned char>(*one_byte_fields[i]);
        std::memcpy(p + 14, fd.reserved.data(), fd.reserved.size());
    }

    // The file descriptor block has no size: its string sub-block ends, at the latest, where the
    // first trace block after it begins.
    const std::uint64_t fd_strings_start = 32u + static_cast<std::uint64_t>(fd.trace_pointer_sub_block_size);
    std::uint64_t fd_strings_end = 0;
    for (const std::uint32_t p : pointers)
        if (p >= fd_strings_start && p < size && (fd_strings_end == 0 || p < fd_strings_end)) fd_strings_end = p;
    const Strings_Read fd_strings = read_strings(in, fd_strings_start, fd_strings_end, order, image);
    if (fd_strings.status == String_Read_Status::cut_short) throw Damaged_Input(fd_strings_cut_short);
    if (fd_strings.status == String_Read_Status::bad_length) throw Damaged_Input(fd_strings_bad_length);
    if (image) pad_image(*image);
    std::uint64_t image_size = round_up_4(32 + 4u * n_traces + fd_strings.size);

    Tally block_sizes;
    Tally data_sizes;
    Tally strings_ended;
    const std::uint64_t budget = 4 * size + (std::uint64_t(16) << 20);
    Trace_Block trace;
    for (std::size_t i = 0; i < n_traces; ++i) {
        const std::string name = trace_name(i);
        if (i >= pointers.size()) throw Damaged_Input(name + pointers_cut_short);
        const std::uint32_t offset = pointers[i];
        if (offset >= size) throw Damaged_Input(name + pointer_past_end);
        unsigned char header[32];
        in.seek(offset);
        if (size - offset < sizeof header || in.read_some(header, sizeof header) != sizeof header)
            throw Damaged_Input(name + descriptor_cut_short);
        const std::uint16_t block_size = order.u16(header + 2);
        const std::uint32_t data_block_size = order.u32(header + 4);
        trace.block_id = order.u16(header);
        trace.number_of_samples = order.u32(header + 8);
        trace.data_format = header[12];
        // The header is checked with the sizes mended: a block size under 32 is not a block
        // that a size can be wrong by a few bytes of, and stays refused.
        const bool block_mended = block_size % 4 != 0 && block_size > 32;
        const bool data_mended = data_block_size % 4 != 0;
        trace.block_size = block_mended ? static_cast<std::uint16_t>(block_size - block_size % 4) : block_size;
        trace.data_block_size = data_block_size - data_block_size % 4;

        if (image_size > max_offset)
            throw std::invalid_argument(name + " would start beyond 4 GiB, past what a SEG-2 trace pointer can hold.");
        const std::size_t trace_start = image ? image->size() : 0;
        if (image) image->resize(trace_start + 32);
        // Entries within the block, when the file holds all of it.
        const std::uint64_t strings_end =
            block_size > 32 && block_size <= size - offset ? static_cast<std::uint64_t>(offset) + block_size : 0;
        const Strings_Read strings = read_strings(in, static_cast<std::uint64_t>(offset) + 32, strings_end, order, image);
        try {
            trace.check_descriptor();
        } catch (const std::invalid_argument& e) {
            // Its words do not name the trace; the line after them does.
            throw std::invalid_argument(std::string(e.what()) + "\nIn trace " + std::to_string(i + 1) + ".");
        }
        // Sizes that no mending can make sound are refused in the strict reader's words.
        const std::string sizes = trace.size_damage();
        if (!sizes.empty()) throw Damaged_Input(name + ": " + sizes);
        if (const char* damage = Trace_Block::string_damage(strings.status)) throw Damaged_Input(name + ": " + damage);

        const std::uint64_t data_start = static_cast<std::uint64_t>(offset) + block_size;
        const std::uint64_t bytes = trace.sample_bytes();
        if (bytes != 0 && (data_start > size || bytes > size - data_start)) throw Damaged_Input(name + data_cut_short);
        const std::uint64_t descriptor = round_up_4(32 + strings.size);
        if (descriptor > max_descriptor_block)
            throw std::invalid_argument(name + ": the trace descriptor block would take " + std::to_string(descriptor) +
                                        " bytes; it holds at most 65532.");
        image_size += descriptor + round_up_4(bytes);
        if (image_size > budget) throw Damaged_Input(name + too_much_memory);
        if (block_mended) block_sizes.add(i);
        if (data_mended) data_sizes.add(i);
        if (strings.end_field_missing) strings_ended.add(i);

        if (image) {
            pad_image(*image);
            const std::size_t data_at = image->size();
            unsigned char* const h = reinterpret_cast<unsigned char*>(image->data() + trace_start);
            put_le16(h, trace.block_id);
            put_le16(h + 2, static_cast<std::uint16_t>(data_at - trace_start));
            put_le32(h + 4, static_cast<std::uint32_t>(round_up_4(bytes)));
            put_le32(h + 8, trace.number_of_samples);
            std::memcpy(h + 12, header + 12, 20);  // format code and reserved bytes
            put_le32(reinterpret_cast<unsigned char*>(image->data()) + 32 + 4 * i, static_cast<std::uint32_t>(trace_start));
            image->resize(data_at + static_cast<std::size_t>(bytes));
            in.seek(data_start);
            if (in.read_some(image->data() + data_at, static_cast<std::size_t>(bytes)) != bytes)
                throw Damaged_Input(name + data_cut_short);
            if (order.big) swap_units(image->data() + data_at, static_cast<std::size_t>(bytes), sample_width(trace.data_format));
            pad_image(*image);
        }
    }

    if (order.big) result.repairs.push_back("Repaired: the record was stored big-endian.");
    if (block_sizes.count != 0)
        result.repairs.push_back(tally_line("trace descriptor block sizes that are not a multiple of 4", "traces",
                                            block_sizes.count, "trace " + std::to_string(block_sizes.first + 1)));
    if (data_sizes.count != 0)
        result.repairs.push_back(tally_line("data block sizes that are not a multiple of 4", "traces",
                                            data_sizes.count, "trace " + std::to_string(data_sizes.first + 1)));
    const bool fd_ended = fd_strings.end_field_missing;
    if (fd_ended || strings_ended.count != 0)
        result.repairs.push_back(tally_line(
            "string sub-blocks that end without their end field", "blocks", strings_ended.count + (fd_ended ? 1 : 0),
            fd_ended ? std::string("in the file descriptor block") : "trace " + std::to_string(strings_ended.first + 1)));
    return result;
}

bool lenient_reader_reads(Byte_Reader& in) {
    try {
        return !repair_record(in, false).repairs.empty();
    } catch (const std::invalid_argument&) {
        return false;
    }
}

bool is_layout_refusal(const char* message) {
    static const char* const refusals[] = {
        "In the file descriptor block, the block id is incorrect.",
        "In the trace descriptor block, the block id is incorrect.",
        "The size of the trace descriptor block is wrong.",
        "The size of the data block is wrong.",
    };
    // The refusal is the first line; a line naming the trace may follow it.
    const std::size_t first_line = std::strcspn(message, "\n");
    for (const char* refusal : refusals)
        if (std::strlen(refusal) == first_line && std::strncmp(message, refusal, first_line) == 0) return true;
    return false;
}
