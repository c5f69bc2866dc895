// The trace table of record creation, read from standard input as stream extraction reads it:
//   KEYWORD VALUE KEYWORD VALUE   two file descriptor keywords, one token each
//   ... Z                          a heading, skipped up to and including the token "Z"
//   N SAMPLES DELAY INTERVAL X Y Z  one line per trace (N is not used)
#include "cli/trace_table.h"

#include <stdexcept>

#include "cli/heading.h"
#include "seg2/byte_reader.h"
#include "seg2/seg2record.h"

Trace_Table read_trace_table_in_part(std::istream& in) {
    Trace_Table table;
    table.complete_pairs = 0;
    table.heading_read = false;
    for (int i = 0; i < 2; ++i) {
        if (!(in >> table.keywords[i] >> table.values[i])) {
            table.error = "The trace table ends before its two keyword pairs are complete. No record was written.";
            return table;
        }
        table.complete_pairs = i + 1;
    }
    if (!skip_heading(in, "Z")) {
        table.error = "The trace table ends before the token \"Z\" that closes its heading. No record was written.";
        return table;
    }
    table.heading_read = true;
    std::string trace_number;
    for (;;) {
        // The end of input, or a word that is no integer, ends the table; a number too large
        // for a trace number breaks it.
        if (!read_whole_number(in, trace_number)) break;
        long long unused = 0;
        if (!whole_number_in(trace_number, -2147483648LL, 2147483647LL, unused)) {
            table.error = "Trace line " + std::to_string(table.lines.size() + 1) +
                          " of the trace table has the trace number " + trace_number +
                          ", beyond the range of -2147483648 to 2147483647. No record was written.";
            return table;
        }
        Trace_Table_Line line;
        if (!(in >> line.number_of_samples >> line.delay >> line.sample_interval >> line.x >> line.y >> line.z)) {
            table.error = "Trace line " + std::to_string(table.lines.size() + 1) +
                          " of the trace table is cut short or holds a value that is not a number. No record was "
                          "written.";
            return table;
        }
        table.lines.push_back(line);
        if (table.lines.size() > max_traces_in_a_file) {
            // Refused as the record would be, without reading the rest.
            table.error = "The record holds " + std::to_string(table.lines.size()) +
                          " traces; a SEG-2 file holds at most 16383.";
            return table;
        }
    }
    return table;
}

Trace_Table read_trace_table(std::istream& in) {
    Trace_Table table = read_trace_table_in_part(in);
    if (!table.error.empty()) throw std::invalid_argument(table.error);
    return table;
}

void create_record_headers(seg2record& record, const Trace_Table& table, std::uint64_t raw_size,
                           std::vector<std::uint64_t>& raw_offsets) {
    for (int i = 0; i < table.complete_pairs && i < 2; ++i) record.set_keyword(table.keywords[i], table.values[i]);
    if (!table.error.empty() && (table.complete_pairs < 2 || !table.heading_read))
        throw std::invalid_argument(table.error);
    Trace_Parameters p;
    p.format_code = 4;
    p.number_of_stacks = 1;
    p.descaling_factor = 1.0;
    p.source_location = Location{};
    raw_offsets.clear();
    raw_offsets.reserve(table.lines.size());
    record.traces.reserve(record.traces.size() + table.lines.size());
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < table.lines.size(); ++i) {
        const Trace_Table_Line& line = table.lines[i];
        const std::uint64_t bytes = 4 * static_cast<std::uint64_t>(line.number_of_samples);
        if (bytes > raw_size - offset)
            throw std::invalid_argument("Trace " + std::to_string(i + 1) + " of the trace table needs " +
                                        std::to_string(bytes) + " bytes from offset " + std::to_string(offset) +
                                        " of the raw trace file, which holds " + std::to_string(raw_size) +
                                        " bytes. No record was written.");
        p.number_of_samples = line.number_of_samples;
        p.delay = line.delay;
        p.sample_interval = line.sample_interval;
        p.receiver_location = Location{line.x, line.y, line.z};
        record.add_trace(p, nullptr);
        raw_offsets.push_back(offset);
        offset += bytes;
    }
    if (!table.error.empty()) throw std::invalid_argument(table.error);
}

void create_record(seg2record& record, const Trace_Table& table, Byte_Reader& raw) {
    std::vector<std::uint64_t> offsets;
    create_record_headers(record, table, raw.size(), offsets);
    for (std::size_t i = 0; i < record.traces.size(); ++i) read_raw_samples(record.traces[i], raw, offsets[i]);
}

void view_raw_samples(Trace_Block& trace, Byte_Reader& raw, std::uint64_t offset) {
    // The raw file's bytes are those of a format 4 data block: in memory, a short trace's are
    // written from where they lie. A long trace is read into its buffer as before: written
    // straight from a mapping in one large write, its pages would stay in the process.
    constexpr std::uint64_t longest_viewed = std::uint64_t(64) << 10;
    if (raw.in_memory() && 4 * static_cast<std::uint64_t>(trace.number_of_samples) < longest_viewed) {
        raw.seek(offset);
        if (const char* p = raw.take(4 * static_cast<std::size_t>(trace.number_of_samples))) {
            trace.samples_in_input = p;
            return;
        }
    }
    read_raw_samples(trace, raw, offset);
}

void read_raw_samples(Trace_Block& trace, Byte_Reader& raw, std::uint64_t offset) {
    trace.samples_in_input = nullptr;
    trace.samples_float32.resize(trace.number_of_samples);
    raw.seek(offset);
    if (trace.number_of_samples != 0)
        raw.read_exact(trace.samples_float32.data(), trace.samples_float32.size() * sizeof(float),
                       "The raw trace file cannot be read.");
}
