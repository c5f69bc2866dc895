/*
 * Keeps the rows and help words as constant data and lends out references to them, so callers
 * share one copy and own nothing. dispatch walks the rows from the top and stops at the first word
 * it finds on the line: with -print and -merge both given, -print runs, wherever the two stand. It
 * then looks up the body by the row's word, so a row needs an entry spelled the same in
 * cli/dispatch.cpp.
 */
#include "cli/command_table.h"

#include <cstring>

namespace {

using A = Argument_Kind;

// Every command word with its arguments, options and flags, in the order the words are tried.
// To add a command, add its row; see Command_Entry.
const std::vector<Command_Entry> commands = {
    {"-delete_traces", {A::trace_number, A::trace_number}, {"-infile", "-outfile"}, {}},
    {"-zero_traces", {A::trace_number, A::trace_number}, {"-infile", "-outfile"}, {}},
    {"-print", {}, {"-infile"}, {"-concise", "-json"}},
    {"-set_keywords", {}, {"-infile", "-outfile"}, {}},
    {"-delete_keywords", {}, {"-infile", "-outfile"}, {}},
    {"-extract_traces", {}, {"-infile", "-tracefile"}, {}},
    {"-create_seg2", {}, {"-tracefile", "-outfile"}, {}},
    {"-merge", {}, {"-outfile"}, {}},
    {"-scale_traces", {A::decimal_number}, {"-infile", "-outfile"}, {}},
    {"-stack_traces", {A::word}, {"-infile1", "-infile2", "-outfile"}, {}},
    {"-export_segy", {}, {"-infile", "-list", "-outfile", "-delay", "-samples", "-revision"}, {}},
    {"-plot", {}, {"-infile", "-outfile", "-gain", "-tmax", "-width", "-height", "-tmin", "-dc", "-agc_window", "-delay", "-picks", "-list"}, {}},
    {"-repair", {}, {"-infile", "-outfile"}, {}},
    {"-pick_first_breaks", {}, {"-infile", "-list", "-outfile", "-velocity", "-window", "-delay"}, {}},
    {"-import_segy", {}, {"-infile", "-outfile", "-delay"}, {"-split"}},
    {"-survey", {}, {"-list", "-outfile", "-delay"}, {}},
    {"-set_geometry", {}, {"-list", "-sources", "-receivers", "-stations", "-outdir"}, {}},
    {"-review", {}, {"-infile", "-list", "-outfile", "-picks", "-tmin", "-tmax", "-delay"}, {}},
    {"-dispersion", {}, {"-infile", "-list", "-outfile", "-transform", "-frequency", "-velocity", "-velocities", "-window", "-offset", "-df", "-delay"}, {"-wavelengths"}},
};

const std::vector<const char*> help = {"--help", "-h", "-help", "--version"};

}  // namespace

// The table is built while the program starts, so the initializer of a global in another source
// file must not call this.
const std::vector<Command_Entry>& command_table() { return commands; }

const std::vector<const char*>& help_words() { return help; }

// The whole word must match, case included: "-plot" finds its row, "-Plot" gives nullptr. The word
// itself must not be null, and the row belongs to the table.
const Command_Entry* find_command(const char* word) {
    for (const Command_Entry& command : commands)
        if (std::strcmp(command.word, word) == 0) return &command;
    return nullptr;
}
