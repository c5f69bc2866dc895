// The picture drawn from the decimated traces: wiggles with their positive lobes filled, or a
// variable-density image, and the marks of the first breaks.
#include "plot/record_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Coordinates on a quarter of a pixel: finer than any screen shows, and short in an SVG file.
double quarter(double v) { return std::round(v * 4.0) / 4.0; }

// Blue for negative, white for 0, red for positive; v in -1 .. 1.
std::uint32_t colour(double v) {
    v = std::max(-1.0, std::min(1.0, v));
    const auto level = [](double w) { return static_cast<std::uint32_t>(std::lround(255.0 * (1.0 - w))); };
    if (v >= 0) {
        const std::uint32_t g = level(v);
        return 0xFF0000u | (g << 8) | g;
    }
    const std::uint32_t g = level(-v);
    return (g << 16) | (g << 8) | 0xFFu;
}

}  // namespace

void Record_Picture::add_points(std::size_t i, Trace_Points& points) {
    largest_ = std::max(largest_, points.largest);
    // In an image the record's scale is applied when it is coloured, once every trace is in.
    if (picture_.density) add_to_image(i, points, settings_.gain == Gain::trace ? scale_of(points) : 1.0);
}

void Record_Picture::add_to_image(std::size_t i, const Trace_Points& points, double scale) {
    const std::size_t count = points.xy.size() / 2;
    if (count == 0) return;
    // The trace's value in each pixel row: the largest in size of the samples in it, or between
    // two samples further apart than a row, the straight line between them at the row's centre.
    // A row the trace does not reach stays 0, which never wins against a value in the image.
    std::vector<float>& column = column_;
    column.assign(rows_, 0.0f);
    const float* xy = points.xy.data();
    const float top = static_cast<float>(top_);
    const int last_row = rows_ - 1;
    int previous_row = -1;
    for (std::size_t j = 0; j < count; ++j) {
        const float y = xy[2 * j];
        const float a = static_cast<float>(xy[2 * j + 1] * scale);
        int row = static_cast<int>(y - top);
        row = row < 0 ? 0 : row > last_row ? last_row : row;
        if (row > previous_row + 1 && previous_row >= 0) {
            const double y0 = xy[2 * j - 2], a0 = xy[2 * j - 1] * scale;
            for (int r = previous_row + 1; r < row; ++r) {
                const double w = y > y0 ? (top_ + r + 0.5 - y0) / (y - y0) : 0.0;
                column[r] = static_cast<float>(a0 + (a - a0) * w);
            }
        }
        const float c = column[row];
        column[row] = std::fabs(a) > std::fabs(c) ? a : c;
        previous_row = row;
    }
    // The pixel columns whose centres lie on this trace's strip, or the one column that holds it.
    std::size_t first = 0, last = 0;
    if (spacing_ >= 1) {
        first = static_cast<std::size_t>(std::max(0.0, std::ceil(i * spacing_ - 0.5)));
        last = static_cast<std::size_t>(std::max(0.0, std::ceil((i + 1) * spacing_ - 0.5)));
        if (last <= first) last = first + 1;
    } else {
        first = static_cast<std::size_t>((i + 0.5) * spacing_);
        last = first + 1;
    }
    last = std::min<std::size_t>(last, plot_width_);
    std::uint32_t* base = cells();
    const std::size_t stride = cell_stride();
    for (std::size_t c = first; c < last; ++c) {
        std::uint32_t* cell = base + c;
        for (int r = 0; r < rows_; ++r, cell += stride) {
            float value;
            std::memcpy(&value, cell, sizeof value);
            if (std::fabs(column[r]) > std::fabs(value)) std::memcpy(cell, &column[r], sizeof value);
        }
    }
}

void Record_Picture::start_image() {
    const std::size_t width = plot_width_, rows = rows_;
    picture_.image_width = plot_width_;
    picture_.image_height = rows_;
    picture_.image_x = left_;
    picture_.image_y = top_;
    if (picture_.format == Picture_Format::png) {
        // The whole picture, white, with the image's cells at 0.
        const std::size_t w = picture_.width;
        picture_.canvas.assign(w * static_cast<std::size_t>(picture_.height), 0xFFFFFFu);
        std::uint32_t* base = cells();
        for (std::size_t r = 0; r < rows; ++r) std::fill_n(base + r * w, width, 0u);
    } else {
        picture_.image.assign(width * rows, 0u);
    }
}

std::uint32_t* Record_Picture::cells() {
    if (picture_.canvas.empty()) return picture_.image.data();
    return picture_.canvas.data() + static_cast<std::size_t>(top_) * picture_.width + static_cast<std::size_t>(left_);
}

