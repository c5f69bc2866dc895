// The dispersion images on synthetic shots whose phase velocity is known (a few records, the
// benchmark in bench/dispersion scores many), the frequency grid, the ridge tracking on images
// made by hand, and the phase of the Hankel function against the library's Bessel functions.
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/dispersion.h"
#include "analysis/dispersion_record.h"
#include "analysis/dispersion_ridge.h"
#include "analysis/dispersion_transforms.h"
#include "bench/dispersion/synthetic_shot.h"

namespace {

struct Curve_Case {
    Dispersion_Transform transform;
    int receivers;
    double spacing, source;
    double from, to;   // the frequencies scored, Hz
    double tolerance;  // relative
};

// The curve's points from `from` to `to` Hz lie within the tolerance of c(f), and there are
// points at most of those frequencies.
void expect_curve(const Dispersion_Image& image, const Curve_Case& c) {
    std::size_t scored = 0, frequencies = 0;
    for (double f : image.frequencies)
        if (f >= c.from && f <= c.to) ++frequencies;
    for (const Curve_Point& p : image.curve) {
        if (p.frequency < c.from || p.frequency > c.to) continue;
        ++scored;
        const double truth = fundamental_velocity(p.frequency);
        EXPECT_NEAR(p.velocity, truth, c.tolerance * truth) << "at " << p.frequency << " Hz";
    }
    EXPECT_GE(scored, 0.9 * static_cast<double>(frequencies));
}

}  // namespace

TEST(Dispersion, synthetic_curve_holds_at_snr_20) {
    using T = Dispersion_Transform;
    // The cylindrical beamformer is scored where the shortest offset is half a wavelength or
    // more: above 25 Hz for a source 5 m off (c / 2f <= 5 m), above 13 Hz for 10 m.
    const std::vector<Curve_Case> cases = {
        {T::phase_shift, 48, 1.0, 10.0, 10.0, 60.0, 0.01}, {T::phase_shift, 24, 2.0, 5.0, 15.0, 60.0, 0.01},
        {T::fk, 48, 1.0, 10.0, 10.0, 60.0, 0.01},          {T::fdbf, 48, 1.0, 10.0, 14.0, 60.0, 0.01},
        {T::fdbf, 24, 2.0, 5.0, 26.0, 60.0, 0.01},         {T::slant_stack, 48, 1.0, 10.0, 10.0, 60.0, 0.01},
    };
    for (const Curve_Case& c : cases) {
        Shot_Layout layout;
        layout.receivers = c.receivers;
        layout.spacing = c.spacing;
        layout.source_offset = c.source;
        layout.snr = 20.0;
        layout.seed = 11;
        SCOPED_TRACE(std::string(dispersion_transform_name(c.transform)) + ": " + describe(layout));
        const seg2record record = make_synthetic_shot(layout);
        Dispersion_Settings settings;
        settings.transform = c.transform;
        const Dispersion_Plan plan = plan_dispersion(record, settings, "shot");
        const Dispersion_Image image = record_dispersion(record, plan, settings);
        ASSERT_EQ(image.frequencies.size(), 195u);  // 3 to 100 Hz every 0.5 Hz
        ASSERT_EQ(image.velocities.size(), 400u);
        expect_curve(image, c);
    }
}

// Where a higher mode is stronger than the fundamental (about 30 to 50 Hz), the largest power
// of a column lies on it, but the curve stays on the fundamental.
TEST(Dispersion, curve_stays_on_the_fundamental_where_a_higher_mode_is_stronger) {
    Shot_Layout layout;
    layout.receivers = 48;
    layout.spacing = 1.0;
    layout.source_offset = 10.0;
    layout.snr = 20.0;
    layout.higher_mode = true;
    layout.seed = 5;
    const seg2record record = make_synthetic_shot(layout);
    const Dispersion_Settings settings;
    const Dispersion_Image image = record_dispersion(record, plan_dispersion(record, settings, "shot"), settings);
    std::size_t on_higher = 0, in_band = 0;
    for (std::size_t k = 0; k < image.frequencies.size(); ++k) {
        const double f = image.frequencies[k];
        if (f < 32.0 || f > 48.0 || !image.peaks[k]) continue;
        ++in_band;
        if (std::fabs(*image.peaks[k] - higher_velocity(f)) < 0.05 * higher_velocity(f)) ++on_higher;
    }
    EXPECT_GT(on_higher, in_band / 2) << "the synthetic's higher mode is not the stronger there";
    std::size_t points = 0;
    for (const Curve_Point& p : image.curve) {
        if (p.frequency < 32.0 || p.frequency > 48.0) continue;
        ++points;
        EXPECT_NEAR(p.velocity, fundamental_velocity(p.frequency), 0.03 * fundamental_velocity(p.frequency))
            << "at " << p.frequency << " Hz";
    }
    EXPECT_GT(points, 20u);
}

