#ifndef QUARRIX_SEG2_RECORD_KIND_H
#define QUARRIX_SEG2_RECORD_KIND_H

#include <stdexcept>
#include <string>

class Byte_Reader;

// A file refused because it is no SEG-2 record at all (its first bytes are not a file
// descriptor block, or it is empty), with what its first bytes look like, so that the command
// that knows the file's name can say (not_seg2_line):
//   "shot.sgy is not a SEG-2 record: it looks like a SEG-Y file."
// what() is the reader's message, unchanged.
class Not_Seg2_Record : public std::invalid_argument {
public:
    Not_Seg2_Record(const std::string& what, const std::string& looks) : std::invalid_argument(what), looks_(looks) {}
    const std::string& looks() const { return looks_; }

private:
    std::string looks_;
};

// What the input looks like when it is no SEG-2 record, judged from its first bytes: "it is
// empty.", or "it looks like " and one of "a SEG-Y file.", "a PNG picture.", "a PDF document.",
// "a ZIP archive.", "a text file."; empty when its first bytes begin a SEG-2 file descriptor
// block (in either byte order) or are none of these. Reads at most 3600 bytes from the start.
std::string looks_of(Byte_Reader& in);

// "FILE is not a SEG-2 record: LOOKS"
std::string not_seg2_line(const std::string& file, const std::string& looks);

#endif
