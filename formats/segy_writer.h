#ifndef QUARRIX_FORMATS_SEGY_WRITER_H
#define QUARRIX_FORMATS_SEGY_WRITER_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Writes a SEG-Y file front to back, so that any output stream serves (a pipe included):
//
// | offset                 | size | part                                             |
// |                      0 | 3200 | textual header, 40 cards of 80 EBCDIC characters |
// |                   3200 |  400 | binary header, big-endian                        |
// | 3600 + i x (240 + 4 S) |  240 | trace header of trace i                          |
// |               ... + 240 | 4 S | its S samples, big-endian IEEE floats (format 5) |
//
// The text is converted to EBCDIC (code page 037) with iconv and the samples to big-endian by
// segyio; header fields are set with segyio's field functions by the caller.
class Segy_Writer {
public:
    Segy_Writer(std::ostream& out, std::uint32_t samples_per_trace);

    // `text` is 40 cards of 80 ASCII characters (printable ones only); `binary` the 400 bytes
    // of the binary header.
    void write_file_headers(const std::string& text, const char* binary);

    // Traces in memory, each its 240-byte header and then its samples, all in one buffer that is
    // written in one piece. Fill the headers and the samples (native floats), convert, write.
    class Traces {
    public:
        Traces(std::uint32_t samples, std::size_t capacity);
        std::size_t capacity() const { return capacity_; }
        char* header(std::size_t k) { return reinterpret_cast<char*>(floats_.data() + k * stride_); }
        float* samples(std::size_t k) { return floats_.data() + k * stride_ + header_floats; }
        // The samples of the first `count` traces to big-endian IEEE floats, in place.
        void convert(std::size_t count);

    private:
        friend class Segy_Writer;
        static constexpr std::size_t header_floats = 240 / sizeof(float);
        std::size_t stride_;
        std::size_t capacity_;
        std::vector<float> floats_;
    };

    // Writes the first `count` traces; false when the stream has failed.
    bool write(const Traces& traces, std::size_t count);
    bool good() const { return static_cast<bool>(out_); }
    std::uint32_t samples_per_trace() const { return samples_; }

private:
    std::ostream& out_;
    std::uint32_t samples_;
};

#endif
