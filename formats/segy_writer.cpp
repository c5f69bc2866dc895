/*
 * Sends a SEG-Y file to a stream in file order: the file headers, then blocks of traces straight
 * from the memory they were built in. A block is filled, converted once and written with the same
 * count, since write does not convert and a second convert on a little-endian machine would swap
 * the bytes back.
 */
#include "formats/segy_writer.h"

#include <stdexcept>

#include <segyio/segy.h>

#include "formats/segy_headers.h"

static_assert(SEGY_TRACE_HEADER_SIZE % sizeof(float) == 0, "trace header and samples share one buffer");

Segy_Writer::Segy_Writer(std::ostream& out, std::uint32_t samples_per_trace)
    : out_(out), samples_(samples_per_trace) {}

void Segy_Writer::write_file_headers(const std::string& text, const char* binary) {
    if (text.size() != SEGY_TEXT_HEADER_SIZE || text.find('\0') != std::string::npos)
        throw std::logic_error("A SEG-Y textual header is 3200 characters.");
    const std::string ebcdic = segy::to_ebcdic(text);
    out_.write(ebcdic.data(), SEGY_TEXT_HEADER_SIZE);
    out_.write(binary, SEGY_BINARY_HEADER_SIZE);
}

// For 1000 samples the stride is 60 + 1000 = 1060 floats, or 4240 bytes per trace.
Segy_Writer::Traces::Traces(std::uint32_t samples, std::size_t capacity)
    : stride_(header_floats + samples), capacity_(capacity), floats_(stride_ * capacity) {}

void Segy_Writer::Traces::convert(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        segy_from_native(SEGY_IEEE_FLOAT_4_BYTE, static_cast<long long>(stride_ - header_floats), samples(k));
}

bool Segy_Writer::write(const Traces& traces, std::size_t count) {
    out_.write(reinterpret_cast<const char*>(traces.floats_.data()),
               static_cast<std::streamsize>(count * traces.stride_ * sizeof(float)));
    return good();
}
