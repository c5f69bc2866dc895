#ifndef QUARRIX_CLI_TRACE_TABLE_H
#define QUARRIX_CLI_TRACE_TABLE_H

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class Byte_Reader;
class seg2record;

struct Trace_Table_Line {
    std::uint32_t number_of_samples = 0;
    double delay = 0.0;
    double sample_interval = 0.0;
    double x = 0.0, y = 0.0, z = 0.0;
};

// The trace table of record creation: two keyword pairs, a heading up to the token "Z", then
// lines of seven numbers (trace number, samples, delay, interval, receiver x y z).
struct Trace_Table {
    std::string keywords[2];
    std::string values[2];
    std::vector<Trace_Table_Line> lines;
    // Where a table that breaks its grammar stopped: the pairs and heading read before it, and
    // the refusal (empty for a table that ended normally, which has both pairs and its heading).
    int complete_pairs = 2;
    bool heading_read = true;
    std::string error;
};

// Reads as far as the grammar holds and records where it broke, without refusing.
Trace_Table read_trace_table_in_part(std::istream& in);

// Refuses (std::invalid_argument) a table whose keyword pairs, heading or a trace line are cut
// short, whose trace number is too large for one, or that lists more traces than a file holds;
// the table ends normally at the end of input or at a trace number that is no integer.
Trace_Table read_trace_table(std::istream& in);

// Builds the record: the two keywords, then one 32-bit float trace per line with its samples
// read in order from the raw trace file. A raw file that holds fewer bytes is refused.
void create_record(seg2record& record, const Trace_Table& table, Byte_Reader& raw);

// The same record without its samples, after the same checks against the raw file's size; the
// samples of trace i are then the 4 x number_of_samples bytes from raw_offsets[i] on. A table
// read in part is refused where it broke, after what came before it (keyword warnings, the
// raw file's checks of the trace lines before) has been done, as reading on would have done.
// Reads the trace's number_of_samples floats from the raw trace file at the offset.
class Trace_Block;
void read_raw_samples(Trace_Block& trace, Byte_Reader& raw, std::uint64_t offset);
// The same samples left where they are when the raw file is in memory (samples_in_input),
// for a trace that is written before the raw file is closed.
void view_raw_samples(Trace_Block& trace, Byte_Reader& raw, std::uint64_t offset);

void create_record_headers(seg2record& record, const Trace_Table& table, std::uint64_t raw_size,
                           std::vector<std::uint64_t>& raw_offsets);

#endif
