/*
 * Turns a gather of traces into an image of power over velocity and frequency, and averages such
 * images. Settings are checked first, then dispersion_frequencies chooses the transform length and
 * the bins, and dispersion_image runs the chosen transform over them. Each frequency column is
 * scaled to a maximum of 1 before the peaks and the fundamental mode are drawn from it.
 * Image_Average adds up scaled images and repeats the scaling and picking on their mean.
 */
#include "analysis/dispersion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "analysis/dispersion_ridge.h"
#include "analysis/dispersion_spectra.h"
#include "analysis/dispersion_transforms.h"
#include "ops/number_text.h"

namespace {

struct Transform_Name {
    Dispersion_Transform transform;
    const char* name;
};
// Both the parser and the name lookup read this table, so a new transform needs a row here to be
// accepted and named.
const Transform_Name transform_names[] = {{Dispersion_Transform::phase_shift, "phase_shift"},
                                          {Dispersion_Transform::fdbf, "fdbf"},
                                          {Dispersion_Transform::fk, "fk"},
                                          {Dispersion_Transform::slant_stack, "slant_stack"}};

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool is_finite(double v) { return std::isfinite(v); }

// Each column divided by its largest value.
void normalise_columns(Dispersion_Image& image) {
    // Power is stored velocity by velocity: the cell for velocity j and frequency k is at j * nf +
    // k.
    const std::size_t nf = image.frequencies.size(), nv = image.velocities.size();
    for (std::size_t k = 0; k < nf; ++k) {
        double top = 0.0;
        for (std::size_t j = 0; j < nv; ++j) top = std::max(top, image.power[j * nf + k]);
        // A column without positive power, or with an infinite maximum, is set to zeros, since
        // dividing by that maximum would give no usable scale.
        if (!(top > 0.0) || !std::isfinite(top)) {
            for (std::size_t j = 0; j < nv; ++j) image.power[j * nf + k] = 0.0;
            continue;
        }
        for (std::size_t j = 0; j < nv; ++j) image.power[j * nf + k] /= top;
    }
}

}  // namespace

// On an unknown word `transform` keeps the value it had.
bool parse_dispersion_transform(std::string_view word, Dispersion_Transform& transform) {
    for (const Transform_Name& t : transform_names)
        if (same_ignoring_case(word, t.name)) {
            transform = t.transform;
            return true;
        }
    return false;
}

const char* dispersion_transform_name(Dispersion_Transform transform) {
    for (const Transform_Name& t : transform_names)
        if (t.transform == transform) return t.name;
    return "phase_shift";
}

// Reports the first fault found, with the option it belongs to, or nothing when the settings hold.
// Finiteness is tested apart from order because an infinite limit can pass a comparison.
std::optional<Settings_Fault> check_dispersion_settings(const Dispersion_Settings& s) {
    if (!is_finite(s.frequency_min) || !is_finite(s.frequency_max) || s.frequency_min < 0.0 ||
        !(s.frequency_min < s.frequency_max))
        return Settings_Fault{"-frequency", "-frequency needs FMIN below FMAX, FMIN not below 0 (Hz)."};
    if (!is_finite(s.velocity_min) || !is_finite(s.velocity_max) || !(s.velocity_min > 0.0) ||
        !(s.velocity_min < s.velocity_max))
        return Settings_Fault{"-velocity", "-velocity needs VMIN below VMAX, both above 0."};
    // Two is the least that gives velocity_grid both ends of the range.
    if (s.velocities < 2) return Settings_Fault{"-velocities", "-velocities needs a whole number N of 2 or more."};
    if (!is_finite(s.frequency_step) || !(s.frequency_step > 0.0))
        return Settings_Fault{"-df", "-df needs a frequency step DF above 0 (Hz)."};
    if (s.has_window && (!is_finite(s.window_min) || !is_finite(s.window_max) || !(s.window_min < s.window_max)))
        return Settings_Fault{"-window", "-window needs TMIN below TMAX (seconds after the shot)."};
    // Equal limits are allowed here, unlike the window's.
    if (s.has_offset && (!is_finite(s.offset_min) || !is_finite(s.offset_max) || s.offset_min > s.offset_max))
        return Settings_Fault{"-offset", "-offset needs MIN not above MAX."};
    return std::nullopt;
}

// Evenly spaced with both ends included: 100 to 500 in 5 steps gives 100, 200, 300, 400, 500. The
// last value is set directly, so rounding cannot miss vmax and n = 1 does not divide by zero.
std::vector<double> velocity_grid(double vmin, double vmax, std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t j = 0; j < n; ++j)
        v[j] = j + 1 == n ? vmax : vmin + (vmax - vmin) * static_cast<double>(j) / static_cast<double>(n - 1);
    return v;
}

