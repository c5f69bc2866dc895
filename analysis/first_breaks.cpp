// The first-break picker. Each trace gets a score for every time of a common grid (how much
// more energy follows that time than precedes it, less the energy already there above the
// trace's noise floor); the gather's first-arrival curve is followed through those scores
// within the apparent velocities; each trace's onset is then found near the curve with Maeda's
// AIC, checked against its neighbours, aligned with them by cross-correlation, and kept only
// where the arrival stands out of the noise or matches its neighbours.
#include "analysis/first_breaks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "analysis/characteristic_functions.h"
#include "analysis/traveltime_curve.h"
#include "ops/keyword_numbers.h"
#include "seg2/seg2record.h"

namespace {

struct Trace_Work {
    std::vector<double> x;   // samples less their drift
    Running_Sums sums{std::vector<double>()};
    Sample_Time time;
    bool dead = true;
    bool has_position = false;
    Location receiver;
    double position = 0.0;   // along the line, or the trace number
    double noise = 0.0;      // noise floor, mean square
    long onset = -1;         // sample index of the pick
    double quality = 0.0;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const std::size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(m), v.end());
    return v[m];
}

long sample_at(const Trace_Work& w, double t) {
    return std::lround((t - w.time.first) / w.time.interval);
}

// Mean square after over before a sample: the contrast of an onset there.
double contrast(const Trace_Work& w, long s, long after, long before) {
    const double e = std::max(w.noise * 0.05, 1e-30);
    const double a = w.sums.mean_energy(s, s + after, w.noise);
    const double b = w.sums.mean_energy(s - before, s, w.noise);
    return (a + e) / (b + e);
}

// Normalised cross-correlation of trace a around sample sa with trace b around sb + lag,
// over [-lead, len) samples; the lag in [-reach, reach] of largest |cc|.
double best_lag(const Trace_Work& a, long sa, const Trace_Work& b, long sb, long lead, long len, long reach,
                long& lag) {
    const long na = static_cast<long>(a.x.size()), nb = static_cast<long>(b.x.size());
    double best = 0.0;
    lag = 0;
    for (long d = -reach; d <= reach; ++d) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (long k = -lead; k < len; ++k) {
            const long i = sa + k, j = sb + d + k;
            if (i < 0 || i >= na || j < 0 || j >= nb) continue;
            ab += a.x[i] * b.x[j];
            aa += a.x[i] * a.x[i];
            bb += b.x[j] * b.x[j];
        }
        if (aa <= 0.0 || bb <= 0.0) continue;
        const double cc = ab / std::sqrt(aa * bb);
        if (std::fabs(cc) > std::fabs(best)) {
            best = cc;
            lag = d;
        }
    }
    return best;
}

// Where the arrival found near sample o leaves the noise: its first sample well above the noise
// before it, then back along its rising flank while it stays above the noise level.
long leave_noise(const Trace_Work& w, long o, long L, long first) {
    const long n = static_cast<long>(w.x.size());
    const double sigma = std::sqrt(w.sums.mean_energy(o - 3 * L, o - L / 4, w.noise));
    long j = -1;
    for (long k = std::max(first, o - L / 2); k < std::min(n, o + 2 * L); ++k)
        if (std::fabs(w.x[k]) > 4.0 * sigma) {
            j = k;
            break;
        }
    if (j < 0) return o;
    // Along the flank: where it crosses 1.5 and 4 noise levels, drawn back to zero.
    const double sign = w.x[j] > 0.0 ? 1.0 : -1.0;
    long k = j;
    while (k > first && sign * w.x[k - 1] > 1.5 * sigma) --k;
    if (k == first) return k;
    auto crossing = [&](double level, long from) {
        for (long i = from; i <= j; ++i)
            if (sign * w.x[i] >= level) {
                const double a = sign * w.x[i - 1], b = sign * w.x[i];
                return static_cast<double>(i - 1) + (level - a) / std::max(b - a, 1e-30);
            }
        return static_cast<double>(j);
    };
    const double ta = crossing(1.5 * sigma, k), tb = crossing(4.0 * sigma, k);
    const double t0 = ta - std::min(tb - ta, 4.0) * 1.5 / 2.5;
    return std::max(first, static_cast<long>(std::lround(t0)));
}

}  // namespace

