#ifndef QUARRIX_TESTS_SUPPORT_CSV_ROWS_H
#define QUARRIX_TESTS_SUPPORT_CSV_ROWS_H

#include <string>
#include <vector>

namespace seg2test {

// The fields of each line of a CSV text after its header, split at commas (no quoting: the
// picks the tool writes have none); a line that ends in a comma ends in an empty field.
std::vector<std::vector<std::string>> csv_rows(const std::string& csv);

}  // namespace seg2test

#endif
