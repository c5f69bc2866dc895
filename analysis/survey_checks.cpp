/*
 * Checks the records of a seismic survey and gathers what looks wrong into one report. The work
 * has two stages: check_record reduces one record to its facts, its trace findings and an estimate
 * of the trigger time, and survey_report then compares the facts of all records with each other.
 * The first stage looks at a single record and keeps no shared state, while the second needs the
 * facts of the whole list, with unreadable_record filling the places of files that could not be
 * read. Findings come out in list order, each record's own findings before those of its traces.
 */
#include "analysis/survey_checks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>

#include "analysis/first_breaks.h"
#include "ops/keyword_numbers.h"
#include "ops/shot_number.h"
#include "seg2/seg2record.h"

namespace {

// Indexed by the value of Finding_Kind, so the order here must be the order of the enumerators.
constexpr const char* kind_names[finding_kind_count] = {
    "different_sample_interval", "different_samples", "different_traces", "different_delay",
    "duplicate_shot_number", "duplicate_source_position", "out_of_time_order", "unreadable",
    "trigger_time", "dead_trace", "clipped_trace", "reversed_polarity",
    "duplicate_channel", "missing_receiver_position", "repeated_receiver_position", "noisy_trace",
};

// A trace is dead below this fraction of the record's median RMS, noisy above this multiple of
// the record's median noise, clipped from this many samples in a row at its largest magnitude.
constexpr double dead_fraction = 1e-3;
constexpr double noise_multiple = 10.0;
constexpr std::size_t clip_run = 5;
// The trigger may be off by this much, or this many samples, whichever is more.
constexpr double trigger_seconds = 0.010;
constexpr double trigger_samples = 20.0;
// The first arrival's window: this long after the pick, and at least this many samples.
constexpr double arrival_seconds = 0.010;
constexpr std::size_t arrival_samples = 20;

const char* find_value(const String_Block& strings, const char* keyword, std::size_t& length) {
    return strings.find(keyword, length);
}

// Nothing when the keyword is missing, which keeps it apart from a keyword that is there with an
// empty value.
std::optional<std::string> text_keyword(const String_Block& strings, const char* keyword) {
    std::size_t length = 0;
    const char* text = find_value(strings, keyword, length);
    if (!text) return std::nullopt;
    return trim_blanks(std::string(text, length), "b");
}

std::optional<Location> location_keyword(const String_Block& strings, const char* keyword) {
    std::size_t length = 0;
    const char* text = find_value(strings, keyword, length);
    if (!text) return std::nullopt;
    return location_of(std::string_view(text, length));
}

// Exact comparison: positions that differ in the last digit count as two places.
bool same_location(const Location& a, const Location& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Takes a copy because nth_element reorders it. With an even count the lower middle value is the
// largest of those left of mid: for 4, 1, 3, 2 the upper is 3, the lower 2 and the median 2.5. An
// empty list gives 0, which callers turn into a limit of 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2 == 1) return upper;
    return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)) + upper) / 2.0;
}

// The samples' factor to the record's units: DESCALING_FACTOR (1 when missing) over STACK.
float amplitude_factor(const Trace_Block& trace) {
    // A zero or non-finite descaling factor, or a stack that is not positive, counts as 1, so the
    // division is always defined. A factor of 0.5 with a stack of 4 gives 0.125.
    double d = 1.0;
    std::size_t length = 0;
    if (const char* text = trace.strings.find("DESCALING_FACTOR", length)) {
        const double v = value_as_double(std::string_view(text, length));
        if (std::isfinite(v) && v != 0.0) d = v;
    }
    double stack = 1.0;
    if (const char* text = trace.strings.find("STACK", length)) {
        const double v = value_as_count(std::string_view(text, length));
        if (v > 0) stack = v;
    }
    return static_cast<float>(d / stack);
}

