// -set_keywords and -delete_keywords: the record is read, the whole script from standard input
// is read and checked up to the first edit of a trace range the record refuses, the edits are
// applied in script order and the record written once.
#include <iostream>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/terminal_input.h"
#include "cli/hints.h"
#include "cli/keyword_script.h"
#include "seg2/seg2record.h"

int run_set_keywords(const Command_Line& cl, int k) {
    return edit_record(cl, k, 0, "", [](seg2record& record) {
        tell_when_reading_a_terminal("the edit script");
        const std::vector<Keyword_Edit> edits = read_set_script(std::cin, record.traces.size());
        with_trace_range_hint(record.traces.size(), [&] { apply_set_script(record, edits); });
        return exit_ok;
    });
}

int run_delete_keywords(const Command_Line& cl, int k) {
    return edit_record(cl, k, 0, "", [](seg2record& record) {
        tell_when_reading_a_terminal("the edit script");
        const std::vector<Keyword_Edit> edits = read_delete_script(std::cin, record.traces.size());
        with_trace_range_hint(record.traces.size(), [&] { apply_delete_script(record, edits); });
        return exit_ok;
    });
}
