#ifndef QUARRIX_CLI_KEYWORD_SCRIPT_H
#define QUARRIX_CLI_KEYWORD_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class seg2record;

// One line of a keyword edit script. Trace numbers are one-based as typed.
struct Keyword_Edit {
    bool traces = false;            // "t" edit; otherwise "f"
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string keyword;
    std::string value;              // set scripts only, trimmed
    std::size_t line = 0;           // line of the script where the edit starts
};

// Read a whole script; an edit cut short by the end of input or trace numbers that are not
// unsigned decimal numbers refuse the script (std::invalid_argument naming the edit).
std::vector<Keyword_Edit> read_set_script(std::istream& in);
std::vector<Keyword_Edit> read_delete_script(std::istream& in);

// The same, for a record of `trace_count` traces: reading stops right after the first "t" edit
// whose range that record refuses, which is returned as the last edit (applying it raises the
// record's index error after the edits before it). A grammar error before it refuses the script.
std::vector<Keyword_Edit> read_set_script(std::istream& in, std::size_t trace_count);
std::vector<Keyword_Edit> read_delete_script(std::istream& in, std::size_t trace_count);

// Apply the edits in script order; an index error stops at its edit.
void apply_set_script(seg2record& record, const std::vector<Keyword_Edit>& edits);
void apply_delete_script(seg2record& record, const std::vector<Keyword_Edit>& edits);

#endif
