/*
 * Chooses an output format from a path's ending, gathers how the shots' curves spread around the
 * average one, and writes a dispersion image as CSV or JSON. shot_spreads returns one entry for
 * each point of the average curve, in the same order, and both writers look the entries up by the
 * curve's index. The spreads passed to a writer must therefore come from the image being written.
 * A null pointer leaves the spread fields out. The CSV holds the curve alone, while the JSON also
 * carries the axes, the whole power grid and the peaks.
 */
#include "formats/dispersion_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ops/number_text.h"

namespace {

// `ending` must be in lower case, since only the path's bytes are lowered: "PLOT.PNG" matches
// ".png". The cast matters because tolower() is undefined for negative values.
bool ends_with_lower(const std::string& path, const char* ending) {
    const std::string e = ending;
    if (path.size() < e.size()) return false;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - e.size() + i])) != e[i]) return false;
    return true;
}

double six_decimals(double v) { return std::round(v * 1e6) / 1e6; }

// Appends a normalised power (0 to 1) rounded to 6 decimals in nlohmann-json's form (the rest of
// the document is written by it): "0.0", "1.0", "0.25", "0.000123", and below 0.0001 in exponent
// form, "1.2e-05", "5e-06"; always the shortest digits that read back to the double (where
// nlohmann-json's may be longer: 0.0006489999999999999 for 0.000649). Any other value through
// nlohmann-json itself.
void append_power(std::string& text, double v) {
    // Written as a negation so that a NaN, which fails both comparisons, goes this way too;
    // nlohmann-json writes it as null.
    if (!(v >= 0.0 && v <= 1.0)) {
        text += nlohmann::json(six_decimals(v)).dump();
        return;
    }
    // From here on the value is a whole number of millionths: 0.25 becomes 250000. Rounding can
    // reach either end, as 0.9999996 gives 1000000, so both ends are handled first.
    long units = std::lround(v * 1e6);
    if (units == 0 || units == 1000000) {
        text += units ? "1.0" : "0.0";
        return;
    }
    // Below 0.0001: 5 units give "5e-06", 12 give "1.2e-05" and 20 give "2e-05".
    if (units < 100) {
        // units x 1e-6: one or two significant digits.
        if (units < 10) {
            text += static_cast<char>('0' + units);
            text += "e-06";
        } else {
            text += static_cast<char>('0' + units / 10);
            if (units % 10) {
                text += '.';
                text += static_cast<char>('0' + units % 10);
            }
            text += "e-05";
        }
        return;
    }
    // "0." and six digits fill the array exactly, with no terminator, so the text is appended by
    // its length.
    char digits[8] = {'0', '.'};
    std::size_t n = 2;
    // 649 units give 0.000649, and 250000 give 0.250000, cut to 0.25 below. The units are not zero
    // here, so the cut stops at a digit before it reaches the point.
    for (long scale = 100000; scale > 0; scale /= 10) {
        digits[n++] = static_cast<char>('0' + units / scale);
        units %= scale;
    }
    while (digits[n - 1] == '0') --n;
    text.append(digits, n);
}

}  // namespace

// `output` is left as it was when no ending matches.
bool dispersion_output_of(const std::string& path, Dispersion_Output& output) {
    const struct {
        const char* ending;
        Dispersion_Output output;
    } endings[] = {{".png", Dispersion_Output::png}, {".svg", Dispersion_Output::svg}, {".pdf", Dispersion_Output::pdf},
                   {".csv", Dispersion_Output::csv}, {".json", Dispersion_Output::json}};
    for (const auto& e : endings)
        if (ends_with_lower(path, e.ending)) {
            output = e.output;
            return true;
        }
    return false;
}

