/*
 * Gives the commands their common steps: opening inputs, opening an output that takes its path
 * only at commit, turning refusals into an exit status, and reporting on standard output and
 * standard error. edit_record joins these steps: it checks the command line, opens both files,
 * reads the headers, runs the edit, then streams the traces out through write_streamed and
 * write_filled before committing. Samples are loaded during that write, so the input has to stay
 * open and unchanged until it ends. The device refusal flag, the kept records and the two stream
 * buffers are shared by the whole process.
 */
#include "cli/command_frame.h"
#include "cli/hints.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "cli/command_table.h"
#include "files/checked_open.h"
#include "files/seg2_output_guard.h"
#include "files/descriptor_buffer.h"
#include "seg2/byte_reader.h"
#include "seg2/damaged_input.h"
#include "seg2/record_repair.h"
#include "seg2/seg2record.h"

namespace {
// Read only while an Input_File is being constructed, so it has to be set before the first input
// is opened.
bool device_records_refused = false;
}

void refuse_device_records(bool refused) { device_records_refused = refused; }

Input_File::Input_File(const std::string& name, const char* role) {
    // The role is compared by its text, so only inputs opened under the default role are refused.
    // The test comes before the open, so a refused device is never opened.
    if (device_records_refused && std::strcmp(role, "the input file") == 0 && names_a_device(name))
        error_ = "Cannot open the input file " + name + ": a device, not a file.";
    else if (!input_.open(name))
        error_ = std::string("Cannot open ") + role + " " + name + ": " + std::strerror(input_.error_number());
}

bool Input_File::check_open() const {
    if (!error_.empty()) std::cerr << error_ << '\n';
    return error_.empty();
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    // The error_code overload does not throw. An output that does not exist yet gives an error or
    // false, and so counts as a different file.
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

bool check_not_same_file(const std::vector<std::string>& inputs, const std::string& output) {
    for (const std::string& input : inputs) {
        if (same_file(input, output)) {
            std::cerr << "The input file " << input << " and the output file " << output
                      << " are the same file; nothing was written.\n";
            return false;
        }
    }
    return true;
}

bool open_output(Atomic_Output& out, const std::string& name) {
    if (out.open(name)) return true;
    if (out.refused_shared_link()) {
        std::cerr << "The output " << name
                  << " is a symbolic link in a shared folder, owned by another user; quarrix will not write through it.\n";
        return false;
    }
    std::cerr << "Cannot create the output file " << name << ": " << out.error() << '\n';
    return false;
}

bool report_changed_input() {
    const std::string* changed = changed_mapped_input();
    if (!changed) return false;
    std::cerr << Input_Changed(*changed).what() << '\n';
    return true;
}

bool commit_output(Atomic_Output& out, const std::string& name) {
    // Nothing read from an input that changed meanwhile is kept.
    if (report_changed_input()) {
        out.abandon();
        return false;
    }
    if (out.commit()) return true;
    // Samples may be written straight from a mapped input. If that file has shrunk, the system
    // cannot read the pages and the write fails with EFAULT, so the input is named as the cause
    // rather than the output.
    if (out.error_number() == EFAULT && report_changed_input()) return false;
    std::cerr << "Cannot write the output file " << name << ": " << out.error() << '\n';
    return false;
}

seg2record& kept_record() {
    static seg2record* kept[4] = {};  // stays reachable, so no leak checker reports it
    // Each call fills the next empty slot and hands out a new record, never an earlier one. A
    // fifth call throws std::logic_error, which guarded does not catch.
    for (seg2record*& slot : kept) {
        if (!slot) {
            slot = new seg2record;
            return *slot;
        }
    }
    throw std::logic_error("A command asked for more than four records.");
}

int guarded(const std::function<int()>& work) {
    try {
        return work();
    } catch (const std::invalid_argument& e) {
        // A refusal of bytes that changed under the reader is the change.
        if (!dynamic_cast<const Input_Changed*>(&e) && report_changed_input()) return exit_failed;
        std::cerr << e.what() << '\n';
        if (dynamic_cast<const Repairable_Refusal*>(&e)) std::cerr << "Run quarrix -repair to write a sound copy.\n";
        return exit_failed;
    }
}

namespace {

// A trace number the command takes is missing when an option name stands in its place, as in
// `-delete_traces 5 -infile a.dat`: a word of a dash and a letter is no number.
bool option_in_place_of_a_number(const Command_Line& cl, int k, int count) {
    const Command_Entry* command = find_command(cl.argv[k]);
    if (!command) return false;
    for (int a = 0; a < count && a < static_cast<int>(command->arguments.size()); ++a) {
        if (command->arguments[static_cast<std::size_t>(a)] != Argument_Kind::trace_number) continue;
        const char* word = cl.argv[k + 1 + a];
        // "-infile" counts as an option, while "-5" and a lone "-" do not. The cast is needed
        // because isalpha is undefined for negative char values.
        if (word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1]))) return true;
    }
    return false;
}

}  // namespace

bool has_arguments(const Command_Line& cl, int k, int count, const char* what) {
    // The last argument sits at index k + count: with k = 3 and count = 2, argc must be at least
    // 6. This test has to come first, since the second one reads those words without checking
    // argc.
    if (k + count < cl.argc && !option_in_place_of_a_number(cl, k, count)) return true;
    std::cerr << "The command " << cl.argv[k] << " needs " << what << ".\n";
    return false;
}

