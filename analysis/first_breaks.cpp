// The first-break picker. Each trace is freed of drift by a causal filter; each time of a grid
// of a quarter period gets a score (how much more energy follows it than precedes it, less a
// cost for an earlier event well above the noise); the gather's first-arrival curve is
// followed through the scores within the apparent velocities, its apex where the arrivals put
// it, and a weaker curve wholly ahead of it taken when it holds clear onsets. Near the curve,
// each trace's onset comes from Maeda's AIC and the arrival's first flank; picks off their
// neighbours' line are picked again near it; the onsets and the neighbours' cross-correlation
// lags are fitted together by least squares. Dead, auxiliary and noise-only traces get none.
#include "analysis/first_breaks.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "analysis/arrival_envelope.h"
#include "analysis/characteristic_functions.h"
#include "analysis/line_picks.h"
#include "analysis/main_phase.h"
#include "analysis/onset_scores.h"
#include "analysis/trace_conditioning.h"
#include "analysis/traveltime_curve.h"
#include "ops/keyword_numbers.h"
#include "ops/number_text.h"
#include "seg2/seg2record.h"

using namespace onset_scores;

namespace {

// The picker's constants (found on the picking benchmark's tuning gathers, bench/picking).
// A pick is kept when its contrast (energy after over before) reaches KEEP_R, or 1.6 with a
// neighbour matching it to a correlation of KEEP_C.
constexpr double KEEP_R = 4.0, KEEP_C = 0.6;
// Neighbours correlated to LINK_MIN or better pull their time difference with weight LINK_K cc^2.
constexpr double LINK_MIN = 0.935, LINK_K = 0.15;
// A trace with less than DEAD_RATIO of its neighbours' energy is a dead channel, unless a block of
// it reaches DEAD_RANGE times its own noise floor (an arrival 12 dB out of its noise).
constexpr double DEAD_RATIO = 0.02, DEAD_RANGE = 16.0;
// A curve wholly ahead of the found one replaces it when its mean score reaches EARLY_MEAN.
constexpr int EARLY_ROUNDS = 1;
constexpr double EARLY_MEAN = 1.5;
// Outliers: picked again once when off the prediction of the pair across by more than OUTLIER_L windows.
constexpr int OUTLIER_SWEEPS = 1;
constexpr double OUTLIER_L = 0.5;
constexpr std::size_t OUTLIER_N = 3;
// Later than the line on from the nearer traces (through CONCAVE_SPAN + 1 picks) by CONCAVE_L
// windows, from CONCAVE_FROM traces off the apex: an onset near the line is taken when its
// contrast is CONCAVE_R of the pick's.
constexpr long CONCAVE_FROM = 3, CONCAVE_SPAN = 2;
// A pick far later than the line (CONCAVE_FAR reaches) gives way to an onset near the line of
// contrast CONCAVE_ABS, however loud the later wave.
constexpr double CONCAVE_ABS = 3.0, CONCAVE_FAR = 2.0;
// A pick kept more than OFF_LINE_FAR reaches later than that line has its quality scaled by OFF_LINE_Q.
constexpr double OFF_LINE_FAR = 2.0, OFF_LINE_Q = 0.4;
// A pick that every line through its neighbours misses by ISOLATED_L windows on the same side
// has its quality scaled by ISOLATED_Q.
constexpr double ISOLATED_L = 0.5, ISOLATED_Q = 0.5;
constexpr double CONCAVE_L = 0.41, CONCAVE_R = 2.0, CONCAVE_C = 0.77, CONCAVE_WEAK = 16.0, CONCAVE_K = 2.0;
// An earlier block PRIOR_T times the noise floor costs PRIOR_W per e-fold beyond.
constexpr double PRIOR_W = 2.5, PRIOR_T = 6.0;
// The speed of sound in air, m/s (from -20 to +35 degrees C), and the error of a pick, s.
constexpr double SOUND_SLOW = 320.0, SOUND_FAST = 352.0, AIR_TOLERANCE = 0.002;
// The move-out from one trace to the next at the speed of sound, within this many samples.
constexpr double AIR_STEP_SAMPLES = 2.0;
// The air wave is told by its move-out over a run of at least AIR_RUN traces.
constexpr std::size_t AIR_RUN = 4;
// The ground wave after the air wave: AIR_STRONGER times its energy, and a period no less than
// AIR_PERIOD of the air wave's.
constexpr double AIR_STRONGER = 16.0, AIR_PERIOD = 2.0, AIR_SWING = 3.0;
// The air wave is sharper than the ground's first arrivals: a period at most AIR_SHARP of theirs
// (the ground wave after it has at least AIR_PERIOD times its period).
constexpr double AIR_SHARP = 0.5;
// A pick kept as a guess: its onset brings more energy than went before it (a contrast of at
// least WEAK_CONTRAST, the least an onset is), its quality scaled by WEAK_Q.
constexpr double WEAK_CONTRAST = 1.0, WEAK_Q = 0.25;
// A pick whose onset moves by more than a pick's error with half or twice the window: its
// quality scaled by STABLE_Q.
constexpr double STABLE_Q = 0.5;
// Trace_Pick by the branches: picks of quality BRANCH_SURE or more are sure; BRANCH_N of them on
// either side predict a trace, searched within BRANCH_REACH pick errors; an onset of contrast
// BRANCH_CONTRAST there is its pick, of quality at most BRANCH_Q.
constexpr double BRANCH_SURE = 0.3, BRANCH_REACH = 2.0, BRANCH_CONTRAST = 1.5, BRANCH_Q = 0.6,
                 BRANCH_GUESS_Q = 0.2, BRANCH_MISS_Q = 0.5;
constexpr long BRANCH_N = 3;
// The concave curve of first arrivals: the mean slowness beyond a pick from up to CONCAVE_N sure
// picks; a pick earlier than its bound by more than CONCAVE_SLACK of it has its quality scaled by
// CONCAVE_AHEAD_Q.
constexpr std::size_t CONCAVE_N = 5;
constexpr double CONCAVE_SLACK = 0.25, CONCAVE_AHEAD_Q = 0.25;
// Trigger bursts: smoothed over BURST_SMOOTH of their period.
constexpr double BURST_SMOOTH = 1.0;
// The envelope of the first arrivals: fitted on a side of the apex when ENVELOPE_LEAST picks there
// are of a quality above ENVELOPE_SURE, a guess's (these stand as they are), each pick weighted ENVELOPE_W0
// plus its quality, misfits counted up to ENVELOPE_CAP pick errors; the others, off it by more
// than ENVELOPE_REACH pick errors, are picked again near it, of quality at most ENVELOPE_Q, or
// ENVELOPE_GUESS_Q for the curve's own time.
constexpr std::size_t ENVELOPE_LEAST = 3;
constexpr double ENVELOPE_SURE = BRANCH_GUESS_Q, ENVELOPE_W0 = 0.2, ENVELOPE_CAP = 4.0, ENVELOPE_REACH = 2.0, ENVELOPE_Q = 0.4,
                 ENVELOPE_GUESS_Q = 0.1;
// A pick whose arrival's strong phase begins more than a pick's error after it: its quality
// scaled by AMBIGUOUS_Q.
constexpr double AMBIGUOUS_Q = 0.5;
// A pick off the lines through its neighbours by half a pick's error: its quality scaled by
// OFF_NEIGHBOURS_Q (squared beyond a whole error).
constexpr double OFF_NEIGHBOURS_Q = 0.75;

// The apex of first-arrival times in spread order: the earliest of the medians of three
// neighbouring times (one early outlier does not make it).
std::size_t apex_of(const std::vector<double>& t) {
    const std::size_t m = t.size();
    std::size_t apex = 0;
    double earliest = 0.0;
    for (std::size_t o = 0; o < m; ++o) {
        const double here = median({t[o > 0 ? o - 1 : o], t[o], t[o + 1 < m ? o + 1 : o]});
        if (o == 0 || here < earliest) earliest = here, apex = o;
    }
    return apex;
}

// Each pick taken back to where its arrival rises from rest (onset_scores::rest_onset), within
// the window.
void take_back_to_rest(const std::vector<Trace_Work>& work, const std::vector<std::size_t>& order, Record_Picks& picks,
                       long L, double t_start, const Pick_Settings& settings) {
    for (std::size_t i : order) {
        Trace_Pick& p = picks.traces[i];
        if (!p.picked) continue;
        const Trace_Work& w = work[i];
        const long onset = sample_at(w, p.time);
        const long first = std::max(0L, sample_at(w, t_start));
        const long rest = rest_onset(w, onset, L, first);
        if (rest >= onset) continue;
        const double time = w.time.at(static_cast<std::size_t>(rest));
        if (settings.has_window && time < settings.window_min) continue;
        p.time = round_to_nanosecond(time);
    }
}

// A pick ahead of where the arrivals can be, picked again between `earliest` and `latest`
// (the concave curve's bound, and the pick beyond it on its side with a pick's error): where
// the arrival of that pick beyond (`near`, its onset at sample `near_onset`) is found on this
// trace by cross-correlation, matching it to CONCAVE_C at least (one wave from trace to trace),
// drawn to its own onset when that lies within a quarter window; of the quality the branches
// give a pick of its contrast.
bool pick_between(const Trace_Work& w, const Trace_Work& near, long near_onset, double earliest, double latest, long L,
                  double t_start, const Pick_Settings& settings, Trace_Pick& p) {
    const long n = static_cast<long>(w.x.size());
    const long lo = std::max({0L, sample_at(w, t_start), sample_at(w, earliest)});
    const long hi = std::min(n - 1, sample_at(w, latest));
    if (hi - lo < std::max(4L, L / 2)) return false;
    const long middle = (lo + hi) / 2;
    long lag = 0;
    const double cc = best_lag(near, near_onset, w, middle, L / 4, L, (hi - lo + 1) / 2, lag);
    const long found = middle + lag;
    if (!(std::fabs(cc) >= CONCAVE_C) || found < lo || found > hi) return false;
    const long o2 = std::max(lo, aic_onset(w.sums, found - 2 * L, found + L / 2, found - L / 4, found + L / 4));
    const long own = leave_noise(w, o2, L, lo);
    const long onset = std::labs(own - found) <= L / 4 ? own : found;
    const double time = w.time.at(static_cast<std::size_t>(onset));
    if (settings.has_window && (time < settings.window_min || time > settings.window_max)) return false;
    const double c = contrast(w, onset, L, 2 * L);
    p.time = round_to_nanosecond(time);
    p.quality = std::round(1000.0 * BRANCH_Q * 0.5 * std::clamp((std::log10(c) - 0.2) / 1.0, 0.0, 1.0)) / 1000.0;
    return true;
}

// The air wave told by its time from the source: a pick at sample `on` that lies where sound
// from the source arrives, is sharper than the ground's first arrivals (the window L is their
// period) and is followed, no later than sample `last`, by an arrival AIR_STRONGER times its
// energy and no higher in frequency: the onset of that later arrival, or -1. Its period is
// read from the turns of its swings (the zero crossings of a wave riding on a slower one, or
// of the noise, tell nothing of it).
long ground_after_air(const Trace_Work& w, long on, long L, long last) {
    const long n = static_cast<long>(w.x.size());
    const double* x = w.x.data();
    const double before = std::max(w.sums.mean_energy(on - 3 * L, on, w.noise), w.noise);
    const double level = 4.0 * std::sqrt(before), hold = 0.5 * level;  // four and two noise levels
    long k = on;
    while (k < std::min(n, on + 2 * L) && std::fabs(x[k]) <= level) ++k;
    if (k >= std::min(n, on + 2 * L)) return -1;
    // The turns of the wave, each a peak or trough from which it swings back by more than
    // `hold`: a period from one to the next but one, or twice the span to the next where the
    // one after that comes more than twice as late (the end of the wave, or a later one).
    long c[3] = {-1, -1, -1};
    int counted = 0;
    {
        double direction = 0.0, extreme = x[k];
        long at = k;
        for (long j = k + 1; j < std::min(n, k + 4 * L) && counted < 3; ++j) {
            if (direction == 0.0) {
                if (std::fabs(x[j] - extreme) > hold) direction = x[j] > extreme ? 1.0 : -1.0, extreme = x[j], at = j;
            } else if (direction * (x[j] - extreme) > 0.0) {
                extreme = x[j];
                at = j;
            } else if (direction * (extreme - x[j]) > hold) {
                c[counted++] = at;
                direction = -direction;
                extreme = x[j];
                at = j;
            }
        }
        if (counted < 2) return -1;
    }
    const double half = static_cast<double>(c[1] - c[0]);
    const double pa = counted == 3 && c[2] - c[1] <= 2 * (c[1] - c[0]) ? static_cast<double>(c[2] - c[0]) : 2.0 * half;
    if (!(pa > 0.0) || pa > AIR_SHARP * static_cast<double>(L)) return -1;
    const long P = std::max(4L, std::lround(pa));
    const double ea = w.sums.mean_energy(on, on + P, w.noise);
    last = std::min(n - P, last);
    long found = -1;
    for (long j = on + P; j <= last; ++j)
        if (w.sums.mean_energy(j, j + P, 0.0) >= AIR_STRONGER * ea) {
            found = j;
            break;
        }
    if (found < 0) return -1;
    double peak = 0.0;
    for (long j = on; j < on + P; ++j) peak = std::max(peak, std::fabs(x[j]));
    // The ground wave's first swing: AIR_SWING times as far out as the air wave's peak, and
    // lasting a quarter of the ground's period at least; drawn back to where it left zero.
    long at = -1;
    for (long j = on + P / 2; j < std::min(n, found + 2 * P); ++j)
        if (std::fabs(x[j]) > AIR_SWING * peak) {
            const bool up = x[j] > 0.0;
            long a = j, b = j;
            while (a > on && (x[a - 1] > 0.0) == up) --a;
            while (b + 1 < n && (x[b + 1] > 0.0) == up && b - a < L / 4) ++b;
            if (b - a >= L / 4) {
                at = j;
                break;
            }
            j = b;
        }
    if (at < 0) return -1;
    const double sign = x[at] > 0.0 ? 1.0 : -1.0;
    long again = at;
    while (again > on + P / 2 && sign * x[again - 1] > 0.0) --again;
    const double pg = period_after(w, again, again + 4 * P, 4.0 * std::sqrt(ea));
    if (pg > 0.0 && pg < AIR_PERIOD * pa) return -1;  // higher in frequency than the air wave
    return again;
}

// Where the record places its source along the line through its receivers (`origin` the
// first receiver, (ux, uy) the line's direction): false where no trace says.
bool stated_source(const seg2record& record, const Location& origin, double ux, double uy, double& source) {
    for (const Trace_Block& trace : record.traces) {
        std::size_t length = 0;
        const char* text = trace.strings.find("SOURCE_LOCATION", length);
        if (!text) continue;
        const Location src = location_of(std::string_view(text, length));
        source = (src.x - origin.x) * ux + (src.y - origin.y) * uy;
        return std::isfinite(source);
    }
    return false;
}

// Whether a trace holds an arrival of its own, however quiet beside its neighbours: an onset,
// a block of 64 samples whose mean square is `range` times that of the 256 samples before it
// and of its noise floor `quiet` (the noise of a dead channel, or of one that records the
// instrument's noise only, may wander but has no such onset).
bool holds_arrival(const Trace_Work& w, double quiet, double range) {
    const long n = static_cast<long>(w.sums.size());
    if (!(quiet > 0.0)) return false;
    for (long a = 0; a + 64 <= n; a += 16) {
        const double before = a >= 64 ? std::max(quiet, w.sums.mean_energy(std::max(0L, a - 256), a, quiet)) : quiet;
        if (w.sums.mean_energy(a, a + 64, 0.0) >= range * before) return true;
    }
    return false;
}

// A sure pick later than the envelope of the first arrivals by more than its reach may lie on
// the strong phase that follows a weak onset (far from the source, the head wave leaves the noise
// a few milliseconds ahead of it): between the envelope's time, less half a pick's error `err`,
// and half an error before the pick, the first time whose contrast reaches BRANCH_CONTRAST (as a
// pick the branches find) is drawn to where its arrival leaves the noise, or, where that lies
// outside, to where the trace's variance changes there; an onset of that contrast is taken
// instead, of a quality no more than ENVELOPE_Q gives its contrast.
void pick_ahead_of(Trace_Work& w, double predicted, double err, Trace_Pick& p, const Pick_Settings& settings,
                   double t_start, long L) {
    const long n = static_cast<long>(w.x.size());
    const long first = std::max(0L, sample_at(w, t_start));
    const long lo = std::max(first, sample_at(w, predicted - 0.5 * err));
    const long hi = std::min(n - 1, sample_at(w, p.time - 0.5 * err));
    long rise = -1;
    for (long k = lo; k <= hi && rise < 0; ++k)
        if (contrast(w, k, L, 2 * L) >= BRANCH_CONTRAST) rise = k;
    if (rise < 0) return;
    long onset = leave_noise(w, rise, L, first);
    // A weak onset that never rises far enough above the noise for that: the change of the
    // trace's variance between the envelope's time and the pick (the pick's strong phase left out).
    if (onset < lo || onset > hi) onset = std::max(first, aic_onset(w.sums, lo - 2 * L, hi, lo, hi));
    if (onset < lo || onset > hi) return;
    const double c = contrast(w, onset, L, 2 * L);
    if (!(c >= BRANCH_CONTRAST)) return;
    const double time = w.time.at(static_cast<std::size_t>(onset));
    if (settings.has_window && (time < settings.window_min || time > settings.window_max)) return;
    w.onset = onset;
    p.time = round_to_nanosecond(time);
    p.quality = std::round(1000.0 * std::min(p.quality, ENVELOPE_Q * std::clamp((std::log10(c) - 0.2) / 1.0, 0.0, 1.0))) / 1000.0;
}

// The first arrivals on either side of the source lie on a concave curve of the distance (the
// lower envelope of a few straight refracted branches): fitted robustly through the picks,
// weighted by their quality, from the apex of the sure ones. A pick that is not sure and lies
// off that curve by more than ENVELOPE_REACH pick errors, or a trace without a pick, is picked
// again near the curve: the onset that leaves the noise there, or, where none does (the
// arrival under the tail of a burst, or too weak to stand out), the curve's time as a guess.
void pick_along_envelope(std::vector<Trace_Work>& work, const std::vector<std::size_t>& order,
                         const std::vector<double>& positions, Record_Picks& picks, const Pick_Settings& settings,
                         double t_start, long L) {
    const std::size_t m = order.size();
    if (m < 2 * ENVELOPE_LEAST) return;
    std::vector<double> t(m, 0.0), q(m, -1.0);
    std::vector<std::size_t> sure;
    for (std::size_t o = 0; o < m; ++o) {
        const Trace_Pick& p = picks.traces[order[o]];
        if (!p.picked) continue;
        t[o] = p.time;
        q[o] = p.quality;
        if (p.quality > ENVELOPE_SURE) sure.push_back(o);
    }
    if (sure.size() < ENVELOPE_LEAST) return;
    // The apex: the earliest of the medians of three neighbouring picks.
    std::vector<std::size_t> any;
    for (std::size_t o = 0; o < m; ++o)
        if (q[o] >= 0.0) any.push_back(o);
    std::size_t apex = any[0];
    double earliest = 0.0;
    for (std::size_t k = 0; k < any.size(); ++k) {
        const double here = median({t[any[k > 0 ? k - 1 : k]], t[any[k]], t[any[k + 1 < any.size() ? k + 1 : k]]});
        if (k == 0 || here < earliest) earliest = here, apex = any[k];
    }
    for (int side = -1; side <= 1; side += 2) {
        std::vector<double> d, tt, w;
        std::size_t sure_here = 0;
        double reach_sure = 0.0;  // the farthest sure pick on this side
        for (std::size_t o = 0; o < m; ++o) {
            if ((static_cast<long>(o) - static_cast<long>(apex)) * side < 0 || q[o] < 0.0) continue;
            const double dist = std::fabs(positions[o] - positions[apex]);
            d.push_back(dist);
            tt.push_back(t[o]);
            w.push_back(ENVELOPE_W0 + q[o]);
            if (q[o] > ENVELOPE_SURE) ++sure_here, reach_sure = std::max(reach_sure, dist);
        }
        if (sure_here < ENVELOPE_LEAST) continue;
        const double error = std::max(AIR_TOLERANCE, 2.0 * work[order[apex]].time.interval);
        const Arrival_Envelope curve = fit_arrival_envelope(d, tt, w, ENVELOPE_CAP * error);
        if (curve.branches.empty()) continue;
        for (long o = static_cast<long>(apex) + side; o >= 0 && o < static_cast<long>(m); o += side) {
            const std::size_t u = static_cast<std::size_t>(o);
            Trace_Work& tw = work[order[u]];
            Trace_Pick& p = picks.traces[order[u]];
            const double predicted = curve.at(std::fabs(positions[u] - positions[apex]));
            const double err = std::max(AIR_TOLERANCE, 2.0 * tw.time.interval);
            const double reach = ENVELOPE_REACH * err;
            // A sure pick stands, unless its search was blind where the curve puts the arrival (a burst
            // at the start of the trace that ends later); one well later than the curve may give way
            // to a weak onset ahead of it.
            const bool blind = tw.quiet_from > 0 && tw.time.at(static_cast<std::size_t>(std::min<long>(tw.quiet_from, static_cast<long>(tw.x.size()) - 1))) > predicted + reach;
            if (q[u] > ENVELOPE_SURE && !blind) {
                if (p.picked && p.time > predicted + reach) pick_ahead_of(tw, predicted, err, p, settings, t_start, L);
                continue;
            }
            if (p.picked && std::fabs(p.time - predicted) <= reach) continue;
            const long n = static_cast<long>(tw.x.size());
            const long s = sample_at(tw, predicted), half = std::max(2L, std::lround(reach / tw.time.interval));
            const long first = std::max(0L, sample_at(tw, t_start));
            if (s < first || s >= n) continue;
            const long o1 = std::max(first, aic_onset(tw.sums, s - half - 2 * L, s + half + L, std::max(first, s - half), s + half));
            long onset = leave_noise(tw, o1, L, first);
            double c = onset < first || onset >= n || std::labs(onset - s) > half ? 0.0 : contrast(tw, onset, L, 2 * L);
            double quality = 0.0;
            if (c >= WEAK_CONTRAST) {
                quality = ENVELOPE_Q * std::clamp((std::log10(c) - 0.2) / 1.0, 0.0, 1.0);
            } else {
                onset = s;
                quality = ENVELOPE_GUESS_Q;
            }
            const double time = tw.time.at(static_cast<std::size_t>(onset));
            if (settings.has_window && (time < settings.window_min || time > settings.window_max)) continue;
            tw.onset = onset;
            p.picked = true;
            p.time = round_to_nanosecond(time);
            p.quality = std::round(1000.0 * quality) / 1000.0;
        }
    }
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
        // The samples decoded into a buffer each thread keeps from trace to trace, then taken
        // as doubles (a sample that is no number as 0) with their range and mean.
        thread_local std::vector<float> decoded;
        if (decoded.size() < n) decoded.resize(n);
        if (n) trace.copy_decoded_samples_as_float(decoded.data(), 1.0f);
        w.x.resize(n);
        double* x = w.x.data();
        double lo = 0.0, hi = 0.0, mean = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            double v = decoded[k];
            if (!std::isfinite(v)) v = 0.0;
            x[k] = v;
            if (k == 0 || v < lo) lo = v;
            if (k == 0 || v > hi) hi = v;
            mean += v;
        }
        w.dead = n < 16 || !(hi > lo);
        if (!w.dead) {
            // The mean taken off, and the dominant period of what is left, in one pass.
            mean /= static_cast<double>(n);
            double e = 0.0, d = 0.0, previous = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                const double v = x[k] - mean;
                x[k] = v;
                if (k > 0) {
                    e += v * v;
                    d += (v - previous) * (v - previous);
                }
                previous = v;
            }
            periods.push_back(dominant_period_of(e, d));
        }
        std::size_t length = 0;
        const char* text = trace.strings.find("RECEIVER_LOCATION", length);
        if (text) {
            w.has_position = true;
            w.receiver = location_of(std::string_view(text, length));
        }
    }
    // Bursts at the start of traces (the trigger's cross-talk, of far higher frequency than the
    // ground's waves) smoothed away on every trace of the record alike, so that the arrivals
    // under their tails stand out and keep one shape from trace to trace.
    {
        std::vector<double> bursts;
        std::size_t live = 0;
        // The period of the record's waves: the median of those of its traces that start quiet
        // (a trace whose noise is all of a high frequency, burst and all, tells nothing of them).
        std::vector<long> starts(work.size(), 0);
        std::vector<bool> loud_start(work.size(), false);
        std::vector<double> quiet_periods;
        for (std::size_t i = 0, j = 0; i < work.size(); ++i) {
            const Trace_Work& w = work[i];
            if (w.dead) continue;
            const double first = -w.time.first / w.time.interval;
            starts[i] = first > 0.0 && first < static_cast<double>(w.x.size()) ? std::lround(first) : 0;
            loud_start[i] = trigger_burst_period(w.x, starts[i], HUGE_VAL) > 0.0;
            if (!loud_start[i] && j < periods.size()) quiet_periods.push_back(periods[j]);
            ++j;
        }
        const double ground = median(quiet_periods);
        for (Trace_Work& w : work) {
            if (w.dead) continue;
            ++live;
            const std::size_t i = static_cast<std::size_t>(&w - work.data());
            const long start = starts[i];
            const double b = loud_start[i] ? trigger_burst_period(w.x, start, ground) : 0.0;
            if (b > 0.0) {
                bursts.push_back(b);
                // No onset within the burst: the search of this trace begins after it.
                w.quiet_from = trigger_burst_end(w.x, start, b);
            }
        }
        if (BURST_SMOOTH > 0.0 && !bursts.empty() && 4 * bursts.size() >= live) {
            const long length = std::max(2L, std::lround(std::ceil(BURST_SMOOTH * median(bursts))));
            for (Trace_Work& w : work)
                if (!w.dead) smooth_zero_phase(w.x, length);
            periods.clear();
            for (Trace_Work& w : work)
                if (!w.dead) periods.push_back(period_of_piece(w.x, 0, static_cast<long>(w.x.size())));
        }
    }
    // The window of the first arrivals, from their dominant period; the drift goes first.
    double period = std::clamp(median(periods), 4.0, 4000.0);
    std::vector<double> periods2;
    for (Trace_Work& w : work) {
        if (w.dead) continue;
        periods2.push_back(remove_drift_in_place(w.x, std::lround(2.0 * period), w.sums));
    }
    period = std::clamp(median(periods2), 4.0, 4000.0);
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
    // Scales the search cannot represent (a sample interval or positions so extreme that a
    // receiver spacing is no number of grid steps, or times no sample index): no picks.
    {
        bool fine = true;
        double least = 0.0, most = 0.0;
        for (std::size_t i : order) {
            const Trace_Work& w = work[i];
            const double n = static_cast<double>(w.x.size());
            if (!(std::isfinite(w.time.interval) && w.time.interval > 0.0 && std::isfinite(w.time.first) &&
                  std::fabs(w.time.first) / w.time.interval + n < 1e15 && std::isfinite(w.position) &&
                  std::fabs(w.position) <= 1e15))
                fine = false;
            least = least == 0.0 ? w.time.interval : std::min(least, w.time.interval);
            most = std::max(most, w.time.interval);
        }
        if (fine && positioned) {
            double lo = 0.0, hi = 0.0;
            for (std::size_t o = 0; o < order.size(); ++o) {
                lo = o ? std::min(lo, work[order[o]].position) : work[order[o]].position;
                hi = o ? std::max(hi, work[order[o]].position) : work[order[o]].position;
            }
            // The whole spread at the slowest velocity, in the finest sample interval.
            const double steps = (hi - lo) / settings.velocity_min / least;
            if (!(steps < 1e12)) fine = false;
        }
        if (fine && most / least > 1e9) fine = false;
        if (!fine) {
            picks.warnings.push_back("its sample times or receiver positions are beyond what the picker can "
                                     "represent; no picks made.");
            return picks;
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return work[a].position < work[b].position; });
    // (The running sums of every live trace were made with its drift taken off.)
    // An auxiliary channel: its strongest sample a pulse within 3 ms of the shot, and next to nothing after
    // it (a trigger or time-break signal); a geophone at the shot goes on ringing. (With
    // positions, a channel without one is taken as auxiliary above.)
    if (!positioned) {
        std::vector<std::size_t> kept;
        for (std::size_t i : order) {
            const Trace_Work& w = work[i];
            const long n = static_cast<long>(w.x.size());
            const long start = std::max(0L, sample_at(w, 0.0));
            long strongest = -1;
            double top = 0.0;
            for (long k = start; k < n; ++k)
                if (std::fabs(w.x[k]) > top) top = std::fabs(w.x[k]), strongest = k;
            const double near_shot = 0.003 + 2.0 * w.time.interval;
            if (strongest >= 0 && w.time.at(static_cast<std::size_t>(strongest)) < near_shot) {
                const long after = strongest + std::max(16L, 4 * std::lround(period));
                if (after < n && w.sums.mean_energy(after, n, 0.0) < 1e-4 * top * top) continue;
            }
            kept.push_back(i);
        }
        order.swap(kept);
    }
    // A trace far quieter than its neighbours along the line is a dead channel (a geophone cut
    // off, or one that records the instrument's noise only): it holds no arrival to pick. One
    // that holds an arrival of its own all the same (a channel of low gain, a geophone poorly
    // planted) takes no part in following the curve; without positions, it is picked near the
    // envelope of the others' picks.
    std::vector<std::size_t> quiet_live;
    {
        std::vector<double> level(order.size()), quiet(order.size());
        for (std::size_t o = 0; o < order.size(); ++o) {
            const Trace_Work& w = work[order[o]];
            level[o] = w.sums.mean_energy(0, w.sums.size(), 0.0);
            quiet[o] = noise_floor(w.sums, 64);
        }
        std::vector<std::size_t> live;
        for (std::size_t o = 0; o < order.size(); ++o) {
            std::vector<double> near, near_quiet;
            for (std::size_t j = o >= 3 ? o - 3 : 0; j < std::min(order.size(), o + 4); ++j)
                if (j != o) {
                    near.push_back(level[j]);
                    near_quiet.push_back(quiet[j]);
                }
            if (!near.empty()) {
                const double l = median(near), q = median(near_quiet);
                // Far below its neighbours, or quieter in both its noise and its whole.
                if (level[o] < DEAD_RATIO * l || (quiet[o] < 0.25 * q && level[o] < 0.25 * l)) {
                    if (holds_arrival(work[order[o]], quiet[o], DEAD_RANGE))
                        quiet_live.push_back(order[o]);
                    continue;
                }
            }
            live.push_back(order[o]);
        }
        order.swap(live);
    }
    if (order.empty()) return picks;

    // The period of the first arrivals, which are sharper than what follows them: over a short
    // piece of each trace from where it first rises well above its noise.
    {
        std::vector<double> early;
        for (std::size_t i : order) {
            const Trace_Work& w = work[i];
            const double level = 6.0 * std::sqrt(noise_floor(w.sums, 32));
            const long k = std::max(0L, sample_at(w, settings.has_window ? std::max(0.0, settings.window_min) : 0.0));
            const double own = period_after(w, k, static_cast<long>(w.x.size()), level);
            if (own > 0.0) early.push_back(own);
        }
        if (!early.empty()) period = std::min(period, std::clamp(median(early), 4.0, 4000.0));
    }

    // The times of the search, on a grid of a quarter window.
    double dt = 0.0, t_end = -1e300;
    for (std::size_t i : order) {
        const Trace_Work& w = work[i];
        if (dt == 0.0 || w.time.interval < dt) dt = w.time.interval;
        t_end = std::max(t_end, w.time.at(w.x.size() - 1));
    }
    // The grid spans the times the traces' samples hold: up to the median trace's last sample
    // (one trace whose DELAY puts it far away does not stretch the grid of the others; a
    // trace wholly outside the grid is not picked).
    {
        std::vector<double> ends;
        for (std::size_t i : order) ends.push_back(work[i].time.at(work[i].x.size() - 1));
        t_end = median(ends);
    }
    double t_start = 0.0;
    if (settings.has_window) {
        t_start = std::max(0.0, settings.window_min);
        t_end = std::min(t_end, settings.window_max);
    }
    {
        std::vector<std::size_t> inside;
        long longest = 0;
        for (std::size_t i : order) {
            const Trace_Work& w = work[i];
            if (w.time.first > t_end || w.time.at(w.x.size() - 1) < t_start) continue;
            inside.push_back(i);
            longest = std::max(longest, static_cast<long>(w.x.size()));
        }
        order.swap(inside);
        if (order.empty()) return picks;
        // No finer grid than a few steps for each sample of the longest trace.
        dt = std::max(dt, (t_end - t_start) / (4.0 * static_cast<double>(longest)));
    }
    // No first break comes after a trace's strongest arrival: the search ends a little after
    // the latest of those.
    {
        double latest = t_start;
        for (std::size_t i : order) {
            const Trace_Work& w = work[i];
            const long n = static_cast<long>(w.x.size());
            long strongest = -1;
            double top = -1.0;
            // The samples from t_start up to t_end: their times grow with k, so the end is the
            // first sample after t_end, found from its estimate.
            const long begin = std::max(0L, sample_at(w, t_start));
            const double guess = std::floor((t_end - w.time.first) / w.time.interval) + 1.0;
            long end = guess < static_cast<double>(begin) ? begin : guess > static_cast<double>(n) ? n : static_cast<long>(guess);
            while (end > begin && w.time.at(static_cast<std::size_t>(end - 1)) > t_end) --end;
            while (end < n && w.time.at(static_cast<std::size_t>(end)) <= t_end) ++end;
            const double* x = w.x.data();
            for (long k = begin; k < end; ++k)
                if (std::fabs(x[k]) > top) top = std::fabs(x[k]), strongest = k;
            if (strongest >= 0) latest = std::max(latest, w.time.at(static_cast<std::size_t>(strongest)));
        }
        t_end = std::min(t_end, latest + 8.0 * period * dt);
    }
    if (!(t_end > t_start)) return picks;
    std::vector<double> positions(order.size());
    for (std::size_t o = 0; o < order.size(); ++o) positions[o] = work[order[o]].position;

    // The curve with a window of L samples: the scores, then the path through them. The first
    // pass takes the window from the whole traces; the second from the arrivals the first found.
    long L = std::max(4L, std::lround(period));
    std::vector<long> path;
    double step = dt;
    for (int pass = 0; pass < 2; ++pass) {
            for (Trace_Work& w : work) {
            if (w.dead) continue;
            w.noise = noise_floor(w.sums, 4 * L);
            if (!(w.noise > 0.0)) w.noise = std::max(w.sums.mean_energy(0, w.sums.size(), 0.0) * 1e-6, 1e-30);
        }
        const long D = std::max(1L, L / 4);
        step = D * dt;
        const long states = static_cast<long>(std::floor((t_end - t_start) / step)) + 1;
        static const double contrast_above = std::exp(2.1) * (1.0 + 1e-9), contrast_below = std::exp(-2.0) * (1.0 - 1e-9);
        std::vector<std::vector<float>> scores(order.size(), std::vector<float>(states, -5.0f));
        // What every trace shares: the cost of lateness at each grid time, and the sample at each
        // grid time of traces with the same time base (most often all of them).
        std::vector<double> lateness(static_cast<std::size_t>(states));
        for (long k = 0; k < states; ++k) lateness[k] = 0.5 * static_cast<double>(k) / static_cast<double>(states);
        std::vector<long> sample_of(static_cast<std::size_t>(states));
        double base_first = 0.0, base_interval = 0.0;  // the time base sample_of holds (none yet)
        for (std::size_t o = 0; o < order.size(); ++o) {
            const Trace_Work& w = work[order[o]];
            const long n = static_cast<long>(w.x.size());
            const double e = std::max(w.noise * 0.1, 1e-30);
            if (!(w.time.first == base_first && w.time.interval == base_interval)) {
                base_first = w.time.first;
                base_interval = w.time.interval;
                for (long k = 0; k < states; ++k) sample_of[k] = sample_at(w, t_start + k * step);
            }
            // The largest mean square of blocks of 2 L samples (ending every L / 2 samples) that
            // end at or before a sample; a shorter block at the trace's start. Asked for samples
            // that never go back, so found on the way.
            const long span = 2 * L, stride = std::max(1L, L / 2);
            double prior_best = 0.0;
            long prior_next = 0, next_end = w.quiet_from + span;
            auto prior_max = [&](long j) {
                for (; prior_next <= j; ++prior_next) {
                    const long i = prior_next;
                    if (i < w.quiet_from + L / 2) continue;  // the burst is no earlier event
                    if (i < w.quiet_from + span) {
                        const long q = w.quiet_from;
                        prior_best = std::max(prior_best, w.sums.energy(q, i) / static_cast<double>(i - q));
                    } else if (i >= next_end) {
                        prior_best = std::max(prior_best, w.sums.energy(i - span, i) / static_cast<double>(span));
                        next_end = i + stride;
                    }
                }
                return prior_best;
            };
            double costed_prior = -1.0, prior_cost = 0.0;
            for (long k = 0; k < states; ++k) {
                const long s = sample_of[k];
                if (s < 0 || s >= n - 2) continue;
                const double a = w.sums.mean_energy(s, s + L, w.noise);
                // Near the record's start, what little there is before the time, and no less
                // than the trace's noise floor (an arrival in the first samples of a record
                // without pre-trigger).
                if (s < w.quiet_from) continue;
                const long q = w.quiet_from;
                const double b = s - q < L / 2 ? std::max(w.noise, w.sums.mean_energy(q, s, w.noise))
                                               : w.sums.mean_energy(std::max(q, s - 2 * L), s, w.noise);
                // The log of the contrast, clamped; a contrast far beyond either end of the
                // clamp (by much more than the log's rounding) is that end without the log.
                const double ratio = (a + e) / (b + e);
                const double clamped = ratio >= contrast_above   ? 2.1
                                       : ratio <= contrast_below ? -2.0
                                                                 : std::clamp(std::log(ratio), -2.0, 2.1);
                double score = clamped - lateness[k];
                // An earlier event well above the noise: this is no first break. (The largest
                // earlier block changes seldom: its cost is worked out once for each.)
                if (s - L / 4 > 0) {
                    const double prior = prior_max(s - L / 4);
                    if (prior > PRIOR_T * w.noise) {
                        if (prior != costed_prior) {
                            costed_prior = prior;
                            prior_cost = PRIOR_W * std::log(prior / (PRIOR_T * w.noise));
                        }
                        score -= prior_cost;
                    }
                }
                scores[o][k] = static_cast<float>(score);
            }
        }
        Curve_Bounds bounds;
        bounds.bounded = positioned;
        bounds.vmin = settings.velocity_min;
        bounds.vmax = settings.velocity_max;
        bounds.step = step;
        bounds.tolerance = 2;
        bounds.penalty = 0.5f;
        bounds.free_step = std::max(4L, states / 8);
        path = follow_first_arrivals(scores, positions, bounds);
        // A weaker arrival ahead of the curve on many traces is the first one (a strong later
        // wave, ground roll, can carry the curve): the best curve wholly ahead of this one is
        // taken when it holds a clear onset on average.
        // (The scores are not needed after this: they are blocked in place. A later round blocks
        // no less than an earlier one, so each round sees the scores ahead of its own curve.)
        auto take_earlier = [&] {
        for (int round = 0; round < EARLY_ROUNDS; ++round) {
            std::vector<std::vector<float>>& ahead = scores;
            const long margin = 2;
            for (std::size_t o = 0; o < ahead.size(); ++o)
                for (long k = std::max(0L, path[o] - margin); k < states; ++k) ahead[o][k] = -1e30f;
            const std::vector<long> early = follow_first_arrivals(ahead, positions, bounds);
            double total = 0.0;
            std::size_t counted = 0;
            for (std::size_t o = 0; o < ahead.size(); ++o) {
                if (ahead[o][early[o]] < -1e29f) continue;
                total += ahead[o][early[o]];
                ++counted;
            }
            if (counted < std::max<std::size_t>(3, ahead.size() / 2) || total / counted < EARLY_MEAN) break;
            // Where no earlier time was open, the trace keeps its time.
            for (std::size_t o = 0; o < ahead.size(); ++o)
                if (ahead[o][early[o]] >= -1e29f) path[o] = early[o];
        }
        };
        if (pass == 1) {
            take_earlier();
            break;
        }
        // The period of the arrivals, from the traces' onsets near the curve: four zero
        // crossings after the first sample well above the noise there span one and a half
        // periods (a window of whole traces would hold the later, slower waves as well).
        std::vector<double> found;
        for (std::size_t o = 0; o < order.size(); ++o) {
            const Trace_Work& w = work[order[o]];
            const long s = sample_at(w, t_start + path[o] * step);
            const long first = std::max(0L, sample_at(w, t_start));
            const long o1 = std::max(first, aic_onset(w.sums, s - 4 * L, s + 2 * L, s - 2 * L, s + L));
            double before = w.sums.mean_energy(o1 - 3 * L, o1, w.noise);
            if (o1 < L) before = std::max(before, w.noise);
            const double own = period_after(w, o1, o1 + 2 * L, 4.0 * std::sqrt(before));
            if (own > 0.0) found.push_back(own);
        }
        const long next = found.empty() ? L : std::max(4L, std::lround(std::clamp(median(found), 4.0, 4000.0)));
        if (next >= L) {  // no shorter window: this pass's curve stands
            take_earlier();
            break;
        }
        L = next;
    }

    // The onset near the curve.
    for (std::size_t o = 0; o < order.size(); ++o) {
        Trace_Work& w = work[order[o]];
        const long s = sample_at(w, t_start + path[o] * step);
        const long first = std::max(0L, sample_at(w, t_start));
        const long o1 = std::max(first, aic_onset(w.sums, s - 4 * L, s + 2 * L, s - 2 * L, s + L));
        w.onset = leave_noise(w, o1, L, first);
    }

    // A pick off the curve of its neighbours is an outlier: it is picked again near the time
    // its two neighbours on either side predict (drawn along the line between them), where the
    // two sides agree.
    for (int sweep = 0; sweep < OUTLIER_SWEEPS; ++sweep) {
        const std::size_t m = order.size();
        if (m < 5) break;
        std::vector<double> t(m);
        for (std::size_t o = 0; o < m; ++o) t[o] = work[order[o]].time.at(static_cast<std::size_t>(work[order[o]].onset));
        for (std::size_t o = 0; o < m; ++o) {
            Trace_Work& w = work[order[o]];
            // The times that the lines through pairs of its neighbours (up to OUTLIER_N on either
            // side) predict for it: their median, when most of them agree with it.
            const std::size_t a0 = o >= OUTLIER_N ? o - OUTLIER_N : 0, b0 = std::min(m, o + OUTLIER_N + 1);
            std::vector<double> predicted;
            for (std::size_t a = a0; a < b0; ++a)
                for (std::size_t b = a + 1; b < b0; ++b) {
                    if (a == o || b == o) continue;
                    const double dx = positions[b] - positions[a];
                    // Lines through two traces on the same side reach it only when they are near it.
                    if ((a < o) == (b < o) && std::max(a, b) - std::min(a, b) > 1 &&
                        std::min(o > a ? o - a : a - o, o > b ? o - b : b - o) > 1)
                        continue;
                    predicted.push_back(dx == 0.0 ? 0.5 * (t[a] + t[b])
                                                  : t[a] + (t[b] - t[a]) * (positions[o] - positions[a]) / dx);
                }
            if (predicted.size() < 3) continue;
            const double across = median(predicted);
            const double reach = OUTLIER_L * L * w.time.interval;
            std::size_t agree = 0;
            for (double p : predicted) agree += std::fabs(p - across) <= reach;
            if (2 * agree < predicted.size() || std::fabs(t[o] - across) <= reach) continue;
            const long s = sample_at(w, across);
            const long first = std::max(0L, sample_at(w, t_start));
            const long o1 = std::max(first, aic_onset(w.sums, s - 3 * L, s + L, s - L / 2, s + L / 2));
            w.onset = leave_noise(w, o1, L, first);
        }
    }

    // First arrivals come no later than the straight line on from nearer traces (each faster
    // layer beneath takes over farther out): a pick later than the line through the picks
    // before it, walking away from the apex, may lie on a later wave (the ground roll, the air
    // wave); an onset near the line that stands out of the noise as clearly is taken instead.
    std::vector<bool> off_line(order.size(), false);  // later than the line, and kept
    if (positioned && order.size() >= 6) {
        const std::size_t m = order.size();
        std::vector<double> t(m);
        for (std::size_t o = 0; o < m; ++o) t[o] = work[order[o]].time.at(static_cast<std::size_t>(work[order[o]].onset));
        const std::size_t apex = apex_of(t);
        std::vector<bool> sound(m, true);  // the time is the trace's own
        for (int side = -1; side <= 1; side += 2) {
            for (long step = CONCAVE_FROM;; ++step) {
                const long o = static_cast<long>(apex) + side * step;
                if (o < 0 || o >= static_cast<long>(m)) break;
                const long a = o - side, b = o - side * (1 + CONCAVE_SPAN);
                const double dx = std::fabs(positions[a] - positions[b]);
                if (dx == 0.0) continue;
                const double slope = std::max(0.0, (t[a] - t[b]) / dx);
                const double predicted = t[a] + slope * std::fabs(positions[o] - positions[a]);
                Trace_Work& w = work[order[o]];
                const double reach = CONCAVE_L * L * w.time.interval;
                if (t[o] <= predicted + reach) continue;
                const long s = sample_at(w, predicted);
                const long first = std::max(0L, sample_at(w, t_start));
                const long o1 = std::max(first, aic_onset(w.sums, s - 3 * L, s + L, s - L / 2, s + L / 2));
                const long again = leave_noise(w, o1, L, first);
                const double c_again = contrast(w, again, L, 2 * L);
                if (again >= w.onset || (c_again < CONCAVE_R * contrast(w, w.onset, L, 2 * L) &&
                                         (c_again < CONCAVE_ABS || t[o] <= predicted + CONCAVE_FAR * reach))) {
                    // Too weak for an onset of its own: the nearer neighbour's arrival, found in
                    // this trace near the line by cross-correlation, when it matches well.
                    if (sound[static_cast<std::size_t>(a)] && contrast(w, w.onset, L, 2 * L) < CONCAVE_WEAK) {
                        const Trace_Work& near = work[order[static_cast<std::size_t>(a)]];
                        long lag = 0;
                        const long guess = sample_at(w, predicted);
                        const double cc = best_lag(near, near.onset, w, guess, L / 4, L, std::max(1L, L / 2), lag);
                        const long found = guess + lag;
                        if (std::fabs(cc) >= CONCAVE_C && found < w.onset && found >= first &&
                            contrast(w, found, L, 2 * L) >= CONCAVE_K && w.time.at(static_cast<std::size_t>(found)) >= predicted - 0.5 * reach) {
                            // Its own onset there, when it has one near.
                            const long o2 = std::max(first, aic_onset(w.sums, found - 2 * L, found + L / 2, found - L / 4, found + L / 4));
                            const long own_onset = leave_noise(w, o2, L, first);
                            w.onset = std::labs(own_onset - found) <= L / 4 ? own_onset : found;
                            t[o] = w.time.at(static_cast<std::size_t>(w.onset));
                            continue;
                        }
                    }
                    // The pick stands, but the line goes on from where it should lie.
                    t[o] = predicted + reach;
                    sound[static_cast<std::size_t>(o)] = false;
                    off_line[static_cast<std::size_t>(o)] = w.time.at(static_cast<std::size_t>(w.onset)) > predicted + OFF_LINE_FAR * reach;
                    // Later than the nearer pick by more than the slowest apparent velocity
                    // allows, it lies on a later wave: the onset near the line is the better
                    // guess, kept only when it stands out enough below.
                    const double late = w.time.at(static_cast<std::size_t>(w.onset));
                    if (again < w.onset && late - t[a] > std::fabs(positions[o] - positions[a]) / settings.velocity_min)
                        w.onset = again;
                    continue;
                }
                w.onset = again;
                t[o] = w.time.at(static_cast<std::size_t>(again));
            }
        }
    }

    // First arrivals come later with distance from the source: walking away from the apex, a
    // pick earlier than the nearer one by more than a pick's error (2 ms, or 2 samples) is no
    // first arrival of this shot, when the picks beyond it come back up. It is picked again from
    // the nearer pick's time on, near the line through the two nearer picks, and keeps its time
    // only where nothing is found there. (Without positions, along the traces in their order.)
    if (order.size() >= 4) {
        const std::size_t mm = order.size();
        std::vector<double> t(mm);
        for (std::size_t o = 0; o < mm; ++o) t[o] = work[order[o]].time.at(static_cast<std::size_t>(work[order[o]].onset));
        const std::size_t apex = apex_of(t);
        for (int side = -1; side <= 1; side += 2)
            for (long o = static_cast<long>(apex) + 2 * side; o >= 0 && o < static_cast<long>(mm); o += side) {
                const std::size_t a = static_cast<std::size_t>(o - side), b = static_cast<std::size_t>(o - 2 * side);
                Trace_Work& w = work[order[static_cast<std::size_t>(o)]];
                const double error = std::max(AIR_TOLERANCE, 2.0 * w.time.interval);
                if (t[static_cast<std::size_t>(o)] >= t[a] - error) continue;
                // An early dip that the picks beyond climb out of again (up to three traces on):
                // where they do not, the nearer pick may be the late one, and nothing is done.
                bool climbs = false;
                for (long k = 1; k <= 3; ++k) {
                    const long f = o + k * side;
                    if (f < 0 || f >= static_cast<long>(mm)) break;
                    if (t[static_cast<std::size_t>(f)] >= t[a] - error) climbs = true;
                }
                if (!climbs) continue;
                const double dx = std::fabs(positions[a] - positions[b]);
                const double slope = dx > 0.0 ? std::max(0.0, (t[a] - t[b]) / dx) : 0.0;
                const double predicted = t[a] + slope * std::fabs(positions[static_cast<std::size_t>(o)] - positions[a]);
                const long first = std::max({0L, sample_at(w, t_start), sample_at(w, t[a] - error)});
                const long s = sample_at(w, predicted);
                const long o1 = std::max(first, aic_onset(w.sums, s - 3 * L, s + L, std::max(first, s - L / 2), s + L / 2));
                const long again = leave_noise(w, o1, L, first);
                const double t_again = w.time.at(static_cast<std::size_t>(std::clamp(again, 0L, static_cast<long>(w.x.size()) - 1)));
                if (again >= first && t_again >= t[a] - error) {
                    w.onset = again;
                    t[static_cast<std::size_t>(o)] = t_again;
                }
            }
    }

    // The contrast of each onset, and how well its arrival matches its neighbours': the
    // normalised cross-correlation around the two onsets, at the best lag within half a window
    // (either sign: a reversed trace is still the same arrival).
    const std::size_t m = order.size();
    std::vector<double> own(m), contrast_of(m), link_cc(m, 0.0), link_d(m, 0.0), coherence(m, 0.0);
    for (std::size_t o = 0; o < m; ++o) {
        const Trace_Work& w = work[order[o]];
        own[o] = w.time.at(static_cast<std::size_t>(w.onset));
        contrast_of[o] = contrast(w, w.onset, L, 2 * L);
    }
    for (std::size_t o = 0; o + 1 < m; ++o) {
        const Trace_Work& a = work[order[o]];
        const Trace_Work& b = work[order[o + 1]];
        long lag = 0;
        const double cc = best_lag(a, a.onset, b, b.onset, L / 4, L, std::max(1L, L / 2), lag);
        link_cc[o] = std::fabs(cc);
        link_d[o] = b.time.at(static_cast<std::size_t>(std::max(0L, b.onset + lag))) - own[o];
        coherence[o] = std::max(coherence[o], link_cc[o]);
        coherence[o + 1] = std::max(coherence[o + 1], link_cc[o]);
    }
    // Which traces hold an arrival: a clear onset, or a fair one that matches a neighbour.
    std::vector<bool> keep(m, false);
    for (std::size_t o = 0; o < m; ++o)
        keep[o] = contrast_of[o] >= KEEP_R || (contrast_of[o] >= 1.6 && coherence[o] >= KEEP_C);

    // The onsets and the neighbours' time differences together, by least squares: each onset
    // pulls its own time, each well-matched pair of neighbours pulls their difference.
    {
        std::vector<double> diag(m, 0.0), upper(m, 0.0), rhs(m, 0.0);
        for (std::size_t o = 0; o < m; ++o) {
            const double weight = 1.0;
            diag[o] += weight;
            rhs[o] += weight * own[o];
        }
        for (std::size_t o = 0; o + 1 < m; ++o) {
            if (!keep[o] || !keep[o + 1] || link_cc[o] < LINK_MIN) continue;
            const double c = LINK_K * link_cc[o] * link_cc[o];
            diag[o] += c;
            diag[o + 1] += c;
            upper[o] = -c;
            rhs[o] -= c * link_d[o];
            rhs[o + 1] += c * link_d[o];
        }
        // Thomas algorithm on the symmetric tridiagonal system.
        std::vector<double> cp(m, 0.0), dp(m, 0.0);
        for (std::size_t o = 0; o < m; ++o) {
            const double lower = o ? upper[o - 1] : 0.0;
            const double denom = diag[o] - (o ? lower * cp[o - 1] : 0.0);
            cp[o] = upper[o] / denom;
            dp[o] = (rhs[o] - (o ? lower * dp[o - 1] : 0.0)) / denom;
        }
        std::vector<double> t(m, 0.0);
        for (std::size_t o = m; o-- > 0;) t[o] = dp[o] - (o + 1 < m ? cp[o] * t[o + 1] : 0.0);
        for (std::size_t o = 0; o < m; ++o) {
            if (!keep[o]) continue;
            Trace_Work& w = work[order[o]];
            const long s = std::lround((t[o] - w.time.first) / w.time.interval);
            w.onset = std::clamp(s, 0L, static_cast<long>(w.x.size()) - 1);
        }
    }

    // The air wave ahead of a slower ground wave: near the source, where the ground under the
    // spread is slower than sound, the first energy is the blast through the air, small and
    // moving out at the speed of sound; what a person picks is the stronger arrival after it.
    // A pick moving out from its nearer neighbour (or, at the apex, to its farther one) at the
    // speed of sound, followed on its trace by an arrival of AIR_STRONGER times its energy (no
    // higher in frequency) before the slowest velocity would bring the ground wave, is the air
    // wave: the later arrival is taken. (In loose sand the ground wave itself travels near the
    // speed of sound: then nothing stronger follows and the pick stands.)
    std::vector<bool> after_air(m, false);
    if (positioned && m >= 3) {
        std::vector<double> t(m);
        for (std::size_t o = 0; o < m; ++o) t[o] = work[order[o]].time.at(static_cast<std::size_t>(work[order[o]].onset));
        std::size_t apex = 0;
        for (std::size_t o = 1; o < m; ++o)
            if (keep[o] && (!keep[apex] || t[o] < t[apex])) apex = o;
        auto air_step = [&](std::size_t a, std::size_t b) {  // b one trace farther from the apex than a
            const double dx = std::fabs(positions[b] - positions[a]);
            const Trace_Work& w = work[order[b]];
            const double tol = std::max(AIR_TOLERANCE, AIR_STEP_SAMPLES * w.time.interval);
            const double dt_ab = t[b] - t[a];
            return dx > 0.0 && dt_ab >= dx / SOUND_FAST - tol && dt_ab <= dx / SOUND_SLOW + tol;
        };
        // The runs of picks out from the apex on either side whose steps move out near the
        // speed of sound, and whose move-out over the whole run (at least three picks) is it.
        std::vector<bool> on_air(m, false);
        if (keep[apex])
            for (int side = -1; side <= 1; side += 2) {
                // From the apex, or from the trace beside it when the source lies between them.
                std::vector<std::size_t> run;
                for (int from = 0; from <= 1 && run.size() < 2; ++from) {
                    const long start = static_cast<long>(apex) + from * side;
                    if (start < 0 || start >= static_cast<long>(m) || !keep[static_cast<std::size_t>(start)]) break;
                    run = {static_cast<std::size_t>(start)};
                    for (long o = start + side; o >= 0 && o < static_cast<long>(m); o += side) {
                        const std::size_t b = static_cast<std::size_t>(o), a = static_cast<std::size_t>(o - side);
                        if (!keep[b] || !air_step(a, b)) break;
                        run.push_back(b);
                    }
                }
                if (run.size() < AIR_RUN) continue;
                double sx = 0.0, st = 0.0, sxx = 0.0, sxt = 0.0;
                for (std::size_t o : run) {
                    const double d = std::fabs(positions[o] - positions[run.front()]);
                    sx += d, st += t[o], sxx += d * d, sxt += d * t[o];
                }
                const double k = static_cast<double>(run.size());
                const double span = std::fabs(positions[run.back()] - positions[run.front()]);
                const double slope = (k * sxt - sx * st) / (k * sxx - sx * sx);
                // Within a pick's error over the run's span, as each step is.
                const double tol = std::max(AIR_TOLERANCE, AIR_STEP_SAMPLES * work[order[apex]].time.interval) / span;
                if (slope >= 1.0 / SOUND_FAST - tol && slope <= 1.0 / SOUND_SLOW + tol)
                    for (std::size_t o : run) on_air[o] = true;
            }
        for (std::size_t o = 0; o < m; ++o) {
            if (!on_air[o]) continue;
            Trace_Work& w = work[order[o]];
            const long n = static_cast<long>(w.x.size());
            const long on = w.onset;
            const double before = std::max(w.sums.mean_energy(on - 3 * L, on, w.noise), w.noise);
            // Its period from its own first swings (what follows may overlap its later ones):
            // twice the span between the zero crossings after its first sample well above the noise.
            double pa = 0.0;
            {
                const double level = 4.0 * std::sqrt(before);
                long k = on;
                while (k < std::min(n, on + 2 * L) && std::fabs(w.x[k]) <= level) ++k;
                long c[2] = {-1, -1};
                int counted = 0;
                for (long j = k + 1; j < std::min(n, k + 4 * L) && counted < 2; ++j)
                    if ((w.x[j - 1] < 0.0) != (w.x[j] < 0.0)) c[counted++] = j;
                if (counted == 2) pa = 2.0 * static_cast<double>(c[1] - c[0]);
            }
            // Sharper than the ground's first arrivals on the record (the window L is their period).
            if (!(pa > 0.0) || pa > AIR_SHARP * static_cast<double>(L)) continue;
            const long P = std::max(4L, std::lround(pa));
            const double ea = w.sums.mean_energy(on, on + P, w.noise);
            // The ground wave comes at most as late as the slowest velocity brings it over the
            // distance the air wave went.
            const double reach_time = t[o] * (SOUND_SLOW / settings.velocity_min - 1.0);
            const long last = std::min(n - P, on + std::max(2 * P, std::lround(reach_time / w.time.interval)));
            long found = -1;
            for (long k = on + P; k <= last; ++k)
                if (w.sums.mean_energy(k, k + P, 0.0) >= AIR_STRONGER * ea) {
                    found = k;
                    break;
                }
            if (found < 0) continue;
            // Its onset: the first sample AIR_SWING times as far out as the air wave's peak, drawn back to
            // where that swing left zero.
            double peak = 0.0;
            for (long k = on; k < on + P; ++k) peak = std::max(peak, std::fabs(w.x[k]));
            // The ground wave's swing is a half period of the ground's first arrivals (the
            // window L is their period): a swing under a quarter of L is still the air wave's
            // ringing, however large.
            long j = -1;
            for (long k = on + P / 2; k < std::min(n, found + 2 * P); ++k)
                if (std::fabs(w.x[k]) > AIR_SWING * peak) {
                    const bool up = w.x[k] > 0.0;
                    long a = k, b = k;
                    while (a > on && (w.x[a - 1] > 0.0) == up) --a;
                    while (b + 1 < n && (w.x[b + 1] > 0.0) == up && b - a < L / 4) ++b;
                    if (b - a >= L / 4) {
                        j = k;
                        break;
                    }
                    k = b;
                }
            if (j < 0) continue;
            const double sign = w.x[j] > 0.0 ? 1.0 : -1.0;
            long again = j;
            while (again > on + P / 2 && sign * w.x[again - 1] > 0.0) --again;
            const double pg = period_after(w, again, again + 4 * P, 4.0 * std::sqrt(ea));
            if (pg > 0.0 && pg < AIR_PERIOD * pa) continue;  // higher in frequency than the air wave
            w.onset = again;
            after_air[o] = true;
        }
    }

    // The air wave told by its time from the source, on traces of its own (a run of picks at
    // the speed of sound, above, may be broken by a trace whose ground wave comes first): where
    // the record places its source and the kept picks confirm it (the one nearest to it is
    // their earliest, within a pick's error), a kept pick at the offset's time at the speed of
    // sound, within a pick's error, that is sharper than the ground's arrivals and followed by
    // a stronger, slower arrival, is the air wave: the later arrival is taken.
    if (positioned && m >= 3) {
        double source = 0.0;
        if (stated_source(record, work[first_pos].receiver, ux, uy, source)) {
            std::vector<double> t(m);
            for (std::size_t o = 0; o < m; ++o) t[o] = work[order[o]].time.at(static_cast<std::size_t>(work[order[o]].onset));
            std::size_t nearest = m, earliest = m;
            for (std::size_t o = 0; o < m; ++o) {
                if (!keep[o]) continue;
                if (nearest == m || std::fabs(positions[o] - source) < std::fabs(positions[nearest] - source)) nearest = o;
                if (earliest == m || t[o] < t[earliest]) earliest = o;
            }
            const bool confirmed = nearest != m && t[nearest] <= t[earliest] + std::max(AIR_TOLERANCE, 2.0 * work[order[nearest]].time.interval);
            // Walking out from the source on either side, so that each pick taken past the air
            // wave carries the line on.
            for (int side = -1; confirmed && side <= 1; side += 2) {
                std::vector<std::size_t> out;
                for (std::size_t o = 0; o < m; ++o)
                    if (keep[o] && (side > 0) == (positions[o] >= source)) out.push_back(o);
                if (side < 0) std::reverse(out.begin(), out.end());
                // Then the two nearest to the source, by the line in from the two beyond them.
                std::vector<std::size_t> walk;
                for (std::size_t r = 2; r < out.size(); ++r) walk.push_back(r);
                if (out.size() >= 4) walk.push_back(1);
                if (out.size() >= 3) walk.push_back(0);
                for (std::size_t r : walk) {
                    const bool outward = r >= 2;
                    const std::size_t o = out[r], a = outward ? out[r - 1] : out[r + 1], b = outward ? out[r - 2] : out[r + 2];
                    if (after_air[o]) continue;
                    Trace_Work& w = work[order[o]];
                    const double d = std::fabs(positions[o] - source);
                    const double tol = std::max(AIR_TOLERANCE, AIR_STEP_SAMPLES * w.time.interval);
                    if (!(t[o] >= d / SOUND_FAST - tol && t[o] <= d / SOUND_SLOW + tol)) continue;
                    // The ground wave comes at most as late as the slowest velocity brings it.
                    const double reach_time = std::max(t[o], d / SOUND_SLOW) * (SOUND_SLOW / settings.velocity_min - 1.0);
                    const long last = w.onset + std::max(2 * L, std::lround(reach_time / w.time.interval));
                    const long again = ground_after_air(w, w.onset, L, last);
                    if (again < 0) continue;
                    // Taken only where it lies nearer than the air wave's to the line on from the
                    // two nearer picks, or in from the two beyond (near the source, where the
                    // ground wave comes at about the time sound does, a later, stronger wave is
                    // no first arrival).
                    const double dx = positions[a] - positions[b];
                    if (dx == 0.0) continue;
                    const double predicted = t[a] + (t[a] - t[b]) * (positions[o] - positions[a]) / dx;
                    const double t_again = w.time.at(static_cast<std::size_t>(again));
                    if (!(std::fabs(t_again - predicted) < std::fabs(t[o] - predicted))) continue;
                    w.onset = again;
                    t[o] = t_again;
                    after_air[o] = true;
                }
            }
        }
    }

    // A pick that the lines through its nearer neighbours on either side, and the line across
    // it, all put more than ISOLATED_L windows away on the same side stands alone.
    std::vector<bool> isolated(m, false);
    for (std::size_t o = 2; o + 2 < m; ++o) {
        if (!keep[o]) continue;
        const auto at = [&](std::size_t k) { return work[order[k]].time.at(static_cast<std::size_t>(work[order[k]].onset)); };
        const auto line = [&](std::size_t a, std::size_t b) {
            const double dx = positions[b] - positions[a];
            return dx == 0.0 ? 0.5 * (at(a) + at(b)) : at(a) + (at(b) - at(a)) * (positions[o] - positions[a]) / dx;
        };
        if (!keep[o - 1] || !keep[o + 1] || !keep[o - 2] || !keep[o + 2]) continue;
        const double t = at(o), reach = ISOLATED_L * L * work[order[o]].time.interval;
        const double p[3] = {line(o - 2, o - 1), line(o + 1, o + 2), line(o - 1, o + 1)};
        int above = 0, below = 0;
        for (double v : p) {
            above += t > v + reach;
            below += t < v - reach;
        }
        isolated[o] = above == 3 || below == 3;
    }

    // Quality: how clearly the onset leaves the noise and how well it matches its neighbours.
    // A trace whose onset is neither clear nor matched keeps its pick only as a guess, of a
    // quality below WEAK_Q, where its arrival at least brings more energy than went before.
    for (std::size_t o = 0; o < m; ++o) {
        if (!keep[o] && !(contrast_of[o] >= WEAK_CONTRAST)) continue;
        const Trace_Work& w = work[order[o]];
        const double clear = std::clamp((std::log10(contrast_of[o]) - 0.2) / 1.0, 0.0, 1.0);
        Trace_Pick& p = picks.traces[order[o]];
        const double time = w.time.at(static_cast<std::size_t>(w.onset));
        // The window bounds the picks, not only the search: an onset drawn back out of it is
        // no pick within it.
        if (settings.has_window && (time < settings.window_min || time > settings.window_max)) continue;
        p.picked = true;
        p.time = round_to_nanosecond(time);
        p.quality = std::clamp(0.6 * clear + 0.4 * coherence[o], 0.0, 1.0);
        // A pick well later than the line on from nearer picks may lie on a later wave.
        if (off_line[o]) p.quality *= OFF_LINE_Q;
        if (isolated[o]) p.quality *= ISOLATED_Q;
        if (!keep[o]) p.quality *= WEAK_Q;
        // An onset that moves by more than a pick's error when it is found again with half or
        // twice the window is not where the pick can be sure of.
        {
            const double error = std::max(AIR_TOLERANCE, 2.0 * w.time.interval);
            const long first = std::max(0L, sample_at(w, t_start));
            double spread = 0.0;
            for (long window : {std::max(4L, L / 2), 2 * L}) {
                const long o1 = std::max(first, aic_onset(w.sums, w.onset - 2 * window, w.onset + window,
                                                          w.onset - window / 2, w.onset + window / 2));
                const long again = leave_noise(w, o1, window, first);
                spread = std::max(spread, std::fabs(static_cast<double>(again - w.onset)) * w.time.interval);
            }
            if (spread > error) p.quality *= STABLE_Q;
        }
        p.quality = std::round(p.quality * 1000.0) / 1000.0;  // as the outputs write it
    }

    // The traces the line says where to look: the refracted branches, fitted robustly through
    // the confident picks on either side of the apex (the line through the picks nearest to
    // a trace, by receiver position or trace order), predict each trace without a pick, or
    // with a weak one off its branch; it is picked near that prediction, walking out from the
    // apex so that each new pick carries the branch on (first arrivals bend towards faster
    // layers farther out). A trace with no onset that stands out of the noise there keeps
    // what it had.
    if (m >= 4) {
        std::vector<double> t(m, 0.0);
        std::vector<bool> sure(m, false);
        std::size_t apex = m;
        for (std::size_t o = 0; o < m; ++o) {
            const Trace_Pick& p = picks.traces[order[o]];
            if (!p.picked) continue;
            t[o] = p.time;
            sure[o] = p.quality >= BRANCH_SURE;
            if (sure[o] && (apex == m || t[o] < t[apex])) apex = o;
        }
        // Whether the lines through pairs of o's sure neighbours (up to BRANCH_N on either side),
        // three of them at least, all miss the time at o by more than a pick's error.
        auto off_neighbour_lines = [&](std::size_t o, double time) {
            std::vector<std::size_t> near;
            for (long k = static_cast<long>(o) - 1, got = 0; k >= 0 && got < BRANCH_N; --k)
                if (sure[static_cast<std::size_t>(k)]) near.push_back(static_cast<std::size_t>(k)), ++got;
            for (std::size_t k = o + 1, got = 0; k < m && got < static_cast<std::size_t>(BRANCH_N); ++k)
                if (sure[k]) near.push_back(k), ++got;
            const double error = std::max(AIR_TOLERANCE, 2.0 * work[order[o]].time.interval);
            std::size_t lines = 0, hit = 0;
            for (std::size_t a = 0; a < near.size(); ++a)
                for (std::size_t b = a + 1; b < near.size(); ++b) {
                    const double dx = positions[near[b]] - positions[near[a]];
                    if (dx == 0.0) continue;
                    const double at = t[near[a]] + (t[near[b]] - t[near[a]]) * (positions[o] - positions[near[a]]) / dx;
                    ++lines;
                    hit += std::fabs(at - time) <= error;
                }
            return lines >= 3 && hit == 0;
        };
        // A sure pick that most lines through pairs of its sure neighbours (up to BRANCH_N on
        // either side) miss by more than a pick's error is no point of a branch.
        {
            std::vector<bool> kept = sure;
            for (std::size_t o = 0; o < m; ++o)
                if (sure[o] && off_neighbour_lines(o, t[o])) kept[o] = false;
            sure.swap(kept);
            apex = m;
            for (std::size_t o = 0; o < m; ++o)
                if (sure[o] && (apex == m || t[o] < t[apex])) apex = o;
        }
        std::size_t count_sure = 0;
        for (std::size_t o = 0; o < m; ++o) count_sure += sure[o];
        if (apex != m && count_sure >= 3) {
            // The time the branch through the sure picks nearest to o (up to BRANCH_N on its
            // inner side, towards the apex, and BRANCH_N beyond it) gives: Theil-Sen's line.
            const auto predict = [&](long o, int side, double& at, bool& between, bool& extrapolated) {
                std::vector<std::size_t> near;
                long inner = 0, outer = 0;
                for (long k = o - side; (k - static_cast<long>(apex)) * side >= 0 && inner < BRANCH_N; k -= side)
                    if (sure[static_cast<std::size_t>(k)]) near.push_back(static_cast<std::size_t>(k)), ++inner;
                for (long k = o + side; k >= 0 && k < static_cast<long>(m) && outer < BRANCH_N; k += side)
                    if (sure[static_cast<std::size_t>(k)]) near.push_back(static_cast<std::size_t>(k)), ++outer;
                between = inner >= 1 && outer >= 1;
                extrapolated = inner >= BRANCH_N;
                if (near.size() < 2) return false;
                std::vector<double> slopes;
                for (std::size_t a = 0; a < near.size(); ++a)
                    for (std::size_t b = a + 1; b < near.size(); ++b) {
                        const double dx = positions[near[b]] - positions[near[a]];
                        if (dx != 0.0) slopes.push_back((t[near[b]] - t[near[a]]) / dx);
                    }
                if (slopes.empty()) return false;
                const double slope = median(slopes);
                std::vector<double> at_o;
                for (std::size_t k : near) at_o.push_back(t[k] + slope * (positions[static_cast<std::size_t>(o)] - positions[k]));
                at = median(at_o);
                return true;
            };
            for (int side = -1; side <= 1; side += 2)
                for (long o = static_cast<long>(apex) + side; o >= 0 && o < static_cast<long>(m); o += side) {
                    const std::size_t u = static_cast<std::size_t>(o);
                    if (sure[u]) continue;
                    double predicted = 0.0;
                    bool between = false, extrapolated = false;
                    if (!predict(o, side, predicted, between, extrapolated)) continue;
                    Trace_Work& w = work[order[u]];
                    Trace_Pick& p = picks.traces[order[u]];
                    const double error = std::max(AIR_TOLERANCE, 2.0 * w.time.interval);
                    const double reach = BRANCH_REACH * error;
                    // A weak pick near its branch stands; one beyond the search's reach is
                    // replaced only by a clear onset near the branch.
                    if (p.picked && std::fabs(p.time - predicted) <= reach) continue;
                    const long s = sample_at(w, predicted), half = std::max(2L, std::lround(reach / w.time.interval));
                    const long first = std::max(0L, sample_at(w, t_start));
                    const long n = static_cast<long>(w.x.size());
                    if (s + half < first || s - half >= n) continue;
                    const long o1 = std::max(first, aic_onset(w.sums, s - half - 2 * L, s + half + L,
                                                              std::max(first, s - half), s + half));
                    long onset = leave_noise(w, o1, L, first);
                    double c = onset < first || onset >= n || std::labs(onset - s) > half ? 0.0 : contrast(w, onset, L, 2 * L);
                    bool guessed = false;
                    if (!(c >= BRANCH_CONTRAST)) {
                        // No onset of its own stands out there: between sure picks of the branch
                        // on either side, the branch's time is the guess (the tail of a burst
                        // before it may hold more energy than the weak arrival); drawn on beyond
                        // the last sure picks, only when the trace holds more energy after that
                        // time than before.
                        if (p.picked || !(between || extrapolated) || s < first || s >= n) continue;
                        onset = s;
                        c = contrast(w, onset, L, 2 * L);
                        if (!between && !(c >= WEAK_CONTRAST)) continue;
                        guessed = true;
                    }
                    const double time = w.time.at(static_cast<std::size_t>(onset));
                    if (settings.has_window && (time < settings.window_min || time > settings.window_max)) continue;
                    w.onset = onset;
                    p.picked = true;
                    p.time = round_to_nanosecond(time);
                    const double clear = std::clamp((std::log10(c) - 0.2) / 1.0, 0.0, 1.0);
                    const double agree = 1.0 - std::min(1.0, std::fabs(time - predicted) / reach);
                    p.quality = guessed ? BRANCH_GUESS_Q
                                        : std::round(1000.0 * BRANCH_Q * (0.5 * clear + 0.5 * agree)) / 1000.0;
                    t[u] = p.time;
                    sure[u] = !guessed;  // carries the branch on
                }
            // Agreement with the branch: a pick that no line through two of its sure
            // neighbours (up to BRANCH_N on either side) meets within a pick's error is less
            // sure, however clearly its onset stands out.
            std::vector<double> scale(m, 1.0);
            for (std::size_t o = 0; o < m; ++o) {
                Trace_Pick& p = picks.traces[order[o]];
                if (!p.picked) continue;
                if (off_neighbour_lines(o, p.time)) scale[o] = BRANCH_MISS_Q;
            }
            // First arrivals from a source at the surface make a concave curve of the offset
            // through time zero at the source: the mean slowness to a trace (its time over its
            // offset) is no less than to the traces beyond it on its side. Where the record
            // places its source, a pick far earlier than its offset times the median mean
            // slowness of the sure picks beyond it (by more than CONCAVE_SLACK of that, the
            // ground's delays under the traces) lies ahead of the arrivals, however clear (the
            // recorder's settling at the record's start): it is picked again between that bound
            // and the pick beyond it, where that pick's arrival is on its trace, and keeps a
            // quarter of its quality where it is not.
            for (const Trace_Block& trace : record.traces) {
                std::size_t length = 0;
                const char* text = positioned ? trace.strings.find("SOURCE_LOCATION", length) : nullptr;
                if (!text) continue;
                const Location src = location_of(std::string_view(text, length));
                const Location& origin = work[first_pos].receiver;
                const double source = (src.x - origin.x) * ux + (src.y - origin.y) * uy;
                if (!std::isfinite(source)) break;
                // Picked again only where the sure picks confirm the source: the one nearest to
                // it is their earliest (within a pick's error), as first arrivals from there are.
                bool confirmed = false;
                {
                    std::size_t nearest = m, earliest = m;
                    for (std::size_t o = 0; o < m; ++o) {
                        if (!sure[o]) continue;
                        if (nearest == m || std::fabs(positions[o] - source) < std::fabs(positions[nearest] - source)) nearest = o;
                        if (earliest == m || t[o] < t[earliest]) earliest = o;
                    }
                    confirmed = nearest != m &&
                                t[nearest] <= t[earliest] + std::max(AIR_TOLERANCE, 2.0 * work[order[nearest]].time.interval);
                }
                {
                    // Not where the sure picks put the source elsewhere.
                    std::vector<double> px, pt, gaps;
                    for (std::size_t o = 0; o < m; ++o)
                        if (sure[o]) px.push_back(positions[o]), pt.push_back(t[o]);
                    for (std::size_t o = 1; o < m; ++o)
                        if (positions[o] - positions[o - 1] > 0.001) gaps.push_back(positions[o] - positions[o - 1]);
                    const double spacing = median(gaps);
                    double along = 0.0, misfit = 0.0;
                    const bool placed = source_from_arrivals(px, pt, along, misfit) && misfit <= std::max(AIR_TOLERANCE, 2.0 * dt);
                    if (placed && std::fabs(along - source) > 2.0 * spacing && source_misfit(px, pt, source) > 3.0 * misfit)
                        break;
                }
                // From the farthest traces in, so that a pick found again carries the bound in:
                // a pick ahead of its bound is no sure pick for the nearer ones, and one found
                // again is the latest a nearer trace's arrival can come.
                std::vector<std::size_t> inward(m);
                std::iota(inward.begin(), inward.end(), std::size_t{0});
                std::stable_sort(inward.begin(), inward.end(), [&](std::size_t a, std::size_t b) {
                    return std::fabs(positions[a] - source) > std::fabs(positions[b] - source);
                });
                std::vector<bool> ahead(m, false), again(m, false);
                for (std::size_t o : inward) {
                    Trace_Pick& p = picks.traces[order[o]];
                    const double d = std::fabs(positions[o] - source);
                    if (!p.picked || !(d > 0.0)) continue;
                    const long side = positions[o] < source ? -1 : 1;
                    std::vector<double> slowness;
                    double beyond = -1.0;  // the time of the nearest sure pick beyond, or one found again
                    std::size_t beyond_o = m;
                    for (long k = static_cast<long>(o) + side; k >= 0 && k < static_cast<long>(m) && slowness.size() < CONCAVE_N;
                         k += side) {
                        const std::size_t u = static_cast<std::size_t>(k);
                        if (beyond < 0.0 && (again[u] || (sure[u] && !ahead[u]))) beyond = picks.traces[order[u]].time, beyond_o = u;
                        if (sure[u] && !ahead[u])
                            slowness.push_back(t[u] / std::fabs(positions[u] - source));
                    }
                    if (slowness.size() < 3) continue;
                    const double bound = d * median(slowness);
                    const double error = std::max(AIR_TOLERANCE, 2.0 * work[order[o]].time.interval);
                    const double earliest = bound - std::max(2.0 * error, CONCAVE_SLACK * bound);
                    if (p.time >= earliest) continue;
                    ahead[o] = true;
                    if (confirmed && beyond > earliest &&
                        pick_between(work[order[o]], work[order[beyond_o]], sample_at(work[order[beyond_o]], beyond), earliest,
                                     beyond + error, L, t_start, settings, p)) {
                        again[o] = true;
                        continue;
                    }
                    scale[o] *= CONCAVE_AHEAD_Q;
                }
                break;
            }
            for (std::size_t o = 0; o < m; ++o) {
                Trace_Pick& p = picks.traces[order[o]];
                if (p.picked && scale[o] != 1.0) p.quality = std::round(1000.0 * p.quality * scale[o]) / 1000.0;
            }
        }
    }

    // Without positions, the picks in trace order have none of the line's checks above (the
    // concave line, the air wave, the source's place): the envelope of the arrivals stands for them.
    if (!positioned) {
        // With the quiet traces that hold an arrival, in their place.
        std::vector<std::size_t> all = order;
        for (std::size_t i : quiet_live)
            if (work[i].time.first <= t_end && work[i].time.at(work[i].x.size() - 1) >= t_start) all.push_back(i);
        std::stable_sort(all.begin(), all.end(), [&](std::size_t a, std::size_t b) { return work[a].position < work[b].position; });
        std::vector<double> at(all.size());
        for (std::size_t o = 0; o < all.size(); ++o) at[o] = work[all[o]].position;
        pick_along_envelope(work, all, at, picks, settings, t_start, L);
    }

    // Emergent onsets taken back to where their arrivals rise from rest.
    take_back_to_rest(work, order, picks, L, t_start, settings);

    // Where the arrivals put the source, and what the record says of it: more than two
    // receiver spacings apart, the picks (made from the arrivals) stand and the record is
    // told of; where the two agree, no pick is earlier than the offset over VMAX allows.
    if (positioned) {
        std::vector<double> px, pt, gaps;
        for (std::size_t o = 0; o < m; ++o) {
            const Trace_Pick& p = picks.traces[order[o]];
            if (!p.picked) continue;
            px.push_back(positions[o]);
            pt.push_back(p.time);
        }
        for (std::size_t o = 1; o < m; ++o)
            if (positions[o] - positions[o - 1] > 0.001) gaps.push_back(positions[o] - positions[o - 1]);
        const double spacing = median(gaps);
        const Location& origin = work[first_pos].receiver;
        double along = 0.0, misfit = 0.0;
        if (source_from_arrivals(px, pt, along, misfit) && misfit <= std::max(AIR_TOLERANCE, 2.0 * dt)) {
            picks.has_source_estimate = true;
            picks.source_estimate = origin.x + along * ux;
            picks.source_estimate_y = origin.y + along * uy;
        }
        const Trace_Block* with_source = nullptr;
        for (const Trace_Block& trace : record.traces) {
            std::size_t length = 0;
            if (trace.strings.find("SOURCE_LOCATION", length)) {
                with_source = &trace;
                break;
            }
        }
        if (with_source) {
            std::size_t length = 0;
            const char* text = with_source->strings.find("SOURCE_LOCATION", length);
            const Location src = location_of(std::string_view(text, length));
            const double stated = (src.x - origin.x) * ux + (src.y - origin.y) * uy;
            // Told only when the stated place does not explain the arrivals as well.
            const double tolerance = std::max(AIR_TOLERANCE, 2.0 * dt);
            const double stated_misfit = source_misfit(px, pt, stated);
            if (picks.has_source_estimate && spacing > 0.0 && std::fabs(stated - along) > 2.0 * spacing &&
                stated_misfit > tolerance && stated_misfit > 3.0 * misfit) {
                char text_x[32], text_x0[32];
                std::snprintf(text_x, sizeof text_x, "%.4g", picks.source_estimate);
                std::snprintf(text_x0, sizeof text_x0, "%.4g", src.x);
                picks.warnings.push_back(std::string("the first arrivals put the source near x = ") + text_x +
                                         ", not at the SOURCE_LOCATION " + text_x0 + ".");
            } else if (picks.has_source_estimate && spacing > 0.0 && std::fabs(stated - along) <= 2.0 * spacing) {
                // Positions the arrivals confirm.
                for (std::size_t o = 0; o < m; ++o) {
                    Trace_Pick& p = picks.traces[order[o]];
                    const double earliest = std::fabs(positions[o] - stated) / settings.velocity_max;
                    if (p.picked && p.time < earliest - std::max(AIR_TOLERANCE, 2.0 * work[order[o]].time.interval))
                        p = Trace_Pick();
                }
            }
        }
    }

    // A careful person may pick an emergent arrival where it first leaves the noise or where its
    // strong phase begins; where the two lie more than a pick's error apart, the pick is less
    // sure of being where that person put it.
    for (std::size_t i = 0; i < count; ++i) {
        Trace_Pick& p = picks.traces[i];
        const Trace_Work& w = work[i];
        if (!p.picked || w.dead) continue;
        const long s = sample_at(w, p.time);
        const long begins = main_phase_start(w.x, s, period);
        if (static_cast<double>(begins - s) * w.time.interval > std::max(AIR_TOLERANCE, 2.0 * w.time.interval))
            p.quality = std::round(1000.0 * p.quality * AMBIGUOUS_Q) / 1000.0;
    }
    // The picks of a refracted branch lie on a line: a pick that every line through two of its
    // picked neighbours (both before it, both after it, or one on either side) misses by more
    // than half a pick's error is less sure, and less still beyond a whole one. Towards the
    // source the arrivals bend down from a branch (the branch nearer the source is slower), so a
    // line drawn in from two later picks misses only a pick later than it.
    {
        std::vector<std::size_t> on;  // spread places of the picked traces
        for (std::size_t o = 0; o < m; ++o)
            if (picks.traces[order[o]].picked) on.push_back(o);
        std::vector<double> scale(on.size(), 1.0);
        for (std::size_t k = 0; k < on.size(); ++k) {
            double nearest = -1.0;
            const auto through = [&](std::size_t a, std::size_t b, bool outer) {
                const double xa = positions[on[a]], xb = positions[on[b]], x = positions[on[k]];
                if (!(std::fabs(xb - xa) > 0.0)) return;
                const double ta = picks.traces[order[on[a]]].time, tb = picks.traces[order[on[b]]].time;
                const double t = picks.traces[order[on[k]]].time;
                const double off = t - (ta + (tb - ta) * (x - xa) / (xb - xa));
                const bool inward = outer && ta > t && tb > t;
                const double miss = inward ? std::max(0.0, off) : std::fabs(off);
                if (nearest < 0.0 || miss < nearest) nearest = miss;
            };
            if (k >= 2) through(k - 2, k - 1, true);
            if (k + 2 < on.size()) through(k + 1, k + 2, true);
            if (k >= 1 && k + 1 < on.size()) through(k - 1, k + 1, false);
            if (nearest < 0.0) continue;
            const double error = std::max(AIR_TOLERANCE, 2.0 * work[order[on[k]]].time.interval);
            if (nearest > error) scale[k] = OFF_NEIGHBOURS_Q * OFF_NEIGHBOURS_Q;
            else if (nearest > 0.5 * error) scale[k] = OFF_NEIGHBOURS_Q;
        }
        for (std::size_t k = 0; k < on.size(); ++k) {
            Trace_Pick& p = picks.traces[order[on[k]]];
            if (scale[k] != 1.0) p.quality = std::round(1000.0 * p.quality * scale[k]) / 1000.0;
        }
    }
    return picks;
}

