/*
 * Unpacks groups of four exponents and four mantissas into integers, and zeroes the samples beyond
 * the last whole group.
 */
#include "seg2/segd20.h"

void decode_segd20(const unsigned char* bytes, std::size_t count, std::int32_t* out) {
    const std::size_t groups = count / 4;
    for (std::size_t g = 0; g < groups; ++g) {
        const unsigned char* p = bytes + g * 10;
        // With the exponent word 0x4321, sample 0 has exponent 1 and sample 3 has exponent 4.
        const unsigned exponents = static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
        for (unsigned k = 0; k < 4; ++k) {
            const unsigned raw = static_cast<unsigned>(p[2 + 2 * k]) | (static_cast<unsigned>(p[3 + 2 * k]) << 8);
            std::int32_t mantissa = raw >= 0x8000 ? static_cast<std::int32_t>(raw) - 0x10000 : static_cast<std::int32_t>(raw);
            // 0xFFFE, read as -2, becomes -1; 0xFFFF, the negative zero, becomes 0.
            if (mantissa < 0) mantissa += 1;  // one's complement
            const unsigned exponent = (exponents >> (4 * k)) & 0xF;
            // A product, since shifting a negative value left is undefined before C++20.
            out[g * 4 + k] = static_cast<std::int32_t>(static_cast<std::int64_t>(mantissa) * (std::int64_t{1} << exponent));
        }
    }
    for (std::size_t i = groups * 4; i < count; ++i) out[i] = 0;
}

std::vector<std::int32_t> decode_segd20(const unsigned char* bytes, std::size_t count) {
    std::vector<std::int32_t> out(count);
    if (count != 0) decode_segd20(bytes, count, out.data());
    return out;
}
