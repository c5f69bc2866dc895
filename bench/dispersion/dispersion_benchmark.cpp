// The accuracy of quarrix's dispersion images on synthetic shots with a known phase velocity
// c(f): for each transform and noise level, over layouts of 24 and 48 receivers at 1 and 2 m,
// sources 5, 10 and 20 m off the first receiver, with and without a stronger higher mode, the
// share of the frequencies from 5 to 60 Hz where the fundamental-mode curve has a point, the
// share of those points within 1 % of c(f), and the largest error. For fdbf the frequencies are
// also scored apart where the shortest offset is at least half a wavelength.
//
//   pick_benchmark-like use: build/dispersion_benchmark [seeds per layout, default 2]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/dispersion.h"
#include "analysis/dispersion_record.h"
#include "bench/dispersion/synthetic_shot.h"

namespace {

struct Score {
    std::size_t frequencies = 0;  // scored frequencies, 5 to 60 Hz
    std::size_t points = 0;       // of them with a curve point
    std::size_t within = 0;       // of those within 1 %
    double worst = 0.0;           // largest relative error
    void add(const Score& o) {
        frequencies += o.frequencies;
        points += o.points;
        within += o.within;
        worst = std::max(worst, o.worst);
    }
};

// near_field: score only (true) the frequencies where the shortest offset is at least half a
// wavelength, or only (false) the others; `all` scores every frequency.
Score score(const Dispersion_Image& image, double shortest, int which) {
    Score s;
    for (std::size_t k = 0; k < image.frequencies.size(); ++k) {
        const double f = image.frequencies[k];
        if (f < 5.0 - 1e-9 || f > 60.0 + 1e-9) continue;
        const double c = fundamental_velocity(f);
        const bool far = shortest >= 0.5 * c / f;
        if ((which == 1 && !far) || (which == 2 && far)) continue;
        ++s.frequencies;
        for (const Curve_Point& p : image.curve) {
            if (std::fabs(p.frequency - f) > 1e-9) continue;
            ++s.points;
            const double e = std::fabs(p.velocity - c) / c;
            if (e <= 0.01) ++s.within;
            s.worst = std::max(s.worst, e);
        }
    }
    return s;
}

void print(const char* what, double snr, const Score& s) {
    if (s.frequencies == 0) {
        std::printf("%-34s SNR %4.0f  no frequencies\n", what, snr);
        return;
    }
    std::printf("%-34s SNR %4.0f  curve at %5.1f %% of 5-60 Hz, %5.1f %% of its points within 1 %%, worst %5.1f %%\n",
                what, snr, 100.0 * s.points / s.frequencies, s.points ? 100.0 * s.within / s.points : 0.0,
                100.0 * s.worst);
}

}  // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const Dispersion_Transform transforms[] = {Dispersion_Transform::phase_shift, Dispersion_Transform::fdbf,
                                               Dispersion_Transform::fk, Dispersion_Transform::slant_stack};
    const double snrs[] = {20.0, 10.0, 5.0};
    std::printf("Synthetic shots: c(f) = 140 + 360 exp(-(f - 3) / 15) m/s (500 at 3 Hz, 148 at 60 Hz), Q 30,\n"
                "24 and 48 receivers at 1 and 2 m, sources 5, 10, 20 m off, %d seeds each, half of them with a\n"
                "higher mode stronger than the fundamental from about 30 to 50 Hz; defaults of -dispersion.\n\n",
                seeds);
    for (const Dispersion_Transform transform : transforms) {
        for (const double snr : snrs) {
            Score all, plain, higher, far, near;
            for (const int receivers : {24, 48})
                for (const double spacing : {1.0, 2.0})
                    for (const double source : {5.0, 10.0, 20.0})
                        for (int seed = 1; seed <= 2 * seeds; ++seed) {
                            Shot_Layout layout;
                            layout.receivers = receivers;
                            layout.spacing = spacing;
                            layout.source_offset = source;
                            layout.snr = snr;
                            layout.higher_mode = seed % 2 == 0;
                            layout.seed = static_cast<std::uint64_t>(seed * 1000 + receivers * 10 + spacing +
                                                                     source * 100);
                            const seg2record record = make_synthetic_shot(layout);
                            Dispersion_Settings settings;
                            settings.transform = transform;
                            const Dispersion_Plan plan = plan_dispersion(record, settings, "synthetic");
                            const Dispersion_Image image = record_dispersion(record, plan, settings);
                            const Score s = score(image, source, 0);
                            all.add(s);
                            (layout.higher_mode ? higher : plain).add(s);
                            far.add(score(image, source, 1));
                            near.add(score(image, source, 2));
                        }
            const std::string name = dispersion_transform_name(transform);
            print((name + ", all shots").c_str(), snr, all);
            print((name + ", fundamental only").c_str(), snr, plain);
            print((name + ", with higher mode").c_str(), snr, higher);
            print((name + ", offset >= lambda/2").c_str(), snr, far);
            print((name + ", offset < lambda/2").c_str(), snr, near);
        }
        std::printf("\n");
    }
    return 0;
}