void write_filled(seg2record& record, std::ostream& out, const Sample_Edit& fill) {
    // One set of buffers travels along the record. At trace 1 the first swap takes the buffers
    // back from trace 0, which must already be written, and the second lends them to trace 1.
    // `previous` points into the record, so the traces must not move during the write.
    Trace_Block buffers;
    Trace_Block* previous = nullptr;
    record.write(out, [&](std::size_t i, Trace_Block& trace) {
        if (previous) previous->swap_samples(buffers);  // its buffers serve this trace
        trace.swap_samples(buffers);
        fill(i, trace);
        previous = &trace;
    });
    // The last trace gives its buffers back too, so after a normal return they are freed here and
    // not kept by the record.
    if (previous) previous->swap_samples(buffers);
}

void write_streamed(seg2record& record, std::ostream& out, Byte_Reader& in,
                    const std::vector<std::uint32_t>& sources, const Sample_Edit& samples,
                    const std::vector<std::uint32_t>& input_pointers, const Edited_Trace& edited) {
    write_filled(record, out, [&](std::size_t i, Trace_Block& trace) {
        // Without `samples` no trace is changed; with `samples` but no `edited`, all are.
        const bool changed = samples && (!edited || edited(i));
        try {
            // Samples that are written as they are stay in a mapped input until written.
            if (changed) trace.read_data(in, sources[i]);
            else trace.view_data(in, sources[i]);
        } catch (const Damaged_Input& e) {
            // The input was cut short after its headers were read; the trace is named by its
            // number in the input.
            std::size_t number = i + 1;
            // If the input pointers were 100, 200, 300 and the edit removed the second trace,
            // sources holds 100, 300. A failure at i = 1 finds 300 at j = 2 and reports trace 3.
            // With an empty list or no match, the number stays i + 1.
            for (std::size_t j = 0; j < input_pointers.size(); ++j)
                if (input_pointers[j] == sources[i]) {
                    number = j + 1;
                    break;
                }
            throw Damaged_Input("Trace " + std::to_string(number) + ": " + e.what());
        }
        // Outside the try, so an error raised by the edit itself does not get the trace number
        // prefix.
        if (changed) samples(i, trace);
    });
}

int edit_record(const Command_Line& cl, int k, int count, const char* what,
                const std::function<int(seg2record&)>& edit, const Sample_Edit& samples,
                const Edited_Trace& edited) {
    const char* input = required_option(cl, "-infile");
    if (!input) return exit_usage;
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;
    if (!has_arguments(cl, k, count, what) || !check_arguments(cl, k)) return exit_usage;
    // Has to precede open_output, so that a refusal leaves the file untouched.
    if (!check_not_same_file({input}, output)) return exit_failed;

    Input_File input_file(input);
    if (!input_file.check_open()) return exit_failed;
    std::istream& in = input_file.stream();
    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    int status = guarded([&] {
        Byte_Reader reader(in);
        seg2record& record = kept_record();
        naming_what_the_input_is(input, [&] { record.read_headers(reader); });
        // Copied before the edit, which may remove traces, so that errors can still give the
        // input's numbering.
        const std::vector<std::uint32_t> input_pointers = record.trace_pointers;
        // The status does not stop the write. Only exit_failed holds back the commit below; any
        // other value lets the output replace its path.
        const int edit_status = edit(record);
        // The trace pointers still follow the traces through deletions; they are the offsets to
        // load each trace's samples from, until the write replaces them.
        const std::vector<std::uint32_t> sources = record.trace_pointers;
        write_streamed(record, out.stream(), reader, sources, samples, input_pointers, edited);
        return edit_status;
    });
    input_file.close();
    if (status != exit_failed && !commit_output(out, output)) status = exit_failed;
    return status;
}

namespace {
// Null until use_report_buffer runs; check_report_written then falls back on errno.
Descriptor_Buffer* report_buffer = nullptr;
}

void use_report_buffer() {
    // Never destroyed: standard output is flushed once more after static objects are gone.
    static Descriptor_Buffer* const buffer = new Descriptor_Buffer(1);
    report_buffer = buffer;
    std::cout.rdbuf(buffer);
}

void use_notice_buffer() {
    static Descriptor_Buffer* const buffer = new Descriptor_Buffer(2, 4096);
    buffer->set_quiet_on_closed_pipe(true);
    std::cerr.rdbuf(buffer);
}

bool check_report_written() {
    // Flushed first, because a write error may show only when the buffered text goes out.
    std::cout.flush();
    if (std::cout) return true;
    const int reason = report_buffer && report_buffer->error() != 0 ? report_buffer->error() : errno;
    std::cerr << "Cannot write the report to standard output: "
              << (reason != 0 ? std::strerror(reason) : "the write failed") << '\n';
    return false;
}

bool check_not_seg2_output(const char* command, const std::string& output) {
    if (!holds_seg2_record(output)) return true;
    std::cerr << "The output " << output << " is a SEG-2 record; " << command << " will not replace it.\n";
    return false;
}

std::string kept_records_text(const std::vector<std::string>& names) {
    const std::size_t n = names.size();
    const bool cut = n > 10;
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        if (cut && i == 5) {
            text += ", ...";
            // With 26 names i jumps from 5 to 21, and the names at 21 to 25 follow. With 11, the
            // smallest cut list, it jumps to 6 and leaves out one name.
            i = n - 5;
        }
        if (i > 0) text += i + 1 == n ? " and " : ", ";
        text += names[i];
    }
    if (cut) text += ": " + std::to_string(n) + " records";
    return text;
}
