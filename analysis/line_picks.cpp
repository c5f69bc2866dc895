#include "analysis/line_picks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double same_place = 0.001;  // metres (or the record's units): one position

double median_of(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const std::size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(m), v.end());
    return v[m];
}

// The k (at most 4) of the positions [from, to) nearest to xs, nearest first, as (distance,
// index), of equal distances the earlier index first: what a partial sort of all their
// (distance, index) pairs puts first, in one pass.
void nearest_to(const std::vector<double>& positions, std::size_t from, std::size_t to, double xs, std::size_t k,
                std::pair<double, std::size_t>* out) {
    std::size_t held = 0;
    for (std::size_t i = from; i < to; ++i) {
        const std::pair<double, std::size_t> p{std::fabs(positions[i] - xs), i};
        if (held == k && !(p < out[k - 1])) continue;
        std::size_t at = held < k ? held++ : k - 1;
        for (; at > 0 && p < out[at - 1]; --at) out[at] = out[at - 1];
        out[at] = p;
    }
}

// Of positions in increasing order (finite), the indices [from, to) of those no farther from xs
// than the k-th nearest (k <= n): the only ones that can be among the k nearest. The distance
// grows (never falls) away from xs on either side, rounding and all, so they lie together.
void around(const std::vector<double>& positions, std::size_t n, double xs, std::size_t k, std::size_t& from,
            std::size_t& to) {
    const std::size_t at = static_cast<std::size_t>(
        std::lower_bound(positions.begin(), positions.begin() + static_cast<long>(n), xs) - positions.begin());
    auto d = [&](std::size_t i) { return std::fabs(positions[i] - xs); };
    // The k nearest distances, taken from either side nearest first: the last is the k-th.
    std::size_t l = at, r = at;  // taken: [l, r)
    double kth = 0.0;
    for (std::size_t taken = 0; taken < k; ++taken) {
        const bool left = l > 0 && (r >= n || d(l - 1) <= d(r));
        kth = left ? d(--l) : d(r++);
    }
    while (l > 0 && d(l - 1) <= kth) --l;
    while (r < n && d(r) <= kth) ++r;
    from = l;
    to = r;
}

// The median distance between neighbouring distinct receiver positions of a shot.
double spacing_of(const Line_Shot& s) {
    std::vector<double> x;
    for (const auto& r : s.receiver)
        if (r) x.push_back(*r);
    std::sort(x.begin(), x.end());
    std::vector<double> d;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i] - x[i - 1] > same_place) d.push_back(x[i] - x[i - 1]);
    return median_of(d);
}

// The trace of shot `s` whose receiver lies within `reach` of x (the nearest), or -1.
long trace_at(const Line_Shot& s, double x, double reach) {
    long best = -1;
    double gap = reach;
    for (std::size_t i = 0; i < s.receiver.size(); ++i)
        if (s.receiver[i] && std::fabs(*s.receiver[i] - x) <= gap) {
            gap = std::fabs(*s.receiver[i] - x);
            best = static_cast<long>(i);
        }
    return best;
}

// A shot's time at place x: its pick there (a receiver within a quarter spacing), or drawn
// between the picks of the two receivers on either side (no farther apart than 1.5 spacings).
// `trace`: the receiver within a quarter spacing, or -1.
bool time_at(const Line_Shot& s, double x, double& t, long& trace) {
    const double spacing = spacing_of(s);
    if (!(spacing > 0.0)) return false;
    trace = trace_at(s, x, 0.25 * spacing);
    if (trace >= 0) {
        const Trace_Pick& p = s.picks[static_cast<std::size_t>(trace)];
        t = p.time;
        return p.picked;
    }
    long left = -1, right = -1;
    double dl = std::numeric_limits<double>::infinity(), dr = dl;
    for (std::size_t i = 0; i < s.receiver.size(); ++i) {
        if (!s.receiver[i] || !s.picks[i].picked) continue;
        const double d = *s.receiver[i] - x;
        if (d < 0.0 && -d < dl) dl = -d, left = static_cast<long>(i);
        if (d > 0.0 && d < dr) dr = d, right = static_cast<long>(i);
    }
    if (left < 0 || right < 0 || dl + dr > 1.5 * spacing) return false;
    const double tl = s.picks[static_cast<std::size_t>(left)].time, tr = s.picks[static_cast<std::size_t>(right)].time;
    t = tl + (tr - tl) * dl / (dl + dr);
    return true;
}

