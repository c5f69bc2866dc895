#ifndef QUARRIX_FILES_TEMPORARY_FILES_H
#define QUARRIX_FILES_TEMPORARY_FILES_H

#include <signal.h>

#include <sys/types.h>

#include <string>

// The temporary files a process is writing, kept where a signal handler can reach them, so that
// a process ended by a signal removes them first: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE,
// SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM and SIGPROF, every signal whose default
// action ends the process and that a program can be sent or draw on itself by writing. The
// table also holds the regular files written in place through a descriptor (an output named
// /dev/stdout whose descriptor the shell opened on a file): those are cut back to the length
// they had. Registration works whether or not the handlers are installed; only a program that
// owns its signals (the command-line tool, not a library loaded into an interpreter) installs
// them.

// Remembers the path; returns a slot number for forget_temporary_file, or -1 when the table is
// full. Safe to call from any thread. A file is remembered before it is created, so that a
// signal taken by another thread meanwhile removes it too: create_temporary_file does both.
int remember_temporary_file(const char* path);

// Creates `path` (O_CREAT | O_EXCL, with `flags` and `mode`), remembered first; returns the
// descriptor and sets `slot`, or -1 with errno set (EEXIST when the name is taken; EMFILE when
// the table is full, and then nothing is created).
int create_temporary_file(const std::string& path, int flags, mode_t mode, int& slot);

// A name in `folder` that no other process picks: "." + `stem` + ".quarrix-" and a suffix made
// of the process id, the time and a counter (`attempt` varies it again).
std::string temporary_file_name(const std::string& folder, const std::string& stem, unsigned attempt);

// Remembers a regular file written through descriptor fd, to be cut back to `length` bytes;
// a slot number as above.
int remember_written_descriptor(int fd, off_t length);

// The file no longer needs removing (it was renamed or removed); -1 is ignored.
void forget_temporary_file(int slot);

// Installs, once, handlers for the signals above that remove every remembered file and then
// end the process by the same signal, with its previous disposition restored. A signal that
// was ignored when this is called stays ignored.
void remove_temporary_files_on_signals();

// Blocks those signals for the life of the object (the calling thread), so that creating a
// file and remembering it, or renaming it and forgetting it, happen as one step.
class Signals_Held {
public:
    Signals_Held();
    ~Signals_Held();
    Signals_Held(const Signals_Held&) = delete;
    Signals_Held& operator=(const Signals_Held&) = delete;

private:
    sigset_t saved_;
};

#endif