// Chooses the transform length that gives the asked frequency step, then the range of bins that
// covers the asked frequencies. Throws std::invalid_argument, naming the data by `name`, when the
// transform or image would be too large or the range starts at or above Nyquist.
Frequency_Bins dispersion_frequencies(std::size_t samples, double interval, const Dispersion_Settings& s,
                                      const std::string& name) {
    Frequency_Bins b;
    const double padded = std::round(1.0 / (s.frequency_step * interval));
    // The negated test also stops a NaN, and an infinite length from a zero interval, before the
    // conversion to an integer below.
    if (!(padded <= static_cast<double>(max_transform_points)) || samples > max_transform_points) {
        std::ostringstream m;
        m << "A frequency step of " << number_text(s.frequency_step) << " Hz asks " << name << " for transforms of "
          << number_text(std::max(padded, static_cast<double>(samples))) << " points; -dispersion makes them of at most "
          << max_transform_points << " (a larger -df, or a shorter -window).";
        throw std::invalid_argument(m.str());
    }
    b.points = padded >= 1.0 ? static_cast<std::size_t>(padded) : samples;
    // The length never drops below the sample count, so the real step can be finer than the one
    // asked. At 0.002 s, a step of 0.5 Hz asks for 1000 points; with 1500 samples the length is
    // 1500 and the step 1/3 Hz.
    b.points = std::max({b.points, samples, std::size_t{2}});
    b.step = 1.0 / (static_cast<double>(b.points) * interval);
    b.nyquist = 0.5 / interval;
    const std::size_t last_bin = b.points / 2;
    if (s.frequency_min >= b.nyquist) {
        std::ostringstream m;
        m << "The frequencies of -frequency, from " << number_text(s.frequency_min) << " Hz, lie above the Nyquist "
          << "frequency of " << name << ", " << number_text(b.nyquist) << " Hz.";
        throw std::invalid_argument(m.str());
    }
    double fmax = s.frequency_max;
    // A range reaching past Nyquist is cut there and flagged instead of refused.
    if (fmax > b.nyquist) {
        fmax = b.nyquist;
        b.clamped = true;
    }
    // Limits go to the nearest bin, so the edges can shift by up to half a step: at 1/3 Hz, 5 Hz
    // is bin 15.
    b.first = std::min(last_bin, static_cast<std::size_t>(std::llround(s.frequency_min / b.step)));
    b.last = std::min(last_bin, static_cast<std::size_t>(std::llround(fmax / b.step)));
    if (b.last < b.first) b.last = b.first;
    // Multiplied as doubles, so a huge request cannot wrap round and pass the limit.
    const double cells = static_cast<double>(b.last - b.first + 1) * static_cast<double>(s.velocities);
    if (cells > static_cast<double>(max_image_cells)) {
        std::ostringstream m;
        m << "The image of " << s.velocities << " velocities x " << (b.last - b.first + 1) << " frequencies of " << name
          << " is larger than the " << max_image_cells << " cells -dispersion makes.";
        throw std::invalid_argument(m.str());
    }
    return b;
}

// Expects checked settings and the bins made for this gather's sampling. Throws
// std::invalid_argument for fewer than three traces or when the offsets do not differ.
Dispersion_Image dispersion_image(const Surface_Gather& gather, const Dispersion_Settings& s, const Frequency_Bins& bins) {
    Dispersion_Image image;
    image.transform = s.transform;
    image.traces = gather.traces.size();
    if (gather.traces.size() < 3)
        throw std::invalid_argument("A dispersion image needs at least 3 traces; " +
                                    std::to_string(gather.traces.size()) + " lie in the offset range.");
    std::vector<double> offsets;
    for (const Gather_Trace& t : gather.traces) offsets.push_back(t.offset);
    image.offset_min = *std::min_element(offsets.begin(), offsets.end());
    image.offset_max = *std::max_element(offsets.begin(), offsets.end());
    if (!(image.offset_max > image.offset_min))
        throw std::invalid_argument("The traces' offsets are all equal; a dispersion image needs the spread's geometry.");
    // Uses the step the transform really has, not the one asked for.
    for (std::size_t k = bins.first; k <= bins.last; ++k) image.frequencies.push_back(static_cast<double>(k) * bins.step);
    image.velocities = velocity_grid(s.velocity_min, s.velocity_max, s.velocities);
    // The slant stack works from the gather itself; the other transforms share one set of spectra,
    // and the flag tells fdbf from fk in the beamformer.
    if (s.transform == Dispersion_Transform::slant_stack) {
        slant_stack_power(gather, bins, image.velocities, image.power);
    } else {
        const Gather_Spectra spectra = gather_spectra(gather, bins);
        if (s.transform == Dispersion_Transform::phase_shift)
            phase_shift_power(spectra, offsets, bins, image.velocities, image.power);
        else
            beamformer_power(spectra, offsets, bins, image.velocities, s.transform == Dispersion_Transform::fdbf,
                             image.power);
    }
    // Scaling comes first, because the peaks and the curve are taken from the scaled powers.
    normalise_columns(image);
    image.peaks = image_peaks(image);
    image.curve = fundamental_mode(image);
    return image;
}

// The first image supplies the grids and the transform, and later ones are added cell by cell, so
// all must share the same frequencies and velocities. Peaks and curve are dropped because they
// cannot be summed; result() finds them anew.
void Image_Average::add(const Dispersion_Image& image) {
    if (count_ == 0) {
        sum_ = image;
        sum_.curve.clear();
        sum_.peaks.clear();
    } else {
        for (std::size_t m = 0; m < sum_.power.size() && m < image.power.size(); ++m) sum_.power[m] += image.power[m];
        sum_.traces += image.traces;
        sum_.offset_min = std::min(sum_.offset_min, image.offset_min);
        sum_.offset_max = std::max(sum_.offset_max, image.offset_max);
    }
    ++count_;
}

// Works on a copy, so more images can be added afterwards. With none added it returns the empty
// image. Where two images peak at different velocities, a column's mean may reach only 0.7, say,
// and the second scaling brings it back to 1.
Dispersion_Image Image_Average::result() const {
    Dispersion_Image average = sum_;
    if (count_ == 0) return average;
    for (double& p : average.power) p /= static_cast<double>(count_);
    normalise_columns(average);
    average.peaks = image_peaks(average);
    average.curve = fundamental_mode(average);
    return average;
}

Dispersion_Image average_images(const std::vector<Dispersion_Image>& images) {
    Image_Average average;
    for (const Dispersion_Image& image : images) average.add(image);
    return average.result();
}
