/*
 * Turns a finished survey report into text, CSV or JSON on a stream. CSV and the text table share
 * record_row, which lays out one record's facts as strings, while the JSON form is built from the
 * facts themselves so that numbers stay numbers and absent facts become null. Two number styles
 * are kept apart: report_number gives digits that read back to the same double, and short_number
 * gives rounded ones for the sentences about findings. The caller picks the form, for instance
 * from a file name with survey_form_of.
 */
#include "formats/survey_report.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "formats/record_json.h"
#include "ops/number_text.h"

namespace {

// The name is lowered before comparing but the ending is not, so `ending` must be given in lower
// case: "LINE.CSV" matches ".csv".
bool ends_with(const std::string& name, const char* ending) {
    const std::string e(ending);
    if (name.size() < e.size()) return false;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - e.size() + i])) != e[i]) return false;
    return true;
}

std::string position_text(const Location& p) {
    return report_number(p.x) + " " + report_number(p.y) + " " + report_number(p.z);
}

nlohmann::ordered_json number_json(double v) {
    // JSON has no way to write infinity or NaN, so such a value becomes null.
    if (!std::isfinite(v)) return nullptr;
    return v;
}

// Serves both the value and the threshold of a finding, so the rounding chosen by the finding's
// kind applies to the two alike. A value of type none leaves the switch and becomes null.
nlohmann::ordered_json value_json(const Finding& f, const Finding_Value& v) {
    switch (v.type) {
    case Finding_Value::Type::number:
        // Times to the nanosecond, as every output of the line commands writes them.
        if (f.kind == Finding_Kind::trigger_time || f.kind == Finding_Kind::out_of_time_order)
            return number_json(round_to_nanosecond(v.number));
        return number_json(v.number);
    case Finding_Value::Type::whole: return v.whole;
    case Finding_Value::Type::position:
        return nlohmann::ordered_json::array({number_json(v.position.x), number_json(v.position.y), number_json(v.position.z)});
    case Finding_Value::Type::text: return json_text(v.text);
    case Finding_Value::Type::none: break;
    }
    return nullptr;
}

// A text on one line: control characters as JSON writes them (\n, \t, \u0001 ...).
std::string one_line(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and look like control
        // characters; as unsigned they pass through, which keeps UTF-8 text whole.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", u);
            out += code;
        }
        }
    }
    return out;
}

// At most 4 significant digits: "61.2", "0.125", "1.235e+06".
std::string short_number(double v) {
    if (!std::isfinite(v)) return number_text(v);
    // Catches negative zero too, which the format below would print as "-0".
    if (v == 0.0) return "0";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", v);
    return buffer;
}

// A span of time in the unit that reads best: "45 s", "12.5 min", "3.2 h", "126.3 days".
std::string duration_text(double seconds) {
    // The unit is chosen from the size before rounding, and the sign stays with the number. So 90
    // gives "1.5 min", and 86399, just short of a day, gives "24 h".
    const double a = std::fabs(seconds);
    if (a >= 86400.0) return short_number(seconds / 86400.0) + " days";
    if (a >= 3600.0) return short_number(seconds / 3600.0) + " h";
    if (a >= 60.0) return short_number(seconds / 60.0) + " min";
    return short_number(seconds) + " s";
}

std::string with_unit(const std::string& number, const std::string& unit) {
    return unit.empty() ? number : number + " " + unit;
}

std::string short_position(const Location& p) {
    return short_number(p.x) + " " + short_number(p.y) + " " + short_number(p.z);
}

