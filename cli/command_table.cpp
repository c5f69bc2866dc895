#include "cli/command_table.h"

#include <iostream>

#include "cli/command_frame.h"

namespace {

// The command words in the order they are tried; the first one present is the command.
const Command_Entry commands[] = {
    {"-delete_traces", run_delete_traces},
    {"-zero_traces", run_zero_traces},
    {"-print", run_print},
    {"-set_keywords", run_set_keywords},
    {"-delete_keywords", run_delete_keywords},
    {"-extract_traces", run_extract_traces},
    {"-create_seg2", run_create_seg2},
    {"-merge", run_merge},
    {"-scale_traces", run_scale_traces},
    {"-stack_traces", run_stack_traces},
};

}  // namespace

int dispatch(const Command_Line& cl) {
    for (const Command_Entry& command : commands) {
        const int k = find_option(command.word, cl.argc, cl.argv);
        if (k != 0) return command.body(cl, k);
    }
    int status = 0;
    if (is_help_request(cl, status)) return status;
    std::cerr << "Program quarrix\n"
              << "Did not find any recognizable command line arguments.\n"
              << "No operations were performed.\n";
    return exit_usage;
}
