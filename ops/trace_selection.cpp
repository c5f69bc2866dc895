/*
 * Zeroes, deletes, copies out and appends traces of a record by zero-based index. Ranges are
 * inclusive and checked before anything changes, so a bad index throws and leaves the record as it
 * was. Deleting and appending also update the file descriptor's side, which must stay in step with
 * the trace list.
 */
#include <algorithm>
#include <stdexcept>

#include "ops/trace_range.h"
#include "seg2/seg2record.h"

namespace {

// The most traces the 16-bit count of a record can hold.
constexpr std::size_t max_traces_held = 65535;

template <typename T>
void fill_zero(Sample_Vector<T>& samples) {
    // Only the values change; the vector keeps its length.
    std::fill(samples.begin(), samples.end(), T(0));
}

}  // namespace

void Trace_Block::zero_samples() {
    switch (data_format) {
    case 1: fill_zero(samples_int16); break;
    case 2: fill_zero(samples_int32); break;
    case 3: fill_zero(segd_bytes); break;
    case 4: fill_zero(samples_float32); break;
    case 5: fill_zero(samples_float64); break;
    default: break;
    }
}

void seg2record::zero_traces(std::uint32_t first, std::uint32_t last) {
    if (!valid_trace_range(first, last, traces.size()))
        throw std::invalid_argument("Class: seg2record. Function: zero_traces. Error in trace indices.");
    for (std::uint32_t i = first; i <= last; ++i) {
        traces[i].zero_samples();
        // Leaving here keeps ++i from wrapping past the largest 32-bit index, after which i <=
        // last would hold again.
        if (i == last) break;
    }
}

void seg2record::delete_traces(std::uint32_t first, std::uint32_t last) {
    if (!valid_trace_range(first, last, traces.size()))
        throw std::invalid_argument("Class: seg2record. Function: delete_traces. Error in trace indices.");
    // erase excludes its end, hence the + 1: first 2 and last 4 remove three traces. The cast
    // widens before adding.
    traces.erase(traces.begin() + first, traces.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    File_Descriptor::delete_traces(first, last);
}

Trace_Block seg2record::get_trace_block(std::uint32_t index) const {
    // Emptiness is tested first because size() - 1 would wrap to a huge value.
    if (traces.empty() || index > traces.size() - 1)
        throw std::invalid_argument("Class: seg2record. Function: get_trace_block. Error in trace index.");
    return traces[index];
}

void seg2record::append_trace_block(Trace_Block trace) {
    // One more trace would turn the 16-bit count from 65535 to 0.
    if (traces.size() >= max_traces_held)
        throw std::invalid_argument("The record already holds 65535 traces; no more can be added.");
    traces.push_back(std::move(trace));
    number_of_traces = static_cast<std::uint16_t>(number_of_traces + 1);
    trace_pointers.push_back(0);
}
