// The accuracy of quarrix's dispersion images on synthetic shots with a known phase velocity
// c(f): for each transform and noise level, over layouts of 24 and 48 receivers at 1 and 2 m,
// sources 5, 10 and 20 m off the first receiver, with and without a stronger higher mode, the
// share of the frequencies from 5 to 60 Hz where the fundamental-mode curve has a point, the
// share of those points within 1 % of c(f), and the largest error. For fdbf the frequencies are
// also scored apart where the shortest offset is at least half a wavelength.
//
//   build/dispersion_benchmark [SEEDS]        SEEDS shots of each layout with and without a
//                                             higher mode (default 2)
//   build/dispersion_benchmark --write DIR N  writes N shots of 24 receivers at 2 m, 10 m off,
//                                             SNR 10, as DIR/shotNNN.seg2 (bench/run's case)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/dispersion.h"
#include "analysis/dispersion_record.h"
#include "analysis/in_order_pool.h"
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

void print(const char* transform, double snr, const char* what, const Score& s) {
    if (s.frequencies == 0) return;
    std::printf("%-12s %4.0f  %-36s %6.1f %%  %6.1f %%  %6.1f %%\n", transform, snr, what,
                100.0 * s.points / s.frequencies, s.points ? 100.0 * s.within / s.points : 0.0, 100.0 * s.worst);
}

// One shot's scores: every frequency, and apart those where the shortest offset is at least
// half a wavelength and those where it is less.
struct Shot_Score {
    Score all, far, near;
    bool higher = false;
    double spread = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        const int n = std::max(1, std::atoi(argv[3]));
        for (int k = 1; k <= n; ++k) {
            Shot_Layout layout;
            layout.receivers = 24;
            layout.spacing = 2.0;
            layout.source_offset = 10.0;
            layout.snr = 10.0;
            layout.higher_mode = k % 2 == 0;
            layout.seed = static_cast<std::uint64_t>(k);
            seg2record record = make_synthetic_shot(layout);
            char name[32];
            std::snprintf(name, sizeof name, "/shot%03d.seg2", k);
            std::ofstream f(std::string(argv[2]) + name, std::ios::binary);
            record.write(f);
            if (!f) {
                std::fprintf(stderr, "cannot write %s%s\n", argv[2], name);
                return 1;
            }
        }
        return 0;
    }
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const Dispersion_Transform transforms[] = {Dispersion_Transform::phase_shift, Dispersion_Transform::fdbf,
                                               Dispersion_Transform::fk, Dispersion_Transform::slant_stack};
    const double snrs[] = {20.0, 10.0, 5.0};
    std::vector<Shot_Layout> layouts;
    for (const int receivers : {24, 48})
        for (const double spacing : {1.0, 2.0})
            for (const double source : {5.0, 10.0, 20.0})
                for (int seed = 1; seed <= 2 * seeds; ++seed) {
                    Shot_Layout layout;
                    layout.receivers = receivers;
                    layout.spacing = spacing;
                    layout.source_offset = source;
                    layout.higher_mode = seed % 2 == 0;
                    layout.seed = static_cast<std::uint64_t>(seed * 1000 + receivers * 10 + spacing + source * 100);
                    layouts.push_back(layout);
                }
    std::printf("Synthetic shots: c(f) = 140 + 360 exp(-(f - 3) / 15) m/s (500 at 3 Hz, 148 at 60 Hz), Q 30,\n"
                "24 and 48 receivers at 1 and 2 m, sources 5, 10, 20 m off, %d seeds each without and %d with a\n"
                "higher mode (from 20 Hz, stronger than the fundamental from about 30 to 50 Hz): %zu shots per\n"
                "transform and noise level, the defaults of -dispersion. Scored from 5 to 60 Hz: the share of\n"
                "frequencies where the fundamental-mode curve has a point, the share of those points within\n"
                "1 %% of c(f), the largest error. x: the shortest offset, lambda = c(f) / f.\n\n",
                seeds, seeds, layouts.size());
    std::printf("%-12s %4s  %-36s %8s  %8s  %8s\n", "transform", "SNR", "shots, frequencies", "curve", "within",
                "worst");
    const unsigned threads = pool_threads(std::max(1u, std::thread::hardware_concurrency()));
    for (const Dispersion_Transform transform : transforms) {
        for (const double snr : snrs) {
            Score plain, plain_far, plain_near, higher_long, higher_short;
            run_in_order<Shot_Score>(
                layouts.size(), threads, 4 * threads,
                [&](std::size_t i) {
                    Shot_Layout layout = layouts[i];
                    layout.snr = snr;
                    const seg2record record = make_synthetic_shot(layout);
                    Dispersion_Settings settings;
                    settings.transform = transform;
                    const Dispersion_Plan plan = plan_dispersion(record, settings, "synthetic");
                    const Dispersion_Image image = record_dispersion(record, plan, settings);
                    Shot_Score s;
                    s.all = score(image, layout.source_offset, 0);
                    s.far = score(image, layout.source_offset, 1);
                    s.near = score(image, layout.source_offset, 2);
                    s.higher = layout.higher_mode;
                    s.spread = (layout.receivers - 1) * layout.spacing;
                    return s;
                },
                [&](std::size_t, Shot_Score& s) {
                    if (!s.higher) {
                        plain.add(s.all);
                        plain_far.add(s.far);
                        plain_near.add(s.near);
                    } else {
                        (s.spread >= 40.0 ? higher_long : higher_short).add(s.all);
                    }
                });
            const char* name = dispersion_transform_name(transform);
            print(name, snr, "fundamental only, 5-60 Hz", plain);
            print(name, snr, "fundamental only, x >= lambda/2", plain_far);
            print(name, snr, "fundamental only, x < lambda/2", plain_near);
            print(name, snr, "higher mode, spreads of 46-94 m", higher_long);
            print(name, snr, "higher mode, spreads of 23 m", higher_short);
        }
        std::printf("\n");
    }
    return 0;
}
