#include "export/segy_writer.h"

#include <stdexcept>

#include <segyio/segy.h>

// segyio's ASCII to EBCDIC conversion, the one segy_write_textheader converts with. libsegyio
// exports it with C linkage but its installed header does not declare it; writing the textual
// header through segy_write_textheader would need a segy_file, which seeks, and could not write
// to a pipe or to an output replaced only when complete. `ascii` is a NUL-terminated text;
// `ebcdic` receives as many bytes and a NUL.
extern "C" void ascii2ebcdic(const char* ascii, char* ebcdic);

static_assert(SEGY_TRACE_HEADER_SIZE % sizeof(float) == 0, "trace header and samples share one buffer");

Segy_Writer::Segy_Writer(std::ostream& out, std::uint32_t samples_per_trace)
    : out_(out), samples_(samples_per_trace) {}

void Segy_Writer::write_file_headers(const std::string& text, const char* binary) {
    if (text.size() != SEGY_TEXT_HEADER_SIZE || text.find('\0') != std::string::npos)
        throw std::logic_error("A SEG-Y textual header is 3200 characters.");
    char ebcdic[SEGY_TEXT_HEADER_SIZE + 1];
    ascii2ebcdic(text.c_str(), ebcdic);
    out_.write(ebcdic, SEGY_TEXT_HEADER_SIZE);
    out_.write(binary, SEGY_BINARY_HEADER_SIZE);
}

// With 1000 samples the stride is 60 + 1000 floats, which is 4240 bytes a trace.
Segy_Writer::Traces::Traces(std::uint32_t samples, std::size_t capacity)
    : stride_(header_floats + samples), capacity_(capacity), floats_(stride_ * capacity) {}

// Call it once per filling: on a little-endian machine a second call would swap the bytes back.
void Segy_Writer::Traces::convert(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        segy_from_native(SEGY_IEEE_FLOAT_4_BYTE, static_cast<long long>(stride_ - header_floats), samples(k));
}

bool Segy_Writer::write(const Traces& traces, std::size_t count) {
    out_.write(reinterpret_cast<const char*>(traces.floats_.data()),
               static_cast<std::streamsize>(count * traces.stride_ * sizeof(float)));
    return good();
}
