// The line's first arrivals: a shot whose trigger fired early or late, and a shot whose
// arrivals put its source elsewhere than its record says.
//
// The shots of a line share receivers, and what one shot's arrivals say about another's is the
// evidence (traveltimes along the line are the same both ways):
//   - reciprocal picks: shot A's arrival at shot B's source and B's at A's are one traveltime,
//     so their difference is the difference of the two triggers' errors;
//   - the nearest shot's picks: at the receivers beyond both sources on one side where the two
//     shots' arrivals run parallel (their slownesses agree), they lie apart by the two
//     sources' distance at that slowness; what is left over is again the difference of their
//     errors.
// The picks used are those that make a traveltime curve (later the farther from the source).
// Each shot's error is then the weighted median of what the others' errors and these
// differences say, the shots with reciprocal picks taken as on time on the whole (the mean of
// those within a pick's error of their median). A shot that no other shot speaks for is judged
// alone: its curve's time at the source, when its source lies within the spread (an off-end
// shot's refracted branch meets its source at a positive time by physics).
#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/arrival_curve.h"
#include "analysis/survey_parts.h"

namespace {

using namespace survey_limits;

struct Point {
    double s = 0.0;  // along the line
    double t = 0.0;  // the pick
};

// One shot as the line sees it.
struct Shot {
    std::size_t record = 0;
    std::vector<Point> picks;  // by position along the line
    std::vector<Point> arrivals;  // the picks that make a traveltime curve (clean_picks)
    double spacing = 0.0;      // the receivers' typical distance
    double first = 0.0, last = 0.0;  // the spread's ends along the line
    std::optional<double> recorded;  // the source along the line, as recorded
    std::optional<Arrival_Apex> apex;
    bool off_end = false;
    std::optional<double> source;    // where the line checks take it: the apex where that
                                     // contradicts the record
    double interval = 0.0;
};

struct Axis {
    Location origin, direction;
    double along(const Location& p) const {
        return (p.x - origin.x) * direction.x + (p.y - origin.y) * direction.y + (p.z - origin.z) * direction.z;
    }
    Location at(double s) const {
        return Location{origin.x + s * direction.x, origin.y + s * direction.y, origin.z + s * direction.z};
    }
};

double distance(const Location& a, const Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The line of the first record with two receivers apart: from its first receiver towards the
// one farthest from it.
std::optional<Axis> line_axis(const std::vector<Record_Facts>& records) {
    for (const Record_Facts& r : records) {
        if (!r.readable) continue;
        const Location* first = nullptr;
        for (const Trace_Evidence& e : r.evidence)
            if (e.receiver) {
                first = &*e.receiver;
                break;
            }
        if (!first) continue;
        double far = 0.0;
        Location direction;
        for (const Trace_Evidence& e : r.evidence) {
            if (!e.receiver) continue;
            const double d = distance(*e.receiver, *first);
            if (d > far && std::isfinite(d)) {
                far = d;
                direction = Location{(e.receiver->x - first->x) / d, (e.receiver->y - first->y) / d,
                                     (e.receiver->z - first->z) / d};
            }
        }
        if (far > 0.0) return Axis{*first, direction};
    }
    return std::nullopt;
}

// The median of weighted values: the value at which half the weight lies on either side.
double weighted_median(std::vector<std::pair<double, double>> values) {
    std::sort(values.begin(), values.end());
    double total = 0.0;
    for (const auto& v : values) total += v.second;
    double sum = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i].second;
        if (sum * 2.0 > total + 1e-12) return values[i].first;
        if (std::fabs(sum * 2.0 - total) <= 1e-12 && i + 1 < values.size())
            return (values[i].first + values[i + 1].first) / 2.0;
    }
    return values.empty() ? 0.0 : values.back().first;
}

// The picks of a shot on one side of its source (the side of `x`).
std::vector<Point> same_side(const Shot& shot, double x) {
    std::vector<Point> side;
    const double source = *shot.source;
    for (const Point& p : shot.arrivals)
        if ((x > source) == (p.s > source) && p.s != source) side.push_back(p);
    return side;
}