// The longest run of samples at the trace's largest magnitude.
template <typename Samples>
std::size_t longest_peak_run(const Samples& s, std::size_t n) {
    using T = typename Samples::value_type;
    n = std::min(n, s.size());
    using Magnitude = typename std::conditional<(sizeof(T) < 4 || std::is_floating_point<T>::value) && sizeof(T) <= 4,
                                                float, double>::type;
    // Magnitude is double for 32-bit integers because float cannot hold them all exactly, and two
    // different large samples would compare equal. Converting before fabs also keeps the lowest
    // integer from overflowing.
    Magnitude peak = 0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, static_cast<Magnitude>(std::fabs(static_cast<Magnitude>(s[i]))));
    // An all-zero trace has no peak, so it has no run.
    if (peak == 0) return 0;
    std::size_t best = 0, run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The sign is ignored, so a run may pass from the positive peak to the negative one.
        if (std::fabs(static_cast<Magnitude>(s[i])) == peak) {
            best = std::max(best, ++run);
        } else {
            run = 0;
        }
    }
    return best;
}

// The longest run of samples at the limits of an integer format (either limit, one value a run).
template <typename Samples>
std::size_t longest_limit_run(const Samples& s, std::size_t n) {
    using T = typename Samples::value_type;
    n = std::min(n, s.size());
    std::size_t best = 0, run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool at_limit = s[i] == std::numeric_limits<T>::max() || s[i] == std::numeric_limits<T>::min();
        // A run goes on only at the same limit as the sample before; a jump to the other limit
        // starts again at 1. The 16-bit samples 32767, 32767, -32768 count 1, 2, 1. The look back
        // at i - 1 happens only when run is not 0, so never at the first sample.
        run = at_limit && (run == 0 || s[i] == s[i - 1]) ? run + 1 : at_limit ? 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Counts on the stored samples where the format has its own array, before any scaling. Integer
// formats need both counts: one sample at -32768 makes the peak 32768, and five in a row at 32767
// would then be missed by the peak run, while the limit run still finds 5.
std::size_t longest_peak_run(const Trace_Block& t, const std::vector<float>& decoded) {
    switch (t.data_format) {
    case 1:
        return std::max(longest_peak_run(t.samples_int16, t.number_of_samples),
                        longest_limit_run(t.samples_int16, t.number_of_samples));
    case 2:
        return std::max(longest_peak_run(t.samples_int32, t.number_of_samples),
                        longest_limit_run(t.samples_int32, t.number_of_samples));
    case 4: return longest_peak_run(t.samples_float32, t.number_of_samples);
    case 5: return longest_peak_run(t.samples_float64, t.number_of_samples);
    default: return longest_peak_run(decoded, decoded.size());
    }
}

double rms(const float* s, std::size_t n) {
    if (n == 0) return 0.0;
    // Summed in double, so squares of large float samples do not overflow.
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(n));
}

// The correlation coefficient of two windows of equal length, means removed; 0 when either is flat.
double correlation(const float* a, const float* b, std::size_t n) {
    if (n == 0) return 0.0;
    double sa = 0.0, sb = 0.0, ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[i], y = b[i];
        sa += x;
        sb += y;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    // The means are removed after the loop, from the sums: the sum of products less the product of
    // sums over n. That needs one pass over the data.
    const double m = static_cast<double>(n);
    ab -= sa * sb / m;
    aa -= sa * sa / m;
    bb -= sb * sb / m;
    // Written as a negated test so that a NaN, as well as a flat window or a slightly negative
    // rounding remainder, gives 0.
    if (!(aa > 0.0) || !(bb > 0.0)) return 0.0;
    return ab / std::sqrt(aa * bb);
}

// What the trace checks keep of one trace.
struct Trace_Look {
    std::vector<float> window;    // the first arrival's window, in the record's units
    std::size_t samples = 0;
    std::size_t clip = 0;         // the longest run at the largest magnitude
    bool dead = false;
    double rms = 0.0;
    double noise = 0.0;
    bool picked = false;
    std::size_t pick = 0;         // sample index of the first break
};

// The line time = intercept + slope * position; its numbers mean something only when ok is true.
struct Line_Fit {
    double intercept = 0.0, slope = 0.0;
    bool ok = false;
};

// Least squares about the mean point. Fewer than two points, or points that all share one
// position, leave ok false, since no slope can be found.
Line_Fit fit(const std::vector<std::pair<double, double>>& points) {
    Line_Fit f;
    if (points.size() < 2) return f;
    double ms = 0.0, mt = 0.0;
    for (const auto& p : points) {
        ms += p.first;
        mt += p.second;
    }
    ms /= static_cast<double>(points.size());
    mt /= static_cast<double>(points.size());
    double st = 0.0, ss = 0.0;
    for (const auto& p : points) {
        st += (p.first - ms) * (p.second - mt);
        ss += (p.first - ms) * (p.first - ms);
    }
    if (ss == 0.0) return f;
    f.slope = st / ss;
    f.intercept = mt - f.slope * ms;
    f.ok = true;
    return f;
}

