// -merge: single traces of several records, named in a list on standard input, into one record
// under the file descriptor block of the first file.
#include <iostream>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/command_table.h"
#include "cli/merge_list.h"
#include "seg2/seg2record.h"

int run_merge(const Command_Line& cl, int) {
    const char* output = required_option(cl, "-outfile");
    if (!output) return exit_usage;

    // The whole list is read before the output is opened, so that no listed file is emptied.
    // A broken list is refused after the names it did hold have been checked.
    std::vector<Merge_Pair> pairs;
    std::vector<std::string> inputs;
    std::string list_error;
    try {
        pairs = read_merge_list(std::cin, &inputs);
    } catch (const std::invalid_argument& e) {
        list_error = e.what();
    }
    if (!check_not_same_file(inputs, output)) return exit_failed;

    Output_Cleanup cleanup(output);
    std::ofstream out;
    if (!open_output(out, output)) return exit_failed;
    int status = guarded([&] {
        if (!list_error.empty()) throw std::invalid_argument(list_error);
        seg2record& result = kept_record();
        merge_traces(result, pairs);
        result.write(out);
        return exit_ok;
    });
    if (!close_output(out, output)) status = exit_failed;
    cleanup.keep(status);
    return status;
}
