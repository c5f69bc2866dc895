#ifndef QUARRIX_OPS_STATION_TABLES_H
#define QUARRIX_OPS_STATION_TABLES_H

#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// A surveyed station table: one station a line, "station x y z", the words separated by
// blanks, tabs or commas (CSV), an optional header line first, "#" starting a comment, blank
// lines skipped. Stations are whole numbers (7 and 007 are one station); the coordinates are
// kept as the table writes them, so that they go into a record digit for digit.
struct Station_Position {
    std::string x, y, z;
    std::size_t line = 0;  // where the table gives it

    // "x y z", as SOURCE_LOCATION and RECEIVER_LOCATION hold a position.
    std::string location() const { return x + " " + y + " " + z; }
};

using Station_Table = std::map<long long, Station_Position>;

// A table of record file names and their shot stations, "file station" a line, with the same
// grammar; the file is matched by its name without the folder.
using Shot_Station_Table = std::map<std::string, long long>;

// Reads a station table; `name` names it in the messages. A line that is not a station (other
// than a header in the first line), a coordinate that is not a number, or a station given
// twice is refused (std::invalid_argument) with the table's name and the line number.
Station_Table read_station_table(std::istream& in, const std::string& name);
Shot_Station_Table read_shot_station_table(std::istream& in, const std::string& name);

// A station number as the tables and keywords write it: a whole number (an optional sign and
// digits, leading zeros allowed), or a decimal number with nothing after its point but zeros
// ("12.0"); blanks around it are skipped. Nothing for anything else.
std::optional<long long> station_number(std::string_view text);

// The file-name part of a path (after the last / or \).
std::string_view file_name_part(std::string_view path);

#endif
