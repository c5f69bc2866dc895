#ifndef QUARRIX_CLI_SURVEY_LIST_H
#define QUARRIX_CLI_SURVEY_LIST_H

#include <memory>
#include <string>
#include <vector>

class seg2record;

// One record of a list: the path as the list writes it (for the reports and messages) and the
// path to open (relative paths taken from the list file's folder).
struct Listed_Record {
    std::string name;
    std::string path;
};

// Reads the list of -list VALUE ("-": standard input): one path a line, blanks around it
// trimmed, blank lines and lines beginning with "#" skipped. False, with the message written,
// when the list file cannot be opened.
bool read_survey_list(const std::string& list, std::vector<Listed_Record>& records);

// Reads a listed record whole into `record`: strictly, or, when only the layout rules that
// -repair mends are broken, leniently, with a warning naming the record and what was mended.
// Throws std::invalid_argument with the reader's message otherwise.
// With `samples` false only the headers are read (a record read leniently is read whole).
void read_listed_record(const Listed_Record& listed, seg2record& record, std::vector<std::string>& warnings,
                        bool samples = true);

// True when the file exists and begins as a SEG-2 record does.
bool is_seg2_record_file(const std::string& path);

#endif
