#ifndef QUARRIX_TESTS_SUPPORT_SEG2_REFERENCE_READER_H
#define QUARRIX_TESTS_SUPPORT_SEG2_REFERENCE_READER_H

// A small reader of SEG-2 files written for the tests, apart from the tool's own code, to look
// at what the tool wrote: header fields, keywords and sample bytes of every trace.
//
// Keywords follow quarrix's reading rules: keyword up to the first tab or blank; value from
// there without the entry's last t bytes (t = string terminator size; none for t <= 0, never
// more than the entry holds), trimmed of 0x00-0x20 and 0x7F at both ends (bytes 0x80-0xFF are
// kept); an entry with neither tab nor blank gives the text without its last t bytes as the
// keyword and an empty value; the first occurrence of a keyword wins.
//
// Throws std::runtime_error on a file it cannot follow (it is not a validator).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/seg2_builder.h"

namespace seg2test {

struct Parsed_Entry {
    std::size_t offset = 0;      // absolute offset of the length field
    std::uint16_t length = 0;
    std::string text;            // the entry text as stored
};

struct Parsed_Strings {
    std::map<std::string, std::string> keywords;  // as quarrix reads them
    std::vector<Parsed_Entry> entries;            // in file order
    std::size_t end = 0;                          // one past the end field
};

struct Parsed_Trace {
    std::uint32_t offset = 0;
    std::uint16_t block_id = 0;
    std::uint16_t block_size = 0;
    std::uint32_t data_block_size = 0;
    std::uint32_t number_of_samples = 0;
    std::uint8_t data_format = 0;
    Bytes reserved;              // 19 bytes
    Parsed_Strings strings;
    Bytes samples;               // the sample bytes (format 3: number_of_samples * 5 / 2)
};

struct Parsed_Record {
    Bytes fixed;                 // the 32 bytes of the fixed part
    std::uint16_t block_id = 0;
    std::uint16_t pointer_sub_block_size = 0;
    std::uint16_t number_of_traces = 0;
    std::int8_t string_terminator_size = 0;
    std::vector<std::uint32_t> trace_pointers;
    Parsed_Strings strings;
    std::vector<Parsed_Trace> traces;
};

// Bytes per sample, times 2 for format 3 (5 bytes per 2 samples); 0 for an unknown code.
std::uint64_t sample_bytes(std::uint8_t format, std::uint32_t count);

// The keyword and value quarrix takes from one entry text.
std::pair<std::string, std::string> split_entry(const std::string& text, int terminator_size);

// trim_blanks in mode "b" as quarrix applies it to values read from a file.
std::string trim_value(const std::string& s);

Parsed_Strings parse_strings(const Bytes& file, std::size_t offset, int terminator_size);
Parsed_Record parse_seg2(const Bytes& file);

}  // namespace seg2test

#endif
