#ifndef QUARRIX_FILES_DESCRIPTOR_BUFFER_H
#define QUARRIX_FILES_DESCRIPTOR_BUFFER_H

#include <sys/uio.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <streambuf>
#include <vector>

// A stream buffer that writes to a POSIX file descriptor and keeps the reason of the first
// write that failed (an errno value), which a standard file stream forgets. Blocks of 64 KiB
// or more are not copied: they go out from the caller's memory, in one writev with the bytes
// buffered before them. Blocks a writer lets it keep (set_keep) are not copied either but
// kept by reference until the next drain, so that many of them go out in one call. Seeking
// works where the descriptor can seek; on a pipe it fails (tellp() is -1).
class Descriptor_Buffer : public std::streambuf {
public:
    explicit Descriptor_Buffer(int fd = -1, std::size_t size = std::size_t(64) << 10);

    void set_fd(int fd) { fd_ = fd; }
    int fd() const { return fd_; }
    // The errno of the first failed write, 0 when none failed.
    int error() const { return error_; }
    void reset_error() { error_ = 0; }

    bool drain();    // writes what is buffered; false when a write has failed
    void discard();  // drops what is buffered (and the blocks kept)

    // Blocks of 4 KiB or more that `keep` accepts are kept where they lie, not copied, and
    // written at the next drain (a flush or sync of the stream, a seek, a full buffer, or 8 MiB
    // kept): the writer leaves them unchanged until then, and drains (or discards) before it
    // takes `keep` away (an empty function).
    using Keep = std::function<bool(const char* block, std::size_t size)>;
    void set_keep(Keep keep) { keep_ = quiet_on_closed_pipe_ ? Keep() : std::move(keep); }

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
    // The pieces in order, in as few writev calls as the system takes; false when one failed.
    bool write_pieces(std::vector<struct iovec>& pieces);
    void queue_buffered();  // the bytes buffered since the last piece, as a piece

    int fd_;
    int error_ = 0;
    bool seekable_ = true;
    bool quiet_on_closed_pipe_ = false;
    bool pipe_closed_ = false;
    Keep keep_;
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;  // not cleared: pages never written to are never touched
    char* queued_to_ = nullptr;      // the bytes before it are already pieces
    std::vector<struct iovec> pieces_;
    std::size_t kept_bytes_ = 0;
};

#endif