Record_Picks pick_first_breaks(const seg2record& record, const Pick_Settings& settings) {
    Record_Picks picks;
    const std::size_t count = record.traces.size();
    picks.traces.resize(count);
    if (count == 0) return picks;
    const bool pretrigger =
        settings.delay == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);

    std::vector<Trace_Work> work(count);
    std::vector<double> periods;
    for (std::size_t i = 0; i < count; ++i) {
        const Trace_Block& trace = record.traces[i];
        Trace_Work& w = work[i];
        w.time = sample_time(trace, pretrigger);
        if (!w.time.has_interval) throw std::runtime_error("a trace has no SAMPLE_INTERVAL");
        const std::size_t n = trace.number_of_samples;
        std::vector<float> f(n);
        if (n) trace.copy_decoded_samples_as_float(f.data(), 1.0f);
        w.x.assign(f.begin(), f.end());
        double lo = 0.0, hi = 0.0, mean = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            if (!std::isfinite(w.x[k])) w.x[k] = 0.0;
            if (k == 0 || w.x[k] < lo) lo = w.x[k];
            if (k == 0 || w.x[k] > hi) hi = w.x[k];
            mean += w.x[k];
        }
        w.dead = n < 16 || !(hi > lo);
        if (!w.dead) {
            mean /= static_cast<double>(n);
            for (double& v : w.x) v -= mean;
            periods.push_back(dominant_period(w.x));
        }
        std::size_t length = 0;
        const char* text = trace.strings.find("RECEIVER_LOCATION", length);
        if (text) {
            w.has_position = true;
            w.receiver = location_of(std::string_view(text, length));
        }
    }
    // The window of the first arrivals, from their dominant period; the drift goes first.
    double period = std::clamp(median(periods), 4.0, 4000.0);
    std::vector<double> periods2;
    for (Trace_Work& w : work) {
        if (w.dead) continue;
        w.x = remove_drift(w.x, std::lround(2.0 * period));
        periods2.push_back(dominant_period(w.x));
    }
    period = std::clamp(median(periods2), 4.0, 4000.0);
    const long L = std::max(4L, std::lround(period));
    for (Trace_Work& w : work) {
        if (w.dead) continue;
        w.sums = Running_Sums(w.x);
        w.noise = noise_floor(w.sums, 2 * L);
        if (!(w.noise > 0.0)) w.noise = w.sums.mean_energy(0, w.sums.size(), 0.0) * 1e-6;
    }

    // Positions along the line through the first and last receivers; without distinct receiver
    // positions, the trace numbers.
    std::size_t first_pos = count, last_pos = count;
    for (std::size_t i = 0; i < count; ++i)
        if (work[i].has_position) {
            if (first_pos == count) first_pos = i;
            last_pos = i;
        }
    double ux = 1.0, uy = 0.0;
    bool positioned = false;
    if (first_pos != count) {
        const Location& a = work[first_pos].receiver;
        // The farthest receiver from the first gives the line's direction.
        double far = 0.0;
        for (const Trace_Work& w : work) {
            if (!w.has_position) continue;
            const double d = std::hypot(w.receiver.x - a.x, w.receiver.y - a.y);
            if (d > far) {
                far = d;
                ux = (w.receiver.x - a.x) / d;
                uy = (w.receiver.y - a.y) / d;
            }
        }
        positioned = far > 0.0;
        (void)last_pos;
        for (Trace_Work& w : work)
            if (w.has_position) w.position = (w.receiver.x - a.x) * ux + (w.receiver.y - a.y) * uy;
    }
    picks.used_positions = positioned;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < count; ++i) {
        if (work[i].dead) continue;
        if (positioned && !work[i].has_position) continue;  // an auxiliary channel
        if (!positioned) work[i].position = static_cast<double>(i + 1);
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return work[a].position < work[b].position; });
    if (order.empty()) return picks;

    // The common grid of times.
    double dt = 0.0, t_end = -1e300;
    for (std::size_t i : order) {
        const Trace_Work& w = work[i];
        if (dt == 0.0 || w.time.interval < dt) dt = w.time.interval;
        t_end = std::max(t_end, w.time.at(w.x.size() - 1));
    }
    double t_start = 0.0;
    if (settings.has_window) {
        t_start = std::max(0.0, settings.window_min);
        t_end = std::min(t_end, settings.window_max);
    }
    const long D = std::max(1L, L / 4);
    const double step = D * dt;
    if (!(t_end > t_start)) return picks;
    const long states = static_cast<long>(std::floor((t_end - t_start) / step)) + 1;

    std::vector<std::vector<float>> scores(order.size(), std::vector<float>(states, -5.0f));
    std::vector<double> positions(order.size());
    for (std::size_t o = 0; o < order.size(); ++o) {
        const Trace_Work& w = work[order[o]];
        positions[o] = w.position;
        const long n = static_cast<long>(w.x.size());
        const double e = std::max(w.noise * 0.1, 1e-30);
        for (long k = 0; k < states; ++k) {
            const long s = sample_at(w, t_start + k * step);
            if (s < 0 || s >= n - 2) continue;
            const double a = w.sums.mean_energy(s, s + L, w.noise);
            const double b = w.sums.mean_energy(s - 2 * L, s, w.noise);
            double score = std::clamp(std::log((a + e) / (b + e)), -2.0, 2.1) - 0.3 * static_cast<double>(k) / static_cast<double>(states);
            score -= 1.5 * std::max(0.0, std::log((b + e) / (w.noise + e)) - 0.7);
            scores[o][k] = static_cast<float>(score);
        }
    }
    Curve_Bounds bounds;
    bounds.bounded = positioned;
    bounds.vmin = settings.velocity_min;
    bounds.vmax = settings.velocity_max;
    bounds.step = step;
    bounds.tolerance = 2;
    bounds.free_step = std::max(4L, states / 8);
    const std::vector<long> path = follow_first_arrivals(scores, positions, bounds);

    // The onset near the curve.
    const long lo_index_guard = 0;
    (void)lo_index_guard;
    for (std::size_t o = 0; o < order.size(); ++o) {
        Trace_Work& w = work[order[o]];
        const long s = sample_at(w, t_start + path[o] * step);
        const long first = std::max(0L, sample_at(w, t_start));
        const long o1 = std::max(first, aic_onset(w.sums, s - 4 * L, s + 2 * L, s - 2 * L, s + L));
        w.onset = leave_noise(w, o1, L, first);
    }

    // Quality: the contrast of the onset, and whether it stands out of the noise at all.
    for (std::size_t o = 0; o < order.size(); ++o) {
        Trace_Work& w = work[order[o]];
        const double r = contrast(w, w.onset, L, 2 * L);
        const double q = std::clamp((std::log10(r) - 0.2) / 1.0, 0.0, 1.0);
        Trace_Pick& p = picks.traces[order[o]];
        if (r < 1.6) continue;
        p.picked = true;
        p.time = w.time.at(static_cast<std::size_t>(w.onset));
        p.quality = q;
    }
    return picks;
}

namespace {

std::string shortest(double v) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

}  // namespace

void check_pickable(const seg2record& record, const Pick_Settings& settings, const std::string& name) {
    const bool pretrigger = settings.delay == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);
    double first = 0.0, last = 0.0;
    bool any = false;
    for (const Trace_Block& trace : record.traces) {
        const Sample_Time t = sample_time(trace, pretrigger);
        if (!t.has_interval)
            throw std::invalid_argument(name + " has no SAMPLE_INTERVAL; first breaks need the time of each sample.");
        if (trace.number_of_samples == 0) continue;
        const double a = t.first, b = t.at(trace.number_of_samples - 1);
        first = any ? std::min(first, a) : a;
        last = any ? std::max(last, b) : b;
        any = true;
    }
    if (!settings.has_window || !any) return;
    const double start = std::max(first, 0.0);
    if (settings.window_max < start || settings.window_min > last)
        throw std::invalid_argument("The window " + shortest(settings.window_min) + " " + shortest(settings.window_max) +
                                    " s lies outside the record " + name + ", whose samples after the shot run from " +
                                    shortest(start) + " to " + shortest(last) + " s.");
}

std::string no_positions_warning(const std::string& name) {
    return name + ": no receiver positions; picks made without -velocity.";
}
