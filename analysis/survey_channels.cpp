// Channels across the shots of a line: a geophone wired the wrong way round, or a channel far
// noisier than the others, is the same channel in most shots; a trace that looks so in one shot
// only (a misplaced pick, the shot's own energy next to the source) is no fault of the channel.
#include <map>

#include "analysis/survey_parts.h"

void channel_findings(const std::vector<Record_Facts>& records, std::vector<Finding>& out) {
    struct Tally {
        long long judged = 0, reversed = 0, noisy = 0;
        std::vector<double> ratios;  // of the noisy shots
    };
    std::map<long long, Tally> channels;
    for (const Record_Facts& r : records) {
        if (!r.readable) continue;
        for (const Trace_Evidence& e : r.evidence) {
            if (!e.live || !e.judged) continue;
            Tally& t = channels[e.channel];
            ++t.judged;
            if (e.reversed) ++t.reversed;
            if (e.noise_ratio > survey_limits::noise_multiple) {
                ++t.noisy;
                t.ratios.push_back(e.noise_ratio);
            }
        }
    }
    auto add = [&](Finding_Kind kind, long long channel, long long count, long long judged, double measure) {
        Finding f{kind, Finding::no_record, 0, channel, std::string(), Finding_Value::of_whole(count),
                  Finding_Value::of_whole(judged)};
        f.measure = measure;
        out.push_back(std::move(f));
    };
    // In at least half of the shots that judge the channel.
    for (const auto& [channel, t] : channels) {
        if (t.reversed > 0 && 2 * t.reversed >= t.judged) add(Finding_Kind::reversed_polarity, channel, t.reversed, t.judged, 0.0);
        if (t.noisy > 0 && 2 * t.noisy >= t.judged)
            add(Finding_Kind::noisy_trace, channel, t.noisy, t.judged, median_of(t.ratios));
    }
}
