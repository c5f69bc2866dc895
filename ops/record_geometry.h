#ifndef QUARRIX_OPS_RECORD_GEOMETRY_H
#define QUARRIX_OPS_RECORD_GEOMETRY_H

#include <optional>
#include <string>
#include <vector>

#include "ops/station_tables.h"

class seg2record;

// The positions the station tables give a record's traces, each "x y z" as the tables write
// the numbers. A trace's receiver station is its RECEIVER_STATION_NUMBER, else its
// CHANNEL_NUMBER; its shot station is `shot_station` when given (the record's keywords are
// wrong), else its SOURCE_STATION_NUMBER, else trace 1's SHOT_SEQUENCE_NUMBER, else the file
// descriptor's.
struct Trace_Geometry {
    std::string source;
    std::string receiver;
    long long source_station = 0;  // the shot station it was placed by
};

// Works out every trace's positions without changing the record. A trace without a station,
// or a station that is not in its table, is refused (std::invalid_argument) with a message
// naming `file`, the trace and the station.
std::vector<Trace_Geometry> plan_geometry(const seg2record& record, const std::string& file,
                                          const Station_Table& sources, const Station_Table& receivers,
                                          std::optional<long long> shot_station = std::nullopt);

// Sets SOURCE_LOCATION and RECEIVER_LOCATION of every trace as planned, and its
// SOURCE_STATION_NUMBER to the shot station it was placed by, so that the copy is placed the
// same way again.
void apply_geometry(seg2record& record, const std::vector<Trace_Geometry>& geometry);

#endif
