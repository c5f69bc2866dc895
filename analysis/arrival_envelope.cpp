#include "analysis/arrival_envelope.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The weighted least-absolute-deviations line through points [a, b), those more than `cap` off
// it all but left out: by reweighted least squares from the first weights `u` (a fixed number
// of rounds, so the same on every machine). A round that gives the line of the round before
// gives the weights of that round again: every round after it would too, and the line stands.
Arrival_Envelope::Branch capped_line(const std::vector<double>& x, const std::vector<double>& t,
                                     const std::vector<double>& w, std::size_t a, std::size_t b, double floor,
                                     double cap, std::vector<double> u) {
    Arrival_Envelope::Branch line;
    for (int round = 0; round < 24; ++round) {
        const Arrival_Envelope::Branch before = line;
        double sw = 0.0, sx = 0.0, st = 0.0, sxx = 0.0, sxt = 0.0;
        for (std::size_t k = a; k < b; ++k) {
            const double v = u[k - a];
            sw += v, sx += v * x[k], st += v * t[k], sxx += v * x[k] * x[k], sxt += v * x[k] * t[k];
        }
        const double det = sw * sxx - sx * sx;
        if (!(sw > 0.0)) break;
        if (std::fabs(det) <= 1e-12 * sw * sxx) {
            line.slope = 0.0;
            line.intercept = st / sw;
        } else {
            line.slope = (sw * sxt - sx * st) / det;
            line.intercept = (st - line.slope * sx) / sw;
        }
        if (round > 0 && line.slope == before.slope && line.intercept == before.intercept) break;
        for (std::size_t k = a; k < b; ++k) {
            const double r = std::fabs(t[k] - (line.slope * x[k] + line.intercept));
            u[k - a] = (r > cap ? 1e-3 : 1.0) * w[k] / std::max(floor, r);
        }
    }
    return line;
}

// The branch through points [a, b): the capped line started from all of them and the one started
// from the surer ones (weights above the mean), whichever misses them less (each misfit
// counted by its weight up to `cap`). A run of less sure picks on another wave cannot hold the
// line when the surer picks agree on theirs.
Arrival_Envelope::Branch lad_line(const std::vector<double>& x, const std::vector<double>& t,
                                  const std::vector<double>& w, std::size_t a, std::size_t b, double floor,
                                  double cap) {
    std::vector<double> all(w.begin() + static_cast<long>(a), w.begin() + static_cast<long>(b));
    const double mean = std::accumulate(all.begin(), all.end(), 0.0) / static_cast<double>(all.size());
    std::vector<double> surer = all;
    for (double& v : surer) v = v > mean ? v : 0.0;
    const auto cost = [&](const Arrival_Envelope::Branch& l) {
        double c = 0.0;
        for (std::size_t k = a; k < b; ++k) c += w[k] * std::min(cap, std::fabs(t[k] - (l.slope * x[k] + l.intercept)));
        return c;
    };
    const Arrival_Envelope::Branch one = capped_line(x, t, w, a, b, floor, cap, all);
    const Arrival_Envelope::Branch two = capped_line(x, t, w, a, b, floor, cap, surer);
    return cost(two) < cost(one) ? two : one;
}

}  // namespace

double Arrival_Envelope::at(double d) const {
    double best = 0.0;
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const double v = branches[i].slope * d + branches[i].intercept;
        if (i == 0 || v < best) best = v;
    }
    return best;
}

Arrival_Envelope fit_arrival_envelope(const std::vector<double>& distance, const std::vector<double>& time,
                                      const std::vector<double>& weight, double cap) {
    Arrival_Envelope best;
    const std::size_t n = std::min({distance.size(), time.size(), weight.size()});
    if (n < 3 || !(cap > 0.0)) return best;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return distance[a] < distance[b]; });
    std::vector<double> x(n), t(n), w(n);
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = distance[order[k]];
        t[k] = time[order[k]];
        w[k] = std::max(0.0, weight[order[k]]);
    }
    const double floor = 0.05 * cap;
    const std::size_t least = 3;
    double best_cost = 0.0;
    bool have = false;
    // The first branch of [0, i) and the last of [j, n) are the same for every pairing: each is
    // fitted once, when first asked for.
    std::vector<Arrival_Envelope::Branch> first(n + 1), last(n + 1);
    std::vector<char> have_first(n + 1, 0), have_last(n + 1, 0);
    const auto first_branch = [&](std::size_t i) {
        if (!have_first[i]) first[i] = lad_line(x, t, w, 0, i, floor, cap), have_first[i] = 1;
        return first[i];
    };
    const auto last_branch = [&](std::size_t j) {
        if (!have_last[j]) last[j] = lad_line(x, t, w, j, n, floor, cap), have_last[j] = 1;
        return last[j];
    };
    // The runs: [0, i), [i, j), [j, n) with i, j = n meaning fewer branches.
    for (std::size_t i = least; i <= n; ++i)
        for (std::size_t j = i; j <= n; ++j) {
            if (i < n && n - i < least) continue;
            if (j < n && (j - i < least || n - j < least)) continue;
            if (i == n && j != n) continue;
            Arrival_Envelope e;
            e.branches.push_back(first_branch(i));
            if (j < n && j > i) {
                // Three branches: a last one steeper than the first makes no concave curve,
                // whatever the one between them.
                const Arrival_Envelope::Branch outer = last_branch(j);
                if (outer.slope > e.branches[0].slope) continue;
                // The curve lies nowhere above the earlier of the first and last branches: a
                // pick later than that is off the curve by at least as much, whatever the
                // middle branch. When that alone costs as much as the best so far, no middle
                // branch can do better.
                if (have) {
                    Arrival_Envelope outer_two;
                    outer_two.branches = {e.branches[0], outer};
                    double at_least = cap * 2.0;
                    for (std::size_t k = 0; k < n; ++k)
                        at_least += w[k] * std::min(cap, std::max(0.0, t[k] - outer_two.at(x[k])));
                    if (at_least >= best_cost) continue;
                }
                e.branches.push_back(lad_line(x, t, w, i, j, floor, cap));
                e.branches.push_back(outer);
            } else if (i < n) {
                e.branches.push_back(last_branch(i));
            }
            // Concave: each branch flatter than the one before it.
            bool concave = true;
            for (std::size_t k = 1; k < e.branches.size(); ++k)
                if (e.branches[k].slope > e.branches[k - 1].slope) concave = false;
            if (!concave) continue;
            double cost = cap * static_cast<double>(e.branches.size() - 1);
            for (std::size_t k = 0; k < n; ++k) cost += w[k] * std::min(cap, std::fabs(t[k] - e.at(x[k])));
            if (!have || cost < best_cost) {
                best_cost = cost;
                best = e;
                have = true;
            }
        }
    return best;
}
