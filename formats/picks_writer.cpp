/*
 * Turns records and their picks into rows and writes them as CSV, JSON or an SGT file of points
 * and measurements. picked_record takes channel, positions and offset from a record's trace
 * strings and joins each trace with its pick; write_picks prints the collected rows. For SGT,
 * sgt_positions first places sources and receivers on one common line, then write_picks merges
 * points that coincide and refers to them by number. A missing value stays an empty optional from
 * reading to output, where it becomes an empty CSV field or a JSON null.
 */
#include "formats/picks_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "ops/number_text.h"
#include "seg2/seg2record.h"

namespace {

std::string number(double v) { return number_text(v); }

std::string field(const std::optional<double>& v) { return v ? number(*v) : std::string(); }

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string csv_text(const std::string& s) {
    // Plain text passes unchanged; otherwise the text is wrapped in quotes and each quote in it
    // doubled, so a"b becomes "a""b".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

// The ending must be given in lower case, since only the characters of s are lowered. The cast to
// unsigned char is needed because tolower is undefined for negative values other than EOF.
bool lower_ends_with(const std::string& s, const char* ending) {
    const std::size_t n = std::char_traits<char>::length(ending);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != ending[i]) return false;
    return true;
}

// Fills x, y and z from up to three words. Without the keyword nothing is set, and a word whose
// value is not finite leaves just its own axis empty, the later words keeping theirs.
void read_location(const String_Block& strings, const char* keyword, std::optional<double> (&out)[3]) {
    std::size_t length = 0;
    const char* text = strings.find(keyword, length);
    if (!text) return;
    const std::vector<std::string> words = split_words(std::string(text, length));
    for (std::size_t i = 0; i < 3 && i < words.size(); ++i) {
        const double v = value_as_double(words[i]);
        if (std::isfinite(v)) out[i] = v;
    }
}

using Point = Sgt_Position;

}  // namespace

const char* const picks_csv_header =
    "file,trace,channel,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,time,quality\n";

// Writes the first ten columns and the comma after the offset, so csv_pick_fields must follow
// directly to complete the row.
std::string csv_row_start(const std::string& file, const Pick_Row& row) {
    std::string out = csv_text(file) + ',' + std::to_string(row.trace) + ',';
    if (row.channel) out += std::to_string(*row.channel);
    for (const auto& v : row.source) out += ',' + field(v);
    for (const auto& v : row.receiver) out += ',' + field(v);
    out += ',' + field(row.offset) + ',';
    return out;
}

std::string csv_pick_fields(const Trace_Pick& pick) {
    // Without a pick the lone comma stands between two empty fields, which keeps the row at the
    // header's twelve columns.
    return pick.picked ? time_text(pick.time) + ',' + quality_text(pick.quality) : std::string(",");
}

// Returns one row per pick row, in the same order and including those without positions, because
// write_picks pairs the two by a running index. The first pass collects positions and finds the
// line; places can be set only afterwards, when the last receiver is known.
std::vector<Sgt_Row> sgt_positions(const std::vector<Picked_Record>& records) {
    // The line: along x when every position has one y, else through the first and last receiver.
    auto position = [](const std::optional<double> (&p)[3], Point& out) {
        // A position needs an x; a missing y or z counts as 0.
        if (!p[0]) return false;
        out.x = *p[0];
        out.y = p[1].value_or(0.0);
        out.z = p[2].value_or(0.0);
        return true;
    };
    std::vector<Sgt_Row> rows;
    bool have_receiver = false, one_y = true;
    Point first{}, last{};
    double y0 = 0.0;
    bool have_y = false;
    for (const Picked_Record& r : records)
        for (const Pick_Row& row : r.rows) {
            Sgt_Row p;
            p.has_source = position(row.source, p.source);
            p.has_receiver = position(row.receiver, p.receiver);
            if (p.has_receiver) {
                if (!have_receiver) first = p.receiver;
                last = p.receiver;
                have_receiver = true;
            }
            for (const Point* q : {p.has_source ? &p.source : nullptr, p.has_receiver ? &p.receiver : nullptr}) {
                if (!q) continue;
                // Sources and receivers are both compared with the first y met, and exactly: the
                // smallest difference makes the line a projected one.
                if (!have_y) y0 = q->y, have_y = true;
                else if (q->y != y0) one_y = false;
            }
            rows.push_back(p);
        }
    double ux = 1.0, uy = 0.0;
    const double length = std::hypot(last.x - first.x, last.y - first.y);
    // With no receivers, or the first and last at one spot, there is no direction to divide out,
    // and places fall back to x.
    const bool project = !one_y && length > 0.0;
    if (project) {
        ux = (last.x - first.x) / length;
        uy = (last.y - first.y) / length;
        // The line runs the way x grows (y where x stays), whichever end the receivers begin at,
        // so that the places are not mirrored for receivers laid out in decreasing x.
        if (ux < 0.0 || (ux == 0.0 && uy < 0.0)) {
            ux = -ux;
            uy = -uy;
        }
    }
    auto place = [&](Point& p) {
        // Adding first.x gives the first receiver its own x as place. With receivers from (10, 0)
        // to (7, 4) the direction (-0.6, 0.8) is turned to (0.6, -0.8), and the last one lands at
        // -1.8 - 3.2 + 10 = 5.
        p.place = project ? (p.x - first.x) * ux + (p.y - first.y) * uy + first.x : p.x;
    };
    for (Sgt_Row& p : rows) {
        if (p.has_source) place(p.source);
        if (p.has_receiver) place(p.receiver);
    }
    return rows;
}

