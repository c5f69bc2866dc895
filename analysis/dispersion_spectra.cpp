/*
 * Computes the spectra of real traces with KissFFT and refers their phase to the shot. One
 * transform object serves a whole gather, its buffers being overwritten for each trace, so it
 * cannot be shared between concurrent calls. Only the requested bins are copied out, as doubles,
 * and are then rotated in place by the trace's start time.
 */
#include "analysis/dispersion_spectra.h"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>

Real_Spectrum::Real_Spectrum(std::size_t points) : points_(points) {
    // KissFFT's real transform takes even lengths only. It yields points / 2 + 1 bins: 1000 points
    // need 1002 output floats, while 999 points go through the complex transform and need 1998.
    if (points_ % 2 == 0) {
        real_plan_ = kiss_fftr_alloc(static_cast<int>(points_), 0, nullptr, nullptr);
        input_.assign(points_, 0.0f);
        output_.assign(2 * (points_ / 2 + 1), 0.0f);
    } else {
        complex_plan_ = kiss_fft_alloc(static_cast<int>(points_), 0, nullptr, nullptr);
        input_.assign(2 * points_, 0.0f);
        output_.assign(2 * points_, 0.0f);
    }
    // Just one plan is asked for, so both being null means that its allocation failed. The
    // destructor does not run after this throw, and there is no plan to free.
    if (!real_plan_ && !complex_plan_) throw std::bad_alloc();
}

Real_Spectrum::~Real_Spectrum() {
    if (real_plan_) kiss_fftr_free(real_plan_);
    if (complex_plan_) kiss_fft_free(complex_plan_);
}

void Real_Spectrum::transform(const float* samples, std::size_t n, std::size_t first, std::size_t last, double* re,
                              double* im) {
    // Samples beyond the transform length are ignored.
    n = std::min(n, points_);
    // kiss_fft_cpx is a pair of floats (kiss_fft_scalar is float in Debian's build).
    static_assert(sizeof(kiss_fft_cpx) == 2 * sizeof(float), "KissFFT's complex type is two floats");
    if (real_plan_) {
        std::copy(samples, samples + n, input_.begin());
        // Clears what a longer series may have left behind in the reused buffer.
        std::fill(input_.begin() + static_cast<std::ptrdiff_t>(n), input_.end(), 0.0f);
        kiss_fftr(static_cast<kiss_fftr_cfg>(real_plan_), input_.data(),
                  reinterpret_cast<kiss_fft_cpx*>(output_.data()));
    } else {
        std::fill(input_.begin(), input_.end(), 0.0f);
        // Only the real parts are set; the fill above has made the imaginary parts 0.
        for (std::size_t m = 0; m < n; ++m) input_[2 * m] = samples[m];
        kiss_fft(static_cast<kiss_fft_cfg>(complex_plan_), reinterpret_cast<const kiss_fft_cpx*>(input_.data()),
                 reinterpret_cast<kiss_fft_cpx*>(output_.data()));
    }
    for (std::size_t b = first; b <= last; ++b) {
        re[b - first] = output_[2 * b];
        im[b - first] = output_[2 * b + 1];
    }
}

Gather_Spectra gather_spectra(const Surface_Gather& gather, const Frequency_Bins& bins) {
    Gather_Spectra s;
    s.traces = gather.traces.size();
    s.count = bins.last - bins.first + 1;
    s.re.assign(s.traces * s.count, 0.0);
    s.im.assign(s.traces * s.count, 0.0);
    Real_Spectrum fft(bins.points);
    const double two_pi = 2.0 * M_PI;
    for (std::size_t i = 0; i < s.traces; ++i) {
        const Gather_Trace& t = gather.traces[i];
        double* re = s.re.data() + i * s.count;
        double* im = s.im.data() + i * s.count;
        fft.transform(t.samples.data(), t.samples.size(), bins.first, bins.last, re, im);
        // The transform counts time from the first sample; the trace's first sample lies at
        // first_time after the shot: U(f) exp(-i 2 pi f t0), by a rotation that advances by one
        // bin's step from bin to bin.
        if (t.first_time == 0.0) continue;
        // A start at 0.01 s with bins 0.5 Hz apart turns each bin 0.0314 radians further than the
        // one before; at 50 Hz the turn is -pi, half a cycle.
        const double a0 = -two_pi * static_cast<double>(bins.first) * bins.step * t.first_time;
        const double da = -two_pi * bins.step * t.first_time;
        double zr = std::cos(a0), zi = std::sin(a0);
        const double rr = std::cos(da), ri = std::sin(da);
        for (std::size_t k = 0; k < s.count; ++k) {
            // Both products need the old re and im, so the results wait in temporaries; the
            // rotation below does the same.
            const double xr = re[k] * zr - im[k] * zi;
            const double xi = re[k] * zi + im[k] * zr;
            re[k] = xr;
            im[k] = xi;
            const double nr = zr * rr - zi * ri;
            zi = zr * ri + zi * rr;
            zr = nr;
        }
    }
    return s;
}
