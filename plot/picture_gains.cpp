// The gain of each trace: its mean removed, automatic gain control, and the scale each gain
// gives a trace; a trace handed in is gained, then decimated.
#include "plot/record_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "seg2/trace_block.h"

namespace {

// Divides each sample by the mean absolute value in a window around it. Running sums give each
// window's total by one subtraction, so the cost does not grow with the window. Samples that are
// not finite count as zero and come out as zero.
void apply_agc(const float* x, std::size_t n, std::size_t window, std::vector<double>& sums, std::vector<float>& out) {
    sums.resize(n + 1);
    sums[0] = 0.0;
    for (std::size_t k = 0; k < n; ++k) sums[k + 1] = sums[k] + (std::isfinite(x[k]) ? std::fabs(x[k]) : 0.0);
    out.resize(n);
    const std::size_t half = window / 2;
    // The divisor is never below the trace's overall mean over agc_most_gain, which keeps quiet
    // stretches from being blown up without limit. An all-zero trace has a floor of 0 and stays
    // zero.
    const double floor = n > 0 ? sums[n] / static_cast<double>(n) / agc_most_gain : 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        // The window is cut at the trace's ends and divided by its actual length: with window 4,
        // sample 0 averages 3 values and one in the middle 5.
        const std::size_t lo = k > half ? k - half : 0;
        const std::size_t hi = std::min(n, k + half + 1);
        const double mean = std::max(floor, (sums[hi] - sums[lo]) / static_cast<double>(hi - lo));
        out[k] = mean > 0.0 && std::isfinite(x[k]) ? static_cast<float>(agc_level * x[k] / mean) : 0.0f;
    }
}

}  // namespace

double Record_Picture::scale_of(const Trace_Points& points) const {
    switch (settings_.gain) {
    // The largest value comes from decimate, so it covers only the visible samples, after the mean
    // is removed. A flat trace gets scale 0 rather than a division by zero.
    case Gain::trace: return points.largest > 0 ? 1.0 / points.largest : 0.0;
    case Gain::record: return largest_ > 0 ? 1.0 / largest_ : 0.0;
    case Gain::agc: break;
    }
    // AGC has already levelled the samples before decimation.
    return 1.0;
}

template <typename T>
double Record_Picture::mean_of(const T* samples, std::size_t n, double factor) const {
    // Zero means nothing is subtracted later, so kept means need no separate path.
    if (settings_.keep_mean || n == 0) return 0.0;
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double a = static_cast<double>(samples[k]) * factor;
        // Skipped samples are not counted either: 1, NaN, 3 has mean 2.
        if (!std::isfinite(a)) continue;
        sum += a;
        ++count;
    }
    const double mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
    return std::isfinite(mean) ? mean : 0.0;
}

template <typename T>
void Record_Picture::add_trace(std::size_t i, const T* samples, double factor) {
    if (i >= record_.traces.size()) return;
    const Plot_Trace& t = record_.traces[i];
    // In an image, all traces share one buffer, overwritten by the next call, so add_points must
    // be done with it before then.
    Trace_Points& points = picture_.density ? density_points_ : traces_[i];
    const double mean = mean_of(samples, t.samples, factor);
    if (settings_.gain == Gain::agc && t.samples > 0) {
        // The buffers serve trace after trace.
        agc_values_.resize(t.samples);
        for (std::size_t k = 0; k < t.samples; ++k)
            agc_values_[k] = static_cast<float>(static_cast<double>(samples[k]) * factor - mean);
        // The window in samples, at most the whole trace (a tiny interval asks for more).
        const double tenth = std::max(1.0, std::floor(t.samples / 10.0));
        const double wanted = time_axis_ ? std::round(agc_seconds_ / t.interval)
                                         : std::min<double>(agc_window_samples, tenth);
        // Compared as doubles before the cast, since converting a value too large for size_t is
        // undefined.
        const std::size_t window =
            wanted >= t.samples ? t.samples : static_cast<std::size_t>(std::max(1.0, wanted));
        apply_agc(agc_values_.data(), t.samples, window, agc_sums_, agc_gained_);
        // The mean is already out of the gained values, hence offset 0; the other branch leaves
        // its removal to decimate.
        decimate(i, agc_gained_.data(), 1.0, 0.0, points);
    } else {
        decimate(i, samples, factor, mean, points);
    }
    add_points(i, points);
}

// The template bodies live in this file, so a further sample type needs a line here and one for
// decimate.
template void Record_Picture::add_trace(std::size_t, const std::int16_t*, double);
template void Record_Picture::add_trace(std::size_t, const std::int32_t*, double);
template void Record_Picture::add_trace(std::size_t, const float*, double);
template void Record_Picture::add_trace(std::size_t, const double*, double);

void Record_Picture::add_trace(std::size_t i, const Trace_Block& trace, std::vector<float>& scratch) {
    const double factor = plot_factor(trace);
    switch (trace.data_format) {
    case 1: add_trace(i, trace.samples_int16.data(), factor); break;
    case 2: add_trace(i, trace.samples_int32.data(), factor); break;
    case 4: add_trace(i, trace.samples_float32.data(), factor); break;
    case 5: add_trace(i, trace.samples_float64.data(), factor); break;
    default:
        // Other formats go through the caller's float buffer, with factor 1 in place of the one
        // computed above.
        plot_samples(trace, scratch);
        add_trace(i, scratch.data(), 1.0);
        break;
    }
}
