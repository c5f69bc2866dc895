#ifndef QUARRIX_FORMATS_PICKS_WRITER_H
#define QUARRIX_FORMATS_PICKS_WRITER_H

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/first_breaks.h"
#include "analysis/line_picks.h"

class seg2record;

// The picks of records, as the tomography programs and scripts read them.
//
// CSV (one line per trace of every record, in record and trace order):
//   file,trace,channel,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,time,quality
//   - an empty field where the keyword (or a word of a location) is missing, never 0; time and
//     quality empty where there is no pick;
//   - offset: the horizontal source-receiver distance, negative when the receiver lies behind
//     the source (by the sign of dx when |dx| >= |dy|, else of dy);
//   - numbers as ops/number_text.h writes them: time by time_text, quality by quality_text,
//     the others by number_text.
// SGT, the unified data format of refraction tomography:
//   N # shot/geophone points
//   #x y
//   one line per distinct position: its place along the line, then z
//   M # measurements
//   #s g t
//   one line per pick: source point, receiver point (numbered from 1), time in seconds
//   A line along x (one y for every position) places a position at its x; any other line
//   projects it on the line through the survey's first and last receiver, as the distance
//   from the first receiver plus that receiver's x. Positions within 1 mm are one point; the
//   points are sorted by place. Traces without a pick or a position are left out, and so is a
//   trace whose source and receiver are the same point.
// JSON: {"records": [{"file": ..., "picks": [{"trace", "channel", "offset", "time",
//   "quality"}, ...]}, ...]}, null for what is missing; the records of a -list add
//   "reciprocity": {"pairs": N, "median": S, "max": S} (the differences of the reciprocal
//   pairs of their picks within their line, in seconds), or null when they have no pairs.
// Times are written by time_text, qualities by quality_text (ops/number_text.h).

enum class Picks_Format { csv, sgt, json };

// The format by a file's ending, case ignored (none: CSV); false for another ending.
bool picks_format_of(const std::string& path, Picks_Format& format);

struct Pick_Row {
    std::size_t trace = 0;  // from 1
    std::optional<long long> channel;
    std::optional<double> source[3], receiver[3];
    std::optional<double> offset;
    Trace_Pick pick;
};

struct Picked_Record {
    std::string file;  // as given on the command line or in the list
    std::vector<Pick_Row> rows;
    bool in_list = false;    // picked from a -list: the JSON tells its reciprocity
    Reciprocity reciprocity;  // within its line (no pairs: none, or not in a line)
};

// The rows of a record and its picks (the keywords read once; the samples are not needed).
Picked_Record picked_record(const std::string& file, const seg2record& record, const Record_Picks& picks);

// The parts of the CSV, for a writer that makes its rows elsewhere (the review page): the header
// line with its line end; a row's fields before its time ("file,trace,...,offset,", the file
// quoted where it must be); its time and quality (",," without a pick, no line end).
extern const char* const picks_csv_header;
std::string csv_row_start(const std::string& file, const Pick_Row& row);
std::string csv_pick_fields(const Trace_Pick& pick);

// A position of the SGT's point list: its place along the line, and where it is.
struct Sgt_Position {
    double place = 0, x = 0, y = 0, z = 0;
};
struct Sgt_Row {
    bool has_source = false, has_receiver = false;
    Sgt_Position source, receiver;
};
// The source and receiver of every row (records in order, rows in order) placed on the line as
// the SGT places them; the line does not depend on the picks.
std::vector<Sgt_Row> sgt_positions(const std::vector<Picked_Record>& records);

void write_picks(std::ostream& out, const std::vector<Picked_Record>& records, Picks_Format format);

#endif
