// The picture's layout without Cairo: round tick values, texts Cairo can draw, and labels that
// keep apart and inside the picture at any size and number of traces.

#include "plot/record_picture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// DejaVu Sans is about 0.64 em a digit; a little wider here, so that the check is strict.
double text_width(const std::string& text, double size, bool bold) { return text.size() * size * (bold ? 0.72 : 0.66); }

// Builds a record whose traces share one time axis, with receivers 2.5 apart from -1000.5 on. The
// last sample lies at delay + (samples - 1) * interval: 1500 samples of 0.001 s from -0.5 s end at
// 0.999 s. No trace has a pick unless the test sets one.
Plot_Record record_of(std::size_t traces, std::uint32_t samples, double interval, double delay) {
    Plot_Record r;
    r.name = "shot.sg2";
    r.instrument = "SEISMOGRAPH";
    r.units = "METERS";
    for (std::size_t i = 0; i < traces; ++i) {
        Plot_Trace t;
        t.samples = samples;
        t.interval = interval;
        t.delay = delay;
        t.has_receiver_x = true;
        t.receiver_x = -1000.5 + 2.5 * i;
        r.traces.push_back(t);
    }
    return r;
}

}  // namespace

TEST(PlotLayout, TicksStandAtRoundValues) {
    // min_step is the least distance allowed between ticks, and the step used is the next round
    // value: 70 gives 100, 30 gives 50, 0.15 gives 0.2. Ticks are multiples of that step inside
    // the range, so the ends need not carry one: 0.3 to 1.0 starts at 0.4.
    struct Case {
        double low, high, min_step;
        std::vector<double> ticks;
        int decimals;
    };
    const std::vector<Case> cases = {
        {-500, 999, 70, {-500, -400, -300, -200, -100, 0, 100, 200, 300, 400, 500, 600, 700, 800, 900}, 0},
        {0, 99, 9, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 0},
        {0, 255, 30, {0, 50, 100, 150, 200, 250}, 0},
        {0.3, 1.0, 0.15, {0.4, 0.6, 0.8, 1.0}, 1},
        {0, 0.0123, 0.0025, {0, 0.005, 0.01}, 3},
        {-10, 245.875, 35, {0, 50, 100, 150, 200}, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that leaves it unset fails.
        int decimals = -1;
        const std::vector<double> ticks = round_ticks(c.low, c.high, c.min_step, decimals);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9);
        EXPECT_EQ(decimals, c.decimals);
    }
    int decimals = 0;
    // A range without length and one without end both give no ticks.
    EXPECT_TRUE(round_ticks(1, 1, 1, decimals).empty());
    EXPECT_TRUE(round_ticks(0, INFINITY, 1, decimals).empty());
}

