#ifndef QUARRIX_CLI_REPORT_BUFFER_H
#define QUARRIX_CLI_REPORT_BUFFER_H

#include <ostream>
#include <string>
#include <vector>

// A report held back until the command has succeeded, so that a failed command writes nothing
// to standard output. Kept in chunks of 1 MiB: growing it never copies what it already holds, and
// it takes little more memory than its text.
class Report_Buffer {
public:
    void append(const std::string& text);
    // Writes the whole text; the stream's state tells whether that worked.
    void write_to(std::ostream& out) const;

private:
    std::vector<std::string> chunks_;
};

#endif