// Days from 1970-01-01 in the Gregorian calendar. The year is counted from March, which puts the
// leap day at its end, and in eras of 400 years, which have 146097 days each. For 1970-01-01 the
// year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Blanks and control characters are dropped wherever they stand, and empty parts are kept, so
// callers can rely on the number of parts: "12 : 30" gives 12 and 30, "1//2020" gives three parts.
std::vector<std::string> split_on(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (std::strchr(separators, c)) {
            parts.push_back(part);
            part.clear();
        } else if (static_cast<unsigned char>(c) > 0x20) {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

bool all_digits(const std::string& s) {
    // At most 9 digits, so the stoi calls that follow this test cannot overflow a 32-bit int.
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes a number as it stands, or the first three letters of a name in either case: "Sept" gives
// 9. Returns 0 for an unknown word; the caller checks the range 1 to 12.
int month_of(const std::string& word) {
    if (all_digits(word)) return std::stoi(word);
    static const char* names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::string upper;
    for (char c : word.substr(0, 3)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int m = 0; m < 12; ++m)
        if (upper == names[m]) return m + 1;
    return 0;
}

// Overloads chosen by the Value type of differ_from_majority, so that whole numbers stay whole in
// the finding.
Finding_Value value_of(double v) { return Finding_Value::of(v); }
Finding_Value value_of(long long v) { return Finding_Value::of_whole(v); }

// The majority value of the records that have one (the first record's among equals), and the
// records that differ from it.
template <typename Value, typename Get>
void differ_from_majority(const std::vector<Record_Facts>& records, Finding_Kind kind, Get get,
                          std::vector<Finding>& out) {
    // A list searched in order, not a map, because the order of first appearance settles ties:
    // max_element returns the first of equal counts. For 0.5, 0.25, 0.25, 0.5 the majority is 0.5.
    std::vector<std::pair<Value, std::size_t>> counts;  // in order of first appearance
    for (const Record_Facts& r : records) {
        if (!r.readable) continue;
        const std::optional<Value> v = get(r);
        if (!v) continue;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == *v; });
        if (it == counts.end()) counts.emplace_back(*v, 1);
        else ++it->second;
    }
    // With one value or none, no record can differ.
    if (counts.size() < 2) return;
    const auto majority = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i].readable) continue;
        const std::optional<Value> v = get(records[i]);
        if (!v || *v == majority->first) continue;
        // Trace 0 marks a finding about the whole record; traces themselves count from 1.
        out.push_back(Finding{kind, i, 0, value_of(*v), value_of(majority->first)});
    }
}

}  // namespace

const char* finding_kind_name(Finding_Kind kind) { return kind_names[static_cast<std::size_t>(kind)]; }

std::size_t Survey_Report::readable() const {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [](const Record_Facts& r) { return r.readable; }));
}

