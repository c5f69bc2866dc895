#ifndef QUARRIX_PLOT_PLOT_SETTINGS_H
#define QUARRIX_PLOT_PLOT_SETTINGS_H

#include <functional>
#include <string>

#include "ops/sample_time.h"

// What the user asked of a picture.
enum class Picture_Format { svg, png, pdf };

// How amplitudes are scaled: each trace to its own largest value, one scale for the whole
// record, or automatic gain control (each sample divided by the mean absolute amplitude around
// it, over a window of agc_window seconds: by default the smaller of 100 ms and a tenth of the
// record; 25 samples, at most a tenth of the trace, where the record has no sample interval).
enum class Gain { trace, record, agc };

struct Plot_Settings {
    Picture_Format format = Picture_Format::svg;
    Gain gain = Gain::trace;
    bool keep_mean = false;        // false: each trace's mean is removed before it is drawn
    bool has_agc_window = false;
    double agc_window = 0.0;       // seconds
    bool has_tmin = false;
    double tmin = 0.0;             // seconds
    bool has_tmax = false;
    double tmax = 0.0;             // seconds
    Delay_Reading delay = Delay_Reading::rule;
    int width = 1200;
    int height = 800;
};

constexpr int min_picture_size = 100;
constexpr int max_picture_size = 20000;
// The most pixels a picture may have (width x height), whatever its format: the memory a
// picture takes grows with its pixels.
constexpr long long max_picture_pixels = 100000000;

// The name of a gain, as the option writes it.
const char* gain_name(Gain gain);

// The format named by the ending of a file name (.svg, .png, .pdf in any letter case); false
// for any other ending.
bool picture_format_of(const std::string& name, Picture_Format& format);

// Width in pixels of a UTF-8 text at a font size, as the drawing library will draw it.
using Text_Width = std::function<double(const std::string& text, double size, bool bold)>;

#endif
