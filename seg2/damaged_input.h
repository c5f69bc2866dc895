#ifndef QUARRIX_SEG2_DAMAGED_INPUT_H
#define QUARRIX_SEG2_DAMAGED_INPUT_H

#include <stdexcept>
#include <string>

// Raised when the bytes of a file run out or contradict themselves (a pointer past the end,
// an entry length below 2, a block cut short). The record reader adds the trace number to the
// text before it reaches the command's error handler, which catches std::invalid_argument.
class Damaged_Input : public std::invalid_argument {
public:
    explicit Damaged_Input(const std::string& what) : std::invalid_argument(what) {}
};

#endif
