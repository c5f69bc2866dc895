#ifndef QUARRIX_FILES_CHECKED_OPEN_H
#define QUARRIX_FILES_CHECKED_OPEN_H

#include <cstddef>
#include <string>
#include <vector>

// The checked ways to reach a file that are not a record's stream (record_input.h) nor an
// output (atomic_output.h). Every file the tool touches is opened here, in files/: a rule of
// the tests fails when a source outside this folder calls open, fopen, mmap, a file stream or a
// library that takes a path.

// A regular file opened to be read: without waiting (a FIFO put in its place cannot hang the
// command), close-on-exec, and judged by fstat of what was opened, not of the path, so that
// what is checked is what is read. A library that wants a path is given proc_path(), the
// descriptor's own name, which reaches the file checked even when the path is renamed over.
class Regular_Input {
public:
    Regular_Input() = default;
    ~Regular_Input();
    Regular_Input(const Regular_Input&) = delete;
    Regular_Input& operator=(const Regular_Input&) = delete;

    // False when the path cannot be opened (error_number() the system's reason), or names no
    // regular file (not_regular() true, error_number() ENODEV for a device, EISDIR for a
    // folder, ESPIPE for a FIFO or socket).
    bool open(const std::string& path);
    int fd() const { return fd_; }
    bool not_regular() const { return not_regular_; }
    int error_number() const { return error_; }
    unsigned long long size() const { return size_; }
    // "/proc/self/fd/N" of the descriptor.
    std::string proc_path() const;
    void close();

private:
    int fd_ = -1;
    int error_ = 0;
    bool not_regular_ = false;
    unsigned long long size_ = 0;
};

// Reads a regular file whole into `bytes` (its room reused). False when the path names no
// regular file, cannot be read, or changed its length while it was read (then *changed is set).
bool read_regular_file(const std::string& path, std::vector<char>& bytes, bool* changed = nullptr);

// Makes the folder (one level) with mode 0777 under the umask. False with the system's reason
// in `reason` when it cannot be made; an existing folder is no failure.
bool make_folder(const std::string& path, std::string& reason);

// A standard descriptor (0, 1, 2) closed when the process starts is opened on /dev/null, so that
// no file the command opens lands on it (and then receives its reports or warnings).
void open_closed_standard_descriptors();

// The size of the largest regular file among the paths, by stat (nothing is opened; a FIFO or
// a missing file counts 0): the bound a command's threads are sized by.
unsigned long long largest_file_size(const std::vector<std::string>& paths);

// True when the path names a character or block device (/dev/zero, /dev/urandom): a device is
// no file to read a record from, however many bytes it gives.
bool names_a_device(const std::string& path);

#endif
