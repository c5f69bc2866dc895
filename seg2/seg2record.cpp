#include "seg2/seg2record.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <string>

#include "seg2/byte_reader.h"
#include "seg2/byte_writer.h"
#include "seg2/damaged_input.h"
#include "seg2/record_kind.h"
#include "seg2/record_repair.h"

namespace {

std::string trace_name(std::size_t index) { return "Trace " + std::to_string(index + 1); }

// SEG-2 field limits: 16-bit pointer sub-block size, 16-bit descriptor block size, 16-bit entry
// lengths, 32-bit data block sizes and trace pointers.
constexpr std::uint64_t max_traces_written = 16383;
constexpr std::uint64_t max_descriptor_block = 65532;
constexpr std::uint64_t max_entry_length = 65535;
constexpr std::uint64_t max_data_block = 4294967292u;
constexpr std::uint64_t max_offset = 4294967295u;

std::uint64_t round_up_4(std::uint64_t n) { return (n + 3) / 4 * 4; }

// What a block's keywords take in memory, about: their bytes and an index entry each.
std::uint64_t keyword_memory(const String_Block& strings) {
    std::uint64_t bytes = 0;
    for (const auto& e : strings.entries()) bytes += 32 + e.first.size() + e.second.size();
    return bytes;
}

// A refusal of the layout of a record that the lenient reader reads becomes a refusal that
// points to -repair.
template <typename Read>
void read_pointing_to_repair(Byte_Reader& reader, const Read& read) {
    try {
        read();
    } catch (const std::invalid_argument& e) {
        if (!is_layout_refusal(e.what()) || !lenient_reader_reads(reader)) throw;
        throw Repairable_Refusal(e.what());
    }
}

}  // namespace

std::istream& seg2record::read(std::istream& in) {
    Byte_Reader reader(in);
    read_pointing_to_repair(reader, [&] { read_from(reader, true); });
    return in;
}

void seg2record::read_headers(Byte_Reader& in) {
    read_pointing_to_repair(in, [&] { read_from(in, false); });
}

void seg2record::load_samples(Byte_Reader& in, std::size_t index, std::uint32_t offset, Trace_Block& buffers) {
    Trace_Block& trace = traces.at(index);
    trace.swap_samples(buffers);
    try {
        trace.read_data(in, offset);
    } catch (const Damaged_Input& e) {
        // The input was cut short after its headers were read.
        throw Damaged_Input(trace_name(index) + ": " + e.what());
    }
}

void seg2record::read_from(Byte_Reader& reader, bool with_samples) {
    File_Descriptor::read(reader);
    try {
        validate();
    } catch (const std::invalid_argument& e) {
        // A file that is no SEG-2 record at all: what it looks like goes with the refusal.
        const std::string looks = looks_of(reader);
        if (!looks.empty()) throw Not_Seg2_Record(e.what(), looks);
        throw;
    }
    switch (strings_status) {
    case String_Read_Status::complete:
        break;
    case String_Read_Status::cut_short:
        throw Damaged_Input("The file ends inside the string sub-block of the file descriptor block.");
    case String_Read_Status::bad_length:
        throw Damaged_Input("A string entry of the file descriptor block has a length below 2.");
    }

    traces.clear();
    traces.reserve(trace_pointers.size());
    // Pointers may lead to the same blocks again; each gives a trace of its own, a copy of the
    // first one read from there. Counted once for each pointer, the blocks may not add up to
    // more than 16 times the file, nor their keywords need more than 4 times the file plus
    // 16 MB of memory: nothing legitimate comes near either, and both are refused at the first
    // trace whose pointers break them, before its copies are made.
    const std::uint64_t block_limit = 16 * reader.size();
    const std::uint64_t keyword_limit = 4 * reader.size() + (std::uint64_t(16) << 20);
    std::uint64_t block_total = 0;
    std::uint64_t keyword_total = 0;
    std::vector<std::uint32_t> sorted(trace_pointers.begin(), trace_pointers.end());
    std::sort(sorted.begin(), sorted.end());
    // Offset -> trace index, for the offsets that more than one pointer leads to.
    std::unordered_map<std::uint32_t, std::size_t> first_read;
    String_Store store;
    for (std::size_t i = 0; i < number_of_traces; ++i) {
        if (i >= trace_pointers.size())
            throw Damaged_Input(trace_name(i) + ": the file ends inside the trace pointer sub-block.");
        const std::uint32_t offset = trace_pointers[i];
        const auto same = std::equal_range(sorted.begin(), sorted.end(), offset);
        const std::uint64_t pointers = static_cast<std::uint64_t>(same.second - same.first);
        if (pointers > 1) {
            const auto seen = first_read.find(offset);
            if (seen != first_read.end()) {
                traces.push_back(traces[seen->second]);
                continue;
            }
        }
        Trace_Block trace;
        String_Read_Status strings_read = String_Read_Status::complete;
        try {
            strings_read = trace.read_descriptor(reader, offset, string_terminator_size, &store);
        } catch (const Damaged_Input& e) {
            throw Damaged_Input(trace_name(i) + ": " + e.what());
        }
        // The header's own checks come first; damaged strings are refused after them. Their
        // messages do not name the trace, so a line that does follows.
        try {
            trace.check_descriptor();
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string(e.what()) + "\nIn trace " + std::to_string(i + 1) + ".");
        }
        const std::string sizes = trace.size_damage();
        if (!sizes.empty()) throw Damaged_Input(trace_name(i) + ": " + sizes);
        if (const char* damage = Trace_Block::string_damage(strings_read))
            throw Damaged_Input(trace_name(i) + ": " + damage);

        try {
            if (with_samples) trace.read_data(reader, offset);
            else trace.check_data(reader, offset);
        } catch (const Damaged_Input& e) {
            throw Damaged_Input(trace_name(i) + ": " + e.what());
        }

        // The bytes of the blocks that are in the file: a descriptor block may claim more.
        const std::uint64_t descriptor = std::min<std::uint64_t>(trace.block_size, reader.size() - offset);
        block_total += pointers * (descriptor + trace.sample_bytes());
        if (block_total > block_limit)
            throw Damaged_Input(trace_name(i) +
                                ": the trace pointers lead to blocks that, counted once for each pointer, add up to "
                                "more than 16 times the size of the file.");
        keyword_total += pointers * keyword_memory(trace.strings);
        if (keyword_total > keyword_limit)
            throw Damaged_Input(trace_name(i) +
                                ": the keywords of the traces, counted once for each trace pointer, would take more "
                                "than 4 times the size of the file plus 16 MB of memory.");
        if (pointers > 1) first_read.emplace(offset, traces.size());
        traces.push_back(std::move(trace));
    }
}

