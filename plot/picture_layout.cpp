// The layout of a record's picture: its time range, the plot area and margins, the axes with
// their labels, and the title.
#include "plot/record_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "plot/picture_ticks.h"

namespace {

std::string format_number(double value, int decimals) {
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0.0;  // no "-0"
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string short_number(double value) {
    if (value == 0.0) value = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// No character of the font is narrower than this part of its size (DejaVu Sans' narrowest,
// the full stop and the "i", are about 0.32 em), so a text of more characters than the room
// divided by it cannot fit.
constexpr double narrowest_character = 0.2;

// The text, or its longest beginning (whole UTF-8 sequences) that fits in `room` with an
// ellipsis after it. It is cut first to the characters that could fit at all, then the cut is
// found by bisection, so that a text of any length is measured a few times only.
std::string fitted(const std::string& text, double room, double size, bool bold, const Text_Width& width) {
    if (!(room > 0) || !(size > 0)) return std::string();
    const double most = std::floor(room / (narrowest_character * size)) + 1;
    // The byte offsets at which characters begin, up to `most` characters.
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < text.size() && static_cast<double>(starts.size()) <= most; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) starts.push_back(k);
    const bool whole = static_cast<double>(starts.size()) <= most;
    if (whole && width(text, size, bold) <= room) return text;
    const std::string ellipsis = "\xE2\x80\xA6";
    // The most characters (fewer than the whole text) that fit with the ellipsis: the
    // beginning of `low` characters is taken to fit, that of `high` not.
    std::size_t low = 0, high = starts.size();
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (width(text.substr(0, starts[middle]) + ellipsis, size, bold) <= room) low = middle;
        else high = middle;
    }
    if (low == 0) return width(ellipsis, size, bold) <= room ? ellipsis : std::string();
    return text.substr(0, starts[low]) + ellipsis;
}

}  // namespace