// The frequency grid: zero padding to round(1 / (DF dt)) points, none when the window is longer;
// the bins nearest FMIN and FMAX; FMAX above the Nyquist frequency brought down to it.
TEST(Dispersion, frequency_bins) {
    struct Case {
        std::size_t samples;
        double interval, df, fmin, fmax;
        std::size_t points, first, last;
        bool clamped;
    };
    const std::vector<Case> cases = {
        {1000, 0.001, 0.5, 3.0, 100.0, 2000, 6, 200, false},
        {1000, 0.001, 0.3, 3.0, 100.0, 3333, 10, 333, false},  // 1 / 0.3 ms rounded; 3 Hz nearest bin 10
        {5000, 0.001, 0.5, 3.0, 100.0, 5000, 15, 500, false},  // the window is longer: no padding
        {1000, 0.001, 0.5, 3.0, 800.0, 2000, 6, 1000, true},   // FMAX to the Nyquist frequency, 500 Hz
        {1000, 0.00025, 2.0, 0.0, 10.0, 2000, 0, 5, false},
    };
    for (const Case& c : cases) {
        Dispersion_Settings s;
        s.frequency_step = c.df;
        s.frequency_min = c.fmin;
        s.frequency_max = c.fmax;
        const Frequency_Bins b = dispersion_frequencies(c.samples, c.interval, s, "r");
        EXPECT_EQ(b.points, c.points);
        EXPECT_EQ(b.first, c.first);
        EXPECT_EQ(b.last, c.last);
        EXPECT_EQ(b.clamped, c.clamped);
        EXPECT_DOUBLE_EQ(b.step, 1.0 / (c.points * c.interval));
    }
    Dispersion_Settings above;
    above.frequency_min = 600.0;
    above.frequency_max = 700.0;
    EXPECT_THROW(dispersion_frequencies(1000, 0.001, above, "r"), std::invalid_argument);
}

namespace {

// An image of Gaussian ridges: for each frequency the velocities and heights of its ridges.
Dispersion_Image ridge_image(const std::vector<std::vector<std::pair<double, double>>>& ridges) {
    Dispersion_Image image;
    image.velocities = velocity_grid(100.0, 500.0, 201);  // every 2
    for (std::size_t k = 0; k < ridges.size(); ++k) image.frequencies.push_back(5.0 + k);
    const std::size_t nf = ridges.size();
    image.power.assign(image.velocities.size() * nf, 0.02);
    for (std::size_t k = 0; k < nf; ++k)
        for (std::size_t j = 0; j < image.velocities.size(); ++j)
            for (const auto& [v, h] : ridges[k])
                image.power[j * nf + k] += h * std::exp(-std::pow((image.velocities[j] - v) / 8.0, 2.0));
    return image;
}

}  // namespace

TEST(Dispersion, ridge_tracking) {
    // A fundamental falling from 300 m/s, a stronger higher mode at 1.5 times it from the fourth
    // frequency on, the fundamental missing at the eighth: the curve follows the fundamental,
    // leaves the eighth frequency out and its points lie where the ridges peak.
    std::vector<std::vector<std::pair<double, double>>> ridges;
    for (int k = 0; k < 12; ++k) {
        const double v = 300.0 - 7.3 * k;
        std::vector<std::pair<double, double>> column;
        if (k != 7) column.push_back({v, 1.0});
        if (k >= 3) column.push_back({1.5 * v, 2.0});
        ridges.push_back(column);
    }
    const Dispersion_Image image = ridge_image(ridges);
    const std::vector<Curve_Point> curve = fundamental_mode(image);
    ASSERT_EQ(curve.size(), 11u);
    for (const Curve_Point& p : curve) {
        const int k = static_cast<int>(p.frequency - 5.0);
        EXPECT_NE(k, 7);
        // The parabola through three samples of a Gaussian 8 m/s wide lands within 0.2 m/s.
        EXPECT_NEAR(p.velocity, 300.0 - 7.3 * k, 0.2) << "at " << p.frequency;
    }
    const std::vector<std::optional<double>> peaks = image_peaks(image);
    ASSERT_TRUE(peaks[5].has_value());
    EXPECT_NEAR(*peaks[5], 1.5 * (300.0 - 7.3 * 5), 2.0);  // the grid's largest power: the higher mode

    // A lone clear peak at the lowest frequency that the ridge does not follow is no start;
    // a column without a clear peak is not a start either.
    std::vector<std::vector<std::pair<double, double>>> late = {{{450.0, 1.0}}, {}, {}};
    for (int k = 0; k < 8; ++k) late.push_back({{250.0 - 5.0 * k, 1.0}});
    const std::vector<Curve_Point> started = fundamental_mode(ridge_image(late));
    ASSERT_EQ(started.size(), 8u);
    EXPECT_DOUBLE_EQ(started.front().frequency, 8.0);

    // The ridge is followed to a peak within 10 % of the last velocity, not beyond: a step of
    // 8 % either way is the ridge, one of 15 % either way ends the curve where the step is.
    const struct {
        double step;  // the ridge's velocity from the seventh frequency on, over the first six's
        std::size_t points;
    } steps[] = {{1.08, 12}, {0.92, 12}, {1.15, 6}, {0.85, 6}};
    for (const auto& c : steps) {
        std::vector<std::vector<std::pair<double, double>>> stepped;
        for (int k = 0; k < 12; ++k) stepped.push_back({{k < 6 ? 300.0 : 300.0 * c.step, 1.0}});
        EXPECT_EQ(fundamental_mode(ridge_image(stepped)).size(), c.points) << c.step;
    }

    // A peak on the grid's edge (the velocity above VMAX) is not clear.
    std::vector<std::vector<std::pair<double, double>>> edge(6, {{500.0, 1.0}});
    EXPECT_TRUE(fundamental_mode(ridge_image(edge)).empty());
}

