#ifndef QUARRIX_CLI_HEADING_H
#define QUARRIX_CLI_HEADING_H

#include <istream>
#include <string>

// Reads and drops tokens up to and including the first one equal to `last`; false when the
// input ends first.
inline bool skip_heading(std::istream& in, const char* last) {
    std::string token;
    while (in >> token)
        if (token == last) return true;
    return false;
}

#endif
