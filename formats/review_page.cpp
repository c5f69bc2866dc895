/*
 * Builds a self-contained HTML page for looking over the picks of a line of shots. Each record is
 * first turned into rows, sample times and trace data; then the whole line gets one time span and
 * positions along it, and its samples are cut to that span, quantized to 16 bits and encoded on a
 * pool of threads. Writing the page joins the JSON of the shots with their base64 samples and puts
 * both, with style and script, into the template. The line step uses up the records: it lets go of
 * their samples and moves their shots into the line.
 */
#include "formats/review_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "analysis/in_order_pool.h"
#include "analysis/onset_candidates.h"
#include "ops/shot_number.h"
#include "plot/plot_input.h"
#include "seg2/seg2record.h"

// The page's sources, put into the binary when it is built (review/ in the source tree).
extern const char review_page_html[];
extern const char review_page_css[];
extern const char review_page_js[];

namespace {

const char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The output is sized at once, four characters for every three bytes begun: 4 bytes give (4 + 2) /
// 3 * 4 = 8 characters. The digits are then written through a pointer, so the size must match
// exactly what the loop and the tail write.
void append_base64(std::string& out, const unsigned char* bytes, std::size_t n) {
    const std::size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4);
    char* o = &out[start];
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | bytes[i + 2];
        *o++ = base64_digits[(v >> 18) & 63];
        *o++ = base64_digits[(v >> 12) & 63];
        *o++ = base64_digits[(v >> 6) & 63];
        *o++ = base64_digits[v & 63];
    }
    // One byte left gives two digits and "==", two bytes give three digits and "=". A single 0xFF
    // becomes "/w==".
    if (i < n) {
        const unsigned v = (unsigned(bytes[i]) << 16) | (i + 1 < n ? unsigned(bytes[i + 1]) << 8 : 0u);
        *o++ = base64_digits[(v >> 18) & 63];
        *o++ = base64_digits[(v >> 12) & 63];
        *o++ = i + 1 < n ? base64_digits[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

// 64-bit FNV-1a: the page's name for its edits in the browser's storage.
std::uint64_t fnv1a(const std::string& text, std::uint64_t h = 1469598103934665603ull) {
    // The bytes are taken as unsigned so that those from 0x80 up are not sign-extended into the
    // upper bits of the hash. Passing an earlier hash as h continues it over another text, as
    // encode_shot does.
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

nlohmann::json optional_number(bool has, double v) { return has && std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

// The order is place, x, y, z; the page's script has to read the elements by these indexes.
nlohmann::json position_json(bool has, const Sgt_Position& p) {
    if (!has) return nullptr;
    return nlohmann::json::array({p.place, p.x, p.y, p.z});
}

// The page template's text with each marker replaced by its text, in order.
void fill_template(std::ostream& out, const std::vector<std::pair<const char*, const std::string*>>& parts) {
    // Each search starts behind the marker before it, so the parts must be listed in the order
    // their markers stand in the page. Inserted text is not searched, so a marker's text inside
    // the data does no harm.
    const std::string page = review_page_html;
    std::size_t at = 0;
    for (const auto& [marker, text] : parts) {
        const std::size_t k = page.find(marker, at);
        // By now the text up to the previous marker has been written, so the stream can hold part
        // of a page when this throws.
        if (k == std::string::npos) throw std::logic_error(std::string("the review page lacks ") + marker);
        out.write(page.data() + at, static_cast<std::streamsize>(k - at));
        out << *text;
        at = k + std::strlen(marker);
    }
    out.write(page.data() + at, static_cast<std::streamsize>(page.size() - at));
}

// The onset candidates of a trace are looked for from this long before the stored span, so that
// an onset at its start has the noise before it to rise from.
constexpr double candidate_lead_seconds = 0.1;

std::string short_number(double value) {
    // Negative zero compares equal to 0.0 and is replaced by plain zero, which keeps "-0" out of
    // the text.
    if (value == 0.0) value = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The title line of -plot's picture: file, shot, instrument, date and time, traces, interval.
std::string title_of(const seg2record& record, const std::string& name, Delay_Reading delay, std::string& shot,
                     bool& pretrigger) {
    const Plot_Record plot = plot_record(record, std::filesystem::path(name).filename().string(), delay);
    pretrigger = plot.pretrigger;
    std::vector<std::string> parts;
    if (!plot.name.empty()) parts.push_back(plot.name);
    const std::optional<long long> number = record_shot_number(record);
    shot = number ? std::to_string(*number) : std::string();
    if (!shot.empty()) parts.push_back("shot " + shot);
    if (!plot.instrument.empty()) parts.push_back(plot.instrument);
    std::string when = plot.acquisition_date;
    if (!plot.acquisition_time.empty()) when += (when.empty() ? "" : " ") + plot.acquisition_time;
    if (!when.empty()) parts.push_back(when);
    const std::size_t n = plot.traces.size();
    parts.push_back(std::to_string(n) + (n == 1 ? " trace" : " traces"));
    // Traces without samples do not count. If there are no others, hi stays 0 and the title names
    // no interval.
    double lo = std::numeric_limits<double>::infinity(), hi = 0;
    for (const Plot_Trace& t : plot.traces) {
        if (t.samples == 0) continue;
        lo = std::min(lo, t.interval);
        hi = std::max(hi, t.interval);
    }
    if (hi > 0)
        parts.push_back(lo == hi ? "sample interval " + short_number(lo * 1000) + " ms"
                                 : "sample intervals " + short_number(lo * 1000) + " to " + short_number(hi * 1000) +
                                       " ms");
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "  \xC2\xB7  ") + part;
    return text;
}

// Cuts a trace to [tmin, tmax], quantizes it less the mean of the whole trace (as -plot removes
// it) and finds its onset candidates there.
void fill_trace(const Trace_Block& block, const Sample_Time& time, double tmin, double tmax, Review_Trace& trace) {
    const std::size_t n = block.number_of_samples;
    const double dt = time.interval;
    // Set before the early returns: a trace with nothing in the span keeps its own start time and
    // has no samples.
    trace.first = time.first;
    if (n == 0 || !(dt > 0.0)) return;
    // The first index at or after tmin and the last at or before tmax. The millionth of a sample
    // absorbs rounding: with a start of -0.01 s, an interval of 0.00025 s and tmin 0, a quotient a
    // hair above 40 still gives 40, not 41.
    const double a = std::ceil((tmin - time.first) / dt - 1e-6);
    const double b = std::floor((tmax - time.first) / dt + 1e-6);
    const double last = static_cast<double>(n - 1);
    // The span lies beside the trace or falls between two samples. Past this line the casts to an
    // index below are within the trace.
    if (b < 0.0 || a > last || b < a) return;
    // The thread's buffer serves trace after trace.
    thread_local std::vector<float> values;
    plot_samples(block, values);
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (std::isfinite(values[k])) sum += values[k], ++count;
    // The mean is taken over the finite samples of the whole trace, before the cut, so the zero
    // line does not depend on the span chosen.
    const double mean = count > 0 && std::isfinite(sum) ? sum / static_cast<double>(count) : 0.0;
    const std::size_t from = static_cast<std::size_t>(std::max(0.0, a));
    const std::size_t to = static_cast<std::size_t>(std::min(last, b));
    trace.first = time.at(from);
    quantize_samples(values.data() + from, to - from + 1, mean, trace.samples, trace.scale);
    // At an interval of 0.00025 s the lead is 400 samples; a cut starting at sample 100 has only
    // those 100 before it, so the search then starts at sample 0.
    const std::size_t lead = static_cast<std::size_t>(std::lround(candidate_lead_seconds / dt));
    const std::size_t start = from > lead ? from - lead : 0;
    for (const std::size_t k : onset_candidates(values.data() + start, to - start + 1, dt)) {
        // Candidates count from start, not from the cut. Those found within the lead lie before
        // the stored samples and are dropped.
        if (start + k < from) continue;
        trace.candidates.push_back(time.at(start + k));
    }
}

}  // namespace

Review_Record review_record(std::shared_ptr<const seg2record> kept, const std::string& file,
                            const Record_Picks& picks, Delay_Reading delay) {
    // The reference is taken before the pointer is moved from; out.record then keeps the same
    // object alive.
    const seg2record& record = *kept;
    Review_Record out;
    out.record = std::move(kept);
    out.rows = picked_record(file, record, picks);
    out.shot.file = file;
    out.shot.title = title_of(record, file, delay, out.shot.shot, out.shot.pretrigger);
    const bool pretrigger = instrument_writes_pretrigger_delay(record) && delay == Delay_Reading::rule;
    // Rows, times and shot traces run parallel to the record's traces. review_line relies on this
    // when it indexes them together.
    for (std::size_t i = 0; i < record.traces.size(); ++i) {
        const Sample_Time time = sample_time(record.traces[i], pretrigger);
        const Pick_Row& row = out.rows.rows[i];
        Review_Trace r;
        r.row_start = csv_row_start(file, row);
        r.has_receiver_x = row.receiver[0].has_value();
        r.receiver_x = row.receiver[0].value_or(0.0);
        r.has_source_x = row.source[0].has_value();
        r.source_x = row.source[0].value_or(0.0);
        r.pick = row.pick;
        r.interval = time.interval;
        out.shot.traces.push_back(std::move(r));
        out.times.push_back(time);
    }
    return out;
}

// Returns false when no time span is left, with the records still untouched. After true, their
// record pointers are empty and their shots moved out, so the same records cannot be passed again.
bool review_line(std::vector<Review_Record>& records, const Review_Span& span, Review_Line& line) {
    line.tmin = span.has_tmin ? span.tmin : 0.0;
    double latest_pick = -std::numeric_limits<double>::infinity();
    double record_end = -std::numeric_limits<double>::infinity();
    for (const Review_Record& r : records) {
        for (const Pick_Row& row : r.rows.rows)
            if (row.pick.picked && std::isfinite(row.pick.time)) latest_pick = std::max(latest_pick, row.pick.time);
        for (std::size_t i = 0; i < r.times.size(); ++i) {
            const std::uint32_t n = r.record->traces[i].number_of_samples;
            if (n > 0) record_end = std::max(record_end, r.times[i].at(n - 1));
        }
    }
    if (span.has_tmax) line.tmax = span.tmax;
    else {
        line.tmax = record_end;
        // Without a given end the line is shown to one and a half times its latest pick, but not
        // past the data: a latest pick at 0.08 s in records of 0.5 s gives 0.12 s, one at 0.4 s
        // gives 0.5 s. If that would not reach past tmin, the full length stays.
        if (latest_pick > 0.0 && 1.5 * latest_pick > line.tmin) line.tmax = std::min(record_end, 1.5 * latest_pick);
    }
    // Written as a negation so that a NaN bound is refused too. With no samples at all and no
    // given end, tmax is minus infinity and ends here as well.
    if (!(line.tmax > line.tmin)) return false;

    std::vector<Picked_Record> all_rows;
    for (const Review_Record& r : records) all_rows.push_back(r.rows);
    // The line is laid through the positions of all records, so this needs every record's rows at
    // once. The result is one flat list in record and row order, which the running index below
    // follows.
    const std::vector<Sgt_Row> positions = sgt_positions(all_rows);
    std::size_t at = 0;
    for (Review_Record& r : records)
        for (Review_Trace& t : r.shot.traces) t.position = positions[at++];

    // Each shot's traces cut, quantized and given their candidates, a few shots at once; each
    // shot's samples freed once done.
    const unsigned threads = pool_threads(span.threads);
    // The results are written into the records themselves, so the pool has nothing to hand back.
    struct Done {};
    run_in_order<Done>(
        records.size(), threads, 2 * threads,
        [&](std::size_t i) {
            // Each task changes only its own record and reads the span, which is fixed before the
            // pool starts; this is why no lock is needed.
            Review_Record& r = records[i];
            for (std::size_t j = 0; j < r.times.size(); ++j)
                fill_trace(r.record->traces[j], r.times[j], line.tmin, line.tmax, r.shot.traces[j]);
            r.record.reset();
            // The index becomes part of the element's id, so it must be the shot's place in
            // line.shots; the loop after the pool keeps that order.
            encode_shot(i, r.shot);
            return Done{};
        },
        [](std::size_t, Done&) {});
    line.shots.clear();
    for (Review_Record& r : records) line.shots.push_back(std::move(r.shot));
    return true;
}

void quantize_samples(const float* values, std::size_t n, double mean, std::vector<std::int16_t>& out,
                      double& scale) {
    double largest = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        if (std::isfinite(values[k])) largest = std::max(largest, std::fabs(values[k] - mean));
    out.resize(n);
    // A stored integer times scale gives back the sample less the mean. With mean 0, the values 2
    // and -1 are stored as 32767 and -16384 with scale 2 / 32767. A constant trace has scale 0 and
    // only zeros.
    scale = largest > 0.0 ? largest / 32767.0 : 0.0;
    const double to_integer = largest > 0.0 ? 32767.0 / largest : 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        // Non-finite samples become 0, the mean. The clamp keeps rounding errors within the range,
        // so that adding the half and truncating cannot pass 32767.
        const double v = std::isfinite(values[k]) ? std::clamp((values[k] - mean) * to_integer, -32767.0, 32767.0) : 0.0;
        out[k] = static_cast<std::int16_t>(v < 0.0 ? v - 0.5 : v + 0.5);  // to the nearest, halves away from 0
    }
}

std::string shot_samples_element(std::size_t index, const Review_Shot& shot) {
    std::size_t count = 0;
    for (const Review_Trace& t : shot.traces) count += t.samples.size();
    std::string bytes;
    bytes.reserve(2 * count);
    // The samples of the traces follow one another without separators, in the machine's byte
    // order. The count "n" of each trace in shot_json tells where to divide them.
    for (const Review_Trace& t : shot.traces)
        bytes.append(reinterpret_cast<const char*>(t.samples.data()), t.samples.size() * sizeof(std::int16_t));
    std::string text = "<script type=\"application/octet-stream\" id=\"samples-" + std::to_string(index) + "\">";
    text.reserve(text.size() + bytes.size() / 3 * 4 + 16);
    append_base64(text, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    text += "</script>\n";
    return text;
}

// JSON text with every "/" written "\/": no "</script>" and no address in the page's text.
std::string escaped_json(const nlohmann::json& value) {
    // Bytes that are not valid UTF-8, as a file name may hold, are written as the replacement
    // character; the default handler would throw.
    const std::string json = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string escaped;
    escaped.reserve(json.size() + json.size() / 16);
    for (const char c : json) {
        // In JSON a slash can occur only inside a string, where "\/" reads back as "/", so the
        // parsed values do not change.
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string shot_json(const Review_Shot& shot) {
    nlohmann::json j;
    j["file"] = shot.file;
    j["title"] = shot.title;
    j["shot"] = shot.shot;
    j["pretrigger"] = shot.pretrigger;
    nlohmann::json traces = nlohmann::json::array();
    for (const Review_Trace& t : shot.traces) {
        nlohmann::json tj;
        tj["row"] = t.row_start;
        tj["rx"] = optional_number(t.has_receiver_x, t.receiver_x);
        tj["sx"] = optional_number(t.has_source_x, t.source_x);
        tj["gs"] = position_json(t.position.has_source, t.position.source);
        tj["gr"] = position_json(t.position.has_receiver, t.position.receiver);
        tj["time"] = optional_number(t.pick.picked, t.pick.time);
        tj["quality"] = optional_number(t.pick.picked, t.pick.quality);
        tj["first"] = t.first;
        tj["dt"] = t.interval;
        tj["scale"] = t.scale;
        tj["n"] = t.samples.size();
        tj["onsets"] = t.candidates;
        traces.push_back(std::move(tj));
    }
    j["traces"] = std::move(traces);
    return escaped_json(j);
}

void encode_shot(std::size_t index, Review_Shot& shot) {
    shot.encoded = shot_samples_element(index, shot);
    shot.json = shot_json(shot);
    // The hash covers both texts, so it must come after them. write_review_page takes a non-empty
    // encoded text as the sign that all three are set; a shot changed afterwards has to be encoded
    // again.
    shot.hash = fnv1a(shot.encoded, fnv1a(shot.json));
}

void write_review_page(std::ostream& out, const Review_Line& line) {
    nlohmann::json head;
    head["header"] = picks_csv_header;
    head["picks_from"] = line.picks_from;
    head["tmin"] = line.tmin;
    head["tmax"] = line.tmax;
    std::string json = escaped_json(head);
    json.pop_back();  // the closing brace: the shots follow
    json += ",\"shots\":[";
    // The id starts from the head, so another span or source of the picks gives the page another
    // name.
    std::uint64_t id = fnv1a(json);
    std::size_t samples_size = 0;
    std::vector<Review_Shot> encoded;  // the shots that were not encoded already
    for (std::size_t s = 0; s < line.shots.size(); ++s) {
        const Review_Shot* shot = &line.shots[s];
        if (shot->encoded.empty()) {
            encoded.push_back(*shot);
            encode_shot(s, encoded.back());
            // The pointer into the vector holds only until the next push_back, so it is not used
            // beyond this pass.
            shot = &encoded.back();
        }
        json += (s ? "," : "") + shot->json;
        // The multiplication comes before the exclusive or, which makes the id depend on the order
        // of the shots as well as on their content.
        id = id * 1099511628211ull ^ shot->hash;
        samples_size += shot->encoded.size();
    }
    json += "]}";
    // The page's name for its edits: made from its data and samples.
    char id_text[17];
    // Sixteen hexadecimal digits, the highest four bits first: the shift runs from 60 down to 0.
    for (int i = 0; i < 16; ++i) id_text[i] = "0123456789abcdef"[(id >> (60 - 4 * i)) & 15];
    id_text[16] = '\0';
    std::string data_text = "<script type=\"application/json\" id=\"line\" data-page=\"" + std::string(id_text) +
                            "\">" + json + "</script>\n";
    data_text.reserve(data_text.size() + samples_size);
    std::size_t e = 0;
    // Shots encoded here were collected in line order, so e steps through them in the same order
    // as this loop meets them.
    for (const Review_Shot& shot : line.shots) data_text += shot.encoded.empty() ? encoded[e++].encoded : shot.encoded;
    const std::string css = review_page_css, js = review_page_js;
    fill_template(out, {{"/*quarrix:style*/", &css}, {"<!--quarrix:data-->", &data_text}, {"/*quarrix:script*/", &js}});
}