// Seconds since 1970-01-01 with no time zone applied, meant for comparing records with each other.
// Returns nothing when the date or time cannot be read.
std::optional<double> acquisition_seconds(const std::string& date, const std::string& time) {
    std::vector<std::string> d = split_on(date, "/-.");
    if (d.size() != 3) return std::nullopt;
    long long year = 0;
    int month = 0, day = 0;
    // Four digits in front mean year, month, day; anything else is read as day, month, year, so
    // 03/04/2021 is 3 April.
    if (d[0].size() == 4 && all_digits(d[0])) {
        year = std::stoll(d[0]);
        month = month_of(d[1]);
        day = all_digits(d[2]) ? std::stoi(d[2]) : 0;
    } else {
        if (!all_digits(d[0]) || !all_digits(d[2])) return std::nullopt;
        day = std::stoi(d[0]);
        month = month_of(d[1]);
        year = std::stoll(d[2]);
        // Years of one or two digits fall in 1970 to 2069: 69 becomes 2069 and 70 becomes 1970.
        if (d[2].size() <= 2) year += year < 70 ? 2000 : 1900;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const std::vector<std::string> t = split_on(time, ":");
    if (t.size() < 2 || t.size() > 3 || !all_digits(t[0]) || !all_digits(t[1])) return std::nullopt;
    double seconds = 0.0;
    if (t.size() == 3) {
        char* end = nullptr;
        seconds = std::strtod(t[2].c_str(), &end);
        // Seconds may have a fraction; text left over after the number refuses the whole time.
        if (t[2].empty() || *end != '\0' || !std::isfinite(seconds)) return std::nullopt;
    }
    const long long days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // For example 02/01/1970 at 00:01:30 gives 86400 + 90 = 86490.
    return static_cast<double>(days) * 86400.0 + std::stoi(t[0]) * 3600.0 + std::stoi(t[1]) * 60.0 + seconds;
}

// Estimates the time at which the first arrivals start from the source, which is 0 when the
// trigger was exact. With picks on both sides of the earliest one, the two branches are extended
// to where they cross; with picks on one side, the single branch is read at the source's position.
// Returns nothing when the picks do not have such a shape.
std::optional<double> first_arrival_trigger(const std::vector<double>& position, const std::vector<double>& time,
                                            std::optional<double> source) {
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i < position.size() && i < time.size(); ++i) points.emplace_back(position[i], time[i]);
    if (points.size() < 2) return std::nullopt;
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t apex = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].second < points[apex].second) apex = i;
    // Branches take only positions strictly beside the apex, so further picks at the apex's own
    // position join neither. The loops walk outwards and keep the nearest three, where the
    // arrivals still come from close to the source.
    const double s_apex = points[apex].first;
    std::vector<std::pair<double, double>> left, right;  // nearest the apex first
    for (std::size_t i = apex; i-- > 0;)
        if (points[i].first < s_apex && left.size() < 3) left.push_back(points[i]);
    for (std::size_t i = apex + 1; i < points.size(); ++i)
        if (points[i].first > s_apex && right.size() < 3) right.push_back(points[i]);
    if (!left.empty() && !right.empty()) {
        // A branch of one pick runs through the apex.
        if (left.size() == 1) left.push_back(points[apex]);
        if (right.size() == 1) right.push_back(points[apex]);
        const Line_Fit l = fit(left), r = fit(right);
        // Times must fall towards the source on the left and rise away from it on the right. This
        // also makes l.slope - r.slope negative, so the division below is never by 0.
        if (!l.ok || !r.ok || !(l.slope < 0.0) || !(r.slope > 0.0)) return std::nullopt;
        const double s = (r.intercept - l.intercept) / (l.slope - r.slope);
        return l.intercept + l.slope * s;
    }
    // The apex at an end of the spread: its one branch, apex included, reaches back to the
    // source only when the source lies at or beyond that end.
    if (!source) return std::nullopt;
    // Also true when both sides are empty, all picks being at one position; the branch is then the
    // apex alone and the fit below fails.
    const bool at_start = left.empty();
    std::vector<std::pair<double, double>> branch = at_start ? right : left;
    // Leaves room for the apex, so the fit has three points at most.
    if (branch.size() == 3) branch.pop_back();
    branch.insert(branch.begin(), points[apex]);
    if (at_start ? *source > s_apex : *source < s_apex) return std::nullopt;
    const Line_Fit f = fit(branch);
    if (!f.ok || (at_start ? !(f.slope > 0.0) : !(f.slope < 0.0))) return std::nullopt;
    // Times 0.012, 0.017, 0.022 at 10, 20, 30 give a slope of 0.0005 and an intercept of 0.007; a
    // source at 4 gives 0.009.
    return f.intercept + f.slope * *source;
}

// Carries just the file name and the message, which survey_report makes the value of the record's
// unreadable finding.
Record_Facts unreadable_record(const std::string& file, std::size_t index, const std::string& message) {
    Record_Facts f;
    f.file = file;
    // One line, as each finding is.
    f.message = message;
    for (char& c : f.message)
        if (c == '\n' || c == '\r') c = ' ';
    (void)index;
    return f;
}

