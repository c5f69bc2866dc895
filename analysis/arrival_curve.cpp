/*
 * Finds the source's place and time on a shot's arrival curve by crossing two straight lines. The
 * finite picks are sorted along the line, the earliest is taken as the apex, and up to three
 * neighbours on each side are fitted by least squares. The crossing counts only if the left line
 * falls and the right one rises; otherwise the result is empty.
 */
#include "analysis/arrival_curve.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct Line_Fit {
    double intercept = 0.0, slope = 0.0;
    bool ok = false;
};

// Regresses time on position about their means; ok stays false for fewer than two points or when
// all share one position, which would divide by zero.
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
    f.ok = std::isfinite(f.slope) && std::isfinite(f.intercept);
    return f;
}

}  // namespace

std::optional<Arrival_Apex> arrival_apex(const std::vector<double>& position, const std::vector<double>& time) {
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i < position.size() && i < time.size(); ++i)
        if (std::isfinite(position[i]) && std::isfinite(time[i])) points.emplace_back(position[i], time[i]);
    // Five is the apex pick and two for each branch.
    if (points.size() < 5) return std::nullopt;
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t apex = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i].second < points[apex].second) apex = i;
    const double s_apex = points[apex].first;
    std::vector<std::pair<double, double>> left, right;  // nearest the apex first
    // Picks at the apex's own position join neither branch, so a repeated receiver place cannot
    // stand in for a neighbour.
    for (std::size_t i = apex; i-- > 0;)
        if (points[i].first < s_apex && left.size() < 3) left.push_back(points[i]);
    for (std::size_t i = apex + 1; i < points.size(); ++i)
        if (points[i].first > s_apex && right.size() < 3) right.push_back(points[i]);
    if (left.size() < 2 || right.size() < 2) return std::nullopt;
    const Line_Fit l = fit(left), r = fit(right);
    if (!l.ok || !r.ok || !(l.slope < 0.0) || !(r.slope > 0.0)) return std::nullopt;
    const double s = (r.intercept - l.intercept) / (l.slope - r.slope);
    if (!std::isfinite(s)) return std::nullopt;
    return Arrival_Apex{s, l.intercept + l.slope * s};
}