std::string displayable(const std::string& text) {
    std::string out;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= n;
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && length == 2) valid = c >= 0xC2;
        if (valid && length == 3) {
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            valid = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
        }
        if (valid && length == 4) {
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            valid = c <= 0xF4 && !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (valid && length > 1) {
            out.append(text, i, length);
            i += length;
        } else if (c < 0x20 || c == 0x7F) {
            out += ' ';
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {  // Latin-1
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    return out;
}

Record_Picture::Record_Picture(const Plot_Settings& settings, const Plot_Record& record, const Text_Width& width)
    : settings_(settings), record_(record) {
    picture_.format = settings.format;
    picture_.width = settings.width;
    picture_.height = settings.height;
    font_ = std::max(9.0, std::min(48.0, std::min(settings.width, settings.height) / 66.0));

    // A time axis when every trace drawn (every trace, when none has samples) has an interval.
    bool any = false;
    for (const Plot_Trace& t : record_.traces) any = any || t.samples > 0;
    time_axis_ = !record_.traces.empty();
    for (const Plot_Trace& t : record_.traces)
        if ((t.samples > 0 || !any) && t.interval <= 0) time_axis_ = false;
    double first = std::numeric_limits<double>::infinity();
    double last = -first;
    for (const Plot_Trace& t : record_.traces) {
        if (t.samples == 0) continue;
        const double start = time_axis_ ? t.delay : 0.0;
        const double step = time_axis_ ? t.interval : 1.0;
        first = std::min(first, start);
        last = std::max(last, start + (t.samples - 1.0) * step);
    }
    if (!any) first = last = 0.0;
    // The AGC window: by default the smaller of 100 ms and a tenth of the record.
    agc_seconds_ = settings.has_agc_window ? settings.agc_window
                   : any && last > first  ? std::min(agc_window_seconds, (last - first) / 10)
                                          : agc_window_seconds;
    if (settings.has_agc_window && settings.gain == Gain::agc && !time_axis_)
        throw std::invalid_argument("The record has no sample interval, so -agc_window cannot be applied.");
    if ((settings.has_tmax || settings.has_tmin) && !time_axis_)
        throw std::invalid_argument(std::string("The record has no sample interval, so ") +
                                    (settings.has_tmin ? "-tmin" : "-tmax") + " cannot cut its time axis.");
    if (settings.has_tmax) {
        // A time far beyond the record is most likely a time in the wrong unit.
        if (last > 0 && settings.tmax > 10 * last) {
            char end[64];
            std::snprintf(end, sizeof end, "%g", last);
            throw std::invalid_argument(std::string("-tmax is in seconds; the record ends at ") + end + " s.");
        }
        if (!(settings.tmax > first))
            throw std::invalid_argument("The record starts at " + short_number(first * 1000) + " ms, so -tmax " +
                                        short_number(settings.tmax) + " leaves nothing to draw.");
    }
    if (settings.has_tmin && !(settings.tmin < last))
        throw std::invalid_argument("The record ends at " + short_number(last * 1000) + " ms, so -tmin " +
                                    short_number(settings.tmin) + " leaves nothing to draw.");
    if (settings.has_tmax) last = settings.tmax;
    if (settings.has_tmin) first = settings.tmin;
    if (settings.has_tmin || settings.has_tmax) {
        // Less than one sample interval on the axis leaves no scale to draw the samples on.
        double interval = std::numeric_limits<double>::infinity();
        for (const Plot_Trace& t : record_.traces)
            if (t.samples > 0) interval = std::min(interval, t.interval);
        if (std::isfinite(interval) && (!(last - first >= interval * (1 - 1e-9)) || !std::isfinite(last - first)))
            throw std::invalid_argument("The time axis from " + short_number(first * 1000) + " to " +
                                        short_number(last * 1000) + " ms is shorter than one sample interval (" +
                                        short_number(interval * 1000) + " ms); nothing to draw.");
    }
    // An axis too short for its scale, in pixels a second on the largest picture, to be a
    // number (sample intervals near the smallest doubles) is drawn as one without a time base.
    auto drawable = [](double from, double to) {
        return to > from && std::isfinite(to - from) &&
               std::isfinite(static_cast<double>(max_picture_pixels) / (to - from));
    };
    if (!drawable(first, last)) {
        double step = 1.0;
        for (const Plot_Trace& t : record_.traces)
            if (time_axis_ && t.samples > 0) step = t.interval;
        if (!std::isfinite(first)) first = 0.0;
        last = first + step;
        if (!drawable(first, last)) last = first + std::max(1.0, std::fabs(first));
    }
    t_start_ = first;
    t_end_ = last;

    layout(width);
    // The lines alone would need too many points: the image, without building the wiggles.
    if (!picture_.density) {
        std::size_t points = 0;
        for (std::size_t i = 0; i < record_.traces.size() && points <= max_wiggle_points; ++i)
            points += line_points(i);
        picture_.density = points > max_wiggle_points;
    }
    if (picture_.density) start_image();
    else traces_.resize(record_.traces.size());
}

Record_Picture::Span Record_Picture::span_of(std::size_t i) const {
    const Plot_Trace& t = record_.traces[i];
    Span span;
    if (t.samples == 0) return span;
    span.start = time_axis_ ? t.delay : 0.0;
    span.interval = time_axis_ ? t.interval : 1.0;
    // The samples before the axis starts (-tmin) are passed over.
    const double skip = std::ceil((t_start_ - span.start) / span.interval - 1e-9);
    if (skip > 0) {
        if (!(skip < t.samples)) return span;
        span.first = static_cast<std::size_t>(skip);
        span.start += skip * span.interval;
    }
    const double reach = (t_end_ - span.start) / span.interval;
    if (!(reach >= -1e-9)) return span;
    span.visible =
        static_cast<std::size_t>(std::min<double>(t.samples - 1.0 - span.first, std::floor(reach + 1e-9))) + 1;
    span.first_row = row_of(span.start);
    span.last_row = row_of(span.start + (span.visible - 1.0) * span.interval);
    return span;
}

std::size_t Record_Picture::line_points(std::size_t i) const {
    const Span span = span_of(i);
    const double rows = span.last_row - span.first_row + 1;
    return span.visible <= 2 * rows ? span.visible : static_cast<std::size_t>(2 * rows);
}

double Record_Picture::row_of(double t) const {
    const double r = std::floor((t - t_start_) * rows_ / (t_end_ - t_start_));
    if (!(r >= 0)) return 0;
    return std::min(r, rows_ - 1.0);
}

void Record_Picture::layout(const Text_Width& width) {
    const double f = font_;
    const double pad = 0.8 * f, tick = 0.4 * f, gap = 0.3 * f;
    const int W = settings_.width, H = settings_.height;

    bool differ = false;
    bool seen = false;
    double x0 = 0;
    for (const Plot_Trace& t : record_.traces) {
        if (!t.has_receiver_x) continue;
        if (seen && t.receiver_x != x0) differ = true;
        if (!seen) x0 = t.receiver_x;
        seen = true;
    }

    // A low picture keeps its rows: the title's two lines become one.
    two_line_title_ = H >= 300;
    const double title_lines = two_line_title_ ? 4.25 * f : 3.0 * f;
    const int top = static_cast<int>(std::lround(pad + title_lines + tick + gap + (differ ? 1.3 * f : 0)));
    const int bottom = static_cast<int>(std::ceil(pad + 0.5 * f));
    rows_ = std::max(1, H - top - bottom);
    top_ = top;

    // Time labels first: their width sets the left margin.
    const double unit = time_axis_ ? 1000.0 : 1.0;
    const double low = t_start_ * unit, high = t_end_ * unit;
    int decimals = 0;
    const std::vector<double> ticks = time_axis_ticks(low, high, rows_, f, !time_axis_, decimals);
    std::vector<std::string> labels;
    double label_width = 0;
    for (const double v : ticks) {
        // Times beyond a billion ms (a DELAY no instrument writes) in the short form.
        labels.push_back(std::fabs(v) < 1e9 ? format_number(v, decimals) : short_number(v));
        label_width = std::max(label_width, width(labels.back(), f, false));
    }
    const std::string trace_caption = "Trace";
    const std::string x_caption = record_.units.empty() ? "x" : "x (" + displayable(record_.units) + ")";
    double caption_width = width(trace_caption, f, false);
    if (differ) caption_width = std::max(caption_width, std::min(width(x_caption, f, false), W / 4.0));
    const int left = static_cast<int>(std::ceil(pad + std::max(1.5 * f + label_width, caption_width) + tick + gap));
    left_ = left;

    // The widest trace label sets the right margin (labels are centred on their traces).
    const std::size_t n = record_.traces.size();
    std::string widest = std::to_string(n);
    std::vector<std::string> x_labels;
    if (differ) {
        x_labels.reserve(n);
        for (const Plot_Trace& t : record_.traces) {
            x_labels.push_back(t.has_receiver_x ? short_number(t.receiver_x) : std::string());
            if (x_labels.back().size() > widest.size()) widest = x_labels.back();
        }
    }
    const double widest_label = width(widest, f, false);
    const int right = static_cast<int>(std::ceil(pad + widest_label / 2));
    plot_width_ = std::max(1, W - left - right);
    spacing_ = n > 0 ? static_cast<double>(plot_width_) / n : plot_width_;
    // A lone trace is drawn as wide as the frame allows: its largest value reaches the frame.
    unit_ = n == 1 ? spacing_ / 2 : spacing_;
    clip_ = n == 1 ? spacing_ / 2 : wiggle_clip * spacing_;
    picture_.density = n > 0 && spacing_ < min_wiggle_spacing;

    picture_.clip_x = left;
    picture_.clip_y = top;
    picture_.clip_width = plot_width_;
    picture_.clip_height = rows_;
    picture_.line_width = std::max(0.5, std::min(0.8, spacing_ / 12));
    picture_.segment_width = 1.0;

    // Frame, half a pixel outside the plot area.
    const double fl = left - 0.5, ft = top - 0.5, fr = left + plot_width_ + 0.5, fb = top + rows_ + 0.5;
    for (const double v : {fl, ft, fr, ft, fr, ft, fr, fb, fr, fb, fl, fb, fl, fb, fl, ft}) picture_.segments.push_back(v);

    // Time ticks and labels.
    const double pixels_per_unit = rows_ / (high - low);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double y = std::round(top + (ticks[i] - low) * pixels_per_unit) + 0.5;
        for (const double v : {left - 0.5 - tick, y, left - 0.5, y}) picture_.segments.push_back(v);
        picture_.texts.push_back({left - tick - gap, y + 0.36 * f, f, false, 2, false, labels[i]});
    }
    const std::string axis = time_axis_ ? "Time (ms)" : "Sample number (the record has no sample interval)";
    picture_.texts.push_back({pad + 0.9 * f, top + rows_ / 2.0, f, false, 1, true, axis});

    // Trace ticks: a round step at which the labels keep apart, trace 1 and the last trace
    // where they fit.
    if (n > 0) {
        const std::vector<std::size_t> numbers = trace_tick_numbers(n, spacing_, widest_label + 0.8 * f);
        const double number_line = top - tick - gap;
        const double x_line = number_line - 1.3 * f;
        for (const std::size_t k : numbers) {
            const double x = left + (k - 0.5) * spacing_;
            const double xs = std::round(x - 0.5) + 0.5;
            for (const double v : {xs, top - 0.5 - tick, xs, top - 0.5}) picture_.segments.push_back(v);
            picture_.texts.push_back({x, number_line, f, false, 1, false, std::to_string(k)});
            if (differ) picture_.texts.push_back({x, x_line, f, false, 1, false, x_labels[k - 1]});
        }
        picture_.texts.push_back({left - tick - gap, number_line, f, false, 2, false, trace_caption});
        if (differ)
            picture_.texts.push_back({left - tick - gap, x_line, f, false, 2, false,
                                      fitted(x_caption, W / 4.0, f, false, width)});
    }

    // A picture too small for its labels (or a record with absurd values) loses the labels
    // that do not fit, rather than drawing them across the edge.
    const auto outside = [&](const Picture_Text& t) {
        const double w = width(t.text, t.size, t.bold);
        const double from = t.align == 1 ? -w / 2 : t.align == 2 ? -w : 0.0;
        if (t.vertical) return t.y - from > H || t.y - from - w < 0;
        return t.x + from < 0 || t.x + from + w > W;
    };
    picture_.texts.erase(std::remove_if(picture_.texts.begin(), picture_.texts.end(), outside), picture_.texts.end());

    title(width);
}

void Record_Picture::title(const Text_Width& width) {
    const double f = font_;
    const double pad = 0.8 * f;
    std::vector<std::string> parts;
    if (!record_.name.empty()) parts.push_back(displayable(record_.name));
    if (!record_.shot.empty()) parts.push_back("shot " + displayable(record_.shot));
    if (!record_.instrument.empty()) parts.push_back(displayable(record_.instrument));
    std::string when = record_.acquisition_date;
    if (!record_.acquisition_time.empty()) when += (when.empty() ? "" : " ") + record_.acquisition_time;
    if (!when.empty()) parts.push_back(displayable(when));
    const std::size_t n = record_.traces.size();
    parts.push_back(std::to_string(n) + (n == 1 ? " trace" : " traces"));
    if (time_axis_) {
        double lo = std::numeric_limits<double>::infinity(), hi = 0;
        for (const Plot_Trace& t : record_.traces) {
            if (t.samples == 0) continue;
            lo = std::min(lo, t.interval);
            hi = std::max(hi, t.interval);
        }
        if (hi > 0) {
            parts.push_back(lo == hi ? "sample interval " + short_number(lo * 1000) + " ms"
                                     : "sample intervals " + short_number(lo * 1000) + " to " +
                                           short_number(hi * 1000) + " ms");
        }
    } else {
        parts.push_back("no sample interval");
    }
    const auto joined = [](const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& word : words) text += (text.empty() ? "" : "  \xC2\xB7  ") + word;
        return text;
    };
    const double size = 1.1 * f;
    const double room = settings_.width - 2 * pad;

    // The second line: how the record is drawn.
    std::vector<std::string> how;
    std::string gain = std::string("gain ") + gain_name(settings_.gain);
    if (settings_.gain == Gain::agc && time_axis_) gain += ", window " + short_number(agc_seconds_ * 1000) + " ms";
    how.push_back(gain);
    how.push_back(settings_.keep_mean ? "mean kept" : "mean removed");
    if (record_.pretrigger) how.push_back("DELAY read as pre-trigger");
    if (!record_.picks.empty()) how.push_back(displayable(record_.picks));
    if (!two_line_title_) {
        parts.insert(parts.end(), how.begin(), how.end());
        how.clear();
    }
    picture_.texts.push_back({pad, pad + size * 0.95, size, true, 0, false, fitted(joined(parts), room, size, true, width)});
    if (!how.empty())
        picture_.texts.push_back(
            {pad, pad + size * 0.95 + 1.25 * f, f, false, 0, false, fitted(joined(how), room, f, false, width)});
}