std::string plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A finding's words in the text report, after "KIND FILE[ trace N]" or "KIND channel C".
std::string finding_words(const Finding& f, const Record_Facts* r) {
    // Without a record there is no unit, and with_unit then leaves the bare number.
    const std::string unit = r ? r->unit : std::string();
    // These readers look at the type tag first, so a value of another type reads as 0 or "(none)"
    // and the sentence can still be built.
    auto number = [](const Finding_Value& v) { return v.type == Finding_Value::Type::number ? v.number : 0.0; };
    auto whole = [](const Finding_Value& v) { return v.type == Finding_Value::Type::whole ? v.whole : 0LL; };
    auto text = [](const Finding_Value& v) {
        return v.type == Finding_Value::Type::text ? one_line(v.text) : std::string("(none)");
    };
    switch (f.kind) {
    case Finding_Kind::unreadable: return text(f.value);
    case Finding_Kind::settings_changed:
        return one_line(f.keyword) + " " + text(f.value) + " (the line's " + text(f.threshold) + ")";
    case Finding_Kind::duplicate_shot_number: return "shot " + std::to_string(whole(f.value)) + " again";
    case Finding_Kind::duplicate_source_position:
        return "source at " + with_unit(short_position(f.value.position), unit) + " again";
    case Finding_Kind::out_of_time_order:
        // The value is a negative number of seconds, turned round for the sentence: -90 reads
        // "recorded 1.5 min before the shot before it".
        return "recorded " + duration_text(-number(f.value)) + " before the shot before it";
    case Finding_Kind::trigger_time: {
        // The error and its threshold are in seconds and shown in milliseconds. An error of -0.002
        // with a threshold of 0.001 reads "trigger 2 ms early (arrivals late; threshold 1 ms)";
        // the parenthesis opened in either branch is closed by the last piece.
        const double e = number(f.value);
        const std::string ms = short_number(std::fabs(e) * 1000.0);
        return "trigger " + ms + " ms " + (e < 0 ? "early (arrivals late" : "late (arrivals early") +
               "; threshold " + short_number(number(f.threshold) * 1000.0) + " ms)";
    }
    case Finding_Kind::source_position: {
        const Location& apex = f.value.position;
        const Location& recorded = f.threshold.position;
        // When y and z are exactly equal only x can differ, so the sentence is kept to x;
        // otherwise all three coordinates are shown for both positions.
        if (apex.y == recorded.y && apex.z == recorded.z)
            return "apex at x = " + with_unit(short_number(apex.x), unit) + ", recorded " +
                   with_unit(short_number(recorded.x), unit);
        return "apex at " + with_unit(short_position(apex), unit) + ", recorded " +
               with_unit(short_position(recorded), unit);
    }
    case Finding_Kind::missing_receiver_position:
        // Trace number 0 means that the finding is about the whole record, and its value is then
        // the number of traces.
        return f.trace ? std::string("no RECEIVER_LOCATION") : "all " + plural(whole(f.value), "trace", "traces");
    case Finding_Kind::dead_trace:
        return "RMS " + short_number(number(f.value)) + " (threshold " + short_number(number(f.threshold)) + ")";
    case Finding_Kind::clipped_trace:
        return short_number(number(f.value)) + " samples in a row at its largest magnitude (threshold " +
               short_number(number(f.threshold)) + ")";
    case Finding_Kind::bad_samples: return plural(whole(f.value), "sample", "samples") + " not a finite number";
    case Finding_Kind::duplicate_channel: return "channel " + std::to_string(whole(f.value)) + " again";
    case Finding_Kind::repeated_receiver_position:
        return "receiver at " + with_unit(short_position(f.value.position), unit) + " again";
    case Finding_Kind::reversed_polarity:
        return "reversed against its neighbours in " + std::to_string(whole(f.value)) + " of " +
               plural(whole(f.threshold), "shot", "shots");
    case Finding_Kind::noisy_trace:
        // Here the value and threshold are shot counts, the second being the total, and the noise
        // ratio itself comes from `measure`.
        return "noise " + short_number(f.measure) + " x the median in " + std::to_string(whole(f.value)) + " of " +
               plural(whole(f.threshold), "shot", "shots");
    }
    return "";
}

// The fields of a record's line, as text; empty where the record lacks the fact.
constexpr std::size_t columns = 12;
using Row = std::array<std::string, columns>;
// The order must match the indices filled in record_row. write_table picks fields by the same
// indices, so moving a column means changing all three places.
const Row csv_header = {"file", "shot", "date", "time", "source_x", "source_y", "source_z",
                        "traces", "samples", "sample_interval", "delay", "instrument"};

