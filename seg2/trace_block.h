#ifndef QUARRIX_SEG2_TRACE_BLOCK_H
#define QUARRIX_SEG2_TRACE_BLOCK_H

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "seg2/sample_memory.h"
#include "seg2/string_block.h"
#include "seg2/trace_parameters.h"

class Byte_Reader;
class Byte_Writer;

// One trace: its trace descriptor block and the samples of its data block.
//
// | offset | size | field                                             |
// |      0 |    2 | block id 0x4422 (bytes 22 44)                      |
// |      2 |    2 | size of the trace descriptor block (multiple of 4) |
// |      4 |    4 | size of the data block (multiple of 4)             |
// |      8 |    4 | number of samples                                 |
// |     12 |    1 | data format code 1-5                              |
// |     13 |   19 | reserved                                          |
// |     32 |    - | string sub-block, blanks to a multiple of 4        |
// The data block starts at the trace's offset plus the descriptor block size.
class Trace_Block {
public:
    Trace_Block();
    // A 32-bit floating-point trace carrying the parameters as keywords and a copy of
    // p.number_of_samples samples.
    Trace_Block(const Trace_Parameters& p, const float* samples);

    std::uint16_t block_id = 0x4422;
    std::uint16_t block_size = 32;
    std::uint32_t data_block_size = 0;
    std::uint32_t number_of_samples = 0;
    std::uint8_t data_format = 0x20;
    std::array<unsigned char, 19> reserved;
    String_Block strings;

    Sample_Vector<std::int16_t> samples_int16;   // format 1
    Sample_Vector<std::int32_t> samples_int32;   // format 2
    Sample_Vector<unsigned char> segd_bytes;     // format 3, packed 20-bit SEG-D, not decoded
    std::uint32_t segd_byte_count = 0;
    Sample_Vector<float> samples_float32;        // format 4
    Sample_Vector<double> samples_float64;       // format 5
    // The samples left in place in an input held in memory (view_data), written from there as
    // they are; read_data and the arrays above take over again when it is null.
    const char* samples_in_input = nullptr;

    // Reading: the descriptor at an absolute offset, the checks of its header, then the samples.
    std::istream& read_descriptor(std::istream& in, std::uint32_t offset, std::int8_t terminator_size);
    // Returns how its string sub-block ended; the caller checks the header first and then
    // refuses damaged strings (string_damage gives the words).
    // The strings' buffer comes from `store` when one is given.
    String_Read_Status read_descriptor(Byte_Reader& in, std::uint32_t offset, std::int8_t terminator_size,
                                       String_Store* store = nullptr);
    static const char* string_damage(String_Read_Status status);
    void check_descriptor() const;
    // Sizes that cannot be, once the header has passed its checks: a descriptor block smaller
    // than its fixed part. Empty when they are sound.
    std::string size_damage() const;
    std::istream& read_data(std::istream& in, std::uint32_t offset);
    void read_data(Byte_Reader& in, std::uint32_t offset);
    // The samples of a format 4 trace read straight into a caller's buffer of number_of_samples
    // floats, with the checks of read_data; the trace's own arrays are left as they are.
    void read_float32_into(Byte_Reader& in, std::uint32_t offset, float* out) const;
    // For samples that are only written again: left where they are when the input is in
    // memory (samples_in_input), read as read_data does otherwise. The same checks.
    void view_data(Byte_Reader& in, std::uint32_t offset);
    // The checks of read_data without the read: the samples are there in the file.
    void check_data(const Byte_Reader& in, std::uint32_t offset) const;
    // Exchanges the sample arrays with another trace's, so that one set of buffers can serve
    // trace after trace.
    void swap_samples(Trace_Block& other) noexcept;

    // The bytes the trace takes when written at `offset`, blank fill included.
    std::uint64_t written_size(std::uint64_t offset, std::int8_t terminator_size) const;
    // Writes the whole trace at the output's position in one forward pass and returns its
    // offset; block_size and data_block_size become the sizes written. The data block holds
    // exactly the bytes its format and number of samples need (zeros for samples missing from
    // the arrays).
    std::uint32_t write(std::ostream& out, std::int8_t terminator_size, char first_terminator,
                        char second_terminator);
    std::uint32_t write(Byte_Writer& out, std::int8_t terminator_size, char first_terminator,
                        char second_terminator);
    void write_samples(Byte_Writer& out) const;

    std::ostream& print(std::ostream& out) const;
    double rms_value() const;
    // The same with DESCALING_FACTOR and STACK already read (a STACK of 0 counts as 1).
    double rms_value(double descaling_factor, std::uint32_t stack) const;

    // Bytes of samples the trace holds by its format and number of samples.
    std::uint64_t sample_bytes() const;

    // Trace selection and keyword edits.
    void zero_samples();
    void set_keyword(const std::string& keyword, const std::string& value);
    void delete_keyword(const std::string& keyword);

    // Trace arithmetic.
    void scale(double factor);
    void stack_onto(Trace_Block& destination) const;
    bool is_compatible(const Trace_Block& other) const;

    // Trace parameters.
    Trace_Parameters get_parameters() const;
    // The same, also telling which of its keywords the trace has.
    Trace_Parameters get_parameters(Parameter_Keywords_Found& found) const;
    Location get_location(const std::string& keyword) const;
    Location get_receiver_location() const;
    Location get_source_location() const;
    double get_descaling_factor() const;

    // Concise table row and export.
    std::ostream& print_concise_row(std::ostream& out) const;
    // The row of a trace whose parameters are already taken (their notices given).
    static std::ostream& print_concise_row(std::ostream& out, const Trace_Parameters& p);
    std::vector<float> get_samples_as_float() const;
    // The same values stored at out[0 .. number_of_samples - 1].
    void copy_samples_as_float(float* out) const;
    // The two halves of it: the factor DESCALING_FACTOR / STACK in single precision (the
    // keyword lookups), and the samples converted and multiplied by a factor.
    float export_factor() const;
    void copy_samples_as_float(float* out, float factor) const;
    // The same with format 3 decoded (mantissa x 2^exponent, then the factor), for the outputs
    // that take SEG-D traces; the specified commands keep refusing them.
    void copy_decoded_samples_as_float(float* out, float factor) const;
};

#endif
