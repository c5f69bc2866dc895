#include "cli/command_table.h"

#include <cstring>
#include <iostream>

#include "cli/command_frame.h"
#include "cli/unused_words.h"

namespace {

using A = Argument_Kind;

// Every command word with its arguments, options and flags, in the order the words are tried.
// To add a command, add its row; see Command_Entry.
const std::vector<Command_Entry> commands = {
    {"-delete_traces", run_delete_traces, {A::trace_number, A::trace_number}, {"-infile", "-outfile"}, {}},
    {"-zero_traces", run_zero_traces, {A::trace_number, A::trace_number}, {"-infile", "-outfile"}, {}},
    {"-print", run_print, {}, {"-infile"}, {"-concise", "-json"}},
    {"-set_keywords", run_set_keywords, {}, {"-infile", "-outfile"}, {}},
    {"-delete_keywords", run_delete_keywords, {}, {"-infile", "-outfile"}, {}},
    {"-extract_traces", run_extract_traces, {}, {"-infile", "-tracefile"}, {}},
    {"-create_seg2", run_create_seg2, {}, {"-tracefile", "-outfile"}, {}},
    {"-merge", run_merge, {}, {"-outfile"}, {}},
    {"-scale_traces", run_scale_traces, {A::decimal_number}, {"-infile", "-outfile"}, {}},
    {"-stack_traces", run_stack_traces, {A::word}, {"-infile1", "-infile2", "-outfile"}, {}},
    {"-export_segy", run_export_segy, {}, {"-infile", "-list", "-outfile", "-delay", "-samples"}, {}},
    {"-plot", run_plot, {}, {"-infile", "-outfile", "-gain", "-tmax", "-width", "-height", "-tmin", "-dc", "-agc_window", "-delay", "-picks", "-list"}, {}},
    {"-repair", run_repair, {}, {"-infile", "-outfile"}, {}},
    {"-pick_first_breaks", run_pick_first_breaks, {}, {"-infile", "-list", "-outfile", "-velocity", "-window", "-delay"}, {}},
    {"-import_segy", run_import_segy, {}, {"-infile", "-outfile", "-delay"}, {"-split"}},
    {"-survey", run_survey, {}, {"-list", "-outfile", "-delay"}, {}},
    {"-set_geometry", run_set_geometry, {}, {"-list", "-sources", "-receivers", "-stations", "-outdir"}, {}},
    {"-dispersion", run_dispersion, {}, {"-infile", "-list", "-outfile", "-transform", "-frequency", "-velocity", "-velocities", "-window", "-offset", "-df", "-delay"}, {"-wavelengths"}},
};

const std::vector<const char*> help = {"--help", "-h", "-help", "--version"};

}  // namespace

const std::vector<Command_Entry>& command_table() { return commands; }

const std::vector<const char*>& help_words() { return help; }

const Command_Entry* find_command(const char* word) {
    for (const Command_Entry& command : commands)
        if (std::strcmp(command.word, word) == 0) return &command;
    return nullptr;
}

int dispatch(const Command_Line& cl) {
    for (const Command_Entry& command : commands) {
        const int k = find_option(command.word, cl.argc, cl.argv);
        if (k != 0) {
            int status = 0;
            if (is_command_help_request(cl, command, is_strict(command), status)) return status;
            if (!check_words(cl, command, k)) return exit_usage;
            return command.body(cl, k);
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