Row record_row(const Record_Facts& r) {
    Row row;
    row[0] = r.file;
    // An unreadable record keeps its file name and leaves the other fields empty.
    if (!r.readable) return row;
    if (r.shot) row[1] = std::to_string(*r.shot);
    if (r.date) row[2] = *r.date;
    if (r.time) row[3] = *r.time;
    if (r.source) {
        row[4] = report_number(r.source->x);
        row[5] = report_number(r.source->y);
        row[6] = report_number(r.source->z);
    }
    row[7] = std::to_string(r.traces);
    // A record without traces still shows the count 0, but has no samples, interval or delay to
    // show.
    if (r.traces) {
        row[8] = std::to_string(r.samples);
        if (r.sample_interval) row[9] = report_number(*r.sample_interval);
        row[10] = report_number(r.delay);
    }
    if (r.instrument) row[11] = *r.instrument;
    return row;
}

// Quotes a field that holds a comma, a quote or a line break, or that starts or ends with a space,
// which some readers would strip. Inner quotes are doubled: a "b" becomes "a ""b""". Line breaks
// stay as they are inside the quotes.
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos && (s.empty() || (s.front() != ' ' && s.back() != ' ')))
        return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

void write_csv(std::ostream& out, const Survey_Report& report) {
    auto line = [&](const Row& row) {
        for (std::size_t k = 0; k < columns; ++k) out << (k ? "," : "") << csv_field(row[k]);
        out << '\n';
    };
    line(csv_header);
    for (const Record_Facts& r : report.records) line(record_row(r));
}

void write_table(std::ostream& out, const Survey_Report& report) {
    // Columns of the text table: file, shot, date, time, source, traces, samples, interval,
    // delay, instrument; numbers right-aligned.
    const std::vector<std::string> header = {"File", "Shot", "Date", "Time", "Source (x y z)", "Traces", "Samples",
                                             "Interval (s)", "Delay (s)", "Instrument"};
    const std::vector<bool> right = {false, true, false, false, false, true, true, true, true, false};
    std::vector<std::vector<std::string>> rows;
    for (const Record_Facts& r : report.records) {
        const Row f = record_row(r);
        std::string source = r.source ? position_text(*r.source) : "";
        // The three source columns of the CSV row, f[4] to f[6], are replaced by the one joined
        // text, so this row has 10 cells to match `header` and `right`.
        std::vector<std::string> row = {f[0], f[1], f[2], f[3], source, f[7], f[8], f[9], f[10], f[11]};
        for (std::size_t k = 0; k < row.size(); ++k) {
            row[k] = one_line(row[k]);
            // A dash marks a missing fact so that the columns stay readable; the file column is
            // left as it is.
            if (k > 0 && row[k].empty()) row[k] = "-";
        }
        // Set after the dashes are filled in, as it replaces the one in the shot column, and
        // before the widths are measured, so that the column grows to hold it.
        if (!r.readable) row[1] = "(cannot be read)";
        rows.push_back(row);
    }
    std::vector<std::size_t> width(header.size());
    for (std::size_t k = 0; k < header.size(); ++k) {
        width[k] = header[k].size();
        for (const auto& row : rows)
            width[k] = std::max(width[k], row[k].size());
    }
    auto line = [&](const std::vector<std::string>& row) {
        std::string text;
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k) text += "  ";
            const std::size_t pad = width[k] > row[k].size() ? width[k] - row[k].size() : 0;
            if (right[k]) text.append(pad, ' ');
            text += row[k];
            // The last column gets no padding on its right, as nothing follows it.
            if (!right[k] && k + 1 < row.size()) text.append(pad, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    };
    line(header);
    for (const auto& row : rows) line(row);
}

void write_text(std::ostream& out, const Survey_Report& report) {
    out << "Summary:\n";
    const std::size_t readable = report.readable();
    out << plural(static_cast<long long>(report.records.size()), "record", "records");
    if (readable < report.records.size()) out << " (" << readable << " readable)";
    out << ", " << plural(static_cast<long long>(report.traces()), "trace", "traces") << '\n';
    if (report.findings.empty()) out << "no findings\n";
    // Kinds that were not found are left out here, whereas the JSON summary lists them with 0.
    for (std::size_t k = 0; k < finding_kind_count; ++k)
        if (report.counts[k]) out << finding_kind_name(static_cast<Finding_Kind>(k)) << ' ' << report.counts[k] << '\n';
    out << "\nFindings:\n";
    for (const Finding& f : report.findings) {
        out << finding_kind_name(f.kind);
        // A record index past the end marks a finding that belongs to no single record; its line
        // then names the channel, if there is one, in place of a file.
        const Record_Facts* r = f.record < report.records.size() ? &report.records[f.record] : nullptr;
        if (r) out << ' ' << one_line(r->file);
        if (f.trace) out << " trace " << f.trace;
        if (!r && f.channel) out << " channel " << *f.channel;
        out << ": " << finding_words(f, r) << '\n';
    }
    if (report.findings.empty()) out << "none\n";
    out << '\n';
    write_table(out, report);
}

}  // namespace

