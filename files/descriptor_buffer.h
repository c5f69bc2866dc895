#ifndef QUARRIX_FILES_DESCRIPTOR_BUFFER_H
#define QUARRIX_FILES_DESCRIPTOR_BUFFER_H

#include <cstddef>
#include <streambuf>
#include <vector>

// A stream buffer that writes to a POSIX file descriptor and keeps the reason of the first
// write that failed (an errno value), which a standard file stream forgets. Blocks larger
// than the buffer go out in one write. Seeking works where the descriptor can seek; on a pipe
// it fails (tellp() is -1).
class Descriptor_Buffer : public std::streambuf {
public:
    explicit Descriptor_Buffer(int fd = -1, std::size_t size = std::size_t(64) << 10);

    void set_fd(int fd) { fd_ = fd; }
    int fd() const { return fd_; }
    // The errno of the first failed write, 0 when none failed.
    int error() const { return error_; }
    void reset_error() { error_ = 0; }

    bool drain();    // writes what is buffered; false when a write has failed
    void discard();  // drops what is buffered

    // Seeking refused (tellp() is -1) even where the descriptor could seek: a descriptor that
    // another program opened, whose bytes before the current offset are not ours.
    void set_seekable(bool seekable) { seekable_ = seekable; }
    // A closed pipe takes the bytes away quietly: the write draws no SIGPIPE, and what follows
    // is dropped. For standard error, whose notices must not end the command that writes them.
    void set_quiet_on_closed_pipe(bool quiet) { quiet_on_closed_pipe_ = quiet; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    bool write_all(const char* p, std::size_t n);

    bool write_quietly(const char* p, std::size_t n);

    int fd_;
    int error_ = 0;
    bool seekable_ = true;
    bool quiet_on_closed_pipe_ = false;
    bool pipe_closed_ = false;
    std::vector<char> bytes_;
};

#endif
