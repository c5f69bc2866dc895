#ifndef QUARRIX_PYTHON_ATOMIC_FILE_H
#define QUARRIX_PYTHON_ATOMIC_FILE_H

#include <fstream>
#include <string>

// An output written to a temporary file in the output's folder and renamed over the output by
// commit(); destroyed without commit, it removes the temporary file. Outputs that are not
// regular files (pipes, devices) are written directly. Failures throw File_Error.
class Atomic_File {
public:
    explicit Atomic_File(const std::string& path);
    ~Atomic_File();
    Atomic_File(const Atomic_File&) = delete;
    Atomic_File& operator=(const Atomic_File&) = delete;

    std::ostream& stream() { return out_; }
    void commit();

private:
    std::string path_;
    std::string temporary_;  // empty when writing directly
    std::ofstream out_;
    bool committed_ = false;
};

#endif
