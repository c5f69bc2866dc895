#ifndef QUARRIX_CLI_COMMAND_FRAME_H
#define QUARRIX_CLI_COMMAND_FRAME_H

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"

class seg2record;

// Exit statuses.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// True when the two paths name one existing file (same device and inode), however spelled.
bool same_file(const std::string& a, const std::string& b);

// Refuses (message, false) when the output is one of the inputs; nothing has been opened yet.
bool check_not_same_file(const std::vector<std::string>& inputs, const std::string& output);

// Creates or empties the output; on failure reports the name and the system's reason.
bool open_output(std::ofstream& out, const std::string& name);

// Flushes and closes the output; on a failed write reports the name and the reason.
bool close_output(std::ofstream& out, const std::string& name);

// Flushes standard output; a report that could not be written is reported, and false returned.
bool check_report_written();

// Runs the guarded work of a command: an std::invalid_argument raised inside is written to
// standard error as its message and a newline, and the status becomes exit_failed.
int guarded(const std::function<int()>& work);


// True when the command word at index k has `count` arguments after it; otherwise writes
// "The command WORD needs WHAT." and returns false.
bool has_arguments(const Command_Line& cl, int k, int count, const char* what);

// The frame of a command that reads the -infile record, edits it and writes it to -outfile.
// The options come first, then the command's arguments; the edit runs guarded and returns the
// exit status for a record that is then written.
int edit_record(const Command_Line& cl, int k, int count, const char* what,
                const std::function<int(seg2record&)>& edit);

#endif
