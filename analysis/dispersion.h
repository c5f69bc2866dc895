#ifndef QUARRIX_ANALYSIS_DISPERSION_H
#define QUARRIX_ANALYSIS_DISPERSION_H

// The dispersion image of a shot gather (multichannel analysis of surface waves): the power of
// the waves that cross the spread at each phase velocity and frequency, and the curves picked
// from it. The record side (which traces, their offsets and windows) is in
// analysis/dispersion_record.h; the transforms, the spectra and the ridge tracking each have a
// file of their own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/sample_time.h"

// How the traces become an image.
//   phase_shift: Park, Miller and Xia (1998): each spectrum at unit modulus, P = |integral over
//                offset of U/|U| exp(+i 2 pi f x / v) dx| (trapezoids over the offsets as they are);
//   fdbf:        the frequency-domain beamformer of Zywicki and Rix (2005): P = s^H (R o W) s with
//                R = U U^H, W_ij = x_i x_j and cylindrical steering s_i = exp(-i arg H0(k x_i));
//   fk:          the same beamformer with plane waves, s_i = exp(-i k x_i), and W = 1;
//   slant_stack: the tau-p transform of the traces (linear interpolation between samples),
//                then the amplitude spectrum of each slowness trace.
enum class Dispersion_Transform { phase_shift, fdbf, fk, slant_stack };

// "phase_shift", "fdbf", "fk", "slant_stack" in any letter case; false for another word.
bool parse_dispersion_transform(std::string_view word, Dispersion_Transform& transform);
const char* dispersion_transform_name(Dispersion_Transform transform);

struct Dispersion_Settings {
    Dispersion_Transform transform = Dispersion_Transform::phase_shift;
    double frequency_min = 3.0;    // Hz
    double frequency_max = 100.0;
    double velocity_min = 100.0;   // the record's units per second
    double velocity_max = 1000.0;
    std::size_t velocities = 400;  // evenly spaced, both ends included
    bool has_window = false;       // false: from the shot to the end of each trace
    double window_min = 0.0;       // seconds after the shot
    double window_max = 0.0;
    bool has_offset = false;       // false: every trace
    double offset_min = 0.0;
    double offset_max = 0.0;
    double frequency_step = 0.5;   // Hz, by zero padding
    Delay_Reading delay = Delay_Reading::rule;
};

// The settings' own faults, before any record is read: the option at fault and the message
// ("-velocity needs VMIN below VMAX, both above 0."), or none.
struct Settings_Fault {
    const char* option = nullptr;
    std::string message;
};
std::optional<Settings_Fault> check_dispersion_settings(const Dispersion_Settings& settings);

// One trace of a gather: its source-receiver offset, the time of its first sample after the
// shot and its samples in physical units.
struct Gather_Trace {
    double offset = 0.0;
    double first_time = 0.0;
    std::vector<float> samples;
};

// The traces of one shot, near to far, sharing one sample interval.
struct Surface_Gather {
    double interval = 0.0;  // seconds
    std::vector<Gather_Trace> traces;
};

// A point of the fundamental-mode curve.
struct Curve_Point {
    double frequency = 0.0;
    double velocity = 0.0;
    double power = 0.0;      // the normalised power at the refined peak (the parabola's top)
};

// The image: power[j * frequencies.size() + k] at velocities[j] and frequencies[k], each
// frequency's column divided by its largest value (a column of zeros stays zero).
struct Dispersion_Image {
    Dispersion_Transform transform = Dispersion_Transform::phase_shift;
    std::vector<double> frequencies;
    std::vector<double> velocities;
    std::vector<double> power;
    // Per frequency the velocity of the largest power on the grid, none where the column is
    // all zero.
    std::vector<std::optional<double>> peaks;
    // The fundamental mode (dispersion_ridge.h), only at the frequencies where it is clear.
    std::vector<Curve_Point> curve;
    std::size_t traces = 0;
    double offset_min = 0.0, offset_max = 0.0;
    double power_at(std::size_t j, std::size_t k) const { return power[j * frequencies.size() + k]; }
};

// The frequency grid of a gather: the bins of a transform of `points` samples at `interval`
// from `first` to `last` (indices), both kept. Worked out by dispersion_frequencies.
struct Frequency_Bins {
    std::size_t points = 0;
    std::size_t first = 0, last = 0;
    double step = 0.0;       // Hz
    bool clamped = false;    // FMAX lay above the Nyquist frequency and was brought down to it
    double nyquist = 0.0;
};

// The image of a gather by the settings (its window already cut: every sample of each trace
// is used), normalised, with its peaks and its fundamental-mode curve. Throws
// std::invalid_argument for a gather of fewer than 3 traces or whose offsets are all equal.
Dispersion_Image dispersion_image(const Surface_Gather& gather, const Dispersion_Settings& settings,
                                  const Frequency_Bins& bins);

// The largest transform and the largest image made: the memory they take grows with them.
constexpr std::size_t max_transform_points = std::size_t{1} << 24;
constexpr std::size_t max_image_cells = 20000000;

// The bins for windows of up to `samples` samples at `interval`: padded to round(1 / (DF x
// dt)) points, or the window's own length when that is longer. Throws std::invalid_argument
// when FMIN lies at or above the Nyquist frequency, or when the transform or the image would
// be larger than the limits above.
Frequency_Bins dispersion_frequencies(std::size_t samples, double interval, const Dispersion_Settings& settings,
                                      const std::string& name);

// The average of the images of several shots on one grid (each already normalised per
// frequency), normalised again, with its own peaks and curve. The images are added one at a
// time, so that only their sum is kept.
class Image_Average {
public:
    // The first image sets the grid; the caller checks that the others share it.
    void add(const Dispersion_Image& image);
    std::size_t count() const { return count_; }
    Dispersion_Image result() const;

private:
    Dispersion_Image sum_;
    std::size_t count_ = 0;
};

Dispersion_Image average_images(const std::vector<Dispersion_Image>& images);

// The velocities of the grid: n values from vmin to vmax, both included.
std::vector<double> velocity_grid(double vmin, double vmax, std::size_t n);

#endif
