#ifndef QUARRIX_CLI_OPTIONS_H
#define QUARRIX_CLI_OPTIONS_H

#include <cstdint>
#include <initializer_list>
#include <string>

#include "cli/command_line.h"
#include "ops/sample_time.h"

// Index of the first element 1..argc-1 equal to the word, or 0 when it is absent.
int find_option(const char* word, int argc, char** argv);

// The value after an option, or nullptr when the option is absent or stands last with no
// value after it; in both cases the option's message has been written to standard error.
const char* required_option(const Command_Line& cl, const char* option);

// The message written when an option is missing.
const char* missing_option_message(const char* option);

// The largest trace number of any record: trace indices are 32-bit, and a number beyond this
// is beyond every record a file can hold.
constexpr std::uint64_t max_trace_number = 2147483647u;

// A zero-based trace index that every range check refuses (the number typed is beyond every
// record, or 0, or negative).
constexpr std::uint32_t index_beyond_every_record = 0xFFFFFFFFu;

// A whole number: an optional sign and one or more decimal digits, nothing before, after or
// between them. Leading zeros do not make it octal.
bool is_whole_number(const char* word);

// A one-based trace number typed by the user, made zero-based. A whole number from 1 to
// max_trace_number gives its index; any other whole number (0, negative, however long) gives
// index_beyond_every_record. False, and nothing stored, for a word that is no whole number.
bool read_trace_number(const char* word, std::uint32_t& index);

// A decimal number read whole: an optional sign, digits with at most one point (at least one
// digit), then an optional exponent (e or E, an optional sign, digits). No blanks, no
// hexadecimal, inf or nan, and a finite value. False, and nothing stored, otherwise.
bool read_decimal_number(const char* word, double& value);

// Checks the words after the command word at index k against the kinds its row in the command
// table gives them (arguments that are there; has_arguments reports missing ones). A word of
// the wrong kind is refused with a message naming the word and the command, e.g.
//   The trace number "1.5" of -zero_traces is not a whole number.
//   The factor "0x10" of -scale_traces is not a decimal number.
// and false is returned: the command line cannot be run, nothing is opened.
bool check_arguments(const Command_Line& cl, int k);

// Option values are read without regard to the case of ASCII letters, as picture endings are:
// `-gain AGC` is `-gain agc`.
bool equals_ignoring_case(const char* a, const char* b);

// The index of the choice that the value names, case ignored, or -1 for none, e.g.
//   choice_index(value, {"trace", "record", "agc"})
int choice_index(const char* value, std::initializer_list<const char*> choices);

// The record or records a command reads: -infile FILE or -list LIST, one of the two. False,
// with the message written, when both, neither or a value is missing; else the one given is set
// and the other left null.
bool infile_or_list_option(const Command_Line& cl, int k, const char*& infile, const char*& list);

// -list LIST of a command that reads only lists; nullptr, with the message written, without it.
const char* list_option(const Command_Line& cl, int k);

// -delay rule|as_written (any case); rule when the option is absent. False, with the message
// written, for another value or none.
bool delay_option(const Command_Line& cl, Delay_Reading& reading);

#endif