// Gives the shortest text that reads back to the same double, whatever the locale: 0.1 is "0.1".
// Infinities and NaN are named by hand so that their spelling is fixed.
std::string report_number(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    if (value == 0.0) value = 0.0;  // no "-0"
    char buffer[32];
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so 32 are enough and the error code need not be looked at.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Returns false for any other ending and leaves `form` as it was, so the caller can keep a
// default.
bool survey_form_of(const std::string& name, Survey_Form& form) {
    if (ends_with(name, ".json")) form = Survey_Form::json;
    else if (ends_with(name, ".csv")) form = Survey_Form::csv;
    else if (ends_with(name, ".txt")) form = Survey_Form::text;
    else return false;
    return true;
}

nlohmann::ordered_json survey_json(const Survey_Report& report) {
    using json = nlohmann::ordered_json;
    // Made an array explicitly, since a default-made value is null and a report without records
    // would then show null instead of [].
    json records = json::array();
    for (const Record_Facts& r : report.records) {
        json o;
        auto text = [](const std::optional<std::string>& s) -> json { return s ? json(json_text(*s)) : json(nullptr); };
        // The ordered type writes keys in the order they are first assigned, so the order of these
        // statements is the order in the output. Each key is set for each record, with null where
        // the fact is missing.
        o["file"] = json_text(r.file);
        o["shot"] = r.readable && r.shot ? json(*r.shot) : json(nullptr);
        o["date"] = r.readable ? text(r.date) : json(nullptr);
        o["time"] = r.readable ? text(r.time) : json(nullptr);
        o["source"] = r.readable && r.source
                          ? json::array({number_json(r.source->x), number_json(r.source->y), number_json(r.source->z)})
                          : json(nullptr);
        // The sample facts mean something only when there is at least one trace, the same rule as
        // in record_row.
        const bool traced = r.readable && r.traces > 0;
        o["traces"] = r.readable ? json(r.traces) : json(nullptr);
        o["samples"] = traced ? json(r.samples) : json(nullptr);
        o["sample_interval"] = traced && r.sample_interval ? number_json(*r.sample_interval) : json(nullptr);
        o["delay"] = traced ? number_json(r.delay) : json(nullptr);
        o["instrument"] = r.readable ? text(r.instrument) : json(nullptr);
        records.push_back(std::move(o));
    }
    json findings = json::array();
    for (const Finding& f : report.findings) {
        json o;
        o["kind"] = finding_kind_name(f.kind);
        const bool of_record = f.record < report.records.size();
        o["file"] = of_record ? json(json_text(report.records[f.record].file)) : json(nullptr);
        // Trace 0 stands for no particular trace and becomes null.
        o["trace"] = f.trace ? json(f.trace) : json(nullptr);
        o["channel"] = f.channel ? json(*f.channel) : json(nullptr);
        // The one key that is not in each finding: a reader must expect it to be absent for the
        // other kinds.
        if (f.kind == Finding_Kind::settings_changed) o["keyword"] = f.keyword;
        o["value"] = value_json(f, f.value);
        o["threshold"] = value_json(f, f.threshold);
        findings.push_back(std::move(o));
    }
    json summary = json::object();
    for (std::size_t k = 0; k < finding_kind_count; ++k)
        summary[finding_kind_name(static_cast<Finding_Kind>(k))] = report.counts[k];
    json document;
    document["records"] = std::move(records);
    document["findings"] = std::move(findings);
    document["summary"] = std::move(summary);
    return document;
}

void write_survey_report(std::ostream& out, const Survey_Report& report, Survey_Form form) {
    switch (form) {
    case Survey_Form::text: write_text(out, report); break;
    case Survey_Form::csv: write_csv(out, report); break;
    case Survey_Form::json: out << survey_json(report).dump(2) << '\n'; break;
    }
}
