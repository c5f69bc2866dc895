#include "formats/ibm_float.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The value is F x 2^e, e = 4E - 280 (from -280 to 228), F below 2^24 and so exact as a float.
// It is made in two products of F by normal powers of two: the first, by 2^a with a = e held to
// [-126, 127], is exact (or beyond FLT_MAX, where the value lies too); the second, by 2^b with
// b = e - a held to [-126, 127], rounds once, as single precision's rules say, subnormals
// included. (Where e - a is below -126 the value is below 2^-229 and both give 0.) An infinite
// product is a value beyond FLT_MAX. The sign goes on last, so that a zero fraction gives a zero
// of the word's sign.

namespace {

float power_of_two(std::int32_t k) {
    const std::uint32_t bits = static_cast<std::uint32_t>(k + 127) << 23;
    float p;
    std::memcpy(&p, &bits, sizeof p);
    return p;
}

// One word, big-endian as stored, to the float's bits; `beyond` set when it was clamped.
std::uint32_t word_to_float(std::uint32_t stored, std::uint32_t& beyond) {
    const std::uint32_t w = (stored >> 24) | ((stored >> 8) & 0xFF00u) | ((stored << 8) & 0xFF0000u) | (stored << 24);
    const auto fraction = static_cast<std::int32_t>(w & 0x00FFFFFFu);
    const std::int32_t e = 4 * static_cast<std::int32_t>((w >> 24) & 0x7Fu) - 280;
    const std::int32_t a = std::min(std::max(e, -126), 127);
    const std::int32_t b = std::min(std::max(e - a, -126), 127);
    const float magnitude = static_cast<float>(fraction) * power_of_two(a) * power_of_two(b);
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    beyond = bits == 0x7F800000u;
    if (beyond) bits = 0x7F7FFFFFu;
    return bits | (w & 0x80000000u);
}

#if defined(__SSE2__)
// a where a lies in [low, high], else the bound.
__m128i held(__m128i a, __m128i low, __m128i high) {
    const __m128i above = _mm_cmpgt_epi32(a, high);
    a = _mm_or_si128(_mm_and_si128(above, high), _mm_andnot_si128(above, a));
    const __m128i below = _mm_cmplt_epi32(a, low);
    return _mm_or_si128(_mm_and_si128(below, low), _mm_andnot_si128(below, a));
}
#endif

}  // namespace

std::size_t ibm_to_float(float* words, std::size_t n) {
    std::size_t clamped = 0;
    std::size_t j = 0;
#if defined(__SSE2__)
    // Four words at a time, the same steps as word_to_float.
    const __m128i fraction_mask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i exponent_mask = _mm_set1_epi32(0x7F);
    const __m128i bias = _mm_set1_epi32(280);
    const __m128i low = _mm_set1_epi32(-126);
    const __m128i high = _mm_set1_epi32(127);
    const __m128i infinity = _mm_set1_epi32(0x7F800000);
    const __m128i largest = _mm_set1_epi32(0x7F7FFFFF);
    const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
    for (; j + 4 <= n; j += 4) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + j));
        w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));  // the bytes of each half
        w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xB1), 0xB1);    // the halves of each word
        const __m128i fraction = _mm_and_si128(w, fraction_mask);
        const __m128i e = _mm_sub_epi32(_mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(w, 24), exponent_mask), 2), bias);
        const __m128i a = held(e, low, high);
        const __m128i b = held(_mm_sub_epi32(e, a), low, high);
        const __m128 pa = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(a, high), 23));
        const __m128 pb = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(b, high), 23));
        __m128i bits = _mm_castps_si128(_mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(fraction), pa), pb));
        const __m128i beyond = _mm_cmpeq_epi32(bits, infinity);
        const int lanes = _mm_movemask_ps(_mm_castsi128_ps(beyond));
        if (lanes) {
            clamped += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(lanes)));
            bits = _mm_or_si128(_mm_and_si128(beyond, largest), _mm_andnot_si128(beyond, bits));
        }
        bits = _mm_or_si128(bits, _mm_and_si128(w, sign));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + j), bits);
    }
#endif
    for (; j < n; ++j) {
        std::uint32_t stored;
        std::memcpy(&stored, words + j, sizeof stored);
        std::uint32_t beyond = 0;
        const std::uint32_t bits = word_to_float(stored, beyond);
        clamped += beyond;
        std::memcpy(words + j, &bits, sizeof bits);
    }
    return clamped;
}

std::size_t non_finite_count(const float* values, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t j = 0; j < n; ++j) {
        std::uint32_t u;
        std::memcpy(&u, values + j, sizeof u);
        count += (u & 0x7F800000u) == 0x7F800000u;
    }
    return count;
}