struct Pair {
    std::size_t a, b;  // shot a's time at b's source against shot b's time at a's source
    double ta, tb;
    long trace_a, trace_b;  // the receivers of those times, or -1 where drawn between two
};

std::vector<Pair> pairs_in(const std::vector<Line_Shot>& shots, const std::vector<std::size_t>& line, std::size_t only,
                           bool one_shot) {
    std::vector<Pair> out;
    for (std::size_t i = 0; i < line.size(); ++i)
        for (std::size_t j = i + 1; j < line.size(); ++j) {
            const std::size_t a = line[i], b = line[j];
            if (one_shot && a != only && b != only) continue;
            const Line_Shot &A = shots[a], &B = shots[b];
            if (!A.source || !B.source || std::fabs(*A.source - *B.source) <= same_place) continue;
            Pair p{a, b, 0.0, 0.0, -1, -1};
            if (!time_at(A, *B.source, p.ta, p.trace_a) || !time_at(B, *A.source, p.tb, p.trace_b)) continue;
            out.push_back(p);
        }
    return out;
}

// How far a shot's pick lies from the line through its neighbouring picks along the line
// (the nearest picked receiver on either side; one side alone: the two nearest on it).
double off_neighbours(const Line_Shot& s, std::size_t trace) {
    const double x = *s.receiver[trace], t = s.picks[trace].time;
    long left = -1, right = -1;
    double dl = std::numeric_limits<double>::infinity(), dr = dl;
    for (std::size_t i = 0; i < s.receiver.size(); ++i) {
        if (i == trace || !s.receiver[i] || !s.picks[i].picked) continue;
        const double d = *s.receiver[i] - x;
        if (d < -same_place && -d < dl) dl = -d, left = static_cast<long>(i);
        if (d > same_place && d < dr) dr = d, right = static_cast<long>(i);
    }
    if (left < 0 || right < 0) return 0.0;  // at an end of the spread: no line across it
    const double xl = *s.receiver[static_cast<std::size_t>(left)], xr = *s.receiver[static_cast<std::size_t>(right)];
    const double tl = s.picks[static_cast<std::size_t>(left)].time, tr = s.picks[static_cast<std::size_t>(right)].time;
    return std::fabs(t - (tl + (tr - tl) * (x - xl) / (xr - xl)));
}

}  // namespace

std::vector<std::vector<std::size_t>> lines_of(const std::vector<Line_Shot>& shots) {
    const std::size_t n = shots.size();
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
    auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<std::vector<double>> places(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& r : shots[i].receiver)
            if (r) places[i].push_back(*r);
        std::sort(places[i].begin(), places[i].end());
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            std::size_t shared = 0;
            std::size_t a = 0, b = 0;
            while (a < places[i].size() && b < places[j].size() && shared < 2) {
                if (std::fabs(places[i][a] - places[j][b]) <= same_place) ++shared, ++a, ++b;
                else if (places[i][a] < places[j][b]) ++a;
                else ++b;
            }
            if (shared >= 2) parent[root(j)] = root(i);
        }
    std::vector<std::vector<std::size_t>> lines;
    std::vector<long> line_of(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = root(i);
        if (line_of[r] < 0) {
            line_of[r] = static_cast<long>(lines.size());
            lines.emplace_back();
        }
        lines[static_cast<std::size_t>(line_of[r])].push_back(i);
    }
    return lines;
}

Reciprocity reciprocity_of(const std::vector<Line_Shot>& shots, const std::vector<std::size_t>& line, std::size_t shot) {
    Reciprocity r;
    std::vector<double> d;
    for (const Pair& p : pairs_in(shots, line, shot, true)) d.push_back(std::fabs(p.ta - p.tb));
    r.pairs = d.size();
    if (!d.empty()) {
        r.max = *std::max_element(d.begin(), d.end());
        std::sort(d.begin(), d.end());
        r.median = d.size() % 2 ? d[d.size() / 2] : 0.5 * (d[d.size() / 2 - 1] + d[d.size() / 2]);
    }
    return r;
}

