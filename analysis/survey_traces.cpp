// The checks of one record's traces: dead, clipped, bad samples, duplicate channels, missing
// and repeated receiver positions, and what the line and channel checks need of each trace
// (its first break, whether it is reversed against its neighbours, its noise before the first
// arrival against the other channels').
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>

#include "analysis/first_breaks.h"
#include "analysis/survey_checks.h"
#include "analysis/survey_parts.h"
#include "ops/keyword_numbers.h"
#include "ops/shot_number.h"
#include "seg2/seg2record.h"

namespace {

using namespace survey_limits;

// The first arrival's window: this long after the pick, and at least this many samples.
constexpr double arrival_seconds = 0.010;
constexpr std::size_t arrival_samples = 20;

std::optional<std::string> text_keyword(const String_Block& strings, const char* keyword) {
    std::size_t length = 0;
    const char* text = strings.find(keyword, length);
    if (!text) return std::nullopt;
    return trim_blanks(std::string(text, length), "b");
}

std::optional<Location> location_keyword(const String_Block& strings, const char* keyword) {
    std::size_t length = 0;
    const char* text = strings.find(keyword, length);
    if (!text) return std::nullopt;
    return location_of(std::string_view(text, length));
}

double distance(const Location& a, const Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The samples' factor to the record's units: DESCALING_FACTOR (1 when missing) over STACK.
float amplitude_factor(const Trace_Block& trace) {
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

// The samples that are not finite numbers (only the floating-point formats can hold them): an
// exponent of all ones, counted on the bits so that the loop vectorizes.
std::size_t bad_sample_count(const Trace_Block& t) {
    auto count = [&](const auto& s, auto bits, auto exponent) {
        using Bits = decltype(bits);
        const std::size_t n = std::min<std::size_t>(t.number_of_samples, s.size());
        std::size_t bad = 0;
        for (std::size_t i = 0; i < n; ++i) {
            Bits b;
            std::memcpy(&b, &s[i], sizeof b);
            bad += (b & exponent) == exponent ? 1 : 0;
        }
        return bad;
    };
    if (t.data_format == 4) return count(t.samples_float32, std::uint32_t{}, std::uint32_t{0x7F800000u});
    if (t.data_format == 5) return count(t.samples_float64, std::uint64_t{}, std::uint64_t{0x7FF0000000000000ull});
    return 0;
}

// The longest run of samples at the trace's largest magnitude.
template <typename Samples>
std::size_t longest_peak_run(const Samples& s, std::size_t n) {
    using T = typename Samples::value_type;
    n = std::min(n, s.size());
    using Magnitude = typename std::conditional<(sizeof(T) < 4 || std::is_floating_point<T>::value) && sizeof(T) <= 4,
                                                float, double>::type;
    Magnitude peak = 0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, static_cast<Magnitude>(std::fabs(static_cast<Magnitude>(s[i]))));
    if (peak == 0) return 0;
    std::size_t best = 0, run = 0;
    for (std::size_t i = 0; i < n; ++i) {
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
        run = at_limit && (run == 0 || s[i] == s[i - 1]) ? run + 1 : at_limit ? 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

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
    const double m = static_cast<double>(n);
    ab -= sa * sb / m;
    aa -= sa * sa / m;
    bb -= sb * sb / m;
    if (!(aa > 0.0) || !(bb > 0.0)) return 0.0;
    return ab / std::sqrt(aa * bb);
}

// What the trace checks keep of one trace.
struct Trace_Look {
    std::vector<float> window;    // the first arrival's window, in the record's units
    std::size_t bad = 0;          // samples that are not finite
    std::size_t clip = 0;         // the longest run at the largest magnitude
    bool dead = false;
    double rms = 0.0;
    double noise = 0.0;
    bool picked = false;
    std::size_t pick = 0;         // sample index of the first break
};

std::string unit_of(const seg2record& record) {
    std::optional<std::string> units = text_keyword(record.strings, "UNITS");
    if (!units) return "";
    std::string u;
    for (char c : *units) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == "METERS" || u == "METRES" || u == "METER" || u == "METRE" || u == "M") return "m";
    if (u == "FEET" || u == "FOOT" || u == "FT") return "ft";
    return "";
}

// The median of the sorted values without one instance of `v` (one of them).
double median_without(const std::vector<double>& sorted, double v) {
    if (sorted.size() < 2) return 0.0;
    const std::size_t skip = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
    const std::size_t m = sorted.size() - 1;
    auto at = [&](std::size_t k) { return sorted[k < skip ? k : k + 1]; };
    return m % 2 == 1 ? at(m / 2) : (at(m / 2 - 1) + at(m / 2)) / 2.0;
}

}  // namespace

double median_of(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); }), v.end());
    if (v.empty()) return 0.0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2 == 1) return upper;
    return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)) + upper) / 2.0;
}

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

