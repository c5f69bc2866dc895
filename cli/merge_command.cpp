// -merge: single traces of several records, named in a list on standard input, into one record
// under the file descriptor block of the first file.
#include <iostream>
#include <memory>
#include <string>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/terminal_input.h"
#include "cli/merge_list.h"
#include "seg2/byte_reader.h"
#include "seg2/damaged_input.h"
#include "seg2/seg2record.h"

namespace {

// The file of the trace being written stays open for the traces after it that come from it.
void write_merged(seg2record& result, std::ostream& out, const std::vector<Merge_Pair>& pairs,
                  const std::vector<std::uint32_t>& sources) {
    std::string open_name;
    std::unique_ptr<Input_File> file;
    std::unique_ptr<Byte_Reader> reader;
    write_filled(result, out, [&](std::size_t i, Trace_Block& trace) {
        if (!file || open_name != pairs[i].file) {
            reader.reset();
            file = std::make_unique<Input_File>(pairs[i].file);
            if (!file->is_open()) throw std::invalid_argument(file->error());
            reader = std::make_unique<Byte_Reader>(file->stream());
            open_name = pairs[i].file;
        }
        try {
            trace.view_data(*reader, sources[i]);
        } catch (const Damaged_Input& e) {
            throw Damaged_Input("Trace " + std::to_string(pairs[i].trace) + " of " + pairs[i].file + ": " + e.what());
        }
    });
}

}  // namespace

int run_merge(const Command_Line& cl, int) {
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;

    // The whole list is read before the output is opened, so that every listed file can be checked.
    // A broken list is refused after the names it did hold have been checked.
    std::vector<Merge_Pair> pairs;
    std::vector<std::string> inputs;
    std::string list_error;
    try {
        tell_when_reading_a_terminal("the merge list");
        pairs = read_merge_list(std::cin, &inputs);
    } catch (const std::invalid_argument& e) {
        list_error = e.what();
    }
    if (!check_not_same_file(inputs, output)) return exit_failed;

    Atomic_Output out;
    if (!open_output(out, output)) return exit_failed;
    int status = guarded([&] {
        if (!list_error.empty()) throw std::invalid_argument(list_error);
        // Only the headers of the listed files are read here; each taken trace's samples are
        // read from its file when the trace is written, so one trace's samples are in memory.
        seg2record& result = kept_record();
        std::vector<std::uint32_t> sources;
        merge_traces(result, pairs, load_record_headers, &sources);
        write_merged(result, out.stream(), pairs, sources);
        return exit_ok;
    });
    if (status != exit_failed && !commit_output(out, output)) status = exit_failed;
    return status;
}
