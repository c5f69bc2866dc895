#ifndef QUARRIX_FORMATS_IBM_FLOAT_H
#define QUARRIX_FORMATS_IBM_FLOAT_H

#include <cstddef>

// IBM System/360 single-precision floats, as SEG-Y's sample format 1 stores them: a word of a sign
// bit S, a 7-bit exponent E (excess 64, a power of 16) and a 24-bit fraction F, the value
// (-1)^S x F x 2^-24 x 16^(E-64), whether or not F is normalised (its first hex digit 0 or not).
// F fits a float's significand, so every value whose magnitude lies in single precision's range is
// exact; beyond FLT_MAX a value becomes +-FLT_MAX (counted), below the smallest normal float the
// nearest float, subnormals included (rounded half to even). A zero fraction is a zero of the
// word's sign.
//
// Converts `n` words in place: each element holds the 4 bytes of a word as the file stores them,
// big-endian, and ends as the float. Returns the count of values clamped to +-FLT_MAX.
std::size_t ibm_to_float(float* words, std::size_t n);

// The count of infinities and NaNs among n floats.
std::size_t non_finite_count(const float* values, std::size_t n);

#endif