Record_Facts check_record(const seg2record& record, const std::string& file, std::size_t index, Delay_Reading delay) {
    Record_Facts f;
    f.file = file;
    f.readable = true;
    f.shot = record_shot_number(record);
    f.date = text_keyword(record.strings, "ACQUISITION_DATE");
    f.time = text_keyword(record.strings, "ACQUISITION_TIME");
    f.instrument = text_keyword(record.strings, "INSTRUMENT");
    f.unit = unit_of(record);
    const std::size_t n = record.traces.size();
    f.traces = n;
    f.settings[setting_count - 1] = std::to_string(n);
    if (n == 0) return f;
    const bool pretrigger = delay == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);
    const Trace_Block& first = record.traces.front();
    f.samples = first.number_of_samples;
    f.source = location_keyword(first.strings, "SOURCE_LOCATION");
    const Sample_Time first_time = sample_time(first, pretrigger);
    if (first_time.has_interval) f.sample_interval = first_time.interval;
    f.delay = first_time.first;
    for (std::size_t k = 0; k + 1 < setting_count; ++k) {
        if (k == 1) {
            f.settings[k] = std::to_string(first.number_of_samples);
            continue;
        }
        f.settings[k] = text_keyword(first.strings, setting_names[k]);
        if (!f.settings[k]) f.settings[k] = text_keyword(record.strings, setting_names[k]);
    }

    Pick_Settings settings;
    settings.delay = delay;
    Record_Picks picks;
    try {
        picks = pick_first_breaks(record, settings);
    } catch (const std::exception&) {
        picks.traces.clear();  // no sample interval: the fixed windows stand in
    }
    picks.traces.resize(n);

    auto add = [&](Finding_Kind kind, std::size_t trace, Finding_Value value, Finding_Value threshold) {
        Finding finding{kind, index, trace, std::nullopt, std::string(), std::move(value), std::move(threshold)};
        f.trace_findings.push_back(std::move(finding));
    };

    // No first arrival comes before the record's earliest pick: a trace without a pick has its
    // noise window end there, where that is before the end of the record's first tenth.
    double earliest_pick = std::numeric_limits<double>::infinity();
    for (const Trace_Pick& pick : picks.traces)
        if (pick.picked && std::isfinite(pick.time)) earliest_pick = std::min(earliest_pick, pick.time);

    // A trace's samples in the record's units, in a buffer used again and again.
    auto samples_of = [&](std::size_t i, std::vector<float>& buffer) {
        const Trace_Block& t = record.traces[i];
        buffer.resize(t.number_of_samples);
        t.copy_decoded_samples_as_float(buffer.data(), amplitude_factor(t));
    };
    std::vector<Trace_Look> looks(n);
    std::vector<float> s;
    for (std::size_t i = 0; i < n; ++i) {
        const Trace_Block& t = record.traces[i];
        Trace_Look& look = looks[i];
        look.bad = bad_sample_count(t);
        if (look.bad > 0) continue;  // a finding of its own; no other measure means anything
        samples_of(i, s);
        // The RMS and whether every sample is the same, in one pass.
        double squares = 0.0;
        bool equal = true;
        const float first_sample = s.empty() ? 0.0f : s.front();
        for (const float v : s) {
            squares += static_cast<double>(v) * v;
            equal = equal && v == first_sample;
        }
        look.rms = s.empty() ? 0.0 : std::sqrt(squares / static_cast<double>(s.size()));
        look.dead = equal;
        if (!look.dead) look.clip = longest_peak_run(t, s);
        const Sample_Time st = sample_time(t, pretrigger);
        // The first sample at or after time 0.
        std::size_t zero = 0;
        if (st.has_interval && st.first < 0.0)
            zero = std::min(s.size(), static_cast<std::size_t>(std::ceil(-st.first / st.interval - 1e-9)));
        const Trace_Pick& pick = picks.traces[i];
        std::size_t noise_end = zero + (s.size() - zero) / 10;
        if (st.has_interval && std::isfinite(earliest_pick)) {
            const double k = std::floor((earliest_pick - st.first) / st.interval);
            if (k >= static_cast<double>(zero + 4) && k < static_cast<double>(noise_end)) noise_end = static_cast<std::size_t>(k);
        }
        if (pick.picked && st.has_interval && std::isfinite(pick.time)) {
            const double k = std::round((pick.time - st.first) / st.interval);
            if (k >= 0.0 && k < static_cast<double>(s.size())) {
                look.picked = true;
                look.pick = static_cast<std::size_t>(k);
                const std::size_t arrival =
                    std::max(arrival_samples, static_cast<std::size_t>(std::lround(arrival_seconds / st.interval)));
                look.window.assign(s.begin() + static_cast<std::ptrdiff_t>(look.pick),
                                   s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), look.pick + arrival)));
            }
        }
        // Before a pick, every sample is noise, those recorded before the shot included.
        std::size_t noise_begin = zero;
        if (look.picked && look.pick >= 4) {
            noise_begin = 0;
            noise_end = look.pick;
        }
        look.noise = rms(s.data() + noise_begin, noise_end > noise_begin ? noise_end - noise_begin : 0);
    }

    // The medians over the traces whose samples are all numbers.
    std::vector<double> all_rms;
    for (const Trace_Look& look : looks)
        if (look.bad == 0) all_rms.push_back(look.rms);
    const double dead_limit = median_of(all_rms) * dead_fraction;
    for (Trace_Look& look : looks)
        if (look.bad == 0 && !look.dead && look.rms < dead_limit) look.dead = true;
    auto live = [&](std::size_t i) { return looks[i].bad == 0 && !looks[i].dead; };

    // Each live trace against the live trace before it: their first arrivals' windows when both
    // are picked, else the whole traces (converted only for such a pair).
    std::vector<std::optional<double>> against_before(n);
    {
        std::vector<float> before, current;
        std::size_t previous = n;
        bool previous_ready = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!live(i)) continue;
            bool current_ready = false;
            if (previous < n) {
                const Trace_Look &a = looks[previous], &b = looks[i];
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
            if (current_ready) std::swap(before, current);
            previous_ready = current_ready;
            previous = i;
        }
    }

    // Receiver positions: the spread's length, for the traces judged by the channel checks.
    f.evidence.resize(n);
    std::size_t positioned = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Trace_Evidence& e = f.evidence[i];
        const Trace_Block& t = record.traces[i];
        e.receiver = location_keyword(t.strings, "RECEIVER_LOCATION");
        if (e.receiver) ++positioned;
        e.channel = static_cast<long long>(i + 1);
        std::size_t length = 0;
        if (const char* text = t.strings.find("CHANNEL_NUMBER", length))
            if (const std::optional<long long> channel = keyword_whole_number(std::string_view(text, length)))
                e.channel = *channel;
    }
    // The spread's length: the farthest receiver from the one farthest from the first (exact for
    // a straight line of receivers, in two passes).
    double spread = 0.0;
    auto farthest_from = [&](const Location& from) {
        const Location* far = &from;
        double d = 0.0;
        for (const Trace_Evidence& e : f.evidence)
            if (e.receiver && distance(from, *e.receiver) > d) {
                d = distance(from, *e.receiver);
                far = &*e.receiver;
            }
        spread = std::max(spread, d);
        return *far;
    };
    for (const Trace_Evidence& e : f.evidence)
        if (e.receiver) {
            farthest_from(farthest_from(*e.receiver));
            break;
        }
    const double metre = f.unit == "ft" ? 1.0 / 0.3048 : 1.0;
    const double judged_from = std::max(judged_spread_fraction * spread, judged_distance * metre);

    std::vector<double> sorted_noises;
    for (std::size_t i = 0; i < n; ++i)
        if (live(i) && std::isfinite(looks[i].noise)) sorted_noises.push_back(looks[i].noise);
    std::sort(sorted_noises.begin(), sorted_noises.end());

    std::map<long long, std::size_t> channels;
    std::set<std::tuple<double, double, double>> receivers;  // the positions of the traces before
    for (std::size_t i = 0; i < n; ++i) {
        const Trace_Block& t = record.traces[i];
        const Trace_Look& look = looks[i];
        Trace_Evidence& e = f.evidence[i];
        const std::size_t trace = i + 1;
        e.live = live(i);
        if (look.bad > 0) {
            add(Finding_Kind::bad_samples, trace, Finding_Value::of_whole(static_cast<long long>(look.bad)), Finding_Value());
        } else if (look.dead) {
            add(Finding_Kind::dead_trace, trace, Finding_Value::of(look.rms), Finding_Value::of(dead_limit));
        } else {
            if (look.clip >= clip_run)
                add(Finding_Kind::clipped_trace, trace, Finding_Value::of(static_cast<double>(look.clip)),
                    Finding_Value::of(static_cast<double>(clip_run)));
            e.picked = look.picked;
            if (look.picked) e.pick = picks.traces[i].time;
            e.judged = !f.source || !e.receiver || distance(*f.source, *e.receiver) > judged_from;
            // Against both neighbours that are alive.
            std::size_t after = i + 1;
            while (after < n && !live(after)) ++after;
            if (against_before[i] && after < n && against_before[after])
                e.reversed = *against_before[i] < 0.0 && *against_before[after] < 0.0;
            // Against the median of the other live channels.
            const double typical = median_without(sorted_noises, look.noise);
            e.noise_ratio = typical > 0.0 ? look.noise / typical : 0.0;
        }
        std::size_t length = 0;
        if (const char* text = t.strings.find("CHANNEL_NUMBER", length)) {
            if (const std::optional<long long> channel = keyword_whole_number(std::string_view(text, length))) {
                const auto [at, added] = channels.emplace(*channel, trace);
                if (!added) add(Finding_Kind::duplicate_channel, trace, Finding_Value::of_whole(*channel), Finding_Value());
            }
        }
        if (!e.receiver) {
            // A record whose traces all lack positions is one finding (below).
            if (positioned > 0) add(Finding_Kind::missing_receiver_position, trace, Finding_Value(), Finding_Value());
        } else {
            // (A position that is no number repeats none.)
            const bool numbers = std::isfinite(e.receiver->x) && std::isfinite(e.receiver->y) && std::isfinite(e.receiver->z);
            const bool repeated = numbers && !receivers.emplace(e.receiver->x, e.receiver->y, e.receiver->z).second;
            if (repeated) add(Finding_Kind::repeated_receiver_position, trace, Finding_Value::of(*e.receiver), Finding_Value());
        }
    }
    if (positioned == 0)
        add(Finding_Kind::missing_receiver_position, 0, Finding_Value::of_whole(static_cast<long long>(n)), Finding_Value());
    std::stable_sort(f.trace_findings.begin(), f.trace_findings.end(),
                     [](const Finding& a, const Finding& b) { return a.trace < b.trace; });
    return f;
}
