#ifndef QUARRIX_CLI_REPORT_BUFFER_H
#define QUARRIX_CLI_REPORT_BUFFER_H

#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

// A report held back until the command has succeeded, so that a failed command writes nothing
// to standard output: a stream buffer that keeps what is written in chunks of 1 MiB. Growing it
// never copies what it already holds, and it takes little more memory than its text.
class Report_Buffer : public std::streambuf {
public:
    // Writes the whole text; the stream's state tells whether that worked.
    void write_to(std::ostream& out) const;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    void next_chunk();

    std::vector<std::unique_ptr<char[]>> chunks_;
};

#endif
