#include "plot/record_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "seg2/trace_block.h"

namespace {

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

// Coordinates on a quarter of a pixel: finer than any screen shows, and short in an SVG file.
double quarter(double v) { return std::round(v * 4.0) / 4.0; }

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

void apply_agc(const float* x, std::size_t n, std::size_t window, std::vector<double>& sums, std::vector<float>& out) {
    sums.resize(n + 1);
    sums[0] = 0.0;
    for (std::size_t k = 0; k < n; ++k) sums[k + 1] = sums[k] + (std::isfinite(x[k]) ? std::fabs(x[k]) : 0.0);
    out.resize(n);
    const std::size_t half = window / 2;
    const double floor = n > 0 ? sums[n] / static_cast<double>(n) / agc_most_gain : 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t lo = k > half ? k - half : 0;
        const std::size_t hi = std::min(n, k + half + 1);
        const double mean = std::max(floor, (sums[hi] - sums[lo]) / static_cast<double>(hi - lo));
        out[k] = mean > 0.0 && std::isfinite(x[k]) ? static_cast<float>(agc_level * x[k] / mean) : 0.0f;
    }
}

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

std::vector<double> round_ticks(double low, double high, double min_step, int& decimals) {
    std::vector<double> ticks;
    decimals = 0;
    if (!(high > low) || !std::isfinite(high - low)) return ticks;
    if (!(min_step > 0) || !std::isfinite(min_step)) min_step = (high - low) / 5;
    double power = std::pow(10.0, std::floor(std::log10(min_step)));
    double step = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= min_step * (1 - 1e-9)) break;
    }
    if (step >= 10 * power * (1 - 1e-9)) power *= 10;
    decimals = std::max(0, std::min(12, -static_cast<int>(std::floor(std::log10(power) + 1e-9))));
    const double first = std::ceil(low / step - 1e-9);
    const double last = std::floor(high / step + 1e-9);
    if (!(last - first < 1000)) return ticks;
    for (double k = first; k <= last; ++k) ticks.push_back(k * step);
    return ticks;
}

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
    if (!(last > first) || !std::isfinite(last - first)) {
        double step = 1.0;
        for (const Plot_Trace& t : record_.traces)
            if (time_axis_ && t.samples > 0) step = t.interval;
        if (!std::isfinite(first)) first = 0.0;
        last = first + step;
        if (!(last > first)) last = first + std::max(1.0, std::fabs(first));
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
    double min_step = (high - low) * 3.2 * f / rows_;
    if (!time_axis_) min_step = std::max(min_step, 1.0);  // samples are counted in whole numbers
    std::vector<double> ticks = round_ticks(low, high, min_step, decimals);
    if (ticks.size() < 2) {
        // A short axis: labels closer together, a line and a bit apart, rather than one alone.
        double closer = (high - low) * 1.3 * f / rows_;
        if (!time_axis_) closer = std::max(closer, 1.0);
        int more_decimals = 0;
        const std::vector<double> more = round_ticks(low, high, closer, more_decimals);
        if (more.size() >= 2) {
            ticks = more;
            decimals = more_decimals;
        }
    }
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
        const double need = widest_label + 0.8 * f;
        std::size_t step = 1;
        for (std::size_t m = 1; step * spacing_ < need && m < 1000000000; m *= 10) {
            for (const std::size_t s : {m, 2 * m, 5 * m}) {
                step = s;
                if (step * spacing_ >= need) break;
            }
        }
        std::vector<std::size_t> numbers;
        if (step == 1 || (std::min(step, n) - 1) * spacing_ >= need || step > n) numbers.push_back(1);
        for (std::size_t k = step; k <= n; k += step)
            if (k != 1) numbers.push_back(k);
        if (numbers.back() != n && (n - numbers.back()) * spacing_ >= need) numbers.push_back(n);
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

namespace {

// The smallest and the largest of n values, NaN passed over; a reduction the compiler turns
// into vector instructions (the samples of a row are read once, at memory speed).
template <typename T>
void min_max(const T* x, std::size_t n, T& lo, T& hi) {
    T l = lo, h = hi;
#pragma omp simd reduction(min : l) reduction(max : h)
    for (std::size_t j = 0; j < n; ++j) {
        l = x[j] < l ? x[j] : l;
        h = x[j] > h ? x[j] : h;
    }
    lo = l;
    hi = h;
}

template <typename T>
double finite_or_zero(T v, double factor) {
    const double a = static_cast<double>(v) * factor;
    return std::isfinite(a) ? a : 0.0;
}

}  // namespace

template <typename T>
void Record_Picture::decimate(std::size_t i, const T* all, double factor, double offset, Trace_Points& points) const {
    points.xy.clear();
    points.largest = 0;
    const Span span = span_of(i);
    if (span.visible == 0) return;
    const T* samples = all + span.first;
    const double start = span.start, dt = span.interval, first_row = span.first_row, last_row = span.last_row;
    const std::size_t visible = span.visible;
    const double per_second = rows_ / (t_end_ - t_start_);
    const double covered = last_row - first_row + 1;
    double largest = 0;
    if (visible <= 2 * covered) {
        points.decimated = false;
        points.xy.resize(2 * visible);
        float* xy = points.xy.data();
        for (std::size_t k = 0; k < visible; ++k) {
            const double a = finite_or_zero(samples[k], factor) - offset;
            xy[2 * k] = static_cast<float>(top_ + (start + k * dt - t_start_) * per_second);
            xy[2 * k + 1] = static_cast<float>(a);
            largest = std::max(largest, std::fabs(a));
        }
    } else {
        // The samples of each pixel row: their minimum and maximum, in the order they occur.
        points.decimated = true;
        points.xy.reserve(static_cast<std::size_t>(4 * covered));
        const double row_time = (t_end_ - t_start_) / rows_;
        std::size_t k = 0;
        for (double row = first_row; row <= last_row && k < visible; ++row) {
            // Samples up to the next row's top edge.
            std::size_t end = visible;
            if (row + 1 < rows_) {
                const double edge = std::ceil((t_start_ + (row + 1) * row_time - start) / dt);
                end = edge > 0 ? static_cast<std::size_t>(std::min<double>(edge, visible)) : 0;
            }
            end = std::min(std::max(end, k + 1), visible);
            T lo = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity() : std::numeric_limits<T>::max();
            T hi = std::numeric_limits<T>::has_infinity ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::lowest();
            // Each half on its own tells which of the two comes first (within one half, the order
            // does not show at a pixel's height).
            const std::size_t middle = k + (end - k) / 2;
            T lo2 = lo, hi2 = hi;
            min_max(samples + k, middle - k, lo, hi);
            min_max(samples + middle, end - middle, lo2, hi2);
            const bool low_first = !(hi >= hi2 && lo2 < lo);
            lo = lo2 < lo ? lo2 : lo;
            hi = hi2 > hi ? hi2 : hi;
            double a = lo > hi ? 0.0 : finite_or_zero(lo, factor) - offset;
            double b = lo > hi ? 0.0 : finite_or_zero(hi, factor) - offset;
            if (!low_first) std::swap(a, b);
            const float y = static_cast<float>(top_ + row + 0.5);
            for (const double v : {a, b}) {
                points.xy.push_back(y);
                points.xy.push_back(static_cast<float>(v));
            }
            largest = std::max(largest, std::max(std::fabs(a), std::fabs(b)));
            k = end;
        }
    }
    points.largest = largest;
}

double Record_Picture::scale_of(const Trace_Points& points) const {
    switch (settings_.gain) {
    case Gain::trace: return points.largest > 0 ? 1.0 / points.largest : 0.0;
    case Gain::record: return largest_ > 0 ? 1.0 / largest_ : 0.0;
    case Gain::agc: break;
    }
    return 1.0;
}

template <typename T>
double Record_Picture::mean_of(const T* samples, std::size_t n, double factor) const {
    if (settings_.keep_mean || n == 0) return 0.0;
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double a = static_cast<double>(samples[k]) * factor;
        if (!std::isfinite(a)) continue;
        sum += a;
        ++count;
    }
    const double mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
    return std::isfinite(mean) ? mean : 0.0;
}

