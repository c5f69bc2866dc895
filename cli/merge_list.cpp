// The merge list, read from standard input as stream extraction reads it:
//   ... No.          a heading, skipped up to and including the token "No."
//   FILE TRACE       pairs of a file name (one token) and a one-based trace number
#include "cli/merge_list.h"

#include <map>
#include <sstream>
#include <memory>
#include <stdexcept>

#include "cli/command_frame.h"
#include "cli/heading.h"
#include "cli/hints.h"
#include "seg2/byte_reader.h"
#include "seg2/seg2record.h"

namespace {

// Records kept for files named again later in the list, up to this many bytes held in memory
// (keywords and loaded samples); a file beyond the budget is read again each time, which gives
// the same traces.
constexpr std::uint64_t cache_budget = std::uint64_t(256) << 20;

std::uint64_t held_bytes(const seg2record& record) {
    std::uint64_t total = 0;
    for (const Trace_Block& trace : record.traces)
        total += sizeof(Trace_Block) + trace.strings.encoded_size(record.string_terminator_size) +
                 trace.samples_int16.size() * 2 + trace.samples_int32.size() * 4 + trace.segd_bytes.size() +
                 trace.samples_float32.size() * 4 + trace.samples_float64.size() * 8;
    return total;
}

}  // namespace

std::vector<Merge_Pair> read_merge_list(std::istream& in, std::vector<std::string>* names_read) {
    if (!skip_heading(in, "No."))
        throw std::invalid_argument(
            "The merge list ends before the token \"No.\" that closes its heading. No record was written.");
    std::vector<Merge_Pair> pairs;
    Merge_Pair pair;
    std::string number;
    while (in >> pair.file) {
        if (names_read) names_read->push_back(pair.file);
        if (!read_whole_number(in, number))
            throw std::invalid_argument("The merge list names the file " + pair.file +
                                        " without a trace number after it. No record was written.");
        long long trace = 0;
        if (!whole_number_in(number, 0, 4294967295LL, trace))
            throw std::invalid_argument("The merge list names the file " + pair.file + " with the trace number " +
                                        number + ", beyond the range of 0 to 4294967295. No record was written.");
        pair.trace = static_cast<std::uint32_t>(trace);
        pairs.push_back(pair);
        if (pairs.size() > max_traces_in_a_file)
            // Refused as the record would be, without reading the rest.
            throw std::invalid_argument("The record holds " + std::to_string(pairs.size()) +
                                        " traces; a SEG-2 file holds at most 16383.");
    }
    return pairs;
}

void load_record_file(const std::string& file, seg2record& into) {
    Input_File input(file);
    if (!input.is_open()) throw std::invalid_argument(input.error());
    naming_what_the_input_is(file, [&] { into.read(input.stream()); });
}

void load_record_headers(const std::string& file, seg2record& into) {
    Input_File input(file);
    if (!input.is_open()) throw std::invalid_argument(input.error());
    Byte_Reader reader(input.stream());
    naming_what_the_input_is(file, [&] { into.read_headers(reader); });
}

void merge_traces(seg2record& result, const std::vector<Merge_Pair>& pairs, const Record_Loader& load,
                  std::vector<std::uint32_t>* sources) {
    if (sources) sources->clear();
    if (pairs.empty()) {
        // No first file: it reads as a file that cannot be opened.
        std::istringstream nothing;
        result.read(nothing);
        return;
    }
    // Where each file is named for the last time: its record is kept until then.
    std::map<std::string, std::size_t> last_use;
    for (std::size_t i = 0; i < pairs.size(); ++i) last_use[pairs[i].file] = i;

    std::map<std::string, std::shared_ptr<const seg2record>> cache;
    std::uint64_t cached_bytes = 0;
    auto keep = [&](const std::string& file, std::shared_ptr<const seg2record> record) {
        const std::uint64_t bytes = held_bytes(*record);
        if (cached_bytes + bytes > cache_budget) return;
        cached_bytes += bytes;
        cache.emplace(file, std::move(record));
    };
    auto release = [&](std::size_t i) {
        const auto hit = cache.find(pairs[i].file);
        if (hit == cache.end() || last_use.at(pairs[i].file) != i) return;
        cached_bytes -= held_bytes(*hit->second);
        cache.erase(hit);
    };

    if (last_use.at(pairs[0].file) == 0) {
        load(pairs[0].file, result);
    } else {
        auto loaded = std::make_shared<seg2record>();
        load(pairs[0].file, *loaded);
        result = *loaded;
        keep(pairs[0].file, std::move(loaded));
    }
    const std::uint32_t n = pairs[0].trace;
    const std::uint32_t count = result.get_record_info().number_of_traces;
    if (n == 0 || n > count) {
        // Refused by the first deletion, after a line that says why.
        with_hint_before(merge_trace_hint(n, pairs[0].file, result.traces.size()), [&] {
            if (n == 0) throw std::invalid_argument("Class: seg2record. Function: delete_traces. Error in trace indices.");
            result.delete_traces(n, count - 1);
        });
    }
    if (n == 1) {
        if (count > 1) result.delete_traces(1, count - 1);
    } else if (n == count) {
        result.delete_traces(0, count - 2);
    } else {
        result.delete_traces(n, count - 1);
        result.delete_traces(0, n - 2);
    }
    // The pointers followed the traces through the deletions.
    if (sources) sources->assign(result.trace_pointers.begin(), result.trace_pointers.end());

    seg2record work;
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        const Merge_Pair& pair = pairs[i];
        const seg2record* source = nullptr;
        const auto hit = cache.find(pair.file);
        if (hit != cache.end()) {
            source = hit->second.get();
        } else if (last_use.at(pair.file) == i) {
            load(pair.file, work);
            source = &work;
        } else {
            auto loaded = std::make_shared<seg2record>();
            load(pair.file, *loaded);
            source = loaded.get();
            keep(pair.file, loaded);
            if (cache.find(pair.file) == cache.end()) {
                work = std::move(*loaded);
                source = &work;
            }
        }
        if (pair.trace == 0 || pair.trace > source->traces.size())
            with_hint_before(merge_trace_hint(pair.trace, pair.file, source->traces.size()),
                             [&] { source->get_trace_block(pair.trace - 1u); });
        result.append_trace_block(source->get_trace_block(pair.trace - 1u));
        if (sources) sources->push_back(source->trace_pointers[pair.trace - 1u]);
        release(i);
    }
}
