#ifndef QUARRIX_FORMATS_PICK_FILE_H
#define QUARRIX_FORMATS_PICK_FILE_H

#include <istream>
#include <string>
#include <vector>

// A CSV of first breaks as -pick_first_breaks writes it: a header line naming its columns
// (file, trace and time are read, and quality where there is one; the others may stand in any
// order), then one line per trace;
// an empty time is no pick. Fields may be quoted ("a,b" and "" for a quote).
struct Pick_Line {
    std::size_t trace = 0;  // 1-based
    bool picked = false;
    double time = 0.0;      // seconds after the shot
    double quality = 1.0;   // the quality column's number; 1 without one (a pick made by hand)
};

struct Pick_Set {
    std::string file;       // as the CSV writes it
    std::vector<Pick_Line> lines;
};

struct Pick_File {
    std::vector<Pick_Set> sets;  // one per file named, in the order they first appear
};

// Reads the whole CSV; throws std::invalid_argument naming `name` and the line for a header
// without file, trace and time columns, a line with too few fields, or a trace or time that is
// not a number.
Pick_File read_pick_file(std::istream& in, const std::string& name);

// The set of picks for a record: the one whose file is the record (the same file by device
// and inode; a relative name is taken from the current folder, then from the CSV's folder),
// else the one set whose file has the record's base name. Throws std::invalid_argument naming
// both files when none, or more than one by name alone, matches.
const Pick_Set& picks_for_record(const Pick_File& picks, const std::string& picks_name, const std::string& record);

#endif
