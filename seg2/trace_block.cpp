#include "seg2/trace_block.h"

#include <charconv>
#include <ios>
#include <stdexcept>
#include <vector>

#include "seg2/byte_reader.h"
#include "seg2/byte_writer.h"
#include "seg2/damaged_input.h"
#include "seg2/pad_to_4.h"

namespace {
std::uint64_t round_up_4(std::uint64_t n) { return (n + 3) / 4 * 4; }
}  // namespace

Trace_Block::Trace_Block() { reserved.fill(0x20); }

String_Read_Status Trace_Block::read_descriptor(Byte_Reader& in, std::uint32_t offset, std::int8_t terminator_size,
                                                String_Store* store) {
    if (offset >= in.size()) throw Damaged_Input("the trace pointer lies beyond the end of the file.");
    in.seek(offset);
    unsigned char fixed[32];
    in.read_exact(fixed, sizeof fixed, "the file ends inside the trace descriptor block.");
    block_id = le16(fixed);
    block_size = le16(fixed + 2);
    data_block_size = le32(fixed + 4);
    number_of_samples = le32(fixed + 8);
    data_format = fixed[12];
    for (std::size_t i = 0; i < reserved.size(); ++i) reserved[i] = fixed[13 + i];

    // The string sub-block usually ends inside the descriptor block: read the rest of the
    // block in one piece and take the strings from memory. Strings that run on past the block
    // size (nothing forbids it) are read again from the file.
    String_Read_Status status = String_Read_Status::cut_short;
    if (block_size > 32 && block_size - 32u <= in.remaining()) {
        const std::size_t n = block_size - 32u;
        std::size_t used = 0;
        if (const char* in_place = in.take(n)) {
            status = strings.read(in_place, n, terminator_size, used, store);
        } else {
            thread_local std::vector<char> rest;
            rest.resize(n);
            in.read_exact(rest.data(), rest.size(), "the file ends inside the trace descriptor block.");
            status = strings.read(rest.data(), rest.size(), terminator_size, used, store);
        }
        if (status == String_Read_Status::cut_short) in.seek(static_cast<std::uint64_t>(offset) + 32);
    }
    if (status == String_Read_Status::cut_short) status = strings.read(in, terminator_size);
    return status;
}

const char* Trace_Block::string_damage(String_Read_Status status) {
    switch (status) {
    case String_Read_Status::complete:
        break;
    case String_Read_Status::cut_short:
        return "the file ends inside the string sub-block of the trace descriptor block.";
    case String_Read_Status::bad_length:
        return "a string entry of the trace descriptor block has a length below 2.";
    }
    return nullptr;
}

std::istream& Trace_Block::read_descriptor(std::istream& in, std::uint32_t offset, std::int8_t terminator_size) {
    Byte_Reader reader(in);
    if (const char* damage = string_damage(read_descriptor(reader, offset, terminator_size))) throw Damaged_Input(damage);
    return in;
}

void Trace_Block::check_descriptor() const {
    if (block_id != 0x4422) throw std::invalid_argument("In the trace descriptor block, the block id is incorrect.");
    if (block_size % 4 != 0) throw std::invalid_argument("The size of the trace descriptor block is wrong.");
    if (data_block_size % 4 != 0) throw std::invalid_argument("The size of the data block is wrong.");
    if (data_format == 3 && number_of_samples % 4 != 0)
        throw std::invalid_argument("SEG-D data: number of samples is not a multiple of 4.");
    if (data_format < 1 || data_format > 5) throw std::invalid_argument("The format of the data is not recognized.");
}

std::string Trace_Block::size_damage() const {
    // The data block size is not one of them: the samples are found by the descriptor block
    // size and counted by the number of samples, so a data block size smaller than they take
    // reads as other readers of the format read it (and a written record carries the right one).
    if (block_size < 32)
        return "the trace descriptor block size is " + std::to_string(block_size) +
               " bytes, less than its 32-byte fixed part.";
    return std::string();
}

