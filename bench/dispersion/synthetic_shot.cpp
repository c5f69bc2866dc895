#include "bench/dispersion/synthetic_shot.h"

#include <kiss_fftr.h>

#include <cmath>
#include <complex>
#include <random>
#include <sstream>
#include <vector>

double fundamental_velocity(double f) { return 140.0 + 360.0 * std::exp(-(f - 3.0) / 15.0); }

double higher_velocity(double f) { return 1.25 * fundamental_velocity(f) + 60.0; }

namespace {

// The source's band: a cosine taper up from 1.5 to 4 Hz, flat, and down from 70 to 95 Hz.
double band(double f) {
    if (f <= 1.5 || f >= 95.0) return 0.0;
    if (f < 4.0) return 0.5 - 0.5 * std::cos(M_PI * (f - 1.5) / 2.5);
    if (f > 70.0) return 0.5 + 0.5 * std::cos(M_PI * (f - 70.0) / 25.0);
    return 1.0;
}

// The higher mode's amplitude relative to the fundamental's: none below its cut-off at 20 Hz,
// rising to 1.6 at 40 Hz (above 1 from about 30 to 50 Hz), 0.5 at 60 Hz.
double higher_share(double f) {
    if (f <= 20.0) return 0.0;
    const double rise = f < 26.0 ? 0.5 - 0.5 * std::cos(M_PI * (f - 20.0) / 6.0) : 1.0;
    return rise * (0.3 + 1.3 * std::exp(-std::pow((f - 40.0) / 11.0, 2.0)));
}

constexpr double quality_factor = 30.0;
// The source's pulse is centred this long after time 0, so that the ringing of its band before
// the pulse lies within the record rather than wrapped to its end (a delay common to every
// trace changes no phase velocity).
constexpr double source_delay = 0.25;

}  // namespace

seg2record make_synthetic_shot(const Shot_Layout& layout) {
    // Synthesised over twice the record's length, so that nothing wraps around into it.
    const int n = 2 * layout.samples;
    const double df = 1.0 / (n * layout.interval);
    kiss_fftr_cfg inverse = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    std::vector<kiss_fft_cpx> spectrum(n / 2 + 1), noise_spectrum(n / 2 + 1);
    std::vector<float> signal(n), noise(n);
    std::mt19937_64 random(layout.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    seg2record record;
    record.set_keyword("INSTRUMENT", "quarrix synthetic MASW shot");
    for (int r = 0; r < layout.receivers; ++r) {
        const double x = layout.source_offset + r * layout.spacing;
        for (int b = 0; b <= n / 2; ++b) {
            const double f = b * df;
            std::complex<double> u = 0.0;
            const double a = band(f);
            if (a > 0.0) {
                const double c0 = fundamental_velocity(f);
                u += a / std::sqrt(x) * std::exp(-M_PI * f * x / (quality_factor * c0)) *
                     std::polar(1.0, -2.0 * M_PI * f * (source_delay + x / c0));
                if (layout.higher_mode) {
                    const double c1 = higher_velocity(f);
                    u += a * higher_share(f) / std::sqrt(x) * std::exp(-M_PI * f * x / (quality_factor * c1)) *
                         std::polar(1.0, -2.0 * M_PI * f * (source_delay + x / c1));
                }
            }
            spectrum[b].r = static_cast<float>(u.real());
            spectrum[b].i = static_cast<float>(u.imag());
            // Noise of the same band, random in phase and amplitude.
            noise_spectrum[b].r = static_cast<float>(a * gauss(random));
            noise_spectrum[b].i = static_cast<float>(a * gauss(random));
        }
        spectrum[0].i = spectrum[n / 2].i = noise_spectrum[0].i = noise_spectrum[n / 2].i = 0.0f;
        kiss_fftri(inverse, spectrum.data(), signal.data());
        kiss_fftri(inverse, noise_spectrum.data(), noise.data());
        double es = 0.0, en = 0.0;
        for (int m = 0; m < layout.samples; ++m) {
            es += double(signal[m]) * signal[m];
            en += double(noise[m]) * noise[m];
        }
        const double scale = en > 0.0 ? std::sqrt(es / en) / layout.snr : 0.0;
        std::vector<float> samples(static_cast<std::size_t>(layout.samples));
        for (int m = 0; m < layout.samples; ++m) samples[m] = static_cast<float>(signal[m] + scale * noise[m]);
        Trace_Parameters p;
        p.format_code = 4;
        p.number_of_samples = static_cast<std::uint32_t>(layout.samples);
        p.sample_interval = layout.interval;
        p.delay = 0.0;
        p.descaling_factor = 1.0;
        p.receiver_location = Location{x, 0.0, 0.0};
        p.source_location = Location{0.0, 0.0, 0.0};
        record.add_trace(p, samples.data());
    }
    kiss_fftr_free(inverse);
    return record;
}

std::string describe(const Shot_Layout& l) {
    std::ostringstream s;
    s << l.receivers << " receivers at " << l.spacing << " m, source " << l.source_offset << " m off, SNR " << l.snr
      << (l.higher_mode ? ", higher mode" : "") << ", seed " << l.seed;
    return s.str();
}
