#ifndef QUARRIX_FILES_TEMPORARY_FILES_H
#define QUARRIX_FILES_TEMPORARY_FILES_H

#include <signal.h>

// The temporary files a process is writing, kept where a signal handler can reach them, so that
// a process ended by SIGINT, SIGTERM or SIGHUP removes them first. Registration works whether
// or not the handlers are installed; only a program that owns its signals (the command-line
// tool, not a library loaded into an interpreter) installs them.

// Remembers the path; returns a slot number for forget_temporary_file, or -1 when the table is
// full (the file is then removed on every path but a signal). Safe to call from any thread.
int remember_temporary_file(const char* path);

// The file no longer needs removing (it was renamed or removed); -1 is ignored.
void forget_temporary_file(int slot);

// Installs, once, handlers for SIGINT, SIGTERM and SIGHUP that remove every remembered file and
// then end the process by the same signal, with its previous disposition restored. A signal
// that was ignored when this is called stays ignored.
void remove_temporary_files_on_signals();

// Blocks the three signals for the life of the object (the calling thread), so that creating a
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