std::size_t Record_Picture::cell_stride() const {
    return picture_.canvas.empty() ? static_cast<std::size_t>(plot_width_) : static_cast<std::size_t>(picture_.width);
}

void Record_Picture::build_wiggles() {
    std::size_t total = 0;
    for (std::size_t i = 0; i < traces_.size(); ++i) {
        const Trace_Points& points = traces_[i];
        const std::size_t count = points.xy.size() / 2;
        if (count == 0) continue;
        const double scale = scale_of(points) * unit_;
        const double limit = clip_;
        const double base = quarter(left_ + (i + 0.5) * spacing_);
        auto offset = [&](std::size_t j) {
            return std::max(-limit, std::min(limit, points.xy[2 * j + 1] * scale));
        };

        std::vector<double> line;
        line.reserve(2 * count);
        for (std::size_t j = 0; j < count; ++j) {
            const double x = quarter(base + offset(j)), y = quarter(points.xy[2 * j]);
            if (line.size() >= 2 && line[line.size() - 2] == x && line.back() == y) continue;
            line.push_back(x);
            line.push_back(y);
        }

        // The positive lobes: the line where it is right of the trace, the trace's axis elsewhere.
        std::vector<double> fill;
        auto add = [&](double x, double y) {
            x = quarter(x);
            y = quarter(y);
            const std::size_t m = fill.size();
            if (m >= 2 && fill[m - 2] == x && fill[m - 1] == y) return;
            // Along the axis only the two ends of a run count.
            if (x == base && m >= 4 && fill[m - 2] == base && fill[m - 4] == base) {
                fill[m - 1] = y;
                return;
            }
            fill.push_back(x);
            fill.push_back(y);
        };
        add(base, points.xy[0]);
        if (points.decimated) {
            for (std::size_t j = 0; j + 1 < count; j += 2)
                add(base + std::max(0.0, std::max(offset(j), offset(j + 1))), points.xy[2 * j]);
        } else {
            for (std::size_t j = 0; j < count; ++j) {
                const double a = offset(j), y = points.xy[2 * j];
                if (j > 0) {
                    const double a0 = offset(j - 1), y0 = points.xy[2 * j - 2];
                    if ((a0 > 0) != (a > 0) && a0 != a) add(base, y0 + (y - y0) * a0 / (a0 - a));
                }
                add(base + std::max(0.0, a), y);
            }
        }
        add(base, points.xy[2 * count - 2]);

        total += line.size() / 2 + fill.size() / 2;
        picture_.lines.push_back(std::move(line));
        if (fill.size() > 4) picture_.fills.push_back(std::move(fill));
    }
    if (total <= max_wiggle_points) return;

    // Too many points for a picture of this size: the image after all.
    picture_.lines.clear();
    picture_.fills.clear();
    picture_.density = true;
    start_image();
    for (std::size_t i = 0; i < traces_.size(); ++i)
        add_to_image(i, traces_[i], settings_.gain == Gain::trace ? scale_of(traces_[i]) : 1.0);
}

void Record_Picture::colour_image() {
    double scale = 1.0;
    if (settings_.gain == Gain::record) scale = largest_ > 0 ? 1.0 / largest_ : 0.0;
    if (settings_.gain == Gain::agc) scale = 1.0 / (wiggle_clip * 2.0 * agc_level);
    // In place: each cell's value becomes its colour.
    std::uint32_t* base = cells();
    const std::size_t stride = cell_stride(), width = plot_width_;
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows_); ++r) {
        std::uint32_t* cell = base + r * stride;
        for (std::size_t c = 0; c < width; ++c) {
            float value;
            std::memcpy(&value, cell + c, sizeof value);
            cell[c] = colour(value * scale);
        }
    }
}

Picture Record_Picture::finish() {
    if (!picture_.density) build_wiggles();
    traces_.clear();
    if (picture_.density) colour_image();
    pick_marks();
    return std::move(picture_);
}

void Record_Picture::pick_marks() {
    if (!time_axis_) return;
    const double per_second = rows_ / (t_end_ - t_start_);
    // Across the trace's column, and never narrower than a few pixels.
    const double half = std::max(0.4 * spacing_, 1.5);
    for (std::size_t i = 0; i < record_.traces.size(); ++i) {
        const Plot_Trace& t = record_.traces[i];
        if (!t.has_pick || !std::isfinite(t.pick) || t.pick < t_start_ || t.pick > t_end_) continue;
        const double x = left_ + (i + 0.5) * spacing_;
        const double y = quarter(top_ + (t.pick - t_start_) * per_second);
        for (const double v : {quarter(x - half), y, quarter(x + half), y}) picture_.marks.push_back(v);
    }
}
