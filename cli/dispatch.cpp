#include "cli/dispatch.h"

#include <cstring>
#include <iostream>

#include "cli/command_frame.h"
#include "cli/command_table.h"
#include "cli/help.h"
#include "cli/unused_words.h"

namespace {

// The body of every command word of the command table (cli/command_table.cpp), which gives the
// order the words are tried in and the words each command uses.
const struct {
    const char* word;
    Command_Body body;
} bodies[] = {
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
    {"-export_segy", run_export_segy},
    {"-plot", run_plot},
    {"-repair", run_repair},
    {"-pick_first_breaks", run_pick_first_breaks},
    {"-import_segy", run_import_segy},
    {"-survey", run_survey},
    {"-set_geometry", run_set_geometry},
    {"-review", run_review},
    {"-dispersion", run_dispersion},
};

}  // namespace

Command_Body command_body(const char* word) {
    for (const auto& command : bodies)
        if (std::strcmp(command.word, word) == 0) return command.body;
    return nullptr;
}

int dispatch(const Command_Line& cl) {
    for (const Command_Entry& command : command_table()) {
        const int k = find_option(command.word, cl.argc, cl.argv);
        if (k != 0) {
            int status = 0;
            if (is_command_help_request(cl, command, is_strict(command), status)) return status;
            if (!check_words(cl, command, k)) return exit_usage;
            refuse_device_records(is_strict(command));
            return command_body(command.word)(cl, k);
        }
    }
    int status = 0;
    if (is_help_request(cl, status)) return status;
    // Without a command no word is used; the banner says so and where help is.
    std::cerr << "Program quarrix\n"
              << "Did not find any recognizable command line arguments.\n"
              << "No operations were performed.\n"
              << "Run quarrix --help to see the commands and their options.\n";
    const std::string meant = command_word_meant(cl);
    if (!meant.empty()) std::cerr << "Did you mean " << meant << "?\n";
    return exit_usage;
}