std::uint64_t Trace_Block::written_size(std::uint64_t offset, std::int8_t terminator_size) const {
    const std::uint64_t data_start = round_up_4(offset + 32 + strings.encoded_size(terminator_size));
    return round_up_4(data_start + sample_bytes()) - offset;
}

std::uint32_t Trace_Block::write(Byte_Writer& out, std::int8_t terminator_size, char first_terminator,
                                 char second_terminator) {
    // Both sizes are worked out first and written with the header: one forward pass.
    const std::uint64_t offset = out.position();
    const std::uint64_t data_start = round_up_4(offset + 32 + strings.encoded_size(terminator_size));
    const std::uint64_t end = round_up_4(data_start + sample_bytes());
    block_size = static_cast<std::uint16_t>(data_start - offset);
    data_block_size = static_cast<std::uint32_t>(end - data_start);

    unsigned char fixed[32];
    put_le16(fixed, block_id);
    put_le16(fixed + 2, block_size);
    put_le32(fixed + 4, data_block_size);
    put_le32(fixed + 8, number_of_samples);
    fixed[12] = data_format;
    for (std::size_t i = 0; i < reserved.size(); ++i) fixed[13 + i] = reserved[i];
    out.write(fixed, sizeof fixed);
    strings.write(out, terminator_size, first_terminator, second_terminator);
    pad_to_4(out);
    if (out.position() != data_start)
        throw std::logic_error("The string sub-block of a trace took another size than it was measured to take.");

    write_samples(out);
    pad_to_4(out);
    if (out.position() != end)
        throw std::logic_error("The data block of a trace took another size than its samples need.");
    return static_cast<std::uint32_t>(offset);
}

std::uint32_t Trace_Block::write(std::ostream& out, std::int8_t terminator_size, char first_terminator,
                                 char second_terminator) {
    out.seekp(0, std::ios::end);
    Byte_Writer writer(out);
    const std::uint32_t offset = write(writer, terminator_size, first_terminator, second_terminator);
    writer.flush();
    return offset;
}

std::ostream& Trace_Block::print(std::ostream& out) const {
    // The fixed lines are put together first and go out in one write (a report of thousands of
    // traces is mostly these lines); the numbers as a stream with its default flags writes them.
    thread_local std::string text;
    text.clear();
    auto number = [](std::string& to, std::uint32_t value, int base) {
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
        to.append(digits, static_cast<std::size_t>(end - digits));
    };
    text += "Trace descriptor block id: 0x";
    number(text, block_id, 16);
    text += "\nSize of trace descriptor block (in bytes) = ";
    number(text, block_size, 10);
    text += "\nSize of data block (in bytes) = ";
    number(text, data_block_size, 10);
    text += "\nNumber of samples = ";
    number(text, number_of_samples, 10);
    static const char* const names[] = {"16-bit fixed point", "32-bit fixed point", "20-bit floating point (SEG-D)",
                                        "32-bit floating point", "64-bit floating point"};
    text += "\nData format: ";
    if (data_format >= 1 && data_format <= 5) (text += names[data_format - 1]) += "\n\n";
    else text += '\n';
    text += "String Sub-block of Trace Block\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    strings.print(out);
    if (data_format == 1 || data_format == 2 || data_format == 4 || data_format == 5) {
        // The keyword lookups come before the line, so that their notices fall between whole
        // lines of the report.
        const double rms = rms_value();
        out << "RMS value of trace = ";
        // As a stream of precision 2 in scientific notation writes it (printf's %.2e, which
        // to_chars gives character for character, infinities and NaNs included); the stream
        // is left out of scientific notation.
        char rms_text[40];
        char* end = std::to_chars(rms_text, rms_text + sizeof rms_text - 1, rms, std::chars_format::scientific, 2).ptr;
        *end++ = '\n';
        out.write(rms_text, end - rms_text);
        out.unsetf(std::ios::floatfield);
    }
    return out;
}
