#ifndef QUARRIX_ANALYSIS_DISPERSION_SPECTRA_H
#define QUARRIX_ANALYSIS_DISPERSION_SPECTRA_H

#include <cstddef>
#include <vector>

#include "analysis/dispersion.h"

// The spectra of a gather's traces at the bins first..last of a transform of bins.points
// samples (KissFFT, forward sign: U(f) = sum of u(t) exp(-i 2 pi f t)), each zero-padded, with t
// the time after the shot (the phase of each trace's first sample applied). Trace i's value at
// bin first + k is re[i * count + k] + i im[i * count + k].
struct Gather_Spectra {
    std::size_t traces = 0, count = 0;
    std::vector<double> re, im;
};

Gather_Spectra gather_spectra(const Surface_Gather& gather, const Frequency_Bins& bins);

// The spectrum of one series of samples, zero-padded to `points`, at the bins first..last, into
// re[0 .. count) and im[0 .. count). A transform object keeps KissFFT's plan and its buffers for
// series after series of one length.
class Real_Spectrum {
public:
    explicit Real_Spectrum(std::size_t points);
    ~Real_Spectrum();
    Real_Spectrum(const Real_Spectrum&) = delete;
    Real_Spectrum& operator=(const Real_Spectrum&) = delete;

    void transform(const float* samples, std::size_t n, std::size_t first, std::size_t last, double* re, double* im);

private:
    std::size_t points_;
    void* real_plan_ = nullptr;     // kiss_fftr_cfg, for an even number of points
    void* complex_plan_ = nullptr;  // kiss_fft_cfg, for an odd one
    std::vector<float> input_;      // the real samples, or interleaved complex pairs
    std::vector<float> output_;     // interleaved complex pairs
};

#endif
