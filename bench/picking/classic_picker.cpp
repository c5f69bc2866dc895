/*
 * One pass over a trace builds running sums of squares, so that a short or long window mean costs
 * two lookups, and a second stops at the first trigger. Further running sums, over a window around
 * that trigger, then score its splits in two and move the pick to the best one. A trace adds one
 * entry whether picked or not, so picks and traces share their indices.
 */
#include "classic_picker.h"

#include <algorithm>
#include <cmath>

#include "ops/sample_time.h"
#include "seg2/seg2record.h"

Record_Picks classic_picks(const seg2record& record) {
    Record_Picks picks;
    const bool pretrigger = instrument_writes_pretrigger_delay(record);
    for (const Trace_Block& trace : record.traces) {
        Trace_Pick pick;
        const Sample_Time time = sample_time(trace, pretrigger);
        const std::size_t n = trace.number_of_samples;
        if (!time.has_interval || n == 0) {
            picks.traces.push_back(pick);
            continue;
        }
        std::vector<float> x(n);
        trace.copy_decoded_samples_as_float(x.data(), 1.0f);
        std::vector<double> c(n + 1, 0.0);  // running sum of squares
        for (std::size_t k = 0; k < n; ++k) c[k + 1] = c[k] + static_cast<double>(x[k]) * x[k];
        // At 0.25 ms a sample these are 8 and 80 samples; a coarse interval still gives at least
        // one.
        const long sta = std::max(1L, std::lround(0.002 / time.interval));
        const long lta = std::max(1L, std::lround(0.020 / time.interval));
        long trigger = -1;
        for (long k = 0; k < static_cast<long>(n); ++k) {
            // Samples up to time 0 cannot trigger but still count in the long window.
            if (time.at(k) <= 0.0) continue;
            const long s0 = std::max(0L, k - sta + 1), l0 = std::max(0L, k - lta + 1);
            // Early on both windows hold the same samples, so the ratio is 1 and cannot trigger.
            const double s = (c[k + 1] - c[s0]) / static_cast<double>(k + 1 - s0);
            const double l = (c[k + 1] - c[l0]) / static_cast<double>(k + 1 - l0);
            if (l > 0.0 && s > 4.0 * l) {
                trigger = k;
                break;
            }
        }
        if (trigger >= 0) {
            const long a = std::max(0L, trigger - lta), b = std::min(static_cast<long>(n) - 1, trigger + 4 * sta);
            // Maeda: AIC(k) = k log var(x[a..k]) + (m - k - 1) log var(x[k+1..b]).
            std::vector<double> s1(b - a + 2, 0.0), s2(b - a + 2, 0.0);
            for (long k = a; k <= b; ++k) {
                s1[k - a + 1] = s1[k - a] + x[k];
                s2[k - a + 1] = s2[k - a] + static_cast<double>(x[k]) * x[k];
            }
            const long m = b - a + 1;
            double best = 0.0;
            long at = trigger;
            for (long j = 1; j < m - 1; ++j) {  // j samples before the split
                const double n1 = static_cast<double>(j), n2 = static_cast<double>(m - j);
                // The floor keeps the logarithm finite where one side is constant, as with the
                // single sample at j = 1.
                const double v1 = std::max(s2[j] / n1 - (s1[j] / n1) * (s1[j] / n1), 1e-30);
                const double v2 = std::max((s2[m] - s2[j]) / n2 - ((s1[m] - s1[j]) / n2) * ((s1[m] - s1[j]) / n2), 1e-30);
                const double aic = n1 * std::log(v1) + (n2 - 1.0) * std::log(v2);
                if (j == 1 || aic < best) {
                    best = aic;
                    // The pick is the first sample after the split; of equal minima the earliest
                    // stays.
                    at = a + j;
                }
            }
            pick.picked = true;
            pick.time = time.at(at);
            pick.quality = 1.0;
        }
        picks.traces.push_back(pick);
    }
    return picks;
}
