#ifndef QUARRIX_CLI_RECORD_LIST_H
#define QUARRIX_CLI_RECORD_LIST_H

#include <istream>
#include <string>
#include <vector>

// The record paths of a list, one a line; blank lines are skipped and a line's end may be CR LF.
std::vector<std::string> read_record_list(std::istream& in);

#endif