// The phase shift's sum on three traces at uneven offsets (10, 11 and 13 m: trapezoid weights
// 0.5, 1.5 and 1) of one wave at 200 m/s, its spectra exp(-i 2 pi f x / v) at 10 Hz: at 200 m/s
// the terms line up and the power is the weights' sum; at a velocity beyond any the terms keep
// their phases and the power is | sum w_i U_i |.
TEST(Dispersion, phase_shift_weighs_uneven_offsets_and_steers_outward) {
    const std::vector<double> offsets = {10.0, 11.0, 13.0}, weights = {0.5, 1.5, 1.0};
    Gather_Spectra spectra;
    spectra.traces = 3;
    spectra.count = 1;
    std::complex<double> still;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::complex<double> u = std::polar(1.0, -2.0 * M_PI * 10.0 * offsets[i] / 200.0);
        spectra.re.push_back(u.real());
        spectra.im.push_back(u.imag());
        still += weights[i] * u;
    }
    Frequency_Bins bins;
    bins.points = 100;
    bins.first = bins.last = 1;
    bins.step = 10.0;
    std::vector<double> power;
    phase_shift_power(spectra, offsets, bins, {200.0, 190.0, 1e15}, power);
    ASSERT_EQ(power.size(), 3u);
    EXPECT_NEAR(power[0], 3.0, 1e-9);
    EXPECT_LT(power[1], power[0]);
    EXPECT_NEAR(power[2], std::abs(still), 1e-9);
}

TEST(Dispersion, hankel_phase_table_agrees_with_the_bessel_functions) {
    const Hankel_Phase phase(400.0);
    for (double z = 0.01; z < 400.0; z *= 1.07) {
        const double d = std::remainder(phase(z) - Hankel_Phase::exact(z), 2.0 * M_PI);
        EXPECT_NEAR(d, 0.0, 1e-7) << "z = " << z;
    }
    EXPECT_DOUBLE_EQ(Hankel_Phase::exact(0.0), -M_PI / 2);
}

TEST(Dispersion, settings_faults_name_the_option) {
    struct Case {
        void (*change)(Dispersion_Settings&);
        const char* option;
    };
    const std::vector<Case> cases = {
        {[](Dispersion_Settings& s) { s.velocity_min = 1000.0; }, "-velocity"},
        {[](Dispersion_Settings& s) { s.velocity_min = 0.0; }, "-velocity"},
        {[](Dispersion_Settings& s) { s.frequency_min = 100.0; }, "-frequency"},
        {[](Dispersion_Settings& s) { s.velocities = 1; }, "-velocities"},
        {[](Dispersion_Settings& s) { s.frequency_step = 0.0; }, "-df"},
        {[](Dispersion_Settings& s) {
             s.has_window = true;
             s.window_min = s.window_max = 0.5;
         },
         "-window"},
        {[](Dispersion_Settings& s) {
             s.has_offset = true;
             s.offset_min = 20.0;
             s.offset_max = 10.0;
         },
         "-offset"},
    };
    EXPECT_FALSE(check_dispersion_settings(Dispersion_Settings{}).has_value());
    for (const Case& c : cases) {
        Dispersion_Settings s;
        c.change(s);
        const auto fault = check_dispersion_settings(s);
        ASSERT_TRUE(fault.has_value()) << c.option;
        EXPECT_STREQ(fault->option, c.option);
    }
}
