// The ticks of the picture's axes: where they stand and how many decimals their labels need.
#include "plot/picture_ticks.h"

#include <algorithm>
#include <cmath>

std::vector<double> round_ticks(double low, double high, double min_step, int& decimals) {
    std::vector<double> ticks;
    decimals = 0;
    if (!(high > low) || !std::isfinite(high - low)) return ticks;
    if (!(min_step > 0) || !std::isfinite(min_step)) min_step = (high - low) / 5;
    double power = std::pow(10.0, std::floor(std::log10(min_step)));
    double step = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= min_step * (1 - 1e-9)) break;
    }
    if (step >= 10 * power * (1 - 1e-9)) power *= 10;
    decimals = std::max(0, std::min(12, -static_cast<int>(std::floor(std::log10(power) + 1e-9))));
    const double first = std::ceil(low / step - 1e-9);
    const double last = std::floor(high / step + 1e-9);
    if (!(last - first < 1000)) return ticks;
    // Counted, not stepped: tick numbers beyond 2^53 (an axis far out in time) do not grow by
    // one, so each tick is kept only where it lies beyond the one before.
    const int count = static_cast<int>(last - first);
    for (int i = 0; i <= count; ++i) {
        const double v = (first + i) * step;
        if (ticks.empty() || v > ticks.back()) ticks.push_back(v);
    }
    return ticks;
}

std::vector<double> time_axis_ticks(double low, double high, int rows, double f, bool whole, int& decimals) {
    double min_step = (high - low) * 3.2 * f / rows;
    if (whole) min_step = std::max(min_step, 1.0);  // samples are counted in whole numbers
    std::vector<double> ticks = round_ticks(low, high, min_step, decimals);
    if (ticks.size() < 2) {
        // A short axis: labels closer together, a line and a bit apart, rather than one alone.
        double closer = (high - low) * 1.3 * f / rows;
        if (whole) closer = std::max(closer, 1.0);
        int more_decimals = 0;
        const std::vector<double> more = round_ticks(low, high, closer, more_decimals);
        if (more.size() >= 2) {
            ticks = more;
            decimals = more_decimals;
        }
    }
    return ticks;
}

std::vector<std::size_t> trace_tick_numbers(std::size_t n, double spacing, double need) {
    std::size_t step = 1;
    for (std::size_t m = 1; step * spacing < need && m < 1000000000; m *= 10) {
        for (const std::size_t s : {m, 2 * m, 5 * m}) {
            step = s;
            if (step * spacing >= need) break;
        }
    }
    std::vector<std::size_t> numbers;
    if (step == 1 || (std::min(step, n) - 1) * spacing >= need || step > n) numbers.push_back(1);
    for (std::size_t k = step; k <= n; k += step)
        if (k != 1) numbers.push_back(k);
    if (numbers.back() != n && (n - numbers.back()) * spacing >= need) numbers.push_back(n);
    return numbers;
}
