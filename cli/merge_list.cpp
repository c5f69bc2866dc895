// The merge list, read from standard input as stream extraction reads it:
//   ... No.          a heading, skipped up to and including the token "No."
//   FILE TRACE       pairs of a file name (one token) and a one-based trace number
#include "cli/merge_list.h"

#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <stdexcept>

#include "cli/heading.h"
#include "seg2/seg2record.h"

namespace {

// Records kept for files named again later in the list, up to this many sample bytes; a file
// beyond the budget is read again each time, which gives the same traces.
constexpr std::uint64_t cache_budget = std::uint64_t(256) << 20;

std::uint64_t sample_bytes(const seg2record& record) {
    std::uint64_t total = 0;
    for (const Trace_Block& trace : record.traces) total += trace.sample_bytes();
    return total;
}

}  // namespace

std::vector<Merge_Pair> read_merge_list(std::istream& in, std::vector<std::string>* names_read) {
    if (!skip_heading(in, "No."))
        throw std::invalid_argument(
            "The merge list ends before the token \"No.\" that closes its heading. No record was written.");
    std::vector<Merge_Pair> pairs;
    Merge_Pair pair;
    while (in >> pair.file) {
        if (names_read) names_read->push_back(pair.file);
        if (!(in >> pair.trace))
            throw std::invalid_argument("The merge list names the file " + pair.file +
                                        " without a trace number after it. No record was written.");
        pairs.push_back(pair);
    }
    return pairs;
}

void load_record_file(const std::string& file, seg2record& into) {
    std::ifstream in(file, std::ios::binary);
    into.read(in);
}

void merge_traces(seg2record& result, const std::vector<Merge_Pair>& pairs, const Record_Loader& load) {
    if (pairs.empty()) {
        // No first file: it reads as a file that cannot be opened.
        std::istringstream nothing;
        result.read(nothing);
        return;
    }
    load(pairs[0].file, result);
    const std::uint32_t n = pairs[0].trace;
    const std::uint32_t count = result.get_record_info().number_of_traces;
    if (n == 0) throw std::invalid_argument("Class: seg2record. Function: delete_traces. Error in trace indices.");
    if (n == 1) {
        if (count > 1) result.delete_traces(1, count - 1);
    } else if (n == count) {
        result.delete_traces(0, count - 2);
    } else {
        result.delete_traces(n, count - 1);
        result.delete_traces(0, n - 2);
    }

    std::map<std::string, std::shared_ptr<const seg2record>> cache;
    std::uint64_t cached_bytes = 0;
    seg2record work;
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        const Merge_Pair& pair = pairs[i];
        const seg2record* source = nullptr;
        const auto hit = cache.find(pair.file);
        if (hit != cache.end()) {
            source = hit->second.get();
        } else {
            auto loaded = std::make_shared<seg2record>();
            load(pair.file, *loaded);
            const std::uint64_t bytes = sample_bytes(*loaded);
            if (cached_bytes + bytes <= cache_budget) {
                cached_bytes += bytes;
                source = loaded.get();
                cache.emplace(pair.file, std::move(loaded));
            } else {
                work = std::move(*loaded);
                source = &work;
            }
        }
        result.append_trace_block(source->get_trace_block(pair.trace - 1u));
    }
}