template <typename T>
void Record_Picture::add_trace(std::size_t i, const T* samples, double factor) {
    if (i >= record_.traces.size()) return;
    const Plot_Trace& t = record_.traces[i];
    Trace_Points& points = picture_.density ? density_points_ : traces_[i];
    const double mean = mean_of(samples, t.samples, factor);
    if (settings_.gain == Gain::agc && t.samples > 0) {
        // The buffers serve trace after trace.
        agc_values_.resize(t.samples);
        for (std::size_t k = 0; k < t.samples; ++k)
            agc_values_[k] = static_cast<float>(static_cast<double>(samples[k]) * factor - mean);
        // The window in samples, at most the whole trace (a tiny interval asks for more).
        const double tenth = std::max(1.0, std::floor(t.samples / 10.0));
        const double wanted = time_axis_ ? std::round(agc_seconds_ / t.interval)
                                         : std::min<double>(agc_window_samples, tenth);
        const std::size_t window =
            wanted >= t.samples ? t.samples : static_cast<std::size_t>(std::max(1.0, wanted));
        apply_agc(agc_values_.data(), t.samples, window, agc_sums_, agc_gained_);
        decimate(i, agc_gained_.data(), 1.0, 0.0, points);
    } else {
        decimate(i, samples, factor, mean, points);
    }
    add_points(i, points);
}

template void Record_Picture::add_trace(std::size_t, const std::int16_t*, double);
template void Record_Picture::add_trace(std::size_t, const std::int32_t*, double);
template void Record_Picture::add_trace(std::size_t, const float*, double);
template void Record_Picture::add_trace(std::size_t, const double*, double);

void Record_Picture::add_trace(std::size_t i, const Trace_Block& trace, std::vector<float>& scratch) {
    const double factor = plot_factor(trace);
    switch (trace.data_format) {
    case 1: add_trace(i, trace.samples_int16.data(), factor); break;
    case 2: add_trace(i, trace.samples_int32.data(), factor); break;
    case 4: add_trace(i, trace.samples_float32.data(), factor); break;
    case 5: add_trace(i, trace.samples_float64.data(), factor); break;
    default:
        plot_samples(trace, scratch);
        add_trace(i, scratch.data(), 1.0);
        break;
    }
}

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
