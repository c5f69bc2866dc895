/*
 * Both overloads compute the fill from the output's current position.
 */
#include "seg2/pad_to_4.h"

#include "seg2/byte_writer.h"

void pad_to_4(Byte_Writer& out) {
    static const char blanks[3] = {' ', ' ', ' '};
    const unsigned remainder = static_cast<unsigned>(out.position() % 4);
    if (remainder != 0) out.write(blanks, 4 - remainder);
}

std::ostream& pad_to_4(std::ostream& out) {
    const std::ostream::pos_type p = out.tellp();
    // Without a known position, nothing is written.
    if (p == std::ostream::pos_type(-1)) return out;
    const unsigned remainder = static_cast<unsigned>(static_cast<std::uint64_t>(p) % 4);
    // Remainder 0 starts at 4 and skips the loop; 3 writes one blank.
    for (unsigned i = remainder == 0 ? 4 : remainder; i < 4; ++i) out.put(' ');
    return out;
}
