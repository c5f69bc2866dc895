#ifndef QUARRIX_OPS_SHOT_NUMBER_H
#define QUARRIX_OPS_SHOT_NUMBER_H

#include <optional>
#include <string_view>

class seg2record;

// The shot (field record) number of a record: trace 1's SHOT_SEQUENCE_NUMBER, else the file
// descriptor's, else the last run of digits in the file-name part of RAW_RECORD (trace 1's, or
// the file descriptor's; the part after the last / or \, before the extension: "1041.DAT" and
// "C:\DATA2017\1041.DAT" give 1041). A
// SHOT_SEQUENCE_NUMBER counts when its value is a whole number (keyword_whole_number); none of
// the three gives nothing.
std::optional<long long> record_shot_number(const seg2record& record);

// A keyword value that is a whole number: blanks around it trimmed, the rest a decimal number
// (as strtod reads it, no hexadecimal, inf or nan) whose value is whole, "12", "12.0" or
// "1.2e1", of magnitude up to 9e15; nothing otherwise.
std::optional<long long> keyword_whole_number(std::string_view value);

// The last run of digits of a RAW_RECORD value's file-name part, or nothing.
std::optional<long long> raw_record_number(std::string_view value);

#endif
