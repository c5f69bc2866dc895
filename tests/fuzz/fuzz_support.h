#ifndef QUARRIX_TESTS_FUZZ_FUZZ_SUPPORT_H
#define QUARRIX_TESTS_FUZZ_FUZZ_SUPPORT_H

// Helpers shared by the fuzz targets. A target returns normally when the tool refused its
// input with std::invalid_argument (the one error the command handler catches); everything
// else (another exception, a crash, a sanitizer report, a leak, a written record that does not
// read back as it was) is a finding, and the helpers below abort() on the spot with a line
// on standard output saying what broke.

#include <cstddef>
#include <cstdint>
#include <string>

class seg2record;
class Trace_Block;

namespace quarrix_fuzz {

// Sends std::cerr (warnings about keywords, not found keywords ...) to a buffer that throws
// everything away, once per process. The tool's warnings are not what the fuzzers look at,
// and formatting them to a terminal would dominate the run time.
void quiet_standard_error();

// Prints "fuzz finding: <what>" on standard output and aborts.
[[noreturn]] void finding(const std::string& what);

// The input as a byte string.
std::string bytes_of(const std::uint8_t* data, std::size_t size);

// Writes the record to memory and reads that image into a second record, which must hold the
// same file descriptor fields, trace pointers, keywords and samples, trace by trace. A write
// refused with std::invalid_argument (a record SEG-2's fields cannot describe) ends the check;
// a record without traces is written but not read back (its image is refused by design).
// Returns the image written (empty when the write was refused).
std::string check_round_trip(seg2record& record);

// Aborts unless the two traces hold the same header fields, keywords and samples.
void check_same_trace(const Trace_Block& expected, const Trace_Block& actual, const std::string& where);

}  // namespace quarrix_fuzz

#endif