// A shot's arrival time at x, from the picks on x's side of its source: the median of the lines
// through pairs of the picks next to x (interpolated between picks either side of x, else
// extrapolated from the picks nearest x, at most two spacings beyond them). Nothing when the
// picks do not reach.
std::optional<double> time_at(const Shot& shot, double x) {
    const std::vector<Point> side = same_side(shot, x);
    if (side.size() < 2) return std::nullopt;
    const double reach = 2.0 * shot.spacing;
    if (x < side.front().s - reach || x > side.back().s + reach) return std::nullopt;
    std::vector<Point> below, above;  // nearest x first
    for (std::size_t i = side.size(); i-- > 0;)
        if (side[i].s <= x && below.size() < 3) below.push_back(side[i]);
    for (const Point& p : side)
        if (p.s > x && above.size() < 3) above.push_back(p);
    std::vector<std::pair<double, double>> values;
    auto line = [&](const Point& a, const Point& b) {
        if (a.s == b.s) return;
        values.emplace_back(a.t + (b.t - a.t) * (x - a.s) / (b.s - a.s), 1.0);
    };
    if (!below.empty() && !above.empty()) {
        for (const Point& a : below)
            for (const Point& b : above) line(a, b);
    } else {
        std::vector<Point> near = below.empty() ? above : below;
        if (near.size() < 2) {
            // Fewer than two beyond the far side's end: the nearest of the side.
            return std::nullopt;
        }
        for (std::size_t i = 0; i < near.size(); ++i)
            for (std::size_t j = i + 1; j < near.size(); ++j) line(near[i], near[j]);
    }
    if (values.empty()) return std::nullopt;
    return weighted_median(values);
}

// The magnitude of a shot's slowness at x: the median slope of the pairs among the picks
// around x on its side.
std::optional<double> slowness_at(const Shot& shot, double x) {
    const std::vector<Point> side = same_side(shot, x);
    if (side.size() < 2) return std::nullopt;
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < side.size(); ++i)
        if (std::fabs(side[i].s - x) < std::fabs(side[nearest].s - x)) nearest = i;
    const std::size_t begin = nearest >= 2 ? nearest - 2 : 0, end = std::min(side.size(), nearest + 3);
    std::vector<std::pair<double, double>> slopes;
    for (std::size_t i = begin; i < end; ++i)
        for (std::size_t j = i + 1; j < end; ++j)
            if (side[j].s != side[i].s) slopes.emplace_back(std::fabs((side[j].t - side[i].t) / (side[j].s - side[i].s)), 1.0);
    if (slopes.empty()) return std::nullopt;
    return weighted_median(slopes);
}

// What one pair of shots says: e[a] - e[b] = difference.
struct Evidence {
    std::size_t a = 0, b = 0;
    double difference = 0.0;
    double weight = 1.0;
};

constexpr double reciprocal_weight = 1.0;
// The error of a pick: shots whose errors lie this close to their median agree.
constexpr double pick_error_seconds = 0.002;
// How much earlier than the pick nearer the source a pick may come and still be an arrival.
constexpr double arrival_slack_seconds = 0.002;
constexpr double arrival_slack_samples = 4.0;
// The most picks on one side of a source that are cleaned (clean_picks).
constexpr std::size_t longest_cleaned_side = 1024;
// Two shots' arrivals at a receiver run parallel when their slownesses differ by at most this
// fraction of their mean.
constexpr double parallel_agreement = 0.25;
constexpr double parallel_weight = 0.5;

std::optional<double> reciprocal(const Shot& a, const Shot& b) {
    const double apart = std::fabs(*a.source - *b.source);
    if (apart < 2.0 * std::max(a.spacing, b.spacing)) return std::nullopt;
    const std::optional<double> ta = time_at(a, *b.source), tb = time_at(b, *a.source);
    if (!ta || !tb) return std::nullopt;
    // Observed times are the true ones less the trigger's error: ta - tb = e[b] - e[a].
    return *tb - *ta;
}

