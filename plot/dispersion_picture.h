#ifndef QUARRIX_PLOT_DISPERSION_PICTURE_H
#define QUARRIX_PLOT_DISPERSION_PICTURE_H

#include <cstdint>
#include <string>

#include "analysis/dispersion.h"
#include "plot/plot_settings.h"
#include "plot/record_picture.h"

// The picture of a dispersion image: frequency across (Hz), phase velocity up, the normalised
// power in the viridis colour map with its colour bar on the right, the fundamental-mode
// curve's points over it (white, outlined), lines of constant wavelength when asked, and a title
// line as -plot's pictures have (file, instrument, date, traces used, offsets, transform) with a
// line of the grid below it.
struct Dispersion_Title {
    std::string file;        // shown as given
    std::string instrument;
    std::string when;        // ACQUISITION_DATE and ACQUISITION_TIME
    std::string units;       // the velocity's unit ("m/s")
    std::string distance;    // the offsets' unit ("m")
    std::size_t records = 1; // a list's images averaged
};

struct Dispersion_Picture_Settings {
    Picture_Format format = Picture_Format::png;
    int width = 1200, height = 800;
    bool wavelengths = false;
};

Picture dispersion_picture(const Dispersion_Image& image, const Dispersion_Title& title,
                           const Dispersion_Picture_Settings& settings, const Text_Width& width);

// The viridis colour map at t from 0 to 1 (clamped), 0x00RRGGBB: linear between its ten stops.
std::uint32_t viridis(double t);

#endif
