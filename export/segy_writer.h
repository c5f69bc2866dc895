#ifndef QUARRIX_EXPORT_SEGY_WRITER_H
#define QUARRIX_EXPORT_SEGY_WRITER_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Writes a SEG-Y file front to back, so that any output stream serves (a pipe included):
//
// | offset          | size         | part                                           |
// |               0 |         3200 | textual header, 40 cards of 80 EBCDIC characters |
// |            3200 |          400 | binary header, big-endian                      |
// | 3600 + i x (240 + 4 S) | 240   | trace header of trace i                       |
// |  ... + 240      |        4 S   | its S samples, big-endian IEEE floats (format 5) |
//
// The text is converted to EBCDIC and the samples to big-endian by segyio; header fields are
// set with segyio's field functions by the caller.
class Segy_Writer {
public:
    Segy_Writer(std::ostream& out, std::uint32_t samples_per_trace);

    // `text` is 40 cards of 80 ASCII characters (printable ones only); `binary` the 400 bytes
    // of the binary header.
    void write_file_headers(const std::string& text, const char* binary);

    // The next trace: fill its header and its samples (native floats), then write it.
    char* trace_header() { return reinterpret_cast<char*>(trace_.data()); }
    float* trace_samples() { return trace_.data() + header_floats; }
    void write_trace();

    bool good() const { return static_cast<bool>(out_); }

private:
    static constexpr std::size_t header_floats = 240 / sizeof(float);
    std::ostream& out_;
    std::uint32_t samples_;
    std::vector<float> trace_;  // header and samples, written in one piece
};

#endif