// When no ending matches, format is left as it was.
bool picks_format_of(const std::string& path, Picks_Format& format) {
    if (lower_ends_with(path, ".csv")) format = Picks_Format::csv;
    else if (lower_ends_with(path, ".sgt")) format = Picks_Format::sgt;
    else if (lower_ends_with(path, ".json")) format = Picks_Format::json;
    else return false;
    return true;
}

Picked_Record picked_record(const std::string& file, const seg2record& record, const Record_Picks& picks) {
    Picked_Record r;
    r.file = file;
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        const String_Block& s = record.traces[i].strings;
        Pick_Row row;
        row.trace = i + 1;
        std::size_t length = 0;
        if (const char* text = s.find("CHANNEL_NUMBER", length)) {
            std::string v(text, length);
            const std::vector<std::string> words = split_words(v);
            if (!words.empty()) {
                long long c = 0;
                const char* b = words[0].data();
                const auto res = std::from_chars(b, b + words[0].size(), c);
                // The whole first word must be an integer in range: "12a" stops at the a, and the
                // channel stays empty.
                if (res.ec == std::errc() && res.ptr == b + words[0].size()) row.channel = c;
            }
        }
        read_location(s, "SOURCE_LOCATION", row.source);
        read_location(s, "RECEIVER_LOCATION", row.receiver);
        if (row.source[0] && row.receiver[0]) {
            const double dx = *row.receiver[0] - *row.source[0];
            // A y known for only one end is ignored rather than compared with 0.
            const double dy = row.source[1] && row.receiver[1] ? *row.receiver[1] - *row.source[1] : 0.0;
            const double d = std::hypot(dx, dy);
            // The offset takes its sign from the larger component, x on a tie: dx = -4, dy = 3
            // gives -5, while dx = -3, dy = 4 gives 5.
            const double along = std::fabs(dx) >= std::fabs(dy) ? dx : dy;
            row.offset = along < 0.0 ? -d : d;
        }
        // Traces beyond the end of the picks keep the row's default pick.
        if (i < picks.traces.size()) row.pick = picks.traces[i];
        r.rows.push_back(row);
    }
    return r;
}