// Works in passes because the limits for dead and noisy traces are medians over the whole record:
// first each trace is measured, then the limits are set, then the findings are made. The trigger
// comes last, since it leaves out dead traces.
Record_Facts check_record(const seg2record& record, const std::string& file, std::size_t index, Delay_Reading delay) {
    Record_Facts f;
    f.file = file;
    f.readable = true;
    f.shot = record_shot_number(record);
    f.date = text_keyword(record.strings, "ACQUISITION_DATE");
    f.time = text_keyword(record.strings, "ACQUISITION_TIME");
    f.instrument = text_keyword(record.strings, "INSTRUMENT");
    const std::size_t n = record.traces.size();
    f.traces = n;
    // A record without traces stops here with only its string keywords; survey_report looks at the
    // trace count before it uses samples or delay.
    if (n == 0) return f;
    const bool pretrigger = delay == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);
    // The first trace speaks for the record in its sample count, source, interval and delay.
    const Trace_Block& first = record.traces.front();
    f.samples = first.number_of_samples;
    f.source = location_keyword(first.strings, "SOURCE_LOCATION");
    const Sample_Time first_time = sample_time(first, pretrigger);
    // Left empty without an interval, which keeps the record out of the interval comparison and
    // out of the trigger estimate.
    if (first_time.has_interval) f.sample_interval = first_time.interval;
    f.delay = first_time.first;

    Pick_Settings settings;
    settings.delay = delay;
    Record_Picks picks;
    try {
        picks = pick_first_breaks(record, settings);
    } catch (const std::exception&) {
        picks.traces.clear();  // no sample interval: the fixed windows stand in
    }
    // After a failed pick this makes n entries without a pick, so picks.traces[i] is valid for
    // each trace below.
    picks.traces.resize(n);

    auto add = [&](Finding_Kind kind, std::size_t trace, Finding_Value value, Finding_Value threshold) {
        f.trace_findings.push_back(Finding{kind, index, trace, std::move(value), std::move(threshold)});
    };

    // No first arrival comes before the record's earliest pick: a trace without a pick has its
    // noise window end there, where that is before the end of the record's first tenth.
    double earliest_pick = std::numeric_limits<double>::infinity();
    // Stays infinite when nothing was picked; isfinite below tests for that.
    for (const Trace_Pick& pick : picks.traces)
        if (pick.picked) earliest_pick = std::min(earliest_pick, pick.time);

    // A trace's samples in the record's units, in a buffer used again and again.
    auto samples_of = [&](std::size_t i, std::vector<float>& buffer) {
        const Trace_Block& t = record.traces[i];
        buffer.resize(t.number_of_samples);
        t.copy_decoded_samples_as_float(buffer.data(), amplitude_factor(t));
    };
    std::vector<Trace_Look> looks(n);
    std::vector<float> s;
    bool any_pick = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Trace_Block& t = record.traces[i];
        Trace_Look& look = looks[i];
        samples_of(i, s);
        look.samples = s.size();
        // The RMS and whether every sample is the same, in one pass.
        double squares = 0.0;
        // A trace whose samples are all equal is dead whatever its level, and so is an empty one,
        // for which equal is never cleared.
        bool equal = true;
        const float first_sample = s.empty() ? 0.0f : s.front();
        for (const float v : s) {
            squares += static_cast<double>(v) * v;
            equal = equal && v == first_sample;
        }
        look.rms = s.empty() ? 0.0 : std::sqrt(squares / static_cast<double>(s.size()));
        look.dead = equal;
        // Skipped for a flat trace, whose whole length would count as one run at the peak.
        if (!look.dead) look.clip = longest_peak_run(t, s);
        const Sample_Time st = sample_time(t, pretrigger);
        // The first sample at or after time 0.
        std::size_t zero = 0;
        // A first sample at -0.01 s with an interval of 0.0005 s puts time 0 at sample 20. The
        // small subtraction keeps a quotient just above 20 through rounding from becoming 21. The
        // result stops at the trace's end.
        if (st.has_interval && st.first < 0.0)
            zero = std::min(s.size(), static_cast<std::size_t>(std::ceil(-st.first / st.interval - 1e-9)));
        const Trace_Pick& pick = picks.traces[i];
        // The default noise window is the first tenth of the samples from time 0: with 2000
        // samples and time 0 at sample 20 it is 20 to 218, end excluded.
        std::size_t noise_end = zero + (s.size() - zero) / 10;
        if (st.has_interval && std::isfinite(earliest_pick)) {
            const double k = std::floor((earliest_pick - st.first) / st.interval);
            // Shortens the window only, and only when at least 4 samples remain from time 0.
            if (k >= static_cast<double>(zero + 4) && k < static_cast<double>(noise_end)) noise_end = static_cast<std::size_t>(k);
        }
        if (pick.picked && st.has_interval) {
            const double k = std::round((pick.time - st.first) / st.interval);
            // A pick that falls outside the trace's samples is dropped, and the trace goes on as
            // unpicked.
            if (k >= 0.0 && k < static_cast<double>(s.size())) {
                look.picked = true;
                any_pick = true;
                look.pick = static_cast<std::size_t>(k);
                // At 0.25 ms this is 40 samples; at 1 ms 10 ms would be only 10, so the minimum of
                // 20 applies. A window near the end of the trace is cut there.
                const std::size_t arrival =
                    std::max(arrival_samples, static_cast<std::size_t>(std::lround(arrival_seconds / st.interval)));
                look.window.assign(s.begin() + static_cast<std::ptrdiff_t>(look.pick),
                                   s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), look.pick + arrival)));
            }
        }
        // Before a pick, every sample is noise, those recorded before the shot included.
        std::size_t noise_begin = zero;
        // A pick with fewer than 4 samples before it leaves too little to measure, so the window
        // set above is kept.
        if (look.picked && look.pick >= 4) {
            noise_begin = 0;
            noise_end = look.pick;
        }
        look.noise = rms(s.data() + noise_begin, noise_end > noise_begin ? noise_end - noise_begin : 0);
    }

    std::vector<double> all_rms, noises;
    for (const Trace_Look& look : looks) all_rms.push_back(look.rms);
    // The median is taken over every trace, flat ones included.
    const double dead_limit = median(all_rms) * dead_fraction;
    for (Trace_Look& look : looks) {
        if (!look.dead && look.rms < dead_limit) look.dead = true;
        // Dead traces are left out so that their near-zero noise does not pull the noise median
        // down.
        if (!look.dead) noises.push_back(look.noise);
    }
    // With no live trace this is 0, and the noisy test below does not apply.
    const double noise_limit = median(noises) * noise_multiple;

    // Each live trace against the live trace before it: their first arrivals' windows when both
    // are picked, else the whole traces (converted only for such a pair).
    std::vector<std::optional<double>> against_before(n);
    {
        // Here before holds the samples of trace previous only while previous_ready is true;
        // previous equal to n means that no live trace has been met yet.
        std::vector<float> before, current;
        std::size_t previous = n;
        bool previous_ready = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (looks[i].dead) continue;
            bool current_ready = false;
            if (previous < n) {
                const Trace_Look &a = looks[previous], &b = looks[i];
                // Windows starting at each trace's own pick line up the two arrivals, which whole
                // traces would compare at different times.
                if (a.picked && b.picked) {
                    against_before[i] =
                        correlation(a.window.data(), b.window.data(), std::min(a.window.size(), b.window.size()));
                } else {
                    if (!previous_ready) samples_of(previous, before);
                    samples_of(i, current);
                    current_ready = true;
                    against_before[i] = correlation(before.data(), current.data(), std::min(before.size(), current.size()));
                }
            }
            // Hands the converted samples on as the next pair's first trace, so a row of unpicked
            // traces is converted once each.
            if (current_ready) std::swap(before, current);
            previous_ready = current_ready;
            previous = i;
        }
    }

    std::map<long long, std::size_t> channels;
    std::vector<std::pair<Location, std::size_t>> receivers;
    for (std::size_t i = 0; i < n; ++i) {
        const Trace_Block& t = record.traces[i];
        const Trace_Look& look = looks[i];
        const std::size_t trace = i + 1;
        if (look.dead) {
            add(Finding_Kind::dead_trace, trace, Finding_Value::of(look.rms), Finding_Value::of(dead_limit));
        } else {
            if (look.clip >= clip_run)
                add(Finding_Kind::clipped_trace, trace, Finding_Value::of(static_cast<double>(look.clip)),
                    Finding_Value::of(static_cast<double>(clip_run)));
            // Against both neighbours that are alive.
            std::size_t after = i + 1;
            while (after < n && looks[after].dead) ++after;
            // Dead traces are skipped on both sides, so against_before[after] is this trace
            // against its next live neighbour. Both must be there: the first and last live traces
            // are never called reversed.
            if (against_before[i] && after < n && against_before[after]) {
                const double c1 = *against_before[i], c2 = *against_before[after];
                // A single reversed trace disagrees with both neighbours, while each neighbour
                // disagrees only with it and is not reported. The value is the weaker of the two:
                // -0.8 and -0.6 give -0.6.
                if (c1 < 0.0 && c2 < 0.0)
                    add(Finding_Kind::reversed_polarity, trace, Finding_Value::of(std::max(c1, c2)), Finding_Value::of(0.0));
            }
        }
        std::size_t length = 0;
        if (const char* text = t.strings.find("CHANNEL_NUMBER", length)) {
            if (const std::optional<long long> channel = keyword_whole_number(std::string_view(text, length))) {
                // emplace keeps the first trace with a channel number, so the first holder gets no
                // finding and each later one does.
                const auto [at, added] = channels.emplace(*channel, trace);
                if (!added) add(Finding_Kind::duplicate_channel, trace, Finding_Value::of_whole(*channel), Finding_Value());
            }
        }
        const std::optional<Location> receiver = location_keyword(t.strings, "RECEIVER_LOCATION");
        if (!receiver) {
            add(Finding_Kind::missing_receiver_position, trace, Finding_Value(), Finding_Value());
        } else {
            const bool repeated = std::any_of(receivers.begin(), receivers.end(),
                                              [&](const auto& r) { return same_location(r.first, *receiver); });
            if (repeated) add(Finding_Kind::repeated_receiver_position, trace, Finding_Value::of(*receiver), Finding_Value());
            // Repeated positions are kept too, with the trace number that leads back to the
            // trace's pick below.
            receivers.emplace_back(*receiver, trace);
        }
        if (!look.dead && noise_limit > 0.0 && look.noise > noise_limit)
            add(Finding_Kind::noisy_trace, trace, Finding_Value::of(look.noise), Finding_Value::of(noise_limit));
    }
    std::stable_sort(f.trace_findings.begin(), f.trace_findings.end(),
                     [](const Finding& a, const Finding& b) { return a.trace < b.trace; });

    // The trigger, from the picks along the line of the receivers: the line through the first
    // receiver and the one farthest from it.
    if (any_pick && f.sample_interval && receivers.size() >= 2) {
        // Positions become signed distances from the first receiver. When all receivers stand at
        // one place far stays 0 and no trigger is estimated.
        const Location p0 = receivers.front().first;
        double far = 0.0;
        Location direction;
        for (const auto& r : receivers) {
            const double dx = r.first.x - p0.x, dy = r.first.y - p0.y, dz = r.first.z - p0.z;
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d > far) {
                far = d;
                direction = Location{dx / d, dy / d, dz / d};
            }
        }
        if (far > 0.0) {
            // Projects a point on the line: with the farthest receiver 30, 40, 0 from the first,
            // direction is 0.6, 0.8, 0 and a receiver at 15, 20, 0 from it lies at 25.
            auto along = [&](const Location& p) {
                return (p.x - p0.x) * direction.x + (p.y - p0.y) * direction.y + (p.z - p0.z) * direction.z;
            };
            std::vector<double> positions, times;
            for (const auto& r : receivers) {
                const std::size_t i = r.second - 1;
                if (looks[i].dead || !looks[i].picked) continue;
                positions.push_back(along(r.first));
                times.push_back(picks.traces[i].time);
            }
            std::optional<double> source;
            if (f.source) source = along(*f.source);
            f.trigger = first_arrival_trigger(positions, times, source);
            // At an interval of 1 ms the 20 samples win and allow 0.020 s; at 0.25 ms they are
            // 0.005 s, so 0.010 s holds.
            f.trigger_threshold = std::max(trigger_seconds, trigger_samples * *f.sample_interval);
        }
    }
    return f;
}