std::vector<Shot_Spread> shot_spreads(const Dispersion_Image& average, const std::vector<std::vector<Curve_Point>>& curves) {
    std::vector<Shot_Spread> spreads;
    // Frequencies are matched by exact equality, so the shots' curves must lie on the same
    // frequency values as the average. A shot with no point at a frequency does not count there.
    for (const Curve_Point& point : average.curve) {
        Shot_Spread s;
        std::vector<double> v;
        for (const std::vector<Curve_Point>& curve : curves)
            for (const Curve_Point& p : curve)
                if (p.frequency == point.frequency) v.push_back(p.velocity);
        s.shots = v.size();
        if (!v.empty()) {
            double sum = 0.0;
            for (double x : v) sum += x;
            s.mean = sum / static_cast<double>(v.size());
            if (v.size() > 1) {
                double ss = 0.0;
                for (double x : v) ss += (x - s.mean) * (x - s.mean);
                // The sample deviation, divided by n - 1: velocities 200, 210 and 220 have mean
                // 210 and squares summing to 200, which gives 10. One shot has none, hence the
                // test above.
                s.deviation = std::sqrt(ss / static_cast<double>(v.size() - 1));
            }
        }
        spreads.push_back(s);
    }
    return spreads;
}

void write_dispersion_csv(std::ostream& out, const Dispersion_Image& image, const std::vector<Shot_Spread>* spreads) {
    out << "frequency,velocity,wavelength,power";
    if (spreads) out << ",velocity_mean,velocity_std,shots";
    out << '\n';
    for (std::size_t i = 0; i < image.curve.size(); ++i) {
        const Curve_Point& p = image.curve[i];
        // The wavelength is velocity over frequency: 300 at 20 gives 15. A frequency of zero
        // passes a NaN instead of dividing.
        out << number_text(p.frequency) << ',' << number_text(p.velocity) << ','
            << number_text(p.frequency > 0.0 ? p.velocity / p.frequency : std::nan("")) << ','
            << number_text(six_decimals(p.power));
        if (spreads) {
            const Shot_Spread& s = (*spreads)[i];
            // The commas are written even when a value is missing, so that the columns stay
            // aligned.
            out << ',';
            if (s.shots > 0) out << number_text(s.mean);
            out << ',';
            if (s.shots > 1) out << number_text(s.deviation);
            out << ',' << s.shots;
        }
        out << '\n';
    }
}

void write_dispersion_json(std::ostream& out, const Dispersion_Image& image, const std::vector<Shot_Spread>* spreads,
                           std::size_t records) {
    using nlohmann::json;
    // The members in the order of the format, each written by nlohmann-json but the power's
    // values: tens of thousands of numbers of 6 decimals at most, written from their digits as
    // nlohmann-json writes them.
    std::string text = "{\"transform\":" + json(dispersion_transform_name(image.transform)).dump();
    if (spreads) text += ",\"records\":" + json(records).dump();
    text += ",\"frequencies\":" + json(image.frequencies).dump();
    text += ",\"velocities\":" + json(image.velocities).dump();
    text += ",\"power\":[";
    const std::size_t nf = image.frequencies.size();
    // A value takes at most 8 characters, as in 0.123457, and a comma.
    text.reserve(text.size() + image.power.size() * 9 + 64);
    for (std::size_t j = 0; j < image.velocities.size(); ++j) {
        text.append(j ? ",[" : "[", j ? 2 : 1);
        for (std::size_t k = 0; k < nf; ++k) {
            if (k) text += ',';
            // The grid is stored one velocity after another, nf values each: with nf = 50,
            // velocity 2 and frequency 3 are at 103.
            append_power(text, image.power[j * nf + k]);
        }
        text += ']';
    }
    text += "]";
    json peaks = json::array();
    // A missing peak becomes null, so the later ones keep their positions.
    for (const auto& p : image.peaks) peaks.push_back(p ? json(*p) : json(nullptr));
    text += ",\"peaks\":" + peaks.dump();
    json curve = json::array();
    for (std::size_t i = 0; i < image.curve.size(); ++i) {
        // nlohmann::json sorts an object's keys, so "shots" comes out before "velocity" whatever
        // the order of assignment here.
        json point = json::object();
        point["frequency"] = image.curve[i].frequency;
        point["velocity"] = image.curve[i].velocity;
        if (spreads) {
            const Shot_Spread& s = (*spreads)[i];
            point["velocity_mean"] = s.shots > 0 ? json(s.mean) : json(nullptr);
            point["velocity_std"] = s.shots > 1 ? json(s.deviation) : json(nullptr);
            point["shots"] = s.shots;
        }
        curve.push_back(std::move(point));
    }
    text += ",\"curve\":" + curve.dump() + "}\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
