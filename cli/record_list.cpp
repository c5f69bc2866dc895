/*
 * Collects the non-blank lines of a stream in order, keeping leading and trailing blanks as part
 * of the name.
 */
#include "cli/record_list.h"

std::vector<std::string> read_record_list(std::istream& in) {
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t\v\f") == std::string::npos) continue;
        names.push_back(line);
    }
    return names;
}
