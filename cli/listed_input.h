#ifndef QUARRIX_CLI_LISTED_INPUT_H
#define QUARRIX_CLI_LISTED_INPUT_H

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "files/record_list.h"

class Byte_Reader;
class Input_File;
class Lenient_Reader;
class Memory_Input;
class seg2record;

// A listed record's bytes, to read it from: a regular file is mapped into memory whole, with the
// guard of files/mapped_input.h against a file cut short while it is read (so
// that reading only its headers touches only their pages, and its samples are copied or
// written from where they lie), anything else read as Input_File reads it. A file that cannot
// be opened throws std::invalid_argument "Cannot open the input file NAME: REASON".
class Listed_Input {
public:
    // `whole`: every byte will be read, so the mapping is filled at once rather than page by page.
    // With `buffer`, a regular file is read into it whole instead of being mapped (a thread that
    // reads record after record reuses its room, and no mapping is made and torn down again,
    // which costs every other thread of the process a pause).
    explicit Listed_Input(const Listed_Record& listed, bool whole = false, std::vector<char>* buffer = nullptr);
    ~Listed_Input();
    Listed_Input(const Listed_Input&) = delete;
    Listed_Input& operator=(const Listed_Input&) = delete;

    // Reads the record as the new commands read records (seg2/lenient_reading.h), with the
    // warning for a mended record added to `warnings`; with `samples` false only the headers.
    // Throws std::invalid_argument with the reader's message (and, for a file that is no SEG-2
    // record at all, a line saying what it looks like).
    void read(seg2record& record, std::vector<std::string>& warnings, bool samples);

    // The reader the record's samples are loaded or written from, once read.
    Byte_Reader& samples();

    // False for an input that is not a mapped regular file (a pipe or FIFO, read into memory
    // when opened): it cannot be opened a second time, so a command that reads it twice keeps
    // this object and reads it again after rewind().
    bool reopenable() const { return from_file_; }
    void rewind();

private:
    const Listed_Record& listed_;
    bool from_file_ = false;  // a regular file, read whole or mapped
    std::unique_ptr<Input_File> file_;
    std::unique_ptr<Memory_Input> memory_;
    std::unique_ptr<std::istream> stream_;
    std::unique_ptr<Byte_Reader> reader_;
    std::unique_ptr<Lenient_Reader> lenient_;
};

#endif
