/*
 * Turns a dispersion image into a list of drawing items (texts, rasters, strokes, dots, segments)
 * in pixel coordinates, with y growing downwards. Everything is sized from one font size, and the
 * layout runs in a fixed order: the plot height decides the velocity ticks, their label widths the
 * left margin, and that the plot width. Only then can the mappings from frequency and velocity to
 * pixels be set up, and the image, wavelength lines, curve points and ticks all go through them.
 * The image and the colour bar take their colours from the same map, so the bar stays a valid key
 * to the image.
 */
#include "plot/dispersion_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ops/number_text.h"

namespace {

// Viridis (van der Walt and Smith, matplotlib; CC0) at ten evenly spaced stops from 0 to 1.
const std::uint32_t viridis_stops[10] = {0x440154, 0x482878, 0x3E4A89, 0x31688E, 0x26828E,
                                         0x1F9E89, 0x35B779, 0x6DCD59, 0xB4DE2C, 0xFDE725};

std::string fixed(double value, int decimals) {
    // A value that would round to zero becomes a plain zero, so no label reads "-0.0": at one
    // decimal the limit is 0.05, and -0.04 prints as "0.0".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    // The separator goes in only once there is text before it, so a line never starts with one.
    for (const std::string& word : words) text += (text.empty() ? "" : "  \xC2\xB7  ") + word;
    return text;
}

// The text cut at a character boundary, with an ellipsis, to fit the room.
std::string fit(std::string text, double room, double size, bool bold, const Text_Width& width) {
    if (width(text, size, bold) <= room) return text;
    const std::string ellipsis = "\xE2\x80\xA6";
    while (!text.empty()) {
        do text.pop_back();
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80);
        if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.pop_back();
        // The ellipsis is measured together with the text. Once the text has run empty, the
        // ellipsis alone is tried as the last candidate.
        if (width(text + ellipsis, size, bold) <= room) return text + ellipsis;
    }
    // Not even the ellipsis fits, so the result is empty.
    return text;
}

}  // namespace

std::uint32_t viridis(double t) {
    // Written as a negation so that NaN also takes the first stop instead of reaching the
    // conversion to int below.
    if (!(t > 0.0)) return viridis_stops[0];
    if (t >= 1.0) return viridis_stops[9];
    // Ten stops make nine intervals, and as t is below 1 here, i is at most 8 and i + 1 stays in
    // the table. For t = 0.5, u is 4.5, so the colour lies halfway between stops 4 and 5: 0x26828E
    // and 0x1F9E89 give 0x23908C.
    const double u = t * 9.0;
    const int i = static_cast<int>(u);
    const double w = u - i;
    const std::uint32_t a = viridis_stops[i], b = viridis_stops[i + 1];
    std::uint32_t c = 0;
    // Each channel is blended and rounded on its own; blending the packed numbers would carry from
    // one channel into the next.
    for (int shift : {16, 8, 0}) {
        const double x = ((a >> shift) & 0xFF) * (1.0 - w) + ((b >> shift) & 0xFF) * w;
        c |= static_cast<std::uint32_t>(std::lround(x)) << shift;
    }
    return c;
}

