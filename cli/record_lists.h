#ifndef QUARRIX_CLI_RECORD_LISTS_H
#define QUARRIX_CLI_RECORD_LISTS_H

#include <string>
#include <vector>

#include "files/record_list.h"

// The list of records named after -list (files/record_list.h has its grammar): "-" reads it
// from standard input (telling a user at a terminal so), a folder stands for the SEG-2 records
// in it (read_record_folder; the other files skipped with one notice, "Skipped 2 files of the
// folder day that are not SEG-2 records."), any other name is read as a list (a pipe or FIFO
// too). A list that cannot be opened ("Cannot open the list file NAME: REASON")
// or is refused (a NUL byte, a line too long, a FIFO named twice) is told on standard error,
// and false is returned: the command has failed (exit 1). A list that names no record is
// returned empty; the command says what that means for it.
//
// Example:
//   std::vector<Listed_Record> records;
//   if (!read_list_option(cl.argv[list + 1], records)) return exit_failed;
//   for (const Listed_Record& record : records) ... open record.path, one at a time ...
bool read_list_option(const std::string& list_name, std::vector<Listed_Record>& records);

// The records a command reads, from -infile FILE (one record) or -list LIST (read whole first,
// as read_list_option reads it), checked against its output before anything is opened for
// writing: the output must be none of the records, nor the list file, nor `other_inputs`
// (check_not_same_file), nor a SEG-2 record (check_not_seg2_output; the new commands write no
// SEG-2), and the list must name a record. A null output is not checked. False, with the
// message written, otherwise: the command has failed (exit 1).
bool records_to_read(const char* command, const char* infile, const char* list, const char* output,
                     const std::vector<std::string>& other_inputs, std::vector<Listed_Record>& records);

#endif
