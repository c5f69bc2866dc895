// The picking benchmark: synthetic shot gathers with known onsets at four signal-to-noise
// ratios, picked by quarrix and by the classic STA/LTA + AIC picker, scored side by side.
//
//   pick_benchmark [--first SEED] [--gathers N] [--show]
//
// Seeds FIRST .. FIRST+N-1 give the gathers of each level (the same gathers at every level,
// only the noise scale differs). --show prints each gather's misses.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/first_breaks.h"
#include "classic_picker.h"
#include "synthetic_gather.h"

namespace {

struct Score {
    long live = 0, picked = 0, hits = 0, dead_picks = 0;
    double abs_error_samples = 0.0;
    long high = 0, high_hits = 0, low = 0, low_hits = 0;
    void add(const Synthetic_Gather& g, const Record_Picks& p, bool show, const char* who) {
        for (std::size_t i = 0; i < g.onset.size(); ++i) {
            const Trace_Pick& t = p.traces[i];
            if (!g.live[i]) {
                if (t.picked) {
                    ++dead_picks;
                    if (show) std::printf("  %s: pick on dead trace %zu at %.2f ms\n", who, i + 1, t.time * 1e3);
                }
                continue;
            }
            ++live;
            if (!t.picked) {
                if (show) std::printf("  %s: trace %zu missed (onset %.2f ms)\n", who, i + 1, g.onset[i] * 1e3);
                continue;
            }
            ++picked;
            const double e = std::fabs(t.time - g.onset[i]) / g.interval;
            abs_error_samples += e;
            const bool hit = e <= 2.0 + 1e-6;
            hits += hit;
            if (t.quality >= 0.5) {
                ++high;
                high_hits += hit;
            } else {
                ++low;
                low_hits += hit;
            }
            if (show && !hit)
                std::printf("  %s: trace %zu off by %+.1f samples (onset %.2f ms, q %.2f)\n", who, i + 1,
                            (t.time - g.onset[i]) / g.interval, g.onset[i] * 1e3, t.quality);
        }
    }
};

double percent(long a, long b) { return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0; }

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t first = 1;
    long gathers = 40;
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--first") && i + 1 < argc) first = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--gathers") && i + 1 < argc) gathers = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--show")) show = true;
        else {
            std::fprintf(stderr, "usage: pick_benchmark [--first SEED] [--gathers N] [--show]\n");
            return 2;
        }
    }
    const double levels[] = {20.0, 10.0, 5.0, 2.0};
    std::printf("seeds %llu..%llu, %ld gathers a level\n", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + gathers - 1), gathers);
    std::printf("%-5s %-8s %7s %8s %9s %8s %6s %9s %9s\n", "SNR", "picker", "traces", "picked", "hit<=2", "MAE smp",
                "dead", "hit q>=.5", "hit q<.5");
    for (double snr : levels) {
        Score ours, classic;
        for (long k = 0; k < gathers; ++k) {
            Synthetic_Gather g = make_synthetic_gather(first + static_cast<std::uint64_t>(k), snr);
            if (show) std::printf("SNR %g %s\n", snr, g.description.c_str());
            ours.add(g, pick_first_breaks(g.record, Pick_Settings()), show, "quarrix");
            classic.add(g, classic_picks(g.record), show, "classic");
        }
        for (int w = 0; w < 2; ++w) {
            const Score& s = w == 0 ? ours : classic;
            std::printf("%-5g %-8s %7ld %7.1f%% %8.1f%% %8.2f %6ld", snr, w == 0 ? "quarrix" : "classic", s.live,
                        percent(s.picked, s.live), percent(s.hits, s.live),
                        s.picked ? s.abs_error_samples / static_cast<double>(s.picked) : 0.0, s.dead_picks);
            if (w == 0)
                std::printf(" %8.1f%% %8.1f%%  (%ld / %ld picks)\n", percent(s.high_hits, s.high), percent(s.low_hits, s.low),
                            s.high, s.low);
            else
                std::printf("\n");
        }
    }
    return 0;
}