void seg2record::check_writable() const {
    if (traces.size() > max_traces_written)
        throw std::invalid_argument("The record holds " + std::to_string(traces.size()) +
                                    " traces; a SEG-2 file holds at most 16383.");
    const std::int8_t t = string_terminator_size;
    const String_Block::Encoded_Size fd = strings.measure(t);
    if (fd.longest > max_entry_length)
        throw std::invalid_argument("The keyword " + std::string(fd.longest_keyword) + " of the file descriptor block takes " +
                                    std::to_string(fd.longest) + " bytes; a string entry holds at most 65535.");
    std::uint64_t offset = round_up_4(32 + 4 * static_cast<std::uint64_t>(traces.size()) + fd.total);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const Trace_Block& trace = traces[i];
        const String_Block::Encoded_Size strings_size = trace.strings.measure(t);
        if (strings_size.longest > max_entry_length)
            throw std::invalid_argument(trace_name(i) + ": the keyword " + std::string(strings_size.longest_keyword) + " takes " +
                                        std::to_string(strings_size.longest) +
                                        " bytes; a string entry holds at most 65535.");
        const std::uint64_t descriptor = round_up_4(32 + strings_size.total);
        if (descriptor > max_descriptor_block)
            throw std::invalid_argument(trace_name(i) + ": the trace descriptor block would take " +
                                        std::to_string(descriptor) + " bytes; it holds at most 65532.");
        const std::uint64_t data = round_up_4(trace.sample_bytes());
        if (data > max_data_block)
            throw std::invalid_argument(trace_name(i) + ": the data block would take " + std::to_string(data) +
                                        " bytes; it holds at most 4294967292.");
        if (offset > max_offset)
            throw std::invalid_argument(trace_name(i) +
                                        " would start beyond 4 GiB, past what a SEG-2 trace pointer can hold.");
        offset += descriptor + data;
    }
}

std::ostream& seg2record::write(std::ostream& out) { return write(out, nullptr); }

std::ostream& seg2record::write(std::ostream& out, const Sample_Loader& load) {
    check_writable();
    // The terminator written is one byte for size 1 and two otherwise; the record says so, so
    // that reading it again drops exactly those bytes.
    if (string_terminator_size != 1 && string_terminator_size != 2) string_terminator_size = 2;
    const std::int8_t t = string_terminator_size;
    Byte_Writer writer(out);

    // The whole layout first: each trace goes right after the one before it, so every pointer
    // is known before the first byte and the file is written in one forward pass.
    number_of_traces = static_cast<std::uint16_t>(traces.size());
    trace_pointers.resize(traces.size());
    const std::uint64_t start = writer.position();
    std::uint64_t offset = round_up_4(round_up_4(start + 32 + 4 * static_cast<std::uint64_t>(traces.size())) +
                                      strings.encoded_size(t));
    for (std::size_t i = 0; i < traces.size(); ++i) {
        trace_pointers[i] = static_cast<std::uint32_t>(offset - start);
        offset += traces[i].written_size(offset, t);
    }

    File_Descriptor::write(writer);
    const char first = static_cast<char>(first_string_terminator);
    const char second = static_cast<char>(second_string_terminator);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        if (load) load(i, traces[i]);
        if (writer.position() - start != trace_pointers[i])
            throw std::logic_error(trace_name(i) + " would not start where its trace pointer says.");
        traces[i].write(writer, t, first, second);
    }
    writer.flush();
    return out;
}

void seg2record::print_trace(std::ostream& out, std::size_t index) const {
    out << '\n' << "Trace " << index + 1 << '\n';
    traces[index].print(out);
}

std::ostream& seg2record::print(std::ostream& out) const {
    File_Descriptor::print(out);
    out << '\n';
    for (std::size_t i = 0; i < traces.size(); ++i) print_trace(out, i);
    return out;
}

std::ostream& seg2record::print(std::ostream& out, Byte_Reader& samples) {
    File_Descriptor::print(out);
    out << '\n';
    Trace_Block buffers;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        load_samples(samples, i, trace_pointers[i], buffers);
        print_trace(out, i);
        traces[i].swap_samples(buffers);
    }
    return out;
}