TEST(PlotLayout, TextsAreValidUtf8) {
    EXPECT_EQ(displayable("caf\xC3\xA9"), "caf\xC3\xA9");        // UTF-8 kept
    EXPECT_EQ(displayable("caf\xE9"), "caf\xC3\xA9");            // Latin-1 made UTF-8
    EXPECT_EQ(displayable("a\tb\nc\x7F"), "a b c ");             // control characters
    // Bytes that do not form valid UTF-8 are each taken as Latin-1 instead: E2 becomes C3 A2 and
    // 82 becomes C2 82. The three surrogate bytes below are converted one by one in the same way.
    EXPECT_EQ(displayable("\xE2\x82"), "\xC3\xA2\xC2\x82");      // a sequence cut short
    EXPECT_EQ(displayable("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");  // a surrogate is no character
}

TEST(PlotLayout, LabelsKeepApartAndInsideThePicture) {
    const std::size_t counts[] = {1, 3, 24, 60, 233, 1000, 16383};
    const int sizes[][2] = {{100, 100}, {640, 480}, {1200, 800}, {20000, 400}};
    for (const std::size_t n : counts) {
        for (const auto& size : sizes) {
            Plot_Settings settings;
            settings.width = size[0];
            settings.height = size[1];
            const Record_Picture builder(settings, record_of(n, 1500, 0.001, -0.5), text_width);
            Record_Picture copy = builder;
            // No add_trace comes before finish() here, so the texts checked depend on the settings
            // and the record alone.
            const Picture p = copy.finish();
            const std::string where = std::to_string(n) + " traces at " + std::to_string(size[0]) + " x " +
                                      std::to_string(size[1]);

            // Rows of centred labels (trace numbers, receiver x): apart from each other, inside.
            std::vector<const Picture_Text*> centred, right;
            for (const Picture_Text& t : p.texts) {
                // A vertical text runs along y, so the horizontal extent worked out below does not
                // apply to it.
                if (t.vertical) continue;
                if (t.align == 1) centred.push_back(&t);
                if (t.align == 2) right.push_back(&t);
                const double w = text_width(t.text, t.size, t.bold);
                // x is the middle of the text for align 1, its right end for align 2 and its left
                // end otherwise. A text 30 wide at x = 100 therefore starts at 85, 70 or 100.
                const double from = t.align == 1 ? t.x - w / 2 : t.align == 2 ? t.x - w : t.x;
                EXPECT_GE(from, 0) << where << ": " << t.text;
                EXPECT_LE(from + w, p.width + 0.5) << where << ": " << t.text;
                // The text stands on y and rises by about its size, so y - size is taken as its
                // top.
                EXPECT_GE(t.y - t.size, 0) << where << ": " << t.text;
                EXPECT_LE(t.y, p.height) << where << ": " << t.text;
            }
            // Sorting by row and then by x makes neighbours in the list neighbours on the picture,
            // so comparing each label with the one before it is enough.
            std::sort(centred.begin(), centred.end(), [](const Picture_Text* a, const Picture_Text* b) {
                return a->y != b->y ? a->y < b->y : a->x < b->x;
            });
            for (std::size_t i = 1; i < centred.size(); ++i) {
                const Picture_Text& a = *centred[i - 1];
                const Picture_Text& b = *centred[i];
                // The last label of one row and the first of the next are not side by side.
                if (a.y != b.y) continue;
                // Centred labels touch when their middles are half of both widths apart: 20 and 30
                // wide need 25.
                const double room = (text_width(a.text, a.size, false) + text_width(b.text, b.size, false)) / 2;
                EXPECT_GE(b.x - a.x, room) << where << ": " << a.text << " and " << b.text;
            }
            // The time labels, right-aligned down the left side: a line apart.
            std::vector<double> ys;
            // Right-aligned texts at or above the top of the plot are not time labels and would
            // upset the spacing check.
            for (const Picture_Text* t : right)
                if (t->y > p.clip_y) ys.push_back(t->y);
            std::sort(ys.begin(), ys.end());
            for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i] - ys[i - 1], 9.0) << where;
            // Even the 100 by 100 picture must keep two time labels, since a single one gives no
            // scale.
            EXPECT_GE(ys.size(), 2u) << where;
        }
    }
}

namespace {

// A picture of traces given as float samples, built as -plot builds it.
Picture draw(const Plot_Settings& settings, const Plot_Record& record, const std::vector<std::vector<float>>& traces,
             const Text_Width& width = text_width) {
    Record_Picture builder(settings, record, width);
    // add_trace gets a pointer without a length, so the count can only come from the record:
    // traces[i] must hold at least as many floats as trace i has samples there.
    for (std::size_t i = 0; i < traces.size(); ++i) builder.add_trace(i, traces[i].data(), 1.0);
    return builder.finish();
}

// The period is counted in samples, not seconds: with a period of 20 the sine peaks at k = 5 and
// is lowest at k = 15. The offset is added to every sample and gives the trace a mean for the
// builder to remove or keep.
std::vector<float> sine(std::size_t n, double amplitude, double period, double offset = 0) {
    std::vector<float> v(n);
    for (std::size_t k = 0; k < n; ++k)
        v[k] = static_cast<float>(offset + amplitude * std::sin(2 * 3.141592653589793 * k / period));
    return v;
}

// A line is a flat list x0, y0, x1, y1 and so on, so steps of two from 0 visit the x values alone.
// An empty line gives infinity, which no comparison with a place on the plot accepts.
double x_min(const std::vector<double>& xy) {
    double m = INFINITY;
    for (std::size_t k = 0; k < xy.size(); k += 2) m = std::min(m, xy[k]);
    return m;
}
// The counterpart of x_min over the same flat list, with minus infinity for an empty line.
double x_max(const std::vector<double>& xy) {
    double m = -INFINITY;
    for (std::size_t k = 0; k < xy.size(); k += 2) m = std::max(m, xy[k]);
    return m;
}

// Takes the first bold text as the title, or null if there is none, so callers assert on it first.
// The pointer leads into p.texts and is valid only as long as that picture lives unchanged.
const Picture_Text* title_of(const Picture& p) {
    for (const Picture_Text& t : p.texts)
        if (t.bold) return &t;
    return nullptr;
}

}  // namespace