// Collects the findings about whole records in survey in the order of the checks, sorts them by
// record, then merges in each record's trace findings.
Survey_Report survey_report(std::vector<Record_Facts> records) {
    Survey_Report report;
    std::vector<Finding> survey;
    differ_from_majority<double>(records, Finding_Kind::different_sample_interval,
                                 [](const Record_Facts& r) { return r.sample_interval; }, survey);
    differ_from_majority<long long>(records, Finding_Kind::different_samples, [](const Record_Facts& r) {
        // A record without traces has no sample count or delay to compare, but its trace count of
        // 0 does take part in the comparison below.
        return r.traces ? std::optional<long long>(r.samples) : std::nullopt;
    }, survey);
    differ_from_majority<long long>(records, Finding_Kind::different_traces, [](const Record_Facts& r) {
        return std::optional<long long>(static_cast<long long>(r.traces));
    }, survey);
    differ_from_majority<double>(records, Finding_Kind::different_delay, [](const Record_Facts& r) {
        return r.traces ? std::optional<double>(r.delay) : std::nullopt;
    }, survey);

    // Records are grouped first because every member of a group is reported, the first one
    // included: which of them has the wrong number or position cannot be told from here.
    std::map<long long, std::vector<std::size_t>> shots;
    std::vector<std::pair<Location, std::vector<std::size_t>>> sources;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record_Facts& r = records[i];
        if (!r.readable) continue;
        if (r.shot) shots[*r.shot].push_back(i);
        if (r.source) {
            auto it = std::find_if(sources.begin(), sources.end(),
                                   [&](const auto& s) { return same_location(s.first, *r.source); });
            if (it == sources.end()) sources.emplace_back(*r.source, std::vector<std::size_t>{i});
            else it->second.push_back(i);
        }
    }
    for (const auto& s : shots)
        if (s.second.size() > 1)
            for (std::size_t i : s.second)
                survey.push_back(Finding{Finding_Kind::duplicate_shot_number, i, 0, Finding_Value::of_whole(s.first), {}});
    for (const auto& s : sources)
        if (s.second.size() > 1)
            for (std::size_t i : s.second)
                survey.push_back(Finding{Finding_Kind::duplicate_source_position, i, 0, Finding_Value::of(s.first), {}});

    // Time order: by shot number when every timed record has a shot number of its own, else in
    // list order.
    std::vector<std::pair<std::size_t, double>> timed;
    // Cleared by a timed record with no shot number or with one already seen, since the numbers
    // then give no clear order. Records whose date or time cannot be read are left out and do not
    // affect it.
    bool all_numbered = true;
    std::set<long long> numbers;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record_Facts& r = records[i];
        if (!r.readable || !r.date || !r.time) continue;
        if (const std::optional<double> t = acquisition_seconds(*r.date, *r.time)) {
            timed.emplace_back(i, *t);
            all_numbered = all_numbered && r.shot.has_value() && numbers.insert(*r.shot).second;
        }
    }
    if (all_numbered)
        std::stable_sort(timed.begin(), timed.end(),
                         [&](const auto& a, const auto& b) { return *records[a.first].shot < *records[b.first].shot; });
    // Each record is compared with the one just before it, and the value is the step back in
    // seconds: times 100, 90, 95 report only the second, with -10.
    for (std::size_t k = 1; k < timed.size(); ++k)
        if (timed[k].second < timed[k - 1].second)
            survey.push_back(Finding{Finding_Kind::out_of_time_order, timed[k].first, 0,
                                     Finding_Value::of(timed[k].second - timed[k - 1].second), Finding_Value::of(0.0)});

    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record_Facts& r = records[i];
        if (!r.readable)
            survey.push_back(Finding{Finding_Kind::unreadable, i, 0, Finding_Value::of(r.message), {}});
        else if (r.trigger && std::fabs(*r.trigger) > r.trigger_threshold)
            survey.push_back(Finding{Finding_Kind::trigger_time, i, 0, Finding_Value::of(*r.trigger),
                                     Finding_Value::of(r.trigger_threshold)});
    }
    // The merge below moves through survey once, so the findings must be in record order; within a
    // record they follow the order of the kinds.
    std::stable_sort(survey.begin(), survey.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.record, a.kind) < std::tie(b.record, b.kind);
    });

    std::size_t next = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        while (next < survey.size() && survey[next].record == i) report.findings.push_back(survey[next++]);
        for (Finding& finding : records[i].trace_findings) {
            // The place in this list replaces the index given to check_record, so the findings
            // match report.records.
            finding.record = i;
            report.findings.push_back(finding);
        }
        // The findings now live in the report; clearing them keeps the records from holding a
        // second copy.
        records[i].trace_findings.clear();
    }
    for (const Finding& finding : report.findings) ++report.counts[static_cast<std::size_t>(finding.kind)];
    report.records = std::move(records);
    return report;
}
