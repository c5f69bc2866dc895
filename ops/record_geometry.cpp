/*
 * Places a record's traces in two steps: plan_geometry only reads the record and the tables, and
 * apply_geometry then writes the plan into the keywords. A station goes from keyword text to a
 * number, then to a table row, whose location text is copied into the plan. Any refusal is thrown
 * while planning, so a refused record has had no keyword changed.
 */
#include "ops/record_geometry.h"

#include <stdexcept>

#include "seg2/seg2record.h"

namespace {

// The station a keyword gives: nothing when the keyword is missing; a value that is not a
// station number is refused.
std::optional<long long> keyword_station(const String_Block& strings, const char* keyword, const std::string& where) {
    std::size_t length = 0;
    const char* text = strings.find(keyword, length);
    if (!text) return std::nullopt;
    const std::string_view value(text, length);
    const std::optional<long long> n = station_number(value);
    // Only a missing keyword lets the caller try its next one. A RECEIVER_STATION_NUMBER of "A7"
    // is refused even when CHANNEL_NUMBER holds a good station.
    if (!n)
        throw std::invalid_argument(where + ": " + keyword + " \"" + std::string(value) + "\" is not a station number.");
    return n;
}

// The reference points into the table, so it must not outlive it.
const Station_Position& position(const Station_Table& table, long long station, const char* what,
                                 const std::string& where) {
    const auto it = table.find(station);
    if (it == table.end())
        throw std::invalid_argument(where + ": the " + what + " station " + std::to_string(station) +
                                    " is not in the " + what + " table.");
    return it->second;
}

}  // namespace

std::vector<Trace_Geometry> plan_geometry(const seg2record& record, const std::string& file,
                                          const Station_Table& sources, const Station_Table& receivers,
                                          std::optional<long long> shot_station) {
    std::vector<Trace_Geometry> plan(record.traces.size());
    // The shot station of the record when no trace names its own.
    std::optional<long long> record_shot = shot_station;
    // With a shot_station given, no SHOT_SEQUENCE_NUMBER is read, so a malformed one cannot refuse
    // the record. Otherwise it is read once, before the traces, even if each of them names its own
    // source.
    if (!record_shot && !record.traces.empty())
        record_shot = keyword_station(record.traces.front().strings, "SHOT_SEQUENCE_NUMBER", file + ", trace 1");
    if (!record_shot) record_shot = keyword_station(record.strings, "SHOT_SEQUENCE_NUMBER", file);
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        const String_Block& strings = record.traces[i].strings;
        const std::string where = file + ", trace " + std::to_string(i + 1);
        std::optional<long long> receiver = keyword_station(strings, "RECEIVER_STATION_NUMBER", where);
        if (!receiver) receiver = keyword_station(strings, "CHANNEL_NUMBER", where);
        if (!receiver)
            throw std::invalid_argument(where + ": no RECEIVER_STATION_NUMBER or CHANNEL_NUMBER gives its receiver station.");
        // The given station comes first, then the trace's own, then the record's; the search stops
        // at the first found, so a later keyword is not even parsed.
        std::optional<long long> source = shot_station;
        if (!source) source = keyword_station(strings, "SOURCE_STATION_NUMBER", where);
        if (!source) source = record_shot;
        if (!source)
            throw std::invalid_argument(where +
                                        ": no SOURCE_STATION_NUMBER or SHOT_SEQUENCE_NUMBER gives its shot station "
                                        "(-stations can give it).");
        plan[i].source = position(sources, *source, "source", where).location();
        plan[i].source_station = *source;
        plan[i].receiver = position(receivers, *receiver, "receiver", where).location();
    }
    return plan;
}

void apply_geometry(seg2record& record, const std::vector<Trace_Geometry>& geometry) {
    // Plan entry i belongs to trace i, so the traces must keep their order between the two calls.
    // With lists of different lengths, the traces beyond the plan keep their keywords.
    for (std::size_t i = 0; i < record.traces.size() && i < geometry.size(); ++i) {
        record.traces[i].set_keyword("SOURCE_LOCATION", geometry[i].source);
        record.traces[i].set_keyword("RECEIVER_LOCATION", geometry[i].receiver);
        record.traces[i].set_keyword("SOURCE_STATION_NUMBER", std::to_string(geometry[i].source_station));
    }
}