std::optional<double> parallel(const Shot& a, const Shot& b) {
    const double tolerance = 0.01 * std::min(a.spacing, b.spacing);
    const double low = std::min(*a.source, *b.source), high = std::max(*a.source, *b.source);
    const double margin = 0.5 * std::max(a.spacing, b.spacing);
    struct Shared {
        double s, ta, tb;
    };
    std::vector<Shared> shared;
    std::size_t j = 0;
    for (const Point& p : a.arrivals) {
        while (j < b.arrivals.size() && b.arrivals[j].s < p.s - tolerance) ++j;
        if (j >= b.arrivals.size()) break;
        if (std::fabs(b.arrivals[j].s - p.s) > tolerance) continue;
        if (!(p.s > high + margin || p.s < low - margin)) continue;
        shared.push_back(Shared{p.s, p.t, b.arrivals[j].t});
    }
    if (shared.size() < 3) return std::nullopt;

    std::vector<std::pair<double, double>> values;
    for (const Shared& r : shared) {
        const std::optional<double> pa = slowness_at(a, r.s), pb = slowness_at(b, r.s);
        if (!pa || !pb) continue;
        // Parallel where the two arrivals' slownesses agree (within a quarter): the same
        // refractor under both, not one shot's direct wave beside the other's head wave.
        if (std::fabs(*pa - *pb) > parallel_agreement * (*pa + *pb) / 2.0) continue;
        const double expected = (std::fabs(r.s - *a.source) - std::fabs(r.s - *b.source)) * (*pa + *pb) / 2.0;
        // ta - tb = expected - e[a] + e[b].
        values.emplace_back(expected - (r.ta - r.tb), 1.0);
    }
    if (values.size() < 3) return std::nullopt;
    return weighted_median(values);
}

Shot shot_of(const Record_Facts& r, std::size_t index, const Axis& axis) {
    Shot shot;
    shot.record = index;
    shot.interval = r.sample_interval.value_or(0.0);
    std::vector<double> receivers;
    for (const Trace_Evidence& e : r.evidence) {
        if (!e.receiver) continue;
        const double s = axis.along(*e.receiver);
        if (!std::isfinite(s)) continue;
        receivers.push_back(s);
        if (e.live && e.picked && std::isfinite(e.pick)) shot.picks.push_back(Point{s, e.pick});
    }
    std::sort(receivers.begin(), receivers.end());
    receivers.erase(std::unique(receivers.begin(), receivers.end()), receivers.end());
    std::stable_sort(shot.picks.begin(), shot.picks.end(), [](const Point& x, const Point& y) { return x.s < y.s; });
    if (receivers.size() < 2) return shot;
    shot.first = receivers.front();
    shot.last = receivers.back();
    std::vector<double> gaps;
    for (std::size_t i = 1; i < receivers.size(); ++i) gaps.push_back(receivers[i] - receivers[i - 1]);
    shot.spacing = median_of(gaps);
    if (r.source) {
        const double s = axis.along(*r.source);
        if (std::isfinite(s)) shot.recorded = s;
    }
    std::vector<double> position, time;
    for (const Point& p : shot.picks) {
        position.push_back(p.s);
        time.push_back(p.t);
    }
    shot.apex = arrival_apex(position, time);
    shot.off_end = shot.recorded && (*shot.recorded < shot.first || *shot.recorded > shot.last);
    return shot;
}

