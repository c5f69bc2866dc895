/*
 * Sets and deletes keywords in the string blocks of a record, either in the file descriptor or
 * over an inclusive range of traces. Setting checks the name against the standard lists and writes
 * notices, but a name not listed there is still stored. The range forms check their indices first,
 * then pass the work to each trace in turn.
 */
#include <stdexcept>

#include "ops/trace_range.h"
#include "seg2/notices.h"
#include "seg2/seg2record.h"
#include "seg2/standard_keywords.h"

namespace {

// After the warning of a keyword set as written, the listed keyword it most likely stands for.
void hint_keyword_meant(const std::string& keyword, std::string_view meant) {
    if (!meant.empty()) notices() << "Did you mean " << meant << "? The keyword " << keyword << " was set as written.\n";
}

}  // namespace

void File_Descriptor::set_keyword(const std::string& keyword, const std::string& value) {
    if (!is_file_descriptor_keyword(keyword))
        notices() << "WARNING: Keyword " << keyword << " is not a standard keyword for the file descriptor block.\n";
    hint_keyword_meant(keyword, file_descriptor_keyword_meant(keyword));
    strings.set_keyword(keyword, value);
}

void File_Descriptor::delete_keyword(const std::string& keyword) { strings.delete_keyword(keyword); }

// Gives no notice about the keyword itself; the range form of seg2record::set_keyword does that
// before calling here.
void Trace_Block::set_keyword(const std::string& keyword, const std::string& value) {
    strings.set_keyword(keyword, value);
}

void Trace_Block::delete_keyword(const std::string& keyword) { strings.delete_keyword(keyword); }

void seg2record::set_keyword(const std::string& keyword, const std::string& value) {
    File_Descriptor::set_keyword(keyword, value);
}

void seg2record::set_keyword(std::uint32_t first, std::uint32_t last, const std::string& keyword,
                             const std::string& value) {
    // Checked ahead of the notices and the loop, so a refused range changes no trace and warns of
    // nothing.
    if (!valid_trace_range(first, last, traces.size()))
        throw std::invalid_argument("Class: seg2record. Function: set_keyword. Error in trace indices.");
    if (!is_trace_keyword(keyword))
        notices() << "WARNING: Keyword " << keyword << " is not a standard keyword for the trace descriptor block.\n";
    // Like the warning, the hint is given once for the whole range, not once a trace.
    hint_keyword_meant(keyword, trace_keyword_meant(keyword));
    // Both ends are included: first 2 and last 4 set traces[2], traces[3] and traces[4].
    for (std::size_t i = first; i <= last; ++i) traces[i].set_keyword(keyword, value);
}

void seg2record::delete_keyword(const std::string& keyword) { File_Descriptor::delete_keyword(keyword); }

void seg2record::delete_keyword(std::uint32_t first, std::uint32_t last, const std::string& keyword) {
    if (!valid_trace_range(first, last, traces.size()))
        throw std::invalid_argument("Class: seg2record. Function: delete_keyword. Error in trace indices.");
    for (std::size_t i = first; i <= last; ++i) traces[i].delete_keyword(keyword);
}
