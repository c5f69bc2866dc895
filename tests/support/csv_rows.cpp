/*
 * Reads the text line by line through one string stream and splits each line through another.
 */
#include "support/csv_rows.h"

#include <sstream>

namespace seg2test {

std::vector<std::vector<std::string>> csv_rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    std::string row;
    // Drops the header; empty text gives no rows.
    std::getline(in, row);
    while (std::getline(in, row)) {
        std::vector<std::string> f;
        std::string cell;
        std::istringstream l(row);
        while (std::getline(l, cell, ',')) f.push_back(cell);
        // getline yields nothing after a final comma, so "a,b," gets its empty third field here.
        if (!row.empty() && row.back() == ',') f.push_back("");
        rows.push_back(f);
    }
    return rows;
}

}  // namespace seg2test
