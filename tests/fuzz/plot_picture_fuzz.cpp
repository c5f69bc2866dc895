// Arbitrary bytes as a SEG-2 file, drawn as -plot draws it (the layout and the decimation,
// without Cairo): any DELAY, SAMPLE_INTERVAL, RECEIVER_LOCATION and sample values, NaN and
// infinities included, must give a display list of finite coordinates inside its bounds, texts
// of valid UTF-8, at most the wiggle points allowed, and an image of the plot's size.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/plot_input.h"
#include "plot/record_picture.h"
#include "fuzz_support.h"
#include "seg2/seg2record.h"

namespace {

double text_width(const std::string& text, double size, bool) { return 0.6 * size * text.size(); }

void check_finite(const std::vector<double>& xy, const char* what) {
    for (const double v : xy)
        if (!std::isfinite(v)) quarrix_fuzz::finding(std::string("a coordinate of ") + what + " is not finite");
}

void draw(const seg2record& record, const Plot_Settings& settings) {
    const Plot_Record plot = plot_record(record, "fuzz.sg2");
    Picture picture;
    try {
        // Every other trace marked at a pick somewhere in the record's time range.
        Plot_Record marked = plot;
        for (std::size_t i = 0; i < marked.traces.size(); i += 2) {
            marked.traces[i].has_pick = true;
            marked.traces[i].pick = marked.traces[i].delay + marked.traces[i].interval * (marked.traces[i].samples / 3);
        }
        Record_Picture builder(settings, marked, text_width);
        std::vector<float> samples;
        for (std::size_t i = 0; i < record.traces.size(); ++i) {
            builder.add_trace(i, record.traces[i], samples);
        }
        picture = builder.finish();
    } catch (const std::invalid_argument&) {
        return;  // -tmax before the record's first sample, or without a sample interval
    }
    if (picture.width != settings.width || picture.height != settings.height) quarrix_fuzz::finding("picture size");
    std::size_t points = 0;
    for (const std::vector<double>& line : picture.lines) {
        check_finite(line, "a wiggle");
        points += line.size() / 2;
    }
    for (const std::vector<double>& fill : picture.fills) {
        check_finite(fill, "a lobe");
        points += fill.size() / 2;
    }
    if (points > max_wiggle_points) quarrix_fuzz::finding("more wiggle points than allowed");
    if (picture.lines.size() > record.traces.size()) quarrix_fuzz::finding("more wiggles than traces");
    check_finite(picture.segments, "the axes");
    check_finite(picture.marks, "the picks");
    for (std::size_t k = 0; k + 1 < picture.marks.size(); k += 2)
        if (picture.marks[k + 1] < picture.clip_y - 1 || picture.marks[k + 1] > picture.clip_y + picture.clip_height + 1)
            quarrix_fuzz::finding("a pick outside the plot");
    for (const Picture_Text& t : picture.texts) {
        if (!std::isfinite(t.x) || !std::isfinite(t.y) || t.x < -1 || t.x > picture.width + 1 || t.y < 0 ||
            t.y > picture.height)
            quarrix_fuzz::finding("a text outside the picture: " + t.text);
        if (displayable(t.text) != t.text) quarrix_fuzz::finding("a text that is not valid UTF-8");
    }
    const std::size_t image_cells = picture.format == Picture_Format::png
                                        ? static_cast<std::size_t>(picture.width) * picture.height
                                        : static_cast<std::size_t>(picture.image_width) * picture.image_height;
    const std::vector<std::uint32_t>& pixels = picture.format == Picture_Format::png ? picture.canvas : picture.image;
    if (picture.density && (picture.image_width != picture.clip_width || picture.image_height != picture.clip_height ||
                            pixels.size() != image_cells))
        quarrix_fuzz::finding("the image is not the plot's size");
    for (const std::uint32_t p : pixels)
        if (p > 0xFFFFFFu) quarrix_fuzz::finding("a pixel that is not a colour");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarrix_fuzz::quiet_standard_error();
    const std::string bytes = quarrix_fuzz::bytes_of(data, size);
    std::istringstream in(bytes, std::ios::binary);
    seg2record record;
    try {
        record.read(in);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    // Small pictures keep the runs fast; the last byte chooses the gain and a -tmax.
    Plot_Settings settings;
    settings.width = 300;
    settings.height = 200;
    const std::uint8_t choice = size > 0 ? data[size - 1] : 0;
    settings.gain = choice % 3 == 0 ? Gain::trace : choice % 3 == 1 ? Gain::record : Gain::agc;
    draw(record, settings);
    settings.has_tmax = true;
    settings.tmax = 0.001 * (1 + choice);
    settings.width = 100;
    settings.height = 120;
    draw(record, settings);
    // A window on the record, its means kept, as a PNG (the image drawn into the picture).
    settings.has_tmin = true;
    settings.tmin = -0.0005 * (choice % 7);
    settings.keep_mean = true;
    settings.format = Picture_Format::png;
    draw(record, settings);
    return 0;
}