// First arrivals come later the farther a receiver lies from the source (within the picks'
// scatter). On each side of the shot's source, the picks kept are the longest run outward in
// which no pick comes earlier than the one before it by more than `slack`: a stretch of picks
// far earlier than the arrivals nearer the source (noise picked on weak far traces) is left out.
std::vector<Point> clean_picks(const Shot& shot, double slack) {
    std::vector<Point> kept;
    if (!shot.source) return kept;
    const double source = *shot.source;
    for (const int side : {-1, 1}) {
        std::vector<Point> outward;
        for (const Point& p : shot.picks)
            if ((p.s - source) * side > 0.0) outward.push_back(p);
        std::stable_sort(outward.begin(), outward.end(), [&](const Point& x, const Point& y) {
            return std::fabs(x.s - source) < std::fabs(y.s - source);
        });
        // The longest chain, by the picks' order outward (quadratic in a side's picks: a side of
        // more picks than a spread holds is taken as picked).
        const std::size_t n = outward.size();
        if (n > longest_cleaned_side) {
            kept.insert(kept.end(), outward.begin(), outward.end());
            continue;
        }
        std::vector<std::size_t> length(n, 1), before(n, n);
        std::size_t best = n;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < i; ++j)
                if (outward[i].t >= outward[j].t - slack && length[j] + 1 > length[i]) {
                    length[i] = length[j] + 1;
                    before[i] = j;
                }
            if (best == n || length[i] > length[best]) best = i;
        }
        for (std::size_t i = best; i < n; i = before[i]) kept.push_back(outward[i]);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Point& x, const Point& y) { return x.s < y.s; });
    return kept;
}

// Each shot's trigger error from the line's evidence, pair by pair: reciprocal picks between
// any two shots, parallel arrivals between shots next to each other along the line. Each
// error is the weighted median of what the others' errors and the pairs say, until it settles;
// the shots around the median are taken as on time. `spoken`: the shots some other shot speaks for.
void solve_errors(std::vector<Shot>& shots, std::vector<double>& error, std::vector<bool>& spoken) {
    for (Shot& shot : shots)
        shot.arrivals = clean_picks(shot, std::max(arrival_slack_seconds, arrival_slack_samples * shot.interval));
    std::vector<std::size_t> usable;
    for (std::size_t k = 0; k < shots.size(); ++k)
        if (shots[k].source && shots[k].arrivals.size() >= 3 && shots[k].spacing > 0.0) usable.push_back(k);
    std::stable_sort(usable.begin(), usable.end(),
                     [&](std::size_t x, std::size_t y) { return *shots[x].source < *shots[y].source; });
    std::vector<Evidence> evidence;
    for (std::size_t x = 0; x < usable.size(); ++x)
        for (std::size_t y = x + 1; y < usable.size(); ++y) {
            const Shot &a = shots[usable[x]], &b = shots[usable[y]];
            if (const std::optional<double> d = reciprocal(a, b))
                evidence.push_back(Evidence{usable[x], usable[y], *d, reciprocal_weight});
            if (y == x + 1)
                if (const std::optional<double> d = parallel(a, b))
                    evidence.push_back(Evidence{usable[x], usable[y], *d, parallel_weight});
        }

    error.assign(shots.size(), 0.0);
    spoken.assign(shots.size(), false);
    // Each shot's pairs: the other shot, and the difference seen from this one.
    struct Said {
        std::size_t other;
        double difference, weight;
    };
    std::vector<std::vector<Said>> pairs(shots.size());
    // The line's time is that of its median shot among those with reciprocal picks, whose errors
    // are the surest (a shot off the end of the spread has only its neighbour's parallel
    // arrivals, which carry the difference of the two sources' ground).
    std::vector<bool> has_reciprocal(shots.size(), false);
    bool any_reciprocal = false;
    for (const Evidence& e : evidence)
        if (e.weight == reciprocal_weight) has_reciprocal[e.a] = has_reciprocal[e.b] = any_reciprocal = true;
    for (const Evidence& e : evidence) {
        spoken[e.a] = spoken[e.b] = true;
        pairs[e.a].push_back(Said{e.b, e.difference, e.weight});
        pairs[e.b].push_back(Said{e.a, -e.difference, e.weight});
    }
    std::vector<std::pair<double, double>> says;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double change = 0.0;
        for (std::size_t k = 0; k < shots.size(); ++k) {
            if (!spoken[k]) continue;
            says.clear();
            for (const Said& p : pairs[k]) says.emplace_back(error[p.other] + p.difference, p.weight);
            const double v = weighted_median(says);
            change = std::max(change, std::fabs(v - error[k]));
            error[k] = v;
        }
        std::vector<double> solved, anchored;
        for (std::size_t k = 0; k < shots.size(); ++k) {
            if (!spoken[k] || (any_reciprocal && !has_reciprocal[k])) continue;
            solved.push_back(error[k]);
            if (shots[k].apex && !shots[k].off_end) anchored.push_back(error[k] + shots[k].apex->time);
        }
        // Two shots cannot tell which of them is off: their curves' times at their sources
        // (when within the spread) say where the line's time lies.
        // Of three or more, the mean of those within a pick's error of their median: one shot's
        // picks do not carry the line's time, nor does it jump when another shot is off.
        double middle = solved.size() < 3 && !anchored.empty() ? median_of(anchored) : median_of(solved);
        if (!(solved.size() < 3 && !anchored.empty())) {
            double sum = 0.0;
            std::size_t agree = 0;
            for (double e : solved)
                if (std::fabs(e - middle) <= pick_error_seconds) sum += e, ++agree;
            if (agree) middle = sum / static_cast<double>(agree);
        }
        for (std::size_t k = 0; k < shots.size(); ++k)
            if (spoken[k]) error[k] -= middle;
        if (change < 1e-7) break;
    }
}

}  // namespace