void write_picks(std::ostream& out, const std::vector<Picked_Record>& records, Picks_Format format) {
    if (format == Picks_Format::csv) {
        out << picks_csv_header;
        for (const Picked_Record& r : records)
            for (const Pick_Row& row : r.rows) out << csv_row_start(r.file, row) << csv_pick_fields(row.pick) << '\n';
        return;
    }
    if (format == Picks_Format::json) {
        // Written by hand so that its numbers follow the picks' rule (times to the nanosecond,
        // qualities to 3 decimals), the strings escaped by the JSON library.
        auto string = [](const std::string& v) { return nlohmann::json(v).dump(); };
        out << "{\n  \"records\": [";
        for (std::size_t k = 0; k < records.size(); ++k) {
            const Picked_Record& r = records[k];
            out << (k ? ",\n" : "\n") << "    {\n      \"file\": " << string(r.file) << ",\n      \"picks\": [";
            for (std::size_t j = 0; j < r.rows.size(); ++j) {
                const Pick_Row& row = r.rows[j];
                out << (j ? "," : "") << "\n        {\"trace\": " << row.trace << ", \"channel\": "
                    << (row.channel ? std::to_string(*row.channel) : "null")
                    << ", \"offset\": " << (row.offset ? number(*row.offset) : "null")
                    << ", \"time\": " << (row.pick.picked ? time_text(row.pick.time) : "null")
                    << ", \"quality\": " << (row.pick.picked ? quality_text(row.pick.quality) : "null") << "}";
            }
            out << (r.rows.empty() ? "]" : "\n      ]");
            // Records outside a list get no reciprocity key at all; in a list, null says that no
            // pairs were found.
            if (r.in_list) {
                out << ",\n      \"reciprocity\": ";
                if (r.reciprocity.pairs == 0) out << "null";
                else
                    out << "{\"pairs\": " << r.reciprocity.pairs << ", \"median\": " << time_text(r.reciprocity.median)
                        << ", \"max\": " << time_text(r.reciprocity.max) << "}";
            }
            out << "\n    }";
        }
        out << (records.empty() ? "]\n}\n" : "\n  ]\n}\n");
        return;
    }

    // SGT: the picks of traces with both positions, at their points on the line.
    struct Measure {
        Point s, g;
        double t;
    };
    std::vector<Measure> measures;
    const std::vector<Sgt_Row> positions = sgt_positions(records);
    std::size_t at = 0;
    for (const Picked_Record& r : records)
        for (const Pick_Row& row : r.rows) {
            // The index must advance for every row, also those without a pick, or later rows would
            // get another trace's positions.
            const Sgt_Row& p = positions[at++];
            if (row.pick.picked && p.has_source && p.has_receiver) measures.push_back({p.source, p.receiver, row.pick.time});
        }
    std::vector<Point> points;
    for (const Measure& m : measures) {
        points.push_back(m.s);
        points.push_back(m.g);
    }
    // The order by place is what both the merging below and the binary search in index_of rely on.
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.place < b.place; });
    std::vector<Point> distinct;
    auto close = [](const Point& a, const Point& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)) <= 0.001;
    };
    for (const Point& p : points) {
        bool found = false;
        for (std::size_t k = distinct.size(); k-- > 0;) {
            // Points are appended in rising place, so the backward walk can stop at the first one
            // more than 0.001 behind. Nothing is missed, as the distance along the line is never
            // greater than the distance in space.
            if (p.place - distinct[k].place > 0.001) break;
            if (close(p, distinct[k])) found = true;
        }
        if (!found) distinct.push_back(p);
    }
    // Gives the 1-based number SGT uses, or 0 when no point is close. The search starts 0.001
    // before p because the point kept for it may lie slightly earlier on the line.
    auto index_of = [&](const Point& p) {
        const auto it = std::lower_bound(distinct.begin(), distinct.end(), p.place - 0.001,
                                         [](const Point& a, double v) { return a.place < v; });
        for (auto k = it; k != distinct.end() && k->place <= p.place + 0.001; ++k)
            if (close(*k, p)) return static_cast<std::size_t>(k - distinct.begin()) + 1;
        return std::size_t(0);
    };
    out << distinct.size() << " # shot/geophone points\n#x y\n";
    // The second column, headed y, holds the elevation z; the first is the place along the line.
    for (const Point& p : distinct) out << number(p.place) << ' ' << number(p.z) << '\n';
    // The lines are gathered before printing because their count comes first and is known only
    // after the skips.
    std::vector<std::string> lines;
    for (const Measure& m : measures) {
        const std::size_t s = index_of(m.s), g = index_of(m.g);
        // A source and receiver merged into one point have no path between them, so the
        // measurement is dropped.
        if (s == g) continue;
        lines.push_back(std::to_string(s) + ' ' + std::to_string(g) + ' ' + time_text(m.t));
    }
    out << lines.size() << " # measurements\n#s g t\n";
    for (const std::string& l : lines) out << l << '\n';
}
