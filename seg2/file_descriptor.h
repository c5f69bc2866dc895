#ifndef QUARRIX_SEG2_FILE_DESCRIPTOR_H
#define QUARRIX_SEG2_FILE_DESCRIPTOR_H

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "seg2/string_block.h"

class Byte_Reader;
class Byte_Writer;

// The file descriptor block, always at byte 0 of a SEG-2 file.
//
// | offset | size | field                                   |
// |      0 |    2 | block id 0x3A55 (bytes 55 3A)            |
// |      2 |    2 | revision number                         |
// |      4 |    2 | M, size of the trace pointer sub-block   |
// |      6 |    2 | N, number of traces                     |
// |      8 |    1 | string terminator size                  |
// |  9, 10 |    1 | first, second string terminator         |
// |     11 |    1 | line terminator size                    |
// | 12, 13 |    1 | first, second line terminator           |
// |     14 |   18 | reserved                                |
// |     32 |    M | N trace pointers (uint32), spare room    |
// | 32 + M |    - | string sub-block, blanks to a multiple of 4 |
class File_Descriptor {
public:
    File_Descriptor();

    std::int16_t block_id = 0x3A55;
    std::int16_t revision_number = 0;
    std::uint16_t trace_pointer_sub_block_size = 0;
    std::uint16_t number_of_traces = 0;
    std::int8_t string_terminator_size = 1;
    std::int8_t first_string_terminator = 0;
    std::int8_t second_string_terminator = 32;
    std::int8_t line_terminator_size = 1;
    std::int8_t first_line_terminator = 10;
    std::int8_t second_line_terminator = 32;
    std::array<unsigned char, 18> reserved;
    std::vector<std::uint32_t> trace_pointers;
    String_Block strings;

    // How the last read of the string sub-block ended; a record refuses a damaged one once the
    // fixed part has passed validation.
    String_Read_Status strings_status = String_Read_Status::complete;

    std::istream& read(std::istream& in);
    void read(Byte_Reader& in);
    void validate() const;

    std::ostream& write(std::ostream& out);
    void write(Byte_Writer& out);
    std::ostream& write_trace_pointers(std::ostream& out) const;
    void write_trace_pointers(Byte_Writer& out) const;

    std::ostream& print(std::ostream& out) const;

    void delete_traces(std::uint32_t first, std::uint32_t last);
    std::string get_units() const;

    // Keyword edits of the block.
    void set_keyword(const std::string& keyword, const std::string& value);
    void delete_keyword(const std::string& keyword);

    bool is_compatible(const File_Descriptor& other) const;
};

#endif
