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

class Byte_Reader;
class Input_File;
class Memory_Input;

// A listed record's bytes, to read it from: a regular file is mapped into memory whole (so
// that reading only its headers touches only their pages, and its samples are copied or
// written from where they lie), anything else read as Input_File reads it. The message of a
// file that cannot be opened: "Cannot open the input file NAME: REASON" (std::invalid_argument).
class Listed_Input {
public:
    // `whole`: every byte will be read, so the mapping is filled at once rather than page by page.
    explicit Listed_Input(const Listed_Record& listed, bool whole = false);
    ~Listed_Input();
    Listed_Input(const Listed_Input&) = delete;
    Listed_Input& operator=(const Listed_Input&) = delete;

    // Reads the record, strictly or, when only the layout rules that -repair mends are
    // broken, leniently (with a warning naming the record and what was mended); with
    // `samples` false only the headers are read. Throws std::invalid_argument with the
    // reader's message.
    void read(seg2record& record, std::vector<std::string>& warnings, bool samples);

    // The reader the record was read from, to load or write its samples later.
    Byte_Reader& reader() { return *reader_; }

private:
    void start(std::istream& in);

    const Listed_Record& listed_;
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<Input_File> file_;
    std::unique_ptr<Memory_Input> memory_;
    std::unique_ptr<std::istream> stream_;
    std::unique_ptr<Byte_Reader> reader_;
    std::vector<char> image_;  // a record read leniently, as a sound record
};

// Reads a listed record whole into `record` (Listed_Input's read).
void read_listed_record(const Listed_Record& listed, seg2record& record, std::vector<std::string>& warnings,
                        bool samples = true);

// True when the file exists and begins as a SEG-2 record does.
bool is_seg2_record_file(const std::string& path);

#endif