std::vector<Line_Repick> line_outliers(const std::vector<Line_Shot>& shots, const std::vector<std::size_t>& line,
                                       double tolerance) {
    std::vector<Line_Repick> out;
    for (const Pair& p : pairs_in(shots, line, 0, false)) {
        if (std::fabs(p.ta - p.tb) <= tolerance) continue;
        const double oa = p.trace_a >= 0 ? off_neighbours(shots[p.a], static_cast<std::size_t>(p.trace_a)) : 0.0;
        const double ob = p.trace_b >= 0 ? off_neighbours(shots[p.b], static_cast<std::size_t>(p.trace_b)) : 0.0;
        if (std::max(oa, ob) <= tolerance) continue;
        if (oa >= ob) out.push_back({p.a, static_cast<std::size_t>(p.trace_a), p.tb});
        else out.push_back({p.b, static_cast<std::size_t>(p.trace_b), p.ta});
    }
    return out;
}

double source_misfit(const std::vector<double>& positions, const std::vector<double>& times, double source) {
    const std::size_t n = std::min(positions.size(), times.size());
    const std::size_t nearest = std::min<std::size_t>(4, n);
    if (nearest == 0 || !std::isfinite(source)) return std::numeric_limits<double>::infinity();
    std::vector<std::pair<double, std::size_t>> by_distance(n);
    for (std::size_t i = 0; i < n; ++i) by_distance[i] = {std::fabs(positions[i] - source), i};
    std::partial_sort(by_distance.begin(), by_distance.begin() + static_cast<long>(nearest), by_distance.end());
    double dd = 0.0, dt = 0.0;
    for (std::size_t j = 0; j < nearest; ++j) {
        dd += by_distance[j].first * by_distance[j].first;
        dt += by_distance[j].first * times[by_distance[j].second];
    }
    const double slowness = dd > 0.0 ? std::max(0.0, dt / dd) : 0.0;
    double e = 0.0;
    for (std::size_t j = 0; j < nearest; ++j) {
        const double r = times[by_distance[j].second] - slowness * by_distance[j].first;
        e += r * r;
    }
    return std::sqrt(e / static_cast<double>(nearest));
}

bool source_from_arrivals(const std::vector<double>& positions, const std::vector<double>& times, double& source,
                          double& misfit) {
    const std::size_t n = std::min(positions.size(), times.size());
    if (n < 3) return false;
    double lo = positions[0], hi = positions[0];
    for (std::size_t i = 0; i < n; ++i) lo = std::min(lo, positions[i]), hi = std::max(hi, positions[i]);
    if (!(hi - lo > same_place) || !std::isfinite(hi - lo)) return false;
    std::vector<double> sorted(positions.begin(), positions.begin() + static_cast<long>(n));
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < n; ++i)
        if (sorted[i] - sorted[i - 1] > same_place) gaps.push_back(sorted[i] - sorted[i - 1]);
    const double spacing = median_of(gaps);
    // Four picks nearest to each trial place, each pair of sides moving out at one slowness.
    const std::size_t nearest = std::min<std::size_t>(4, n);
    const double step = spacing / 20.0;
    const long trials = static_cast<long>(std::ceil((hi - lo + 20.0 * spacing) / step));
    if (trials > 1000000) return false;
    double best = std::numeric_limits<double>::infinity();
    std::pair<double, std::size_t> by_distance[4];
    // Positions in increasing order (the picks of a spread, as the picker gives them): the
    // nearest looked for among those around each place only.
    bool increasing = true;
    for (std::size_t i = 0; i < n && increasing; ++i)
        increasing = std::isfinite(positions[i]) && (i == 0 || positions[i - 1] <= positions[i]);
    for (long k = 0; k <= trials; ++k) {
        const double xs = lo - 10.0 * spacing + static_cast<double>(k) * step;
        std::size_t from = 0, to = n;
        if (increasing) around(positions, n, xs, nearest, from, to);
        nearest_to(positions, from, to, xs, nearest, by_distance);
        double dd = 0.0, dt = 0.0;
        for (std::size_t j = 0; j < nearest; ++j) {
            dd += by_distance[j].first * by_distance[j].first;
            dt += by_distance[j].first * times[by_distance[j].second];
        }
        if (!(dd > 0.0)) continue;
        const double slowness = std::max(0.0, dt / dd);
        double e = 0.0;
        for (std::size_t j = 0; j < nearest; ++j) {
            const double r = times[by_distance[j].second] - slowness * by_distance[j].first;
            e += r * r;
        }
        if (e < best - 1e-15) {
            best = e;
            source = xs;
        }
    }
    if (!std::isfinite(best)) return false;
    // At an end of the search the picks do not place the source: they only say it is beyond.
    if (source < lo - 9.0 * spacing || source > hi + 9.0 * spacing) return false;
    misfit = std::sqrt(best / static_cast<double>(nearest));
    return true;
}