Picture dispersion_picture(const Dispersion_Image& image, const Dispersion_Title& title,
                           const Dispersion_Picture_Settings& settings, const Text_Width& width) {
    Picture p;
    p.format = settings.format;
    p.width = settings.width;
    p.height = settings.height;
    // The font size follows the shorter side within 9 to 16 pixels: 1200 by 800 gives 800 / 60,
    // about 13.3.
    const double f = std::clamp(std::min(p.width, p.height) / 60.0, 9.0, 16.0);
    const double pad = 0.8 * f, tick = 0.4 * f, gap = 0.3 * f;
    const std::size_t nf = image.frequencies.size(), nv = image.velocities.size();
    const double step_f = nf > 1 ? image.frequencies[1] - image.frequencies[0] : 1.0;
    double f0 = nf ? image.frequencies.front() : 0.0, f1 = nf ? image.frequencies.back() : 1.0;
    // A single frequency has no range to divide by in X, so the axis is widened by half a step
    // each way: 10 Hz alone runs from 9.5 to 10.5, with its point in the middle.
    if (!(f1 > f0)) {
        f0 -= 0.5 * step_f;
        f1 += 0.5 * step_f;
    }
    const double v0 = nv ? image.velocities.front() : 0.0, v1 = nv ? image.velocities.back() : 1.0;
    const std::string units = title.units.empty() ? "m/s" : title.units;
    const std::string distance = title.distance.empty() ? "m" : title.distance;

    // The title: the record, then the grid.
    std::vector<std::string> first;
    // displayable gives valid UTF-8 without control characters, which fit needs to find character
    // boundaries. Empty fields are left out, so they leave no stray separators.
    if (!title.file.empty()) first.push_back(displayable(title.file));
    if (title.records > 1) first.push_back(std::to_string(title.records) + " records averaged");
    if (!title.instrument.empty()) first.push_back(displayable(title.instrument));
    if (!title.when.empty()) first.push_back(displayable(title.when));
    first.push_back(std::to_string(image.traces) + (image.traces == 1 ? " trace" : " traces") +
                    (title.records > 1 ? " in all" : ""));
    first.push_back("offsets " + number_text(image.offset_min) + " to " + number_text(image.offset_max) + " " + distance);
    std::vector<std::string> second;
    second.push_back(dispersion_transform_name(image.transform));
    second.push_back(number_text(f0) + " to " + number_text(f1) + " Hz every " + number_text(step_f) + " Hz");
    second.push_back(std::to_string(nv) + " velocities from " + number_text(v0) + " to " + number_text(v1) + " " + units);
    second.push_back("power normalised per frequency");
    second.push_back("fundamental mode: " + std::to_string(image.curve.size()) + " points");
    const double title_size = 1.1 * f;
    p.texts.push_back({pad, pad + title_size * 0.95, title_size, true, 0, false,
                       fit(joined(first), p.width - 2 * pad, title_size, true, width), 0});
    p.texts.push_back({pad, pad + title_size * 0.95 + 1.35 * f, f, false, 0, false,
                       fit(joined(second), p.width - 2 * pad, f, false, width), 0});

    // The axes' labels set the margins.
    const double top = std::round(pad + 4.2 * f);
    const double bottom_margin = std::ceil(pad + tick + gap + 2.6 * f);
    // The floor of 10 pixels keeps the height positive in a very low picture, since the tick
    // spacing divides by it. At 1200 by 800 the margins are 67 and 55, leaving 678.
    const double plot_height = std::max(10.0, p.height - top - bottom_margin);
    int v_decimals = 0;
    // The third argument is the velocity covered by three font sizes of height, which ties the
    // tick spacing to the size of the labels.
    const std::vector<double> v_ticks = round_ticks(v0, v1, (v1 - v0) * 3.0 * f / plot_height, v_decimals);
    double label_width = 0;
    for (double v : v_ticks) label_width = std::max(label_width, width(fixed(v, v_decimals), f, false));
    const double left = std::ceil(pad + 1.5 * f + label_width + tick + gap);
    const double bar_width = 1.3 * f;
    // "0.75" stands for the bar's labels in the width reserved here; other values on the bar would
    // need this text changed too.
    const double bar_labels = width("0.75", f, false);
    // From the left: a space of 2 f, the bar, its ticks and labels, 2 f for the upright caption,
    // and the padding. The bar's code below repeats these distances, so change both together.
    const double right_margin = std::ceil(2.0 * f + bar_width + tick + gap + bar_labels + 2.0 * f + pad);
    const double plot_width = std::max(10.0, p.width - left - right_margin);
    p.clip_x = left;
    p.clip_y = top;
    p.clip_width = plot_width;
    p.clip_height = plot_height;
    const auto X = [&](double fr) { return left + (fr - f0) / (f1 - f0) * plot_width; };
    // Turned over, because pixels count downwards: v0 lands on the plot's bottom edge and v1 on
    // its top edge.
    const auto Y = [&](double v) { return top + plot_height - (v - v0) / (v1 - v0) * plot_height; };

    // The image: a cell per frequency and velocity, centred on its grid point, highest velocity
    // on top, smoothed between cells.
    if (nf > 0 && nv > 0) {
        Picture_Raster r;
        r.width = static_cast<int>(nf);
        r.height = static_cast<int>(nv);
        r.pixels.resize(nf * nv);
        for (std::size_t row = 0; row < nv; ++row)
            for (std::size_t k = 0; k < nf; ++k) r.pixels[row * nf + k] = viridis(image.power_at(nv - 1 - row, k));
        // The outer grid points lie on the frame, so nf points span nf - 1 cells and the raster
        // sticks out half a cell on each side, to be clipped. With 101 frequencies over 1000
        // pixels a cell is 10 wide, and the raster starts 5 left of the frame and is 1010 wide.
        const double cell_w = nf > 1 ? plot_width / static_cast<double>(nf - 1) : plot_width;
        const double cell_h = nv > 1 ? plot_height / static_cast<double>(nv - 1) : plot_height;
        r.x = nf > 1 ? left - 0.5 * cell_w : left;
        r.y = nv > 1 ? top - 0.5 * cell_h : top;
        r.draw_width = nf > 1 ? cell_w * static_cast<double>(nf) : plot_width;
        r.draw_height = nv > 1 ? cell_h * static_cast<double>(nv) : plot_height;
        r.smooth = true;
        r.clipped = true;
        p.rasters.push_back(std::move(r));
    }

    // Lines of constant wavelength, v = lambda f, where they cross the plot.
    double label_left = -1e9, label_right = -1e9, label_y = -1e9;  // the wavelength label drawn last
    if (settings.wavelengths && f1 > 0.0) {
        for (const double lambda : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0}) {
            const double fa = std::max(f0, 1e-9), fb = f1;
            // Velocity rises with frequency along the line, so its two ends are enough to tell
            // that it passes wholly below or above the plot.
            if (lambda * fb < v0 || lambda * fa > v1) continue;
            Picture_Stroke s;
            // Both axes are linear, so two points draw the whole line; an end beyond the velocity
            // range is left to the clipping.
            s.xy = {X(fa), Y(lambda * fa), X(fb), Y(lambda * fb)};
            s.width = std::max(1.0, f / 10.0);
            s.colour = 0xFFFFFF;
            s.dashed = true;
            s.clipped = true;
            p.strokes.push_back(std::move(s));
            // The label where the line leaves the plot, at its top or its right edge.
            const double f_exit = std::min(fb, v1 / lambda);
            const double x = std::min(X(f_exit), left + plot_width) - 0.3 * f;
            const double y = std::max(Y(lambda * f_exit), top) + 1.1 * f;
            const std::string label = "\xCE\xBB = " + number_text(lambda) + " " + distance;
            const double w = width(label, 0.85 * f, false);
            // Only where it fits in the plot, clear of the label before it.
            if (y > top + plot_height - 0.2 * f || x - w < left + 0.3 * f) continue;
            // Wavelengths rise through the loop, so the exits move up the right edge and then left
            // along the top; comparing with the last label drawn is therefore enough. A label left
            // out does not replace it, and its line stays.
            const bool overlaps = std::fabs(label_y - y) < f && x > label_left - 0.5 * f && x - w < label_right + 0.5 * f;
            if (overlaps) continue;
            label_left = x - w;
            label_right = x;
            label_y = y;
            p.texts.push_back({x, y, 0.85 * f, false, 2, false, label, 0xFFFFFF});
        }
    }

    // The fundamental mode's points.
    for (const Curve_Point& c : image.curve)
        p.dots.push_back({X(c.frequency), Y(c.velocity), std::max(2.0, 0.24 * f), 0xFFFFFF, 0x000000, 1.0});

    // Frame, ticks and labels.
    auto segment = [&](double a, double b, double c, double d) { p.segments.insert(p.segments.end(), {a, b, c, d}); };
    p.segment_width = 1.0;
    segment(left, top, left + plot_width, top);
    segment(left, top + plot_height, left + plot_width, top + plot_height);
    segment(left, top, left, top + plot_height);
    segment(left + plot_width, top, left + plot_width, top + plot_height);
    for (double v : v_ticks) {
        const double y = Y(v);
        segment(left - tick, y, left, y);
        // The same decimals as when the left margin was measured, so the labels fit it. The 0.36 f
        // lowers the baseline to centre the digits on the tick.
        p.texts.push_back({left - tick - gap, y + 0.36 * f, f, false, 2, false, fixed(v, v_decimals), 0});
    }
    p.texts.push_back({pad + 0.9 * f, top + plot_height / 2.0, f, false, 1, true, "Phase velocity (" + units + ")", 0});
    int f_decimals = 0;
    // This has to wait for plot_width, which depends on the velocity labels. The spacing is four
    // font sizes here, as labels side by side need more room than stacked ones.
    const std::vector<double> f_ticks = round_ticks(f0, f1, (f1 - f0) * 4.0 * f / plot_width, f_decimals);
    for (double fr : f_ticks) {
        const double x = X(fr);
        segment(x, top + plot_height, x, top + plot_height + tick);
        p.texts.push_back({x, top + plot_height + tick + gap + 0.95 * f, f, false, 1, false, fixed(fr, f_decimals), 0});
    }
    p.texts.push_back({left + plot_width / 2.0, top + plot_height + tick + gap + 2.3 * f, f, false, 1, false,
                       "Frequency (Hz)", 0});

    // The colour bar.
    const double bar_x = left + plot_width + 2.0 * f;
    Picture_Raster bar;
    bar.width = 1;
    bar.height = 256;
    bar.pixels.resize(256);
    // Row 0 is the top, so the colours run from 1 down to 0, matching the tick positions below.
    for (int i = 0; i < 256; ++i) bar.pixels[static_cast<std::size_t>(i)] = viridis(1.0 - i / 255.0);
    bar.x = bar_x;
    bar.y = top;
    bar.draw_width = bar_width;
    bar.draw_height = plot_height;
    bar.smooth = true;
    // The bar lies to the right of the clip rectangle, so clipping would remove it.
    bar.clipped = false;
    p.rasters.push_back(std::move(bar));
    segment(bar_x, top, bar_x + bar_width, top);
    segment(bar_x, top + plot_height, bar_x + bar_width, top + plot_height);
    segment(bar_x, top, bar_x, top + plot_height);
    segment(bar_x + bar_width, top, bar_x + bar_width, top + plot_height);
    for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double y = top + plot_height * (1.0 - t);
        segment(bar_x + bar_width, y, bar_x + bar_width + tick, y);
        p.texts.push_back({bar_x + bar_width + tick + gap, y + 0.36 * f, f, false, 0, false, number_text(t), 0});
    }
    p.texts.push_back({bar_x + bar_width + tick + gap + bar_labels + 1.4 * f, top + plot_height / 2.0, f, false, 1, true,
                       "Normalised power", 0});
    return p;
}
