#include "formats/dispersion_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ops/number_text.h"

namespace {

bool ends_with_lower(const std::string& path, const char* ending) {
    const std::string e = ending;
    if (path.size() < e.size()) return false;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - e.size() + i])) != e[i]) return false;
    return true;
}

double six_decimals(double v) { return std::round(v * 1e6) / 1e6; }

}  // namespace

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

std::vector<Shot_Spread> shot_spreads(const Dispersion_Image& average, const std::vector<Dispersion_Image>& shots) {
    std::vector<Shot_Spread> spreads;
    for (const Curve_Point& point : average.curve) {
        Shot_Spread s;
        std::vector<double> v;
        for (const Dispersion_Image& shot : shots)
            for (const Curve_Point& p : shot.curve)
                if (p.frequency == point.frequency) v.push_back(p.velocity);
        s.shots = v.size();
        if (!v.empty()) {
            double sum = 0.0;
            for (double x : v) sum += x;
            s.mean = sum / static_cast<double>(v.size());
            if (v.size() > 1) {
                double ss = 0.0;
                for (double x : v) ss += (x - s.mean) * (x - s.mean);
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
        out << number_text(p.frequency) << ',' << number_text(p.velocity) << ','
            << number_text(p.frequency > 0.0 ? p.velocity / p.frequency : std::nan("")) << ','
            << number_text(six_decimals(p.power));
        if (spreads) {
            const Shot_Spread& s = (*spreads)[i];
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
    json doc = json::object();
    doc["transform"] = dispersion_transform_name(image.transform);
    if (spreads) doc["records"] = records;
    doc["frequencies"] = image.frequencies;
    doc["velocities"] = image.velocities;
    const std::size_t nf = image.frequencies.size();
    json power = json::array();
    power.get_ref<json::array_t&>().reserve(image.velocities.size());
    for (std::size_t j = 0; j < image.velocities.size(); ++j) {
        json row = json::array();
        json::array_t& values = row.get_ref<json::array_t&>();
        values.reserve(nf);
        for (std::size_t k = 0; k < nf; ++k) values.emplace_back(six_decimals(image.power[j * nf + k]));
        power.get_ref<json::array_t&>().push_back(std::move(row));
    }
    doc["power"] = std::move(power);
    json peaks = json::array();
    for (const auto& p : image.peaks) peaks.push_back(p ? json(*p) : json(nullptr));
    doc["peaks"] = std::move(peaks);
    json curve = json::array();
    for (std::size_t i = 0; i < image.curve.size(); ++i) {
        json point = {{"frequency", image.curve[i].frequency}, {"velocity", image.curve[i].velocity}};
        if (spreads) {
            const Shot_Spread& s = (*spreads)[i];
            point["velocity_mean"] = s.shots > 0 ? json(s.mean) : json(nullptr);
            point["velocity_std"] = s.shots > 1 ? json(s.deviation) : json(nullptr);
            point["shots"] = s.shots;
        }
        curve.push_back(std::move(point));
    }
    doc["curve"] = std::move(curve);
    out << doc.dump() << '\n';
}
