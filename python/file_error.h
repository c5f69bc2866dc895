#ifndef QUARRIX_PYTHON_FILE_ERROR_H
#define QUARRIX_PYTHON_FILE_ERROR_H

#include <stdexcept>
#include <string>

// A file that cannot be opened, read or written: becomes OSError (errno, reason, file name).
class File_Error : public std::runtime_error {
public:
    File_Error(int error, std::string path) : std::runtime_error(path), error(error), path(std::move(path)) {}
    int error;
    std::string path;
};

#endif
