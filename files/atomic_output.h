#ifndef QUARRIX_FILES_ATOMIC_OUTPUT_H
#define QUARRIX_FILES_ATOMIC_OUTPUT_H

#include <cstddef>
#include <ostream>
#include <string>

#include "files/descriptor_buffer.h"

// An output file that appears whole or not at all.
//
// A regular file (or a new path) is written to a new temporary file in the same folder and
// renamed over the path by commit(), so that an existing file keeps every byte until the new
// one is complete, and readers and concurrent writers never see a mix. The new file gets the
// mode of the file it replaces (a new file: 0666 under the umask). A symbolic link keeps
// pointing where it did: the file it leads to is replaced. Anything else that exists at the
// path (a pipe, a FIFO, a character device such as /dev/null, a descriptor under /proc or
// /dev/fd) is written directly, as it cannot be replaced.
//
// Destroying an Atomic_Output that was not committed removes the temporary file. With
// remove_temporary_files_on_signals() (temporary_files.h) a SIGINT, SIGTERM or SIGHUP removes
// it too.
//
//     Atomic_Output out;
//     if (!out.open(path)) fail(out.error());
//     write_everything(out.stream());
//     if (!out.commit()) fail(out.error());
class Atomic_Output {
public:
    Atomic_Output();
    ~Atomic_Output();
    Atomic_Output(const Atomic_Output&) = delete;
    Atomic_Output& operator=(const Atomic_Output&) = delete;

    // Creates the temporary file (or opens the path itself when it is written directly).
    // False when it cannot be created; error() tells why.
    bool open(const std::string& path);
    bool is_open() const { return fd_ >= 0; }

    // The binary stream to write to. It can seek back when the output is a file; a pipe
    // cannot, and tellp() is then -1.
    std::ostream& stream() { return stream_; }
    // The descriptor, for writes that bypass the stream (flush the stream first).
    int fd() const { return fd_; }
    // True when the path is written in place (pipe, FIFO, device).
    bool direct() const { return direct_; }

    // Flushes and closes, then renames the temporary file over the path. False (and the
    // temporary file removed) when any of it fails; error() tells why.
    bool commit();
    // Closes and removes the temporary file; the path is left as it was. Idempotent.
    void abandon();

    // The system's reason for the last failure, as strerror gives it.
    const std::string& error() const { return error_; }
    // The same as an errno value (0 when nothing failed).
    int error_number() const { return error_number_; }

private:
    bool fail(int reason);
    void close_fd();

    Descriptor_Buffer buffer_;
    std::ostream stream_;
    int fd_ = -1;
    bool direct_ = false;
    bool committed_ = false;
    int slot_ = -1;           // in the table of temporary files
    std::string target_;      // the file that commit() replaces
    std::string temporary_;   // empty when written directly
    std::string error_;
    int error_number_ = 0;
};

#endif
