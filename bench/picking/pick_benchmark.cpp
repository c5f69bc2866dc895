// The picking benchmark: synthetic shot gathers with known onsets at four signal-to-noise
// ratios, picked by quarrix and by the classic STA/LTA + AIC picker, scored side by side.
//
//   pick_benchmark [--first SEED] [--gathers N] [--show] [--errors] [--no-far-weak] [--write DIR]
//
// Seeds FIRST .. FIRST+N-1 give the gathers of each level (the same gathers at every level,
// only the noise scale differs). --show prints each gather's misses.
// A quarter of the gathers (drawn apart, see synthetic_gather.cpp) hold weak, low far arrivals
// under long-period noise with an air wave behind; their figures are printed apart as well.
// --no-far-weak gives the gathers without them (the earlier benchmark).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "analysis/first_breaks.h"
#include "seg2/seg2record.h"
#include "classic_picker.h"
#include "synthetic_gather.h"

namespace {

// Running totals of one picker over the gathers given to add(). Each live trace ends up either
// picked or in the missed bin, so the bins sum to `live`, and `high` + `low` equals `picked`.
struct Score {
    // `dead_picks` is counted apart from `live`, so picks on dead traces don't change the
    // percentages.
    long live = 0, picked = 0, hits = 0, dead_picks = 0;
    // Summed over picked traces only: a miss has no error and shows in the picked share instead.
    double abs_error_samples = 0.0;
    long high = 0, high_hits = 0, low = 0, low_hits = 0;
    long bins[9] = {};  // signed error in samples: <-20, -20..-5, -5..-2, -2..2, 2..5, 5..20, >20, missed
    // The tests run upwards, so each needs only its upper limit: -20 gives 1, -3 gives 2, 2 gives
    // 3 and 2.1 gives 4. Index 7, the missed traces, is filled by add() and never returned here.
    static int bin(double e) {
        if (e < -20) return 0;
        if (e < -5) return 1;
        if (e < -2) return 2;
        if (e <= 2) return 3;
        if (e <= 5) return 4;
        if (e <= 20) return 5;
        return 6;
    }
    // Pairs picks with true onsets by index, so `p` must come from the record of `g` and hold an
    // entry for every onset.
    void add(const Synthetic_Gather& g, const Record_Picks& p, bool show, const char* who) {
        for (std::size_t i = 0; i < g.onset.size(); ++i) {
            const Trace_Pick& t = p.traces[i];
            // The onset of a trace that is not live is NaN, so it must be left before any error is
            // computed. A trace neither live nor dead has its arrival outside the record, and a
            // pick there counts neither way.
            if (!g.live[i]) {
                if (t.picked && g.dead[i]) {
                    ++dead_picks;
                    if (show) std::printf("  %s: pick on dead trace %zu at %.2f ms\n", who, i + 1, t.time * 1e3);
                }
                continue;
            }
            ++live;
            if (!t.picked) {
                if (show) std::printf("  %s: trace %zu missed (onset %.2f ms)\n", who, i + 1, g.onset[i] * 1e3);
                ++bins[7];
                continue;
            }
            ++picked;
            // Pick minus onset, so a late pick is positive. At an interval of 0.5 ms, a pick 1.5
            // ms late is +3 samples: bin 4, and no hit.
            ++bins[bin((t.time - g.onset[i]) / g.interval)];
            const double e = std::fabs(t.time - g.onset[i]) / g.interval;
            abs_error_samples += e;
            // The small margin keeps an error of two samples a hit when the division rounds
            // slightly above 2.
            const bool hit = e <= 2.0 + 1e-6;
            hits += hit;
            // Splitting the hits by quality shows whether the picker's own quality tells good
            // picks from bad ones.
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

// An empty group gives 0 rather than a division by zero, as when a level has no far-weak gathers.
double percent(long a, long b) { return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0; }

}  // namespace

// The classic picker's picks of records on disk, as CSV (file,trace,time,quality): the anchor
// of bench/run's real-records case.
int classic_of_files(int argc, char** argv, int from) {
    std::printf("file,trace,time,quality\n");
    for (int i = from; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        seg2record record;
        // The first unreadable file ends the run with status 1; the rows of the files before it
        // are already printed.
        if (!in || !record.read(in)) {
            std::fprintf(stderr, "pick_benchmark: cannot read %s\n", argv[i]);
            return 1;
        }
        const Record_Picks p = classic_picks(record);
        for (std::size_t t = 0; t < p.traces.size(); ++t) {
            // A trace without a pick still gets its row, with time and quality empty, so rows
            // match traces, numbered from 1.
            if (p.traces[t].picked)
                std::printf("%s,%zu,%.9g,%.3f\n", argv[i], t + 1, p.traces[t].time, p.traces[t].quality);
            else
                std::printf("%s,%zu,,\n", argv[i], t + 1);
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    // Recognised only as the first argument; everything after it is taken as a record's path.
    if (argc > 1 && !std::strcmp(argv[1], "--classic")) return classic_of_files(argc, argv, 2);
    std::uint64_t first = 1;
    long gathers = 40;
    bool show = false, errors = false, far_weak = true;
    const char* write_to = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option that takes a value matches only if another argument follows; as the last
        // argument it falls through to the usage message and status 2.
        if (!std::strcmp(argv[i], "--first") && i + 1 < argc) first = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--gathers") && i + 1 < argc) gathers = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--show")) show = true;
        else if (!std::strcmp(argv[i], "--errors")) errors = true;
        else if (!std::strcmp(argv[i], "--no-far-weak")) far_weak = false;
        else if (!std::strcmp(argv[i], "--write") && i + 1 < argc) write_to = argv[++i];
        else {
            std::fprintf(stderr, "usage: pick_benchmark [--first SEED] [--gathers N] [--show] [--errors] [--no-far-weak] [--write DIR]\n"
                                 "       pick_benchmark --classic RECORD...\n");
            return 2;
        }
    }
    const double levels[] = {20.0, 10.0, 5.0, 2.0};
    std::printf("seeds %llu..%llu, %ld gathers a level\n", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + gathers - 1), gathers);
    std::printf("%-5s %-8s %7s %8s %9s %8s %6s %9s %9s\n", "SNR", "picker", "traces", "picked", "hit<=2", "MAE smp",
                "dead", "hit q>=.5", "hit q<.5");
    // Quarrix's quality split summed over the levels, for the closing line.
    long all_high = 0, all_high_hits = 0, all_low = 0, all_low_hits = 0;
    for (double snr : levels) {
        Score ours, classic, ours_far, classic_far;
        long far_gathers = 0;
        for (long k = 0; k < gathers; ++k) {
            // The seed depends on `k` alone, so each level meets the same gathers under
            // differently scaled noise.
            Synthetic_Gather g = make_synthetic_gather(first + static_cast<std::uint64_t>(k), snr, far_weak);
            if (show) std::printf("SNR %g %s\n", snr, g.description.c_str());
            if (write_to) {
                // The gather as a SEG-2 file and its onsets, for a look at it.
                const std::string base = std::string(write_to) + "/seed" + std::to_string(first + k) + "_snr" +
                                         std::to_string(static_cast<int>(snr));
                // Seed 3 at ratio 10 becomes seed3_snr10.seg2, with seed3_snr10.onsets.csv beside
                // it. The stream creates no directories, so DIR must exist.
                std::ofstream f(base + ".seg2", std::ios::binary);
                g.record.write(f);
                std::ofstream t(base + ".onsets.csv");
                t << "trace,time\n";
                for (std::size_t i = 0; i < g.onset.size(); ++i) {
                    t << i + 1 << ',';
                    // Traces without a scored onset keep their row with an empty time.
                    if (g.live[i]) t << g.onset[i];
                    t << '\n';
                }
            }
            const Record_Picks mine = pick_first_breaks(g.record, Pick_Settings());
            const Record_Picks theirs = classic_picks(g.record);
            ours.add(g, mine, show, "quarrix");
            classic.add(g, theirs, show, "classic");
            // These gathers are already in the full scores and are added again to their own.
            // `show` is false here so that their misses aren't printed twice.
            if (g.far_weak) {
                ++far_gathers;
                ours_far.add(g, mine, false, "quarrix");
                classic_far.add(g, theirs, false, "classic");
            }
        }
        // `ours` already includes the far-weak gathers, so adding `ours_far` too would count them
        // twice.
        all_high += ours.high;
        all_high_hits += ours.high_hits;
        all_low += ours.low;
        all_low_hits += ours.low_hits;
        // Rows 0 and 1 cover all gathers, 2 and 3 the far-weak ones; even rows are quarrix, odd
        // ones classic.
        for (int w = 0; w < 4; ++w) {
            const Score& s = w == 0 ? ours : w == 1 ? classic : w == 2 ? ours_far : classic_far;
            if (w == 2) std::printf("      of which far-weak gathers (%ld):\n", far_gathers);
            // Hits are a share of the live traces, not of the picked: 100 live, 80 picked and 60
            // hits print 80 % and 60 %. The mean error is over the picked traces.
            std::printf("%-5g %-8s %7ld %7.1f%% %8.1f%% %8.2f %6ld", snr, w % 2 == 0 ? "quarrix" : "classic", s.live,
                        percent(s.picked, s.live), percent(s.hits, s.live),
                        s.picked ? s.abs_error_samples / static_cast<double>(s.picked) : 0.0, s.dead_picks);
            // Only quarrix's rows carry the quality columns; a classic row just ends its line
            // here.
            if (w % 2 == 0)
                std::printf(" %8.1f%% %8.1f%%  (%ld / %ld picks)\n", percent(s.high_hits, s.high), percent(s.low_hits, s.low),
                            s.high, s.low);
            else
                std::printf("\n");
            if (errors) {
                std::printf("      errors in samples: <-20 %ld, -20..-5 %ld, -5..-2 %ld, within 2 %ld, 2..5 %ld, 5..20 %ld, >20 %ld, missed %ld\n",
                            s.bins[0], s.bins[1], s.bins[2], s.bins[3], s.bins[4], s.bins[5], s.bins[6], s.bins[7]);
            }
        }
    }
    // The counts are pooled before dividing, so a level with more picks weighs more than in a mean
    // of the levels' percentages.
    std::printf("all levels, quarrix: picks of quality >= 0.5 hit %.1f%% (%ld picks), below 0.5 %.1f%% (%ld picks)\n",
                percent(all_high_hits, all_high), all_high, percent(all_low_hits, all_low), all_low);
    return 0;
}
