#ifndef QUARRIX_SEG2_PAD_TO_4_H
#define QUARRIX_SEG2_PAD_TO_4_H

#include <ostream>

class Byte_Writer;

// Writes blanks (0x20) until the absolute position is a multiple of 4: 3, 2 or 1 blanks for a
// remainder of 1, 2 or 3, none otherwise.
void pad_to_4(Byte_Writer& out);
std::ostream& pad_to_4(std::ostream& out);

#endif
