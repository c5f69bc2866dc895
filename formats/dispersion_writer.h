#ifndef QUARRIX_FORMATS_DISPERSION_WRITER_H
#define QUARRIX_FORMATS_DISPERSION_WRITER_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/dispersion.h"

// What -dispersion writes, chosen by the output's ending (any letter case): a picture (.png,
// .svg, .pdf, plot/dispersion_picture.h), the curve as CSV, or image and curves as JSON.
enum class Dispersion_Output { png, svg, pdf, csv, json };
bool dispersion_output_of(const std::string& path, Dispersion_Output& output);

// For a list of shots, per point of the average image's curve: the mean, standard deviation
// (n - 1) and number of the single records' fundamental-mode velocities at that frequency.
struct Shot_Spread {
    double mean = 0.0;
    double deviation = 0.0;
    std::size_t shots = 0;
};

// The spread of the single images' curves at the frequencies of `average`'s curve.
std::vector<Shot_Spread> shot_spreads(const Dispersion_Image& average, const std::vector<std::vector<Curve_Point>>& curves);

// CSV: "frequency,velocity,wavelength,power" and a line per point of the fundamental-mode
// curve (wavelength = velocity / frequency, power the normalised power at the refined peak);
// for a list (spreads given) also "velocity_mean,velocity_std,shots", empty where no single
// record's curve has the frequency (the deviation where fewer than two have it). Numbers in the
// shortest form that reads back to the same double (ops/number_text.h), the power to 6 decimals.
void write_dispersion_csv(std::ostream& out, const Dispersion_Image& image, const std::vector<Shot_Spread>* spreads);

// JSON: {"transform", "frequencies": [...], "velocities": [...], "power": [[...] one array per
// velocity, a value per frequency], "peaks": [a velocity per frequency, null where the column is
// all zero], "curve": [{"frequency", "velocity"}, ...]}; for a list "records" (their number) and
// each curve point also "velocity_mean", "velocity_std", "shots" (null where there is none).
// Numbers as nlohmann-json writes them; the power to 6 decimals, in the shortest digits.
void write_dispersion_json(std::ostream& out, const Dispersion_Image& image, const std::vector<Shot_Spread>* spreads,
                           std::size_t records);

#endif
