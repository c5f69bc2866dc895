#ifndef QUARRIX_SEG2_RECORD_REPAIR_H
#define QUARRIX_SEG2_RECORD_REPAIR_H

#include <stdexcept>
#include <string>
#include <vector>

class Byte_Reader;

// The lenient reader: records that break SEG-2's layout rules but hold sound data, as real
// instruments and programs write them, turned into a sound little-endian image with every
// block on a multiple of 4. It mends
//   - records stored big-endian (block id bytes 3A 55): every field, string entry length and
//     sample in the other byte order; format 3 data as 16-bit words (its exponent word and
//     mantissas);
//   - trace descriptor block sizes that are not a multiple of 4 (the block read at the offset
//     and size given, wherever the pointer leads);
//   - data block sizes that are not a multiple of 4 (the samples read, the rest dropped);
//   - string sub-blocks that end without their end field (the entries up to the end of the
//     block: the trace descriptor block's size, or for the file descriptor block the first
//     trace block after it).
// Everything else is checked in the strict reader's order and words: a record cut short, a
// pointer past the end, sizes the file cannot hold, a wrong block id or format code.
struct Record_Repair {
    // The record as a sound SEG-2 file: the fixed parts, strings and samples of the input in
    // little-endian order, blocks one after the other in trace pointer order (empty when only
    // checked).
    std::vector<char> image;
    // One report line for each kind of repair found, in the order of the list above.
    std::vector<std::string> repairs;
};

// Reads the record at the start of `in` leniently; with build_image false it only checks.
// Throws std::invalid_argument with the strict reader's message when even this reading fails.
// Memory and work are bounded like the strict reader's: sizes are checked against the file
// before anything is read, and the image may not take much more than the file does.
Record_Repair repair_record(Byte_Reader& in, bool build_image);

// True when the lenient reader reads the record and finds something to repair.
bool lenient_reader_reads(Byte_Reader& in);

// The strict refusals that a repair may mend: the block ids and the two block sizes (the first
// line of the message).
bool is_layout_refusal(const char* message);

// A strict refusal of a record that the lenient reader reads: the command's error handler
// adds the hint to run -repair after the message.
class Repairable_Refusal : public std::invalid_argument {
public:
    explicit Repairable_Refusal(const std::string& what) : std::invalid_argument(what) {}
};

#endif
