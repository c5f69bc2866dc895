#ifndef QUARRIX_FILES_RECORD_LIST_H
#define QUARRIX_FILES_RECORD_LIST_H

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// A list of records, as the commands that take many records read it (`-list LIST`): one path a
// line, the line ending in LF or CR LF.
//   - blank lines, and lines whose first byte other than a blank is "#", are skipped;
//   - blanks (bytes 0x01-0x20 and 0x7F) around a path are trimmed, so "  a.seg2 \r" is a.seg2;
//   - a relative path is taken from the list file's folder (`sub/day.list` naming a.seg2 means
//     sub/a.seg2), or from the current folder for the list on standard input.
// (The merge list of -merge has a grammar of its own, cli/merge_list.h.)
//
// Refused, with std::invalid_argument and a message naming the list and the line:
//   - a line holding a NUL byte (no path can hold one; the system would cut it there):
//       "Line 3 of the list day.list holds a NUL byte."
//   - a line longer than PATH_MAX bytes (no path is longer; the line is not read further):
//       "Line 3 of the list day.list is longer than 4096 bytes, the longest path the system takes."
//   - one FIFO named twice, however spelled (by device and inode): the second open would wait
//     forever, since a FIFO's bytes can be read only once:
//       "Lines 2 and 5 of the list day.list name the same FIFO, shot.fifo; it can be read only once."
//   - the list's own FIFO named in it (it has been read already):
//       "Line 2 of the list day.fifo names the list itself, a FIFO, day.fifo; it can be read only once."
// The FIFOs are told by stat(), which opens nothing, so the check is made before any record is
// read. A list that names no record is no refusal here: the command says what that means.
//
// Memory is bounded by the list's real lines: a line is kept only up to PATH_MAX bytes.

struct Listed_Record {
    std::string path;      // the path to open: a relative path from the list file's folder
    std::string as_given;  // the path as the list writes it, blanks around it trimmed
    std::size_t line = 0;  // its line in the list, from 1
};

// The name of the list on standard input, for list_name below.
constexpr const char* standard_input_list = "-";

// Reads the list from `in`; list_name is the list file's name as the user gave it, or "-" for
// standard input (messages then say "the list on standard input").
std::vector<Listed_Record> read_record_list(std::istream& in, const std::string& list_name);

// A folder given as the list: every regular file in it (a link followed) that begins as a SEG-2
// record does (holds_seg2_record: by its first bytes, whatever its name), in natural order of
// the names ("Rec_2" before "Rec_10": runs of digits by their value), each as FOLDER/NAME.
// `skipped` counts the folder's other entries (files of other kinds, folders, links to
// nothing). Throws std::invalid_argument when the folder cannot be read:
//   "Cannot read the folder FOLDER: REASON"
std::vector<Listed_Record> read_record_folder(const std::string& folder, std::size_t& skipped);

// True when the path names a folder (a link followed).
bool names_a_folder(const std::string& path);

// Natural order of two names: runs of digits compared by their value, the rest byte by byte.
bool natural_less(const std::string& a, const std::string& b);

// "the list day.list", or "the list on standard input" for "-".
std::string list_description(const std::string& list_name);

#endif
