#ifndef QUARRIX_PLOT_RECORD_PICTURE_H
#define QUARRIX_PLOT_RECORD_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/picture_ticks.h"
#include "plot/plot_input.h"
#include "plot/plot_settings.h"

// The display list of a picture, in pixels from the top left corner.
struct Picture_Text {
    double x = 0, y = 0, size = 0;
    bool bold = false;
    int align = 0;  // 0 left, 1 centre, 2 right of the anchor
    bool vertical = false;
    std::string text;
    std::uint32_t colour = 0;  // 0xRRGGBB
};

// An image scaled into a rectangle (0x00RRGGBB, width x height), drawn inside the plot area
// when clipped.
struct Picture_Raster {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    double x = 0, y = 0, draw_width = 0, draw_height = 0;
    bool smooth = false;
    bool clipped = true;
};

// A line through points (x, y pairs) in a colour.
struct Picture_Stroke {
    std::vector<double> xy;
    double width = 1;
    std::uint32_t colour = 0;
    bool dashed = false;
    bool clipped = true;
};

// A filled circle with an outline, inside the plot area.
struct Picture_Dot {
    double x = 0, y = 0, radius = 3;
    std::uint32_t fill = 0xFFFFFF, outline = 0;
    double outline_width = 1;
};

struct Picture {
    Picture_Format format = Picture_Format::svg;
    int width = 0, height = 0;
    double clip_x = 0, clip_y = 0, clip_width = 0, clip_height = 0;
    bool density = false;                // a variable-density image instead of wiggles
    std::vector<std::uint32_t> image;    // 0x00RRGGBB, image_width x image_height
    int image_width = 0, image_height = 0;
    // A PNG's image is drawn straight into the picture's pixels (0x00RRGGBB, width x height, the
    // background white), so that no second buffer of its size is needed; `image` stays empty.
    std::vector<std::uint32_t> canvas;
    double image_x = 0, image_y = 0;
    std::vector<std::vector<double>> fills;  // x, y pairs
    std::vector<std::vector<double>> lines;
    double line_width = 1;
    std::vector<double> segments;        // x0, y0, x1, y1 each
    double segment_width = 1;
    std::vector<double> marks;           // the first breaks: x0, y0, x1, y1 each, in pick_colour
    double mark_width = 2;
    std::vector<Picture_Text> texts;
    std::vector<Picture_Raster> rasters;
    std::vector<Picture_Stroke> strokes;
    std::vector<Picture_Dot> dots;
};

// Wiggles give way to the image when they would stand closer than this, or need more points
// in all (lines and filled lobes together).
constexpr double min_wiggle_spacing = 4.0;
constexpr std::size_t max_wiggle_points = 250000;
// The colour of the marks of first breaks, 0xRRGGBB; nothing else in a picture is green.
constexpr std::uint32_t pick_colour = 0x00A000;

// Wiggles are clipped at this many trace spacings on either side of their trace.
constexpr double wiggle_clip = 1.5;
// Automatic gain control leaves a mean absolute amplitude of this many trace spacings (a
// sine's peaks reach about half a spacing), and raises a sample at most this many times more
// than the trace's mean absolute amplitude would: the noise before the first arrivals stays
// below them instead of growing to their size.
constexpr double agc_level = 0.3;
constexpr double agc_most_gain = 10.0;
constexpr double agc_window_seconds = 0.1;
constexpr std::size_t agc_window_samples = 25;

// Builds the picture of a record: the layout, axes and title from the record's headers first,
// then the traces handed in one at a time (in any order), each decimated at once to the pixel
// rows it covers (its minimum and maximum in each row), so that memory follows the pixels and
// not the samples. Its parts by concern: plot/picture_layout.cpp (time range, margins, axes,
// title), plot/picture_ticks.cpp, plot/picture_gains.cpp (mean, AGC, scale),
// plot/picture_decimation.cpp, and plot/record_picture.cpp the wiggles, the image and the marks.
class Record_Picture {
public:
    // Throws std::invalid_argument when -tmin or -tmax leaves nothing to draw, less than one
    // sample interval, or lies beyond ten times the time of the record's last sample.
    Record_Picture(const Plot_Settings& settings, const Plot_Record& record, const Text_Width& width);

    // Trace i's samples (number_of_samples of them) as stored; each times `factor` is the
    // value in physical units. T is std::int16_t, std::int32_t, float or double.
    template <typename T>
    void add_trace(std::size_t i, const T* samples, double factor);
    // Trace i as the record holds it: the samples of formats 1, 2, 4 and 5 as stored, format 3
    // decoded into `scratch` first (its room reused from trace to trace).
    void add_trace(std::size_t i, const Trace_Block& trace, std::vector<float>& scratch);

    Picture finish();

    // The layout, for tests.
    double plot_left() const { return left_; }
    double plot_top() const { return top_; }
    int plot_width() const { return plot_width_; }
    int plot_height() const { return rows_; }
    bool time_axis() const { return time_axis_; }
    double agc_window() const { return agc_seconds_; }

private:
    struct Trace_Points {
        std::vector<float> xy;  // y (pixel), amplitude; in time order
        bool decimated = false;
        double largest = 0.0;   // largest absolute amplitude drawn
    };

    // The samples of a trace that are drawn (first to first + visible - 1) and the rows they cover.
    struct Span {
        double start = 0, interval = 1;  // the time of the first sample drawn, the interval
        std::size_t first = 0;           // the index of the first sample drawn
        std::size_t visible = 0;
        double first_row = 0, last_row = 0;
    };
    Span span_of(std::size_t i) const;
    // The points of trace i's line: a sample each, or two for each row it covers, the fewer.
    std::size_t line_points(std::size_t i) const;
    double row_of(double t) const;
    void layout(const Text_Width& width);
    void title(const Text_Width& width);
    template <typename T>
    void decimate(std::size_t i, const T* samples, double factor, double offset, Trace_Points& points) const;
    template <typename T>
    double mean_of(const T* samples, std::size_t n, double factor) const;
    void pick_marks();
    void add_points(std::size_t i, Trace_Points& points);
    void add_to_image(std::size_t i, const Trace_Points& points, double scale);
    double scale_of(const Trace_Points& points) const;
    void build_wiggles();
    void start_image();
    std::uint32_t* cells();  // the image's first cell; a row is cell_stride() cells on
    std::size_t cell_stride() const;
    void colour_image();

    Plot_Settings settings_;
    Plot_Record record_;
    Picture picture_;
    bool time_axis_ = true;
    double t_start_ = 0, t_end_ = 1;  // seconds, or samples without a time axis
    double font_ = 12;
    double left_ = 0, top_ = 0;
    int plot_width_ = 1, rows_ = 1;
    double spacing_ = 1;
    double unit_ = 1;                 // pixels of one unit of scaled amplitude
    double clip_ = 1;                 // wiggles are clipped this many pixels from their trace
    double agc_seconds_ = 0.1;        // the AGC window with a time axis
    bool two_line_title_ = true;      // the record, then how it is drawn; one line when low
    double largest_ = 0.0;            // of the whole record
    std::vector<Trace_Points> traces_;
    // The image before it is coloured: each cell's float value kept in its pixel's 32 bits.
    // Buffers reused from trace to trace.
    std::vector<float> agc_values_, agc_gained_, column_;
    std::vector<double> agc_sums_;
    Trace_Points density_points_;
};

// A text as valid UTF-8: bytes that do not form UTF-8 are read as Latin-1, control
// characters become blanks.
std::string displayable(const std::string& text);

#endif
