/*
 * Decodes, checks, encodes and edits the block at the front of a SEG-2 file: 32 fixed bytes, the
 * trace pointers, then the strings. Reading and checking are separate steps: read() takes whatever
 * bytes arrived and records how the strings ended, and validate() is what refuses bad fixed
 * fields, so it has to run after read(). write() derives the pointer sub-block size again from the
 * number of traces, and write_trace_pointers() can overwrite the pointers alone afterwards. The
 * stream overloads wrap the stream in a Byte_Reader or Byte_Writer and forward to the same code.
 */
#include "seg2/file_descriptor.h"

#include <ios>
#include <stdexcept>

#include "seg2/byte_reader.h"
#include "seg2/byte_writer.h"
#include "seg2/pad_to_4.h"

File_Descriptor::File_Descriptor() { reserved.fill(0x20); }

void File_Descriptor::read(Byte_Reader& in) {
    in.seek(0);
    // A short file keeps the earlier value of every field whose bytes did not arrive.
    unsigned char fixed[32];
    const std::size_t got = in.read_some(fixed, sizeof fixed);
    // A field is taken only when its last byte arrived. Bytes 55 3A decode to 0x3A55; the same id
    // stored big-endian decodes to 0x553A, which validate() refuses.
    if (got >= 2) block_id = static_cast<std::int16_t>(le16(fixed));
    if (got >= 4) revision_number = static_cast<std::int16_t>(le16(fixed + 2));
    if (got >= 6) trace_pointer_sub_block_size = le16(fixed + 4);
    if (got >= 8) number_of_traces = le16(fixed + 6);
    std::int8_t* const one_byte_fields[6] = {&string_terminator_size, &first_string_terminator,
                                             &second_string_terminator, &line_terminator_size,
                                             &first_line_terminator, &second_line_terminator};
    // Field i lies at byte 8 + i, so it needs 9 + i bytes: a file of 10 bytes sets the first two
    // and leaves the other four.
    for (std::size_t i = 0; i < 6; ++i)
        if (got >= 9 + i) *one_byte_fields[i] = static_cast<std::int8_t>(fixed[8 + i]);
    for (std::size_t i = 0; i < reserved.size(); ++i)
        if (got >= 15 + i) reserved[i] = fixed[14 + i];

    // The count comes from the number of traces; only pointers whose bytes are there are kept,
    // and the record refuses a trace whose pointer is missing.
    trace_pointers.clear();
    // The count is bounded by the bytes present before anything is allocated. With 10 bytes left
    // and 3 traces announced, 2 pointers are read and number_of_traces stays 3.
    const std::uint64_t available = got == sizeof fixed ? in.remaining() / 4 : 0;
    const std::size_t count = static_cast<std::size_t>(
        available < number_of_traces ? available : static_cast<std::uint64_t>(number_of_traces));
    if (count > 0) {
        std::vector<unsigned char> bytes(count * 4);
        const std::size_t arrived = in.read_some(bytes.data(), bytes.size()) / 4;
        trace_pointers.reserve(arrived);
        for (std::size_t i = 0; i < arrived; ++i) trace_pointers.push_back(le32(bytes.data() + 4 * i));
    }

    // Spare room at the end of the pointer sub-block is skipped.
    in.seek(32u + static_cast<std::uint64_t>(trace_pointer_sub_block_size));
    // The outcome is stored, not thrown, so that validate() can report a wrong block id first.
    strings_status = strings.read(in, string_terminator_size);
}

// Reads from byte 0 wherever the stream stood. A short file sets no failure flag on the returned
// stream; it shows only in the fields, the pointer count and strings_status.
std::istream& File_Descriptor::read(std::istream& in) {
    Byte_Reader reader(in);
    read(reader);
    return in;
}

void File_Descriptor::validate() const {
    if (block_id != 0x3A55) throw std::invalid_argument("In the file descriptor block, the block id is incorrect.");
    if (trace_pointer_sub_block_size % 4 != 0)
        throw std::invalid_argument("The size of the trace pointer sub-block is wrong.");
    // Each pointer takes 4 bytes: a sub-block of 12 holds 3 traces, and 4 are refused.
    if (number_of_traces > trace_pointer_sub_block_size / 4)
        throw std::invalid_argument("The number of traces is too big for the trace pointer sub-block.");
    if (number_of_traces == 0) throw std::invalid_argument("The number of traces must be >= 1.");
}