void line_findings(const std::vector<Record_Facts>& records, std::vector<Finding>& out) {
    const std::optional<Axis> axis = line_axis(records);
    if (!axis) return;
    std::vector<Shot> shots;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].readable && !records[i].evidence.empty()) shots.push_back(shot_of(records[i], i, *axis));

    // Source positions: the apex against the recorded source.
    std::vector<bool> moved(shots.size(), false);
    for (std::size_t k = 0; k < shots.size(); ++k) {
        Shot& shot = shots[k];
        if (!(shot.spacing > 0.0)) continue;
        shot.source = shot.recorded;
        if (!shot.apex) continue;
        if (shot.recorded && std::fabs(shot.apex->position - *shot.recorded) > source_spacings * shot.spacing) {
            moved[k] = true;
            shot.source = shot.apex->position;
        }
        if (!shot.source) shot.source = shot.apex->position;
    }

    std::vector<double> error;
    std::vector<bool> spoken;
    solve_errors(shots, error, spoken);
    auto threshold_of = [](const Shot& shot) {
        return std::max(line_trigger_seconds, line_trigger_samples * shot.interval);
    };
    // A shot whose trigger is off has lost arrivals, or has them among the noise: its apex
    // does not place its source. Its recorded position stands, and the errors are worked out
    // again.
    bool again = false;
    for (std::size_t k = 0; k < shots.size(); ++k)
        if (moved[k] && spoken[k] && std::fabs(error[k]) > threshold_of(shots[k])) {
            moved[k] = false;
            shots[k].source = shots[k].recorded;
            again = true;
        }
    if (again) solve_errors(shots, error, spoken);
    for (std::size_t k = 0; k < shots.size(); ++k)
        if (moved[k]) {
            const Record_Facts& r = records[shots[k].record];
            out.push_back(Finding{Finding_Kind::source_position, shots[k].record, 0, std::nullopt, std::string(),
                                  Finding_Value::of(axis->at(shots[k].apex->position)), Finding_Value::of(*r.source)});
        }

    for (std::size_t k = 0; k < shots.size(); ++k) {
        const Shot& shot = shots[k];
        if (spoken[k]) {
            const double threshold = threshold_of(shot);
            if (std::fabs(error[k]) > threshold)
                out.push_back(Finding{Finding_Kind::trigger_time, shot.record, 0, std::nullopt, std::string(),
                                      Finding_Value::of(error[k]), Finding_Value::of(threshold)});
            continue;
        }
        // Alone: the curve's time at its source, for a shot within its spread.
        if (!shot.apex || shot.off_end || !(shot.interval > 0.0)) continue;
        const double threshold = std::max(record_trigger_seconds, record_trigger_samples * shot.interval);
        if (std::fabs(shot.apex->time) > threshold)
            out.push_back(Finding{Finding_Kind::trigger_time, shot.record, 0, std::nullopt, std::string(),
                                  Finding_Value::of(-shot.apex->time), Finding_Value::of(threshold)});
    }
}
