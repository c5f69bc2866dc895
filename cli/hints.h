#ifndef QUARRIX_CLI_HINTS_H
#define QUARRIX_CLI_HINTS_H

// Lines that tell the user what a refusal means for the record at hand. They stand next to
// the refusal's own line, which is kept as it is, and reach standard error with it through the
// command's error handler.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// "The record has 24 traces; FIRST and LAST must satisfy 1 <= FIRST <= LAST <= 24."
std::string trace_range_hint(std::size_t traces);

// Runs the edit; an index refusal (std::invalid_argument) raised by it gets the range hint of
// a record of `traces` traces as a line after its message.
void with_trace_range_hint(std::size_t traces, const std::function<void()>& edit);

// "The merge list asks for trace 9 of three.dat, which has 3 traces."
std::string merge_trace_hint(std::uint64_t trace, const std::string& file, std::size_t traces);

// Runs the step; a refusal raised by it gets the hint as a line before its message.
void with_hint_before(const std::string& hint, const std::function<void()>& step);

// Runs the read of the input `file`; a file that is no SEG-2 record at all gets, after the
// reader's message, the line saying what it looks like (seg2/record_kind.h):
//   "notes.txt is not a SEG-2 record: it looks like a text file."
void naming_what_the_input_is(const std::string& file, const std::function<void()>& read);

#endif
