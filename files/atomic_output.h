#ifndef QUARRIX_FILES_ATOMIC_OUTPUT_H
#define QUARRIX_FILES_ATOMIC_OUTPUT_H

#include <cstddef>
#include <ostream>
#include <string>

#include <sys/types.h>

#include "files/descriptor_buffer.h"

// An output file that appears whole or not at all.
//
// A regular file (or a new path) is written to a new temporary file in the same folder and
// renamed over the path by commit(), so that an existing file keeps every byte until the new
// one is complete, and readers and concurrent writers never see a mix. The new file gets the
// mode of the file it replaces (a new file: 0666 under the umask). A symbolic link keeps
// pointing where it did: the file it leads to is replaced, unless the link lies in a shared
// sticky folder (as /tmp) and belongs neither to the folder's owner nor to the user, a link the
// kernel's protected-symlinks rule would not follow (refused_shared_link()); the same for such a
// link as any folder on the way (passes_shared_link()). A loop of links
// is refused with ELOOP. Anything else that exists at the path (a pipe, a FIFO, a character
// device such as /dev/null) is written directly, as it cannot be replaced. A path that names
// one of the process's descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is
// written through that descriptor, from where its offset stands; when it is a regular file and
// the output is not committed, the file is cut back to the length it had.
//
// Destroying an Atomic_Output that was not committed removes the temporary file. With
// remove_temporary_files_on_signals() (temporary_files.h) a signal that ends the process
// removes it too (or cuts the file written through a descriptor back).
//
//     Atomic_Output out;
//     if (!out.open(path)) fail(out.error());
//     write_everything(out.stream());
//     if (!out.commit()) fail(out.error());
// True when a folder on the way to `path` (any component but the last) is a symbolic link that
// the protected-symlinks rule would not follow: in a shared sticky folder, owned neither by the
// folder's owner nor by the user. Atomic_Output refuses such a path as it refuses the link
// itself (refused_shared_link()).
bool passes_shared_link(const std::string& path);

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

    // Blocks written to stream() that `keep` accepts are kept where they lie until its next
    // flush, not copied (Descriptor_Buffer::set_keep): the writer leaves them unchanged until
    // it flushes, and flushes before it takes `keep` away.
    void keep_blocks(Descriptor_Buffer::Keep keep) { buffer_.set_keep(std::move(keep)); }

    // The system's reason for the last failure, as strerror gives it.
    const std::string& error() const { return error_; }
    // The same as an errno value (0 when nothing failed).
    int error_number() const { return error_number_; }
    // True when open() refused a symbolic link in a shared folder owned by another user.
    bool refused_shared_link() const { return refused_link_; }

private:
    bool fail(int reason);
    bool open_descriptor(int named);
    void close_fd();

    Descriptor_Buffer buffer_;
    std::ostream stream_;
    int fd_ = -1;
    bool direct_ = false;
    bool committed_ = false;
    bool refused_link_ = false;
    bool cut_back_ = false;   // a regular file written through a descriptor
    off_t kept_length_ = 0;   // its length and offset before the first write
    off_t kept_offset_ = 0;
    int slot_ = -1;           // in the table of temporary files
    std::string target_;      // the file that commit() replaces
    std::string temporary_;   // empty when written directly
    std::string error_;
    int error_number_ = 0;
};

#endif
