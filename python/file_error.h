#ifndef QUARRIX_PYTHON_FILE_ERROR_H
#define QUARRIX_PYTHON_FILE_ERROR_H

#include <stdexcept>
#include <string>

// A file that cannot be opened, read or written: becomes OSError (errno, reason, file name).
// The reason is the system's for the errno unless one is given.
class File_Error : public std::runtime_error {
public:
    File_Error(int error, std::string path, std::string reason = "")
        : std::runtime_error(path), error(error), path(std::move(path)), reason(std::move(reason)) {}
    int error;
    std::string path;
    std::string reason;
};

// The File_Error of an output that Atomic_Output::open refused.
class Atomic_Output;
File_Error output_error(const Atomic_Output& out, const std::string& path);

#endif
