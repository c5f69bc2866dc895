/*
 * Builds explanatory lines and joins them to refusals. The wrappers run a callback and, when it
 * throws the exception they catch, throw a new std::invalid_argument holding both texts, the hint
 * after or before the original message. Other exceptions pass through unchanged.
 */
#include "cli/hints.h"

#include "files/checked_open.h"

#include <stdexcept>

#include "seg2/record_kind.h"

namespace {

// Only 1 takes the singular, so zero gives "0 traces".
std::string traces_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " trace" : " traces"); }

}  // namespace

std::string trace_range_hint(std::size_t traces) {
    return "The record has " + traces_text(traces) + "; FIRST and LAST must satisfy 1 <= FIRST <= LAST <= " +
           std::to_string(traces) + ".";
}

void with_trace_range_hint(std::size_t traces, const std::function<void()>& edit) {
    try {
        edit();
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string(e.what()) + "\n" + trace_range_hint(traces));
    }
}

std::string merge_trace_hint(std::uint64_t trace, const std::string& file, std::size_t traces) {
    return "The merge list asks for trace " + std::to_string(trace) + " of " + file + ", which has " +
           traces_text(traces) + ".";
}

void with_hint_before(const std::string& hint, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(hint + "\n" + e.what());
    }
}

void naming_what_the_input_is(const std::string& file, const std::function<void()>& read) {
    try {
        read();
    } catch (const Not_Seg2_Record& e) {
        // A device gives bytes without end; it is no file to hold a record.
        const std::string looks = names_a_device(file) ? std::string("it is a device, not a file.") : e.looks();
        // What leaves here is a plain std::invalid_argument, so a handler further out can no
        // longer catch it as Not_Seg2_Record.
        throw std::invalid_argument(std::string(e.what()) + "\n" + not_seg2_line(file, looks));
    }
}
