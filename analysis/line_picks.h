#ifndef QUARRIX_ANALYSIS_LINE_PICKS_H
#define QUARRIX_ANALYSIS_LINE_PICKS_H

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/first_breaks.h"

// The picks of a line of shots taken together: the shots that share receiver positions, the
// reciprocal pairs of their picks (the time from a source at A to a receiver at B is the time
// from B to A), and the picks that disagree with their reciprocal and with their own shot's
// neighbours. Positions are x along the line (the first word of a location), in the record's
// units.

struct Reciprocity {
    std::size_t pairs = 0;  // reciprocal pairs of picks
    double median = 0.0;    // their median and largest difference, seconds
    double max = 0.0;
};

struct Line_Shot {
    std::optional<double> source;                  // SOURCE_LOCATION, else where the arrivals put it
    std::vector<std::optional<double>> receiver;   // of each trace
    std::vector<Trace_Pick> picks;                 // of each trace
};

// The lines of a list of shots: groups of shot indices (in list order) whose receivers share
// at least two positions (within 1 mm) with another shot of the group; a shot that shares none
// is a line of its own.
std::vector<std::vector<std::size_t>> lines_of(const std::vector<Line_Shot>& shots);

// The reciprocal pairs of shot `shot`'s picks within its line: its time at another shot's
// source, against that shot's time at this shot's source. A shot's time at a place: its pick
// at a receiver there (within a quarter of the receiver spacing), or drawn between the picks
// of the receivers on either side (at most 1.5 spacings apart).
Reciprocity reciprocity_of(const std::vector<Line_Shot>& shots, const std::vector<std::size_t>& line, std::size_t shot);

// A pick to be made again near the time its reciprocal pick gives.
struct Line_Repick {
    std::size_t shot = 0, trace = 0;
    double time = 0.0;
};

// The picks of a line that disagree with their reciprocal by more than `tolerance` seconds:
// of the two (each a pick at a receiver, not a time drawn between two), the one farther from
// the line through its own shot's neighbouring picks (when that is more than `tolerance` too)
// is the outlier, to be picked again near the other's time.
std::vector<Line_Repick> line_outliers(const std::vector<Line_Shot>& shots, const std::vector<std::size_t>& line,
                                       double tolerance);

// Where the first arrivals put the source along the line: the place from which the picks
// nearest to it move out in straight lines through time zero (a direct wave from the shot),
// searched from ten receiver spacings before the first receiver to ten after the last. False
// when fewer than three picks, or receivers at one place. `misfit`: the root mean square of the
// picks' times from those lines, seconds.
bool source_from_arrivals(const std::vector<double>& positions, const std::vector<double>& times, double& source,
                          double& misfit);

// The misfit of a source at `source` to the same picks (the root mean square of the times of
// the four picks nearest to it from straight lines through time zero there), seconds.
double source_misfit(const std::vector<double>& positions, const std::vector<double>& times, double source);

#endif
