// The samples of a trace reduced to the pixel rows they cover: every sample where there are few,
// else the smallest and the largest of each row, in the order they occur.
#include "plot/record_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The smallest and the largest of n values, NaN passed over; a reduction the compiler turns
// into vector instructions (the samples of a row are read once, at memory speed).
template <typename T>
void min_max(const T* x, std::size_t n, T& lo, T& hi) {
    T l = lo, h = hi;
#pragma omp simd reduction(min : l) reduction(max : h)
    for (std::size_t j = 0; j < n; ++j) {
        l = x[j] < l ? x[j] : l;
        h = x[j] > h ? x[j] : h;
    }
    lo = l;
    hi = h;
}

template <typename T>
double finite_or_zero(T v, double factor) {
    const double a = static_cast<double>(v) * factor;
    return std::isfinite(a) ? a : 0.0;
}

}  // namespace

template <typename T>
void Record_Picture::decimate(std::size_t i, const T* all, double factor, double offset, Trace_Points& points) const {
    points.xy.clear();
    points.largest = 0;
    const Span span = span_of(i);
    if (span.visible == 0) return;
    const T* samples = all + span.first;
    const double start = span.start, dt = span.interval, first_row = span.first_row, last_row = span.last_row;
    const std::size_t visible = span.visible;
    const double per_second = rows_ / (t_end_ - t_start_);
    const double covered = last_row - first_row + 1;
    double largest = 0;
    if (visible <= 2 * covered) {
        points.decimated = false;
        points.xy.resize(2 * visible);
        float* xy = points.xy.data();
        for (std::size_t k = 0; k < visible; ++k) {
            const double a = finite_or_zero(samples[k], factor) - offset;
            xy[2 * k] = static_cast<float>(top_ + (start + k * dt - t_start_) * per_second);
            xy[2 * k + 1] = static_cast<float>(a);
            largest = std::max(largest, std::fabs(a));
        }
    } else {
        // The samples of each pixel row: their minimum and maximum, in the order they occur.
        points.decimated = true;
        points.xy.reserve(static_cast<std::size_t>(4 * covered));
        const double row_time = (t_end_ - t_start_) / rows_;
        std::size_t k = 0;
        for (double row = first_row; row <= last_row && k < visible; ++row) {
            // Samples up to the next row's top edge.
            std::size_t end = visible;
            if (row + 1 < rows_) {
                const double edge = std::ceil((t_start_ + (row + 1) * row_time - start) / dt);
                end = edge > 0 ? static_cast<std::size_t>(std::min<double>(edge, visible)) : 0;
            }
            end = std::min(std::max(end, k + 1), visible);
            T lo = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity() : std::numeric_limits<T>::max();
            T hi = std::numeric_limits<T>::has_infinity ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::lowest();
            // Each half on its own tells which of the two comes first (within one half, the order
            // does not show at a pixel's height).
            const std::size_t middle = k + (end - k) / 2;
            T lo2 = lo, hi2 = hi;
            min_max(samples + k, middle - k, lo, hi);
            min_max(samples + middle, end - middle, lo2, hi2);
            const bool low_first = !(hi >= hi2 && lo2 < lo);
            lo = lo2 < lo ? lo2 : lo;
            hi = hi2 > hi ? hi2 : hi;
            double a = lo > hi ? 0.0 : finite_or_zero(lo, factor) - offset;
            double b = lo > hi ? 0.0 : finite_or_zero(hi, factor) - offset;
            if (!low_first) std::swap(a, b);
            const float y = static_cast<float>(top_ + row + 0.5);
            for (const double v : {a, b}) {
                points.xy.push_back(y);
                points.xy.push_back(static_cast<float>(v));
            }
            largest = std::max(largest, std::max(std::fabs(a), std::fabs(b)));
            k = end;
        }
    }
    points.largest = largest;
}

template void Record_Picture::decimate(std::size_t, const std::int16_t*, double, double, Trace_Points&) const;
template void Record_Picture::decimate(std::size_t, const std::int32_t*, double, double, Trace_Points&) const;
template void Record_Picture::decimate(std::size_t, const float*, double, double, Trace_Points&) const;
template void Record_Picture::decimate(std::size_t, const double*, double, double, Trace_Points&) const;