Trace_Pick pick_near(const seg2record& record, const Pick_Settings& settings, std::size_t trace, double time,
                     double reach) {
    Trace_Pick pick;
    if (trace >= record.traces.size()) return pick;
    const Trace_Block& block = record.traces[trace];
    const bool pretrigger = settings.delay == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);
    Trace_Work w;
    w.time = sample_time(block, pretrigger);
    const std::size_t n = block.number_of_samples;
    if (!w.time.has_interval || n < 16 || !(w.time.interval > 0.0) || !(reach > 0.0)) return pick;
    std::vector<float> decoded(n);
    block.copy_decoded_samples_as_float(decoded.data(), 1.0f);
    w.x.resize(n);
    double mean = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        w.x[k] = std::isfinite(decoded[k]) ? decoded[k] : 0.0;
        mean += w.x[k];
    }
    mean /= static_cast<double>(n);
    for (double& v : w.x) v -= mean;
    const double period = std::clamp(dominant_period(w.x), 4.0, 4000.0);
    remove_drift_in_place(w.x, std::lround(2.0 * period), w.sums);
    const long L = std::max(4L, std::lround(period));
    w.noise = noise_floor(w.sums, 4 * L);
    if (!(w.noise > 0.0)) w.noise = std::max(w.sums.mean_energy(0, w.sums.size(), 0.0) * 1e-6, 1e-30);
    const double a = (time - w.time.first) / w.time.interval, r = reach / w.time.interval;
    if (!(std::fabs(a) < 1e15 && r < 1e15)) return pick;
    const long s = std::lround(a), half = std::max(2L, std::lround(r));
    const long first = std::max(0L, sample_at(w, std::max(0.0, settings.has_window ? settings.window_min : 0.0)));
    if (s - half >= static_cast<long>(n) || s + half < first) return pick;
    const long o1 = std::max(first, aic_onset(w.sums, s - half - 2 * L, s + half + L, s - half, s + half));
    const long onset = leave_noise(w, o1, L, first);
    if (onset < 0 || onset >= static_cast<long>(n) || std::labs(onset - s) > half) return pick;
    const double c = contrast(w, onset, L, 2 * L);
    if (c < KEEP_R) return pick;
    pick.picked = true;
    pick.time = round_to_nanosecond(w.time.at(static_cast<std::size_t>(onset)));
    // Picked again from the line's word, not from the shot's own curve: less sure.
    pick.quality = std::round(500.0 * std::clamp((std::log10(c) - 0.2) / 1.0, 0.0, 1.0)) / 1000.0;
    return pick;
}

namespace {

// A number for a message: six significant digits, as printf's %g.
std::string brief(double v) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr);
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
        throw std::invalid_argument("The window " + brief(settings.window_min) + " " + brief(settings.window_max) +
                                    " s lies outside the record " + name + ", whose samples after the shot run from " +
                                    brief(start) + " to " + brief(last) + " s.");
}

std::string no_positions_warning(const std::string& name) {
    return name + ": no receiver positions; picks made without -velocity.";
}
