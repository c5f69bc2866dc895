#ifndef QUARRIX_CLI_COMMAND_FRAME_H
#define QUARRIX_CLI_COMMAND_FRAME_H

#include <cstdint>
#include <istream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "files/atomic_output.h"
#include "files/mapped_input.h"
#include "files/record_input.h"
#include "cli/options.h"

class seg2record;

// Exit statuses.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// An input file opened for reading as files/record_input.h opens it (a pipe read whole first).
// One that cannot be opened or read (missing, no permission, a directory) is told by error():
// "Cannot open the input file NAME: REASON", with the system's reason; `role` takes the place
// of "the input file" (e.g. "the raw trace file").
class Input_File {
public:
    explicit Input_File(const std::string& name, const char* role = "the input file");
    std::istream& stream() { return input_.stream(); }
    void close() { input_.close(); }
    bool is_open() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Writes the error to standard error when there is one; returns is_open().
    bool check_open() const;

private:
    Record_Input input_;
    std::string error_;
};

// The new commands refuse a device named as a record ("Cannot open the input file FILE: a
// device, not a file."); the specified commands read its first bytes and say what they are.
void refuse_device_records(bool refused);

// True when the two paths name one existing file (same device and inode), however spelled.
bool same_file(const std::string& a, const std::string& b);

// Refuses (message, false) when the output is one of the inputs; nothing has been opened yet.
bool check_not_same_file(const std::vector<std::string>& inputs, const std::string& output);

// A command whose output is not a SEG-2 record (SEG-Y, a picture, picks, a report) does not
// replace an existing file that is one, so that a mistyped output name cannot destroy a field
// record: "The output FILE is a SEG-2 record; -COMMAND will not replace it." and false.
bool check_not_seg2_output(const char* command, const std::string& output);

// Opens an output that replaces the file only when committed (atomic_output.h); on failure
// reports the name and the system's reason.
bool open_output(Atomic_Output& out, const std::string& name);

// Makes the output the file at its path, once the command has done all its work and its
// report has been written; on failure reports the name and the reason, and the path keeps
// what it held. An output that is not committed leaves the path as it was.
bool commit_output(Atomic_Output& out, const std::string& name);

// Writes "The input FILE changed while it was being read." and returns true when a mapped input
// met a fault or is now shorter than it was mapped.
bool report_changed_input();

// The outputs a failed command keeps, for "The records written before it are kept: ...": every
// name ("a, b and c") up to ten of them, else the first and the last five and their count
// ("a, b, c, d, e, ..., v, w, x, y and z: 26 records").
std::string kept_records_text(const std::vector<std::string>& names);

// Sends standard output through a buffer that keeps the reason of a failed write.
void use_report_buffer();

// Sends standard error through a buffer that lets a closed pipe take the notices away: a
// notice nobody reads does not end the command (standard error stays unit-buffered).
void use_notice_buffer();

// Flushes standard output; a report that could not be written is reported, and false returned.
bool check_report_written();

// A new, empty record that lives until the process ends. A record of many traces is freed one
// keyword at a time, which costs about as much as reading it; the process is about to end with
// its command anyway. At most four per process.
seg2record& kept_record();

// Runs the guarded work of a command: an std::invalid_argument raised inside is written to
// standard error as its message and a newline, and the status becomes exit_failed.
int guarded(const std::function<int()>& work);


// True when the command word at index k has `count` arguments after it; otherwise writes
// "The command WORD needs WHAT." and returns false. An option name where the command table
// wants a trace number counts as a missing argument (`-delete_traces 5 -infile a.dat`).
bool has_arguments(const Command_Line& cl, int k, int count, const char* what);

class Trace_Block;

// Changes the samples of trace i (its index in the edited record) just before it is written.
using Sample_Edit = std::function<void(std::size_t index, Trace_Block& trace)>;
// Whether a Sample_Edit changes trace i; the samples of the others are written as they are,
// straight from a mapped input.
using Edited_Trace = std::function<bool(std::size_t index)>;

// The frame of a command that reads the -infile record, edits it and writes it to -outfile.
// The options come first, then the command's arguments (their number, then their kinds by the
// command table). The record is read with every check
// but without its samples; `edit` runs guarded on it and returns the exit status, then the
// record is written with each trace's samples read from the input just before the trace is
// written and changed by `samples` when given (on the traces `edited` picks, when given). Only
// one trace's samples are in memory at a time.
int edit_record(const Command_Line& cl, int k, int count, const char* what,
                const std::function<int(seg2record&)>& edit, const Sample_Edit& samples = nullptr,
                const Edited_Trace& edited = nullptr);

// Writes a record whose traces hold no samples: before trace i is written, it is given the
// sample buffers of the trace before it (their room reused) and fill(i, trace) puts its
// samples in place.
void write_filled(seg2record& record, std::ostream& out, const Sample_Edit& fill);

// Writes a record read with read_headers from `in`, loading each trace's samples in turn from
// the offsets in `sources` (the trace pointers of the input, in the record's trace order). An
// input cut short names the trace by its place in `input_pointers` (the input's pointer list,
// when the edit removed traces) or else by its place in the record.
class Byte_Reader;
void write_streamed(seg2record& record, std::ostream& out, Byte_Reader& in,
                    const std::vector<std::uint32_t>& sources, const Sample_Edit& samples,
                    const std::vector<std::uint32_t>& input_pointers = {}, const Edited_Trace& edited = nullptr);

#endif