void File_Descriptor::write(Byte_Writer& out) {
    // Every field is known before the first byte, so the block goes out in one forward pass
    // (an output that cannot seek, a pipe, takes it as well). The pointer sub-block is the
    // pointers and the blanks to a multiple of 4.
    const std::uint64_t start = out.position();
    // The end is rounded up as an offset in the output, not as a size. From start 0 with 3 traces
    // the pointers end at 44, already a multiple of 4, so the size is 12. The member is updated
    // too, which is why write() is not const.
    const std::uint64_t pointers_end = start + 32 + 4u * static_cast<std::uint64_t>(number_of_traces);
    trace_pointer_sub_block_size = static_cast<std::uint16_t>((pointers_end + 3) / 4 * 4 - start - 32);
    unsigned char fixed[32];
    put_le16(fixed, static_cast<std::uint16_t>(block_id));
    put_le16(fixed + 2, static_cast<std::uint16_t>(revision_number));
    put_le16(fixed + 4, trace_pointer_sub_block_size);
    put_le16(fixed + 6, number_of_traces);
    fixed[8] = static_cast<unsigned char>(string_terminator_size);
    fixed[9] = static_cast<unsigned char>(first_string_terminator);
    fixed[10] = static_cast<unsigned char>(second_string_terminator);
    fixed[11] = static_cast<unsigned char>(line_terminator_size);
    fixed[12] = static_cast<unsigned char>(first_line_terminator);
    fixed[13] = static_cast<unsigned char>(second_line_terminator);
    for (std::size_t i = 0; i < reserved.size(); ++i) fixed[14 + i] = reserved[i];
    out.write(fixed, sizeof fixed);

    // The pointers as they stand (a record sets them to where its traces will go before it
    // writes); zeros for any it does not hold.
    std::vector<unsigned char> pointers(4u * number_of_traces, 0);
    // Bounded by both counts: pointers beyond number_of_traces are left out, since the buffer has
    // no room for them.
    for (std::size_t i = 0; i < trace_pointers.size() && i < number_of_traces; ++i)
        put_le32(pointers.data() + 4 * i, trace_pointers[i]);
    if (!pointers.empty()) out.write(pointers.data(), pointers.size());
    pad_to_4(out);

    strings.write(out, string_terminator_size, static_cast<char>(first_string_terminator),
                  static_cast<char>(second_string_terminator));
    pad_to_4(out);
}

// The result of flush() is dropped, as a failure is also visible in the state of the returned
// stream.
std::ostream& File_Descriptor::write(std::ostream& out) {
    Byte_Writer writer(out);
    write(writer);
    writer.flush();
    return out;
}

// Offset 32 is absolute, so the block must start at byte 0 of the output. All pointers held are
// written, whatever number_of_traces says, so there must be no more than the sub-block has room
// for. The position is left after the last pointer; seek to the end before appending.
void File_Descriptor::write_trace_pointers(Byte_Writer& out) const {
    out.seek(32);
    std::vector<unsigned char> bytes(4 * trace_pointers.size());
    for (std::size_t i = 0; i < trace_pointers.size(); ++i) put_le32(bytes.data() + 4 * i, trace_pointers[i]);
    if (!bytes.empty()) out.write(bytes.data(), bytes.size());
}

std::ostream& File_Descriptor::write_trace_pointers(std::ostream& out) const {
    Byte_Writer writer(out);
    write_trace_pointers(writer);
    writer.flush();
    return out;
}

std::ostream& File_Descriptor::print(std::ostream& out) const {
    out << "File descriptor block id: 0x" << std::hex << static_cast<std::uint16_t>(block_id) << std::dec << '\n';
    out << "Revision number: " << revision_number << '\n';
    out << "Size of trace pointer sub-block (in bytes) = " << trace_pointer_sub_block_size << '\n';
    out << "Number of traces = " << number_of_traces << '\n';
    // The one-byte fields are cast to int because a stream prints an int8_t as a character: a
    // terminator of 10 would come out as a line break.
    out << "Size of string terminator = " << static_cast<int>(string_terminator_size) << '\n';
    if (string_terminator_size == 1) {
        out << "String terminator character (decimal equivalent): " << static_cast<int>(first_string_terminator)
            << '\n';
    } else {
        out << "First string terminator character (decimal equivalent): "
            << static_cast<int>(first_string_terminator) << '\n';
        out << "Second string terminator character (decimal equivalent): "
            << static_cast<int>(second_string_terminator) << '\n';
    }
    out << "Size of line terminator = " << static_cast<int>(line_terminator_size) << '\n';
    if (line_terminator_size == 1) {
        out << "Line terminator character (decimal equivalent): " << static_cast<int>(first_line_terminator) << '\n';
    } else {
        out << "First line terminator character (decimal equivalent): " << static_cast<int>(first_line_terminator)
            << '\n';
        out << "Second line terminator character (decimal equivalent): "
            << static_cast<int>(second_line_terminator) << '\n';
    }
    out << '\n';
    out << "Trace Pointer Sub-block of File Descriptor Block\n";
    out << "Trace   Offset\n";
    out << "Number  (in bytes)\n";
    for (std::size_t i = 0; i < trace_pointers.size(); ++i) out << i + 1 << "   " << trace_pointers[i] << '\n';
    out << '\n';
    out << "String Sub-block of File Descriptor Block\n";
    strings.print(out);
    return out;
}

void File_Descriptor::delete_traces(std::uint32_t first, std::uint32_t last) {
    // Indices count from 0 and last is included. The empty test comes first because size() - 1
    // would wrap around to a huge value.
    if (trace_pointers.empty() || last > trace_pointers.size() - 1 || first > last)
        throw std::invalid_argument("Class File_Descriptor, Function delete_traces. Error in range of indices.");
    trace_pointers.erase(trace_pointers.begin() + first, trace_pointers.begin() + last + 1);
    // Deleting 1 to 2 of 5 traces leaves pointers 0, 3 and 4 and a count of 3. The remaining
    // offsets are unchanged, and the sub-block size stays stale until write() derives it again.
    number_of_traces = static_cast<std::uint16_t>(number_of_traces - (last - first + 1));
}

std::string File_Descriptor::get_units() const { return strings.get_value("UNITS"); }