TEST(PlotLayout, TitleCountsTracesAndSaysHowTheyAreDrawn) {
    // counted is looked for inside the title, whereas drawn must be the whole of one text in the
    // picture.
    struct Case {
        std::size_t traces;
        Gain gain;
        bool keep_mean, pretrigger;
        std::string counted, drawn;
    };
    // The third case reads 100 ms because a tenth of its 1.499 s record is about 150 ms, and the
    // smaller of the two is used.
    const std::vector<Case> cases = {
        {1, Gain::trace, false, false, "1 trace", "gain trace  \xC2\xB7  mean removed"},
        {3, Gain::record, true, false, "3 traces", "gain record  \xC2\xB7  mean kept"},
        {2, Gain::agc, false, true, "2 traces",
         "gain agc, window 100 ms  \xC2\xB7  mean removed  \xC2\xB7  DELAY read as pre-trigger"},
    };
    for (const Case& c : cases) {
        Plot_Settings settings;
        settings.gain = c.gain;
        settings.keep_mean = c.keep_mean;
        Plot_Record record = record_of(c.traces, 1500, 0.001, -0.5);
        record.pretrigger = c.pretrigger;
        const Picture p = draw(settings, record, std::vector<std::vector<float>>(c.traces, sine(1500, 1, 50)));
        const Picture_Text* title = title_of(p);
        ASSERT_NE(title, nullptr);
        // The separators on both sides are part of the search: without them "1 trace" would also
        // be found in "1 traces", and "3 traces" in "23 traces".
        EXPECT_NE(title->text.find("  \xC2\xB7  " + c.counted + "  \xC2\xB7  "), std::string::npos) << title->text;
        bool found = false;
        for (const Picture_Text& t : p.texts) found = found || t.text == c.drawn;
        EXPECT_TRUE(found) << c.drawn;
    }
}

