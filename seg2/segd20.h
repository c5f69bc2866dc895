#ifndef QUARRIX_SEG2_SEGD20_H
#define QUARRIX_SEG2_SEGD20_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Data format 3: 20-bit floating point as SEG-D writes it, 4 samples in each group of 10 bytes.
//
// | offset | size | field                                                          |
// |      0 |    2 | four 4-bit exponents, little-endian; sample k uses bits 4k..4k+3 |
// |      2 |    8 | four mantissas, 16-bit little-endian one's complement           |
//
// A negative mantissa is made two's complement by adding 1; the sample is mantissa x 2^exponent,
// which always fits a signed 32-bit integer (|mantissa| <= 32767, exponent <= 15).

// Bytes that `count` samples take (count is a multiple of 4 in a sound trace; a last group cut
// short is not decoded).
constexpr std::size_t segd20_bytes(std::size_t count) { return count / 4 * 10; }

// Decodes the `count` samples held in `bytes` (segd20_bytes(count) bytes) into out[0 .. count-1].
// Samples of a last group that is not complete are 0.
void decode_segd20(const unsigned char* bytes, std::size_t count, std::int32_t* out);

// The same into a vector sized to `count`.
std::vector<std::int32_t> decode_segd20(const unsigned char* bytes, std::size_t count);

#endif
