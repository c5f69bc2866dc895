#ifndef QUARRIX_SEG2_SEG2RECORD_H
#define QUARRIX_SEG2_SEG2RECORD_H

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "seg2/file_descriptor.h"
#include "seg2/trace_block.h"
#include "seg2/trace_parameters.h"

class Byte_Reader;

// A whole SEG-2 record: the file descriptor block and its traces, in trace pointer order.
// number_of_traces, trace_pointers.size() and traces.size() are kept equal.
class seg2record : public File_Descriptor {
public:
    seg2record() = default;

    std::vector<Trace_Block> traces;

    std::istream& read(std::istream& in);
    // The same reading and checks without loading the samples, for commands that need at most
    // one trace's samples at a time: they load them from the same reader with load_samples.
    void read_headers(Byte_Reader& in);
    std::ostream& write(std::ostream& out);
    // Writes a record whose samples are not in memory: before trace i is written, load(i, trace)
    // puts its samples in place (and may give the previous trace's buffers back for reuse).
    using Sample_Loader = std::function<void(std::size_t index, Trace_Block& trace)>;
    std::ostream& write(std::ostream& out, const Sample_Loader& load);
    std::ostream& print(std::ostream& out) const;
    // The full report of a record read with read_headers, each trace's samples loaded in turn.
    std::ostream& print(std::ostream& out, Byte_Reader& samples);
    // Loads trace i's samples from the file it was read from into the arrays of `buffers`
    // (reusing their room) and exchanges them into the trace; give them back with swap_samples.
    void load_samples(Byte_Reader& in, std::size_t index, std::uint32_t offset, Trace_Block& buffers);

    // Refuses, before a byte is written, a record that SEG-2's fields cannot describe.
    void check_writable() const;

    // Trace selection.
    void zero_traces(std::uint32_t first, std::uint32_t last);
    void delete_traces(std::uint32_t first, std::uint32_t last);
    Trace_Block get_trace_block(std::uint32_t index) const;
    void append_trace_block(Trace_Block trace);

    // Keyword edits.
    void set_keyword(const std::string& keyword, const std::string& value);
    void set_keyword(std::uint32_t first, std::uint32_t last, const std::string& keyword,
                     const std::string& value);
    void delete_keyword(const std::string& keyword);
    void delete_keyword(std::uint32_t first, std::uint32_t last, const std::string& keyword);

    // Trace arithmetic.
    void scale_traces(double factor);
    bool is_compatible(const seg2record& other) const;
    void stack_traces(const seg2record& other);
    void subtract_traces(seg2record& other);

    // Trace parameters.
    std::vector<Trace_Parameters> get_trace_parameters() const;
    void add_trace(Trace_Parameters p, const float* samples);

    // Summary, concise table and export.
    Record_Info get_record_info() const;
    std::ostream& print_summary(std::ostream& out) const;
    std::ostream& print_concise(std::ostream& out) const;
    void copy_samples_as_float(float* buffer) const;

private:
    void read_from(Byte_Reader& in, bool with_samples);
    void print_trace(std::ostream& out, std::size_t index) const;
};

#endif
