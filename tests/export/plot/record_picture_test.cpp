// The picture's layout without Cairo: round tick values, texts Cairo can draw, and labels that
// keep apart and inside the picture at any size and number of traces.

#include "export/plot/record_picture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// DejaVu Sans is about 0.64 em a digit; a little wider here, so that the check is strict.
double text_width(const std::string& text, double size, bool bold) { return text.size() * size * (bold ? 0.72 : 0.66); }

// Only the receiver position differs between traces: -1000.5, -998, -995.5 and so on. With 16383
// traces the last one stands at 39954.5, so the positions bring signs, decimals and five-digit
// numbers.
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
    // The expected steps are 1, 2 or 5 times a power of ten and no smaller than min_step: 30 gives
    // 50, 0.15 gives 0.2, 0.0025 gives 0.005. Ticks are the multiples of the step inside the
    // range, so 0.3 to 1.0 starts at 0.4.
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
        int decimals = -1;
        const std::vector<double> ticks = round_ticks(c.low, c.high, c.min_step, decimals);
        // A wrong count stops the test here, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9);
        EXPECT_EQ(decimals, c.decimals);
    }
    // A range of no length and one with an infinite end must both come back without ticks.
    int decimals = 0;
    EXPECT_TRUE(round_ticks(1, 1, 1, decimals).empty());
    EXPECT_TRUE(round_ticks(0, INFINITY, 1, decimals).empty());
}

TEST(PlotLayout, TextsAreValidUtf8) {
    EXPECT_EQ(displayable("caf\xC3\xA9"), "caf\xC3\xA9");        // UTF-8 kept
    EXPECT_EQ(displayable("caf\xE9"), "caf\xC3\xA9");            // Latin-1 made UTF-8
    EXPECT_EQ(displayable("a\tb\nc\x7F"), "a b c ");             // control characters
    // Bytes that form no valid sequence are taken one at a time as Latin-1: E2 becomes C3 A2 and
    // 82 becomes C2 82.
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
            // The builder measures with the same text_width as the checks below, so layout and
            // test agree on the width of a label.
            const Record_Picture builder(settings, record_of(n, 1500, 0.001, -0.5), text_width);
            Record_Picture copy = builder;
            const Picture p = copy.finish();
            const std::string where = std::to_string(n) + " traces at " + std::to_string(size[0]) + " x " +
                                      std::to_string(size[1]);

            // Rows of centred labels (trace numbers, receiver x): apart from each other, inside.
            std::vector<const Picture_Text*> centred, right;
            for (const Picture_Text& t : p.texts) {
                if (t.vertical) continue;
                if (t.align == 1) centred.push_back(&t);
                if (t.align == 2) right.push_back(&t);
                const double w = text_width(t.text, t.size, t.bold);
                // x is the centre for align 1, the right edge for align 2 and the left edge
                // otherwise: a text 30 wide at x = 100 starts at 85, 70 or 100.
                const double from = t.align == 1 ? t.x - w / 2 : t.align == 2 ? t.x - w : t.x;
                EXPECT_GE(from, 0) << where << ": " << t.text;
                EXPECT_LE(from + w, p.width + 0.5) << where << ": " << t.text;
                EXPECT_GE(t.y - t.size, 0) << where << ": " << t.text;
                EXPECT_LE(t.y, p.height) << where << ": " << t.text;
            }
            // Sorted by row and then from left to right, neighbours in a row are adjacent, so
            // comparing each label with the one before it is enough.
            std::sort(centred.begin(), centred.end(), [](const Picture_Text* a, const Picture_Text* b) {
                return a->y != b->y ? a->y < b->y : a->x < b->x;
            });
            for (std::size_t i = 1; i < centred.size(); ++i) {
                const Picture_Text& a = *centred[i - 1];
                const Picture_Text& b = *centred[i];
                if (a.y != b.y) continue;
                // Centres must be at least half of both widths apart: one digit and three digits
                // at size 10 are 6.6 and 19.8 wide and need 13.2.
                const double room = (text_width(a.text, a.size, false) + text_width(b.text, b.size, false)) / 2;
                EXPECT_GE(b.x - a.x, room) << where << ": " << a.text << " and " << b.text;
            }
            // The time labels, right-aligned down the left side: a line apart.
            std::vector<double> ys;
            for (const Picture_Text* t : right)
                if (t->y > p.clip_y) ys.push_back(t->y);
            std::sort(ys.begin(), ys.end());
            for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i] - ys[i - 1], 9.0) << where;
            // Needed because the spacing loop above checks nothing when there are fewer than two
            // labels.
            EXPECT_GE(ys.size(), 2u) << where;
        }
    }
}
