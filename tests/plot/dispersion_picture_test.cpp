// The display list of a dispersion picture, without Cairo: the image's cells and where they lie,
// the colour bar, the curve's dots at their frequencies and velocities, the wavelength lines and
// the title.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "plot/dispersion_picture.h"

namespace {

Dispersion_Image small_image() {
    Dispersion_Image image;
    image.transform = Dispersion_Transform::fdbf;
    for (int k = 0; k < 11; ++k) image.frequencies.push_back(10.0 + k);       // 10 to 20 Hz
    image.velocities = velocity_grid(100.0, 500.0, 5);                       // every 100 m/s
    image.power.assign(5 * 11, 0.0);
    for (std::size_t k = 0; k < 11; ++k) image.power[2 * 11 + k] = 1.0;      // a ridge at 300 m/s
    image.curve = {{12.0, 300.0, 1.0}, {15.0, 250.0, 1.0}};
    image.traces = 24;
    image.offset_min = 5;
    image.offset_max = 51;
    return image;
}

double width_of(const std::string& text, double size, bool) { return 0.55 * size * static_cast<double>(text.size()); }

bool has_text(const Picture& p, const std::string& part) {
    return std::any_of(p.texts.begin(), p.texts.end(),
                       [&](const Picture_Text& t) { return t.text.find(part) != std::string::npos; });
}

}  // namespace

TEST(DispersionPicture, image_bar_curve_and_title) {
    Dispersion_Title title;
    title.file = "shot.dat";
    title.instrument = "GEODE";
    Dispersion_Picture_Settings settings;
    const Picture p = dispersion_picture(small_image(), title, settings, width_of);
    EXPECT_EQ(p.width, 1200);
    EXPECT_EQ(p.height, 800);
    ASSERT_EQ(p.rasters.size(), 2u);
    const Picture_Raster& image = p.rasters[0];
    EXPECT_EQ(image.width, 11);
    EXPECT_EQ(image.height, 5);
    EXPECT_TRUE(image.clipped);
    // Highest velocity on top: the ridge at 300 m/s is the middle row, in viridis' top colour.
    EXPECT_EQ(image.pixels[2 * 11 + 4], viridis(1.0));
    EXPECT_EQ(image.pixels[0], viridis(0.0));
    // Cells centred on their grid points: the first frequency's cell begins half a cell left of
    // the plot area, the image spans one cell more than the axis.
    const double cell = p.clip_width / 10.0;
    EXPECT_NEAR(image.x, p.clip_x - cell / 2, 1e-9);
    EXPECT_NEAR(image.draw_width, 11 * cell, 1e-9);
    EXPECT_NEAR(image.draw_height, 5 * p.clip_height / 4.0, 1e-9);
    // The colour bar beside the plot, not clipped, 1 at its top.
    const Picture_Raster& bar = p.rasters[1];
    EXPECT_FALSE(bar.clipped);
    EXPECT_GT(bar.x, p.clip_x + p.clip_width);
    EXPECT_EQ(bar.pixels.front(), viridis(1.0));
    EXPECT_EQ(bar.pixels.back(), viridis(0.0));
    // The curve's points at their frequency and velocity.
    ASSERT_EQ(p.dots.size(), 2u);
    EXPECT_NEAR(p.dots[0].x, p.clip_x + 0.2 * p.clip_width, 1e-9);
    EXPECT_NEAR(p.dots[0].y, p.clip_y + 0.5 * p.clip_height, 1e-9);
    EXPECT_NEAR(p.dots[1].y, p.clip_y + 0.625 * p.clip_height, 1e-9);
    EXPECT_TRUE(p.strokes.empty());  // no wavelengths asked
    for (const char* part : {"shot.dat", "GEODE", "24 traces", "offsets 5 to 51 m", "fdbf", "Frequency (Hz)",
                             "Phase velocity (m/s)", "Normalised power", "fundamental mode: 2 points"})
        EXPECT_TRUE(has_text(p, part)) << part;
}

TEST(DispersionPicture, wavelength_lines) {
    Dispersion_Picture_Settings settings;
    settings.wavelengths = true;
    const Picture p = dispersion_picture(small_image(), Dispersion_Title(), settings, width_of);
    // From 10 to 20 Hz and 100 to 500 m/s the lines of 10, 20 and 50 m cross the plot
    // (v = lambda f: 100 to 200, 200 to 400, 500 to 1000 m/s), 5 m touches its floor at 20 Hz.
    ASSERT_GE(p.strokes.size(), 3u);
    for (const Picture_Stroke& s : p.strokes) {
        EXPECT_TRUE(s.dashed);
        EXPECT_TRUE(s.clipped);
        EXPECT_EQ(s.colour, 0xFFFFFFu);
    }
    EXPECT_TRUE(has_text(p, "\xCE\xBB = 10 m"));
    EXPECT_TRUE(has_text(p, "\xCE\xBB = 20 m"));
}

TEST(DispersionPicture, viridis_ends_and_middle) {
    EXPECT_EQ(viridis(-1.0), 0x440154u);
    EXPECT_EQ(viridis(0.0), 0x440154u);
    EXPECT_EQ(viridis(1.0), 0xFDE725u);
    EXPECT_EQ(viridis(2.0), 0xFDE725u);
    EXPECT_EQ(viridis(5.0 / 9.0), 0x1F9E89u);  // a stop
}
