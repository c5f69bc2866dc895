#ifndef QUARRIX_OPS_SHOT_NUMBER_H
#define QUARRIX_OPS_SHOT_NUMBER_H

#include <optional>
#include <string_view>

class seg2record;

// The shot (field record) number of a record: trace 1's SHOT_SEQUENCE_NUMBER, else the file
// descriptor's, else the last run of digits in the file-name part of RAW_RECORD (trace 1's, or
// the file descriptor's; the part after the last / or \, before the extension: "1041.DAT" and
// "C:\DATA2017\1041.DAT" give 1041). A
// keyword counts when its value begins with a whole number (blanks before it skipped); none
// of the three gives nothing.
std::optional<long long> record_shot_number(const seg2record& record);

// The whole number a keyword value begins with (an optional sign and digits, blanks before
// it skipped), or nothing.
std::optional<long long> leading_whole_number(std::string_view value);

// The last run of digits of a RAW_RECORD value's file-name part, or nothing.
std::optional<long long> raw_record_number(std::string_view value);

#endif