// The title is fitted by measuring a few times, whatever the length of the keywords in it.
TEST(PlotLayout, LongTitlesAreCutAfterAFewMeasures) {
    Plot_Record record = record_of(24, 100, 0.001, 0);
    record.instrument = std::string(60000, 'W');
    record.acquisition_date = std::string(60000, '\xE9');  // Latin-1, two bytes each in UTF-8
    std::size_t calls = 0, characters = 0;
    // Measures as text_width does, but also tallies the calls and the bytes handed over, so the
    // cost of fitting the title can be checked without timing it.
    const Text_Width counting = [&](const std::string& text, double size, bool bold) {
        ++calls;
        characters += text.size();
        return text_width(text, size, bold);
    };
    Plot_Settings settings;
    const Picture p = draw(settings, record, std::vector<std::vector<float>>(24, sine(100, 1, 10)), counting);
    const Picture_Text* title = title_of(p);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text.substr(0, 10), "shot.sg2  ");
    // These three bytes are the UTF-8 form of the ellipsis, so the cut must leave the character
    // whole. The check further down takes the same three off before putting one more W back.
    EXPECT_EQ(title->text.substr(title->text.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(text_width(title->text, title->size, true), settings.width);
    // One more character would not fit.
    EXPECT_GT(text_width(title->text.substr(0, title->text.size() - 3) + "W\xE2\x80\xA6", title->size, true),
              settings.width - 2 * 0.8 * 12 - 1e-6);
    EXPECT_LT(calls, 200u);
    // size() counts bytes, and the instrument alone has 60000 of them. Measuring the whole name
    // twice would already pass this limit, and so would shortening it one character at a time.
    EXPECT_LT(characters, 100000u);
}

TEST(PlotLayout, TextsStayInsideASmallPicture) {
    for (const std::size_t n : {1, 24, 1000}) {
        Plot_Settings settings;
        settings.width = 100;
        settings.height = 200;
        Plot_Record record = record_of(n, 1500, 0.001, -0.5);
        // At 27 characters and 0.72 of the size each, this name is about 194 pixels wide in bold
        // at size 10, far more than the 100 the picture has. It cannot be shown whole and still
        // pass the checks below.
        record.instrument = "A VERY LONG INSTRUMENT NAME";
        record.pretrigger = true;
        const Picture p = draw(settings, record, std::vector<std::vector<float>>(n, sine(1500, 1, 50)));
        ASSERT_FALSE(p.texts.empty());
        for (const Picture_Text& t : p.texts) {
            const double w = text_width(t.text, t.size, t.bold);
            // Where the text starts relative to its anchor, along the reading direction; the
            // branches below apply it to y for vertical texts and to x for the others.
            const double from = t.align == 1 ? -w / 2 : t.align == 2 ? -w : 0.0;
            // Reading upwards means that y falls along the text, so its start is the lower end. A
            // centred text 60 long at y = 100 has from = -30 and runs from 130 up to 70. Its
            // letters rise to the left of x, hence the check on x - size.
            if (t.vertical) {  // reading upwards from (x, y)
                EXPECT_LE(t.y - from, p.height) << t.text;
                EXPECT_GE(t.y - from - w, 0) << t.text;
                EXPECT_GE(t.x - t.size, 0) << t.text;
            } else {
                EXPECT_GE(t.x + from, 0) << n << " traces: " << t.text;
                EXPECT_LE(t.x + from + w, p.width) << n << " traces: " << t.text;
                EXPECT_GE(t.y - t.size, 0) << t.text;
                EXPECT_LE(t.y, p.height) << t.text;
            }
        }
    }
}

TEST(PlotLayout, TraceLabelsStandOnTheirTracesAndTheXRowWhenXVaries) {
    for (const bool varies : {true, false}) {
        Plot_Record record = record_of(5, 100, 0.001, 0);
        // With one and the same x for every trace the row of receiver positions says nothing, and
        // the test expects it to be left out.
        if (!varies)
            for (Plot_Trace& t : record.traces) t.receiver_x = 7;
        Plot_Settings settings;
        Record_Picture builder(settings, record, text_width);
        std::vector<float> samples = sine(100, 1, 10);
        for (std::size_t i = 0; i < 5; ++i) builder.add_trace(i, samples.data(), 1.0);
        const double left = builder.plot_left(), spacing = builder.plot_width() / 5.0;
        const Picture p = builder.finish();
        int numbers = 0;
        bool x_row = false;
        for (const Picture_Text& t : p.texts) {
            x_row = x_row || t.text == "x (METERS)";
            // Keeps the centred labels made of digits alone. When x varies, the positions run from
            // -1000.5 to -990.5, so their minus signs keep them from being taken for trace
            // numbers.
            if (t.align != 1 || t.vertical || t.text.find_first_not_of("0123456789") != std::string::npos) continue;
            if (t.y > p.clip_y) continue;
            const int k = std::stoi(t.text);
            // The trace numbers' row is the lowest above the plot.
            if (t.y < p.clip_y - 2 * t.size) continue;
            // Trace numbers start at 1, so trace k fills the strip from k - 1 to k spacings and
            // its middle is at k - 0.5. Trace 3 of 5 stands at 2.5 spacings, the centre of the
            // plot.
            EXPECT_NEAR(t.x, left + (k - 0.5) * spacing, 1e-9) << t.text;
            ++numbers;
        }
        // Five traces leave room for every number, so none may be dropped.
        EXPECT_EQ(numbers, 5);
        EXPECT_EQ(x_row, varies);
        // Each wiggle is centred on its trace's label.
        ASSERT_EQ(p.lines.size(), 5u);
        // The sine swings equally far to both sides, so the middle between its extremes is the
        // line the trace is drawn around. Here i starts at 0, hence + 0.5 where the labels had -
        // 0.5.
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_NEAR((x_min(p.lines[i]) + x_max(p.lines[i])) / 2, left + (i + 0.5) * spacing, 0.5);
    }
}

TEST(PlotLayout, NoLabelReadsMinusZero) {
    // Axes that cross 0 from below, in ms and in samples, and receiver x around 0.
    for (const double delay : {-0.5, -0.0001, -1e-12}) {
        Plot_Record record = record_of(24, 1500, 0.001, delay);
        // Positions from -1.15e-12 to 1.15e-12: the negative half would read as minus zero if the
        // sign were kept after rounding.
        for (std::size_t i = 0; i < 24; ++i) record.traces[i].receiver_x = (i - 11.5) * 1e-13;
        Plot_Settings settings;
        const Picture p = draw(settings, record, std::vector<std::vector<float>>(24, sine(1500, 1, 50)));
        for (const Picture_Text& t : p.texts) {
            const std::string& s = t.text;
            // Finds a text that starts with a minus and holds nothing but zeros, points and minus
            // signs, such as "-0" or "-0.00". "-0.5" has another digit and passes, and the size
            // check leaves out a lone minus.
            const bool minus_zero = s.size() >= 2 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos;
            EXPECT_FALSE(minus_zero) << s;
        }
    }
}

TEST(PlotLayout, PositiveValuesAreRedInTheImage) {
    // 1000 traces on 1200 pixels: an image. Trace i is +1 on its first half, -1 on its second.
    const std::size_t n = 1000;
    Plot_Record record = record_of(n, 100, 0.001, 0);
    std::vector<float> samples(100, 1.0f);
    // Time runs downwards, so the first 50 samples fill the upper half of the image and the rest
    // the lower half.
    for (std::size_t k = 50; k < 100; ++k) samples[k] = -1.0f;
    for (const Picture_Format format : {Picture_Format::svg, Picture_Format::png}) {
        Plot_Settings settings;
        settings.format = format;
        settings.keep_mean = true;
        const Picture p = draw(settings, record, std::vector<std::vector<float>>(n, samples));
        // The pixel checks below read the image's fields, which matter only when the traces are
        // drawn as an image and not as lines.
        ASSERT_TRUE(p.density);
        const bool canvas = format == Picture_Format::png;
        // One of the two buffers is filled and the other stays empty: canvas for PNG, image for
        // SVG.
        ASSERT_EQ(canvas, !p.canvas.empty());
        ASSERT_EQ(canvas, p.image.empty());
        // The canvas covers the whole picture, so its rows are p.width long and the place of the
        // image has to be added. The image buffer holds the image alone, with rows of image_width.
        // Both are read row by row from the top, and x and y count from the image's own corner.
        const auto pixel = [&](int x, int y) {  // within the image
            return canvas ? p.canvas[(static_cast<std::size_t>(p.image_y) + y) * p.width + p.image_x + x]
                          : p.image[static_cast<std::size_t>(y) * p.image_width + x];
        };
        // A quarter and three quarters of the height lie well inside the two halves, away from the
        // row where the sign changes.
        EXPECT_EQ(pixel(p.image_width / 2, p.image_height / 4), 0xFF0000u);      // +1: red
        EXPECT_EQ(pixel(p.image_width / 2, 3 * p.image_height / 4), 0x0000FFu);  // -1: blue
        if (canvas) {
            EXPECT_EQ(p.canvas[0], 0xFFFFFFu);  // the white margin
        }
    }
}

TEST(PlotLayout, EachTracesMeanIsRemovedUnlessKept) {
    Plot_Record record = record_of(3, 200, 0.001, 0);
    // The 200 samples are ten whole periods, so the mean is the offset of 1000 and removing it
    // leaves a swing from -1 to 1.
    const std::vector<std::vector<float>> traces(3, sine(200, 1, 20, 1000));  // a swing of 1 on 1000
    for (const bool keep : {false, true}) {
        Plot_Settings settings;
        settings.keep_mean = keep;
        Record_Picture builder(settings, record, text_width);
        for (std::size_t i = 0; i < 3; ++i) builder.add_trace(i, traces[i].data(), 1.0);
        const double left = builder.plot_left(), spacing = builder.plot_width() / 3.0;
        const Picture p = builder.finish();
        ASSERT_EQ(p.lines.size(), 3u);
        // The middle line of the second trace, index 1 of three.
        const double base = left + 1.5 * spacing;
        if (keep) {  // a bar at the largest value, barely moving
            // With the mean kept, the largest value, 1001, is drawn one spacing from the trace.
            // The smallest, 999, then lies at 999 / 1001 = 0.998 of a spacing, so the whole swing
            // takes only 0.002 of it.
            EXPECT_NEAR(x_min(p.lines[1]) - base, spacing * 999 / 1001, 0.5);
        } else {  // the swing, around the trace
            // With the mean gone the largest magnitude is 1, so the same sine now reaches a whole
            // spacing to either side.
            EXPECT_NEAR(x_max(p.lines[1]) - base, spacing, 0.5);
            EXPECT_NEAR(base - x_min(p.lines[1]), spacing, 0.5);
        }
    }
}

TEST(PlotLayout, ALoneTraceSpansTheFrame) {
    Plot_Record record = record_of(1, 200, 0.001, 0);
    Plot_Settings settings;
    Record_Picture builder(settings, record, text_width);
    const std::vector<float> samples = sine(200, 3, 20);
    builder.add_trace(0, samples.data(), 1.0);
    const double left = builder.plot_left(), width = builder.plot_width();
    const Picture p = builder.finish();
    ASSERT_EQ(p.lines.size(), 1u);
    // One trace makes the spacing equal to the plot's width and stands in its middle. A peak a
    // whole spacing out, as with several traces, would leave the frame; here the extremes have to
    // end half a width from the middle, at the edges.
    EXPECT_NEAR(x_min(p.lines[0]), left, 0.5);
    EXPECT_NEAR(x_max(p.lines[0]), left + width, 0.5);
}

// AGC divides by the mean absolute amplitude around each sample: a sine of any amplitude
// reaches 0.3 / its mean absolute value (about pi / 2) = 0.47 trace spacings; a trace quiet for its first half is raised
// there at most 10 times more than its whole mean would raise it.
TEST(PlotLayout, AgcOfAKnownSignal) {
    Plot_Record record = record_of(3, 2000, 0.001, 0);
    std::vector<float> quiet_start = sine(2000, 10, 20);
    // The first half alternates between plus and minus 1e-4, so its mean absolute value is 1e-4 as
    // well. Without a limit on the gain these samples would be drawn 0.3 of a spacing out, like a
    // real signal.
    for (std::size_t k = 0; k < 1000; ++k) quiet_start[k] = (k % 2 ? 1e-4f : -1e-4f);
    // The first two traces differ only by a factor of 1000 in amplitude and must come out with the
    // same peaks.
    const std::vector<std::vector<float>> traces = {sine(2000, 1, 20), sine(2000, 1000, 20), quiet_start};
    Plot_Settings settings;
    settings.gain = Gain::agc;
    settings.height = 4400;  // every sample on its own row, so that peaks are not decimated
    Record_Picture builder(settings, record, text_width);
    EXPECT_NEAR(builder.agc_window(), 0.1, 1e-12);  // the smaller of 100 ms and a tenth of 2 s
    for (std::size_t i = 0; i < 3; ++i) builder.add_trace(i, traces[i].data(), 1.0);
    const double left = builder.plot_left(), spacing = builder.plot_width() / 3.0;
    const Picture p = builder.finish();
    ASSERT_EQ(p.lines.size(), 3u);
    // The mean absolute value of the sampled sine (20 samples a period), a little below 2 / pi.
    double mean = 0;
    for (int k = 0; k < 20; ++k) mean += std::fabs(std::sin(2 * 3.141592653589793 * k / 20)) / 20;
    // The mean over one period is about 0.631, so the peak is 0.3 / 0.631 = 0.475 of a spacing.
    const double peak = 0.3 / mean * spacing;
    for (std::size_t i = 0; i < 2; ++i) {
        const double base = left + (i + 0.5) * spacing;
        // The window of 0.1 s holds about five periods of 20 samples, so the mean around a sample
        // stays close to that of one period; the tolerance of a pixel covers the rest.
        EXPECT_NEAR(x_max(p.lines[i]) - base, peak, 1.0) << "trace " << i + 1;
        EXPECT_NEAR(base - x_min(p.lines[i]), peak, 1.0) << "trace " << i + 1;
    }
    // The quiet half of trace 3: 1e-4 against a whole mean of about 3.2, at most 10 times
    // the gain of that mean: far below a pixel.
    const std::vector<double>& quiet = p.lines[2];
    const double base = left + 2.5 * spacing;
    for (std::size_t k = 0; k < quiet.size(); k += 2) {
        // The quiet half ends at 0.5 of the height. Stopping at 0.45 leaves out the samples whose
        // window, a twentieth of the record, already reaches into the loud half.
        if (quiet[k + 1] < p.clip_y + p.clip_height * 0.45) {
            EXPECT_NEAR(quiet[k], base, 0.5) << quiet[k + 1];
        }
    }

    // The window in seconds, and a record shorter than a second: a tenth of it.
    settings.has_agc_window = true;
    settings.agc_window = 0.25;
    // A window that is given is used as it stands, even above the 100 ms that limit the default.
    EXPECT_EQ(Record_Picture(settings, record, text_width).agc_window(), 0.25);
    // 500 samples have 499 intervals between them, so the record lasts 0.499 s and a tenth of it,
    // 0.0499 s, is below 100 ms.
    EXPECT_NEAR(Record_Picture(Plot_Settings(), record_of(3, 500, 0.001, 0), text_width).agc_window(), 0.0499, 1e-9);
}

// A trace is decimated to two points a pixel row (its smallest and largest sample there) only
// once it has more than two samples a row.
TEST(PlotLayout, ATraceOfTwiceTheRowsAndOneIsDecimated) {
    Plot_Settings settings;
    // The row count comes from a builder that is thrown away. It serves for the records drawn
    // below only because their plots have the same height, although they have other sample counts.
    const int rows = Record_Picture(settings, record_of(1, 1000, 0.001, 0), text_width).plot_height();
    // The two counts lie on either side of the limit: exactly two samples a row, and one sample
    // more.
    for (const std::size_t samples : {static_cast<std::size_t>(2 * rows), static_cast<std::size_t>(2 * rows + 1)}) {
        std::vector<float> v(samples);
        // The values cycle through about -1, 0 and 1 while slowly rising, so neighbouring samples
        // differ and a row's smallest and largest are separate points.
        for (std::size_t k = 0; k < samples; ++k) v[k] = static_cast<float>((k % 3) - 1.0 + 0.001 * k);
        const Picture p = draw(settings, record_of(1, static_cast<std::uint32_t>(samples), 0.001, 0), {v});
        ASSERT_EQ(p.lines.size(), 1u);
        const std::size_t points = p.lines[0].size() / 2;
        if (samples == static_cast<std::size_t>(2 * rows)) {
            // At the limit every sample is still drawn as a point of its own.
            EXPECT_EQ(points, samples);
        } else {
            // One sample over, the trace may have no more than a smallest and a largest point for
            // each row.
            EXPECT_LE(points, static_cast<std::size_t>(2 * rows));
        }
    }
}

TEST(PlotLayout, TminTmaxAndPicksPlaceTheAxis) {
    Plot_Record record = record_of(4, 1000, 0.001, -0.1);  // -100 to 899 ms
    record.traces[1].has_pick = true;
    record.traces[1].pick = 0.2;
    record.traces[2].has_pick = true;
    record.traces[2].pick = 0.7;  // beyond -tmax: no mark
    Plot_Settings settings;
    settings.has_tmin = true;
    settings.tmin = 0.1;
    settings.has_tmax = true;
    settings.tmax = 0.3;
    Record_Picture builder(settings, record, text_width);
    const std::vector<float> samples = sine(1000, 1, 25);
    for (std::size_t i = 0; i < 4; ++i) builder.add_trace(i, samples.data(), 1.0);
    const double top = builder.plot_top(), rows = builder.plot_height(), left = builder.plot_left();
    const double spacing = builder.plot_width() / 4.0;
    const Picture p = builder.finish();
    ASSERT_EQ(p.lines.size(), 4u);
    // The record starts at -100 ms, so 100 ms is sample 200 and 300 ms is sample 400. Both ends
    // are drawn, which makes 400 - 200 + 1 = 201 points.
    EXPECT_EQ(p.lines[0].size() / 2, 201u);  // 100 to 300 ms
    // Index 1 is the y of the first point and back() the y of the last, so the chosen time range
    // has to fill the plot from top to bottom.
    EXPECT_NEAR(p.lines[0][1], top, 0.25);
    EXPECT_NEAR(p.lines[0].back(), top + rows, 0.25);
    // A mark is four numbers, x and y of its two ends. The pick at 0.7 s would add four more if it
    // were not left out.
    ASSERT_EQ(p.marks.size(), 4u);  // one mark, across trace 2, at 200 ms
    // 200 ms is halfway between 100 and 300 ms, so the mark lies at half the height; the equal y
    // values below make it horizontal.
    EXPECT_NEAR(p.marks[1], top + rows / 2, 0.25);
    EXPECT_EQ(p.marks[1], p.marks[3]);
    // The mark has to cross the middle of trace 2, at 1.5 spacings, yet stay between 1 and 2
    // spacings so that it does not reach the neighbouring traces.
    EXPECT_LT(p.marks[0], left + 1.5 * spacing);
    EXPECT_GT(p.marks[2], left + 1.5 * spacing);
    EXPECT_GT(p.marks[0], left + spacing);
    EXPECT_LT(p.marks[2], left + 2 * spacing);
}

TEST(PlotLayout, RefusesAxesWithoutRoom) {
    struct Case {
        double tmin, tmax;  // NAN: not given
        std::string message;
    };
    // The record ends at 1.999 s. The first two axes are shorter than the 1 ms between samples,
    // the third ends more than ten times as late as the record, and the fourth starts after its
    // end.
    const std::vector<Case> cases = {
        {NAN, 4.9e-324, "The time axis from 0 to 4.94066e-321 ms is shorter than one sample interval (1 ms); nothing to draw."},
        {0.5, 0.5005, "The time axis from 500 to 500.5 ms is shorter than one sample interval (1 ms); nothing to draw."},
        {NAN, 20.0, "-tmax is in seconds; the record ends at 1.999 s."},
        {2.5, NAN, "The record ends at 1999 ms, so -tmin 2.5 leaves nothing to draw."},
    };
    for (const Case& c : cases) {
        Plot_Settings settings;
        // A NAN limit only switches the flag off; the value is still copied into the settings.
        settings.has_tmin = !std::isnan(c.tmin);
        settings.tmin = c.tmin;
        settings.has_tmax = !std::isnan(c.tmax);
        settings.tmax = c.tmax;
        try {
            // The refusal comes from the constructor, before a trace is added, so building a
            // temporary is enough.
            Record_Picture(settings, record_of(2, 2000, 0.001, 0), text_width);
            // Reached only if nothing was thrown. Without it, a case that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // 19.99 s is within ten times the record.
    Plot_Settings settings;
    settings.has_tmax = true;
    // Ten times the end at 1.999 s is 19.99 s, so this is accepted although it lies far beyond the
    // data, while the 20.0 above is refused.
    settings.tmax = 19.99;
    EXPECT_NO_THROW(Record_Picture(settings, record_of(2, 2000, 0.001, 0), text_width));
}
