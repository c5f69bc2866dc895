#ifndef QUARRIX_EXPORT_PLOT_PLOT_SETTINGS_H
#define QUARRIX_EXPORT_PLOT_PLOT_SETTINGS_H

#include <functional>
#include <string>

// What the user asked of a picture.
enum class Picture_Format { svg, png, pdf };

// How amplitudes are scaled: each trace to its own largest value, one scale for the whole
// record, or automatic gain control (each sample divided by the mean absolute amplitude around
// it, over 100 ms, or over 25 samples where the record has no sample interval).
enum class Gain { trace, record, agc };

struct Plot_Settings {
    Picture_Format format = Picture_Format::svg;
    Gain gain = Gain::trace;
    bool has_tmax = false;
    double tmax = 0.0;  // seconds
    int width = 1200;
    int height = 800;
};

constexpr int min_picture_size = 100;
constexpr int max_picture_size = 20000;

// The format named by the ending of a file name (.svg, .png, .pdf in any letter case); false
// for any other ending.
bool picture_format_of(const std::string& name, Picture_Format& format);

// Width in pixels of a UTF-8 text at a font size, as the drawing library will draw it.
using Text_Width = std::function<double(const std::string& text, double size, bool bold)>;

#endif
