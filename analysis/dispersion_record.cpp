/*
 * Turns a record into the gather that the image is computed from, in two stages. Planning reads
 * headers and sample counts only, so a record is refused before any sample is decoded; it leaves
 * parallel arrays with one entry per used trace, near to far. The gather stage then decodes those
 * traces, removes a straight line and cuts the windows, trusting the plan's indices without
 * checking them again. The plan must therefore be used with the record it was made from, and that
 * record's samples must be loaded by then.
 */
#include "analysis/dispersion_record.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "ops/keyword_numbers.h"
#include "ops/number_text.h"
#include "seg2/seg2record.h"

namespace {

// The factor from stored samples to physical units: DESCALING_FACTOR (1 when missing or 0)
// over STACK (1 when missing or 0).
float physical_factor(const Trace_Block& trace) {
    // Text that gives no finite number leaves the factor at 1. A negative DESCALING_FACTOR is kept
    // and turns the polarity over, while STACK must be above 0 to count. For example, 0.002 with a
    // STACK of 4 gives 0.0005.
    double d = 1.0, stack = 1.0;
    std::size_t length = 0;
    if (const char* text = trace.strings.find("DESCALING_FACTOR", length)) {
        const double v = value_as_double(std::string_view(text, length));
        if (std::isfinite(v) && v != 0.0) d = v;
    }
    if (const char* text = trace.strings.find("STACK", length)) {
        const double v = value_as_double(std::string_view(text, length));
        if (std::isfinite(v) && v > 0.0) stack = v;
    }
    return static_cast<float>(d / stack);
}

// Messages count traces from 1, the code from 0.
std::string trace_of(const std::string& name, std::size_t i) { return name + ": trace " + std::to_string(i + 1); }

}  // namespace

Dispersion_Plan plan_dispersion(const seg2record& record, const Dispersion_Settings& s, const std::string& name) {
    Dispersion_Plan plan;
    const std::size_t n = record.traces.size();
    // Settled once for the whole record, so that both loops below give a trace the same times.
    const bool pretrigger = s.delay == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);
    struct Candidate {
        std::size_t trace;
        double offset;
    };
    std::vector<Candidate> used;
    bool interval_set = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Trace_Block& t = record.traces[i];
        const Sample_Time time = sample_time(t, pretrigger);
        if (!time.has_interval)
            throw std::invalid_argument(trace_of(name, i) +
                                        " has no SAMPLE_INTERVAL; a dispersion image needs the time of each sample.");
        // The first trace sets the interval and the others must equal it exactly. This and the
        // location checks come before the offset filter, so a trace outside the offset range can
        // still have the record refused.
        if (!interval_set) {
            plan.interval = time.interval;
            interval_set = true;
        } else if (time.interval != plan.interval) {
            throw std::invalid_argument(trace_of(name, i) + " has a SAMPLE_INTERVAL of " + number_text(time.interval) +
                                        " s, trace 1 of " + number_text(plan.interval) +
                                        " s; a dispersion image needs one sample interval.");
        }
        std::size_t length = 0;
        const char* source = t.strings.find("SOURCE_LOCATION", length);
        const std::string_view source_text = source ? std::string_view(source, length) : std::string_view();
        const char* receiver = t.strings.find("RECEIVER_LOCATION", length);
        const std::string_view receiver_text = receiver ? std::string_view(receiver, length) : std::string_view();
        if (!source || !receiver)
            throw std::invalid_argument(trace_of(name, i) + " has no " +
                                        (source ? "RECEIVER_LOCATION" : "SOURCE_LOCATION") +
                                        "; a dispersion image needs each trace's source-receiver offset.");
        const Location a = location_of(source_text), b = location_of(receiver_text);
        const double offset = std::hypot(b.x - a.x, b.y - a.y);
        // This has to come before the filter and the sort: a NaN is neither below offset_min nor
        // above offset_max, so it would be kept, and it would break the ordering that the sort
        // needs.
        if (!std::isfinite(offset))
            throw std::invalid_argument(trace_of(name, i) + " has a location that is not a number.");
        if (s.has_offset && (offset < s.offset_min || offset > s.offset_max)) continue;
        used.push_back({i, offset});
    }
    if (used.size() < 3) {
        std::string m = "A dispersion image needs at least 3 traces; " + std::to_string(used.size()) + " of " + name;
        m += s.has_offset ? " lie in the offset range " + number_text(s.offset_min) + " to " + number_text(s.offset_max) + "."
                          : (used.size() == 1 ? " is there." : " are there.");
        throw std::invalid_argument(m);
    }
    // Later steps lean on this order: the trapezoid weights are differences of successive offsets,
    // and the beamformer takes the last offset as the farthest.
    std::stable_sort(used.begin(), used.end(), [](const Candidate& x, const Candidate& y) { return x.offset < y.offset; });
    // After the sort the two ends are the smallest and the largest offset, so one comparison
    // covers them all. Equal offsets would make every trapezoid weight 0.
    if (!(used.back().offset > used.front().offset))
        throw std::invalid_argument("The offsets of the traces of " + name + " are all " +
                                    number_text(used.front().offset) +
                                    "; a dispersion image needs receivers at different distances from the source.");

    std::size_t longest = 0;
    for (const Candidate& c : used) {
        const Trace_Block& t = record.traces[c.trace];
        const Sample_Time time = sample_time(t, pretrigger);
        const std::size_t samples = t.number_of_samples;
        const double tmin = s.has_window ? s.window_min : 0.0;
        // The test for 0 keeps the unsigned samples - 1 from wrapping round.
        const double last_time = time.at(samples == 0 ? 0 : samples - 1);
        const double tmax = s.has_window ? s.window_max : last_time;
        // Half an interval of slack at both ends accepts a limit that still rounds to an existing
        // sample. A trace that ends before the shot fails here even without a window, since tmin
        // is then 0.
        if (samples == 0 || tmax < time.first - 0.5 * time.interval || tmin > last_time + 0.5 * time.interval) {
            throw std::invalid_argument("The window " + number_text(tmin) + " to " + number_text(tmax) + " s lies outside " +
                                        trace_of(name, c.trace) + ", whose samples after the shot run from " +
                                        number_text(round_to_nanosecond(time.first)) + " to " +
                                        number_text(round_to_nanosecond(last_time)) + " s.");
        }
        const auto nearest = [&](double t_) {
            // Clamped while still a double, because a negative value must not be converted to an
            // unsigned index. With a first sample at -0.01 s and an interval of 0.001 s, time 0
            // gives sample 10.
            const double m = std::round((t_ - time.first) / time.interval);
            return static_cast<std::size_t>(std::clamp(m, 0.0, static_cast<double>(samples - 1)));
        };
        // Both ends are kept: 0.1 to 0.3 s at 0.001 s from time 0 gives samples 100 to 300, a
        // count of 201.
        const std::size_t a = nearest(tmin), b = nearest(tmax);
        plan.traces.push_back(c.trace);
        plan.offsets.push_back(c.offset);
        plan.first.push_back(a);
        plan.count.push_back(b - a + 1);
        // The time of the sample itself, not tmin: the spectra take their phase from it, so
        // rounding to a sample does not shift the trace.
        plan.first_time.push_back(time.at(a));
        longest = std::max(longest, b - a + 1);
    }
    // The longest window decides the transform length, so that no trace is cut short by it;
    // shorter ones are padded with zeros.
    plan.bins = dispersion_frequencies(longest, plan.interval, s, name);
    if (plan.bins.clamped)
        plan.warnings.push_back(name + ": FMAX " + number_text(s.frequency_max) + " Hz lies above the Nyquist frequency, " +
                                number_text(plan.bins.nyquist) + " Hz; the image ends there.");
    return plan;
}

Surface_Gather dispersion_gather(const seg2record& record, const Dispersion_Plan& plan) {
    Surface_Gather g;
    g.interval = plan.interval;
    g.traces.resize(plan.traces.size());
    std::vector<float> whole;
    for (std::size_t u = 0; u < plan.traces.size(); ++u) {
        const Trace_Block& t = record.traces[plan.traces[u]];
        const std::size_t n = t.number_of_samples;
        whole.resize(n);
        t.copy_decoded_samples_as_float(whole.data(), physical_factor(t));
        // The least-squares line through the whole trace (a sample that is no number counts as 0).
        double sy = 0.0, sxy = 0.0;
        for (std::size_t m = 0; m < n; ++m) {
            if (!std::isfinite(whole[m])) whole[m] = 0.0f;
            sy += whole[m];
            sxy += static_cast<double>(m) * whole[m];
        }
        const double nn = static_cast<double>(n);
        // Closed forms for the indices 0 to n - 1: their mean and the sum of their squared
        // distances from it. For n = 5 these are 2 and 10.
        const double mx = (nn - 1.0) / 2.0;
        const double sxx = nn * (nn * nn - 1.0) / 12.0;
        const double mean = n ? sy / nn : 0.0;
        // One sample has no slope, and sxx would be 0 there.
        const double slope = n > 1 ? (sxy - mx * sy) / sxx : 0.0;
        Gather_Trace& out = g.traces[u];
        out.offset = plan.offsets[u];
        out.first_time = plan.first_time[u];
        out.samples.resize(plan.count[u]);
        for (std::size_t m = 0; m < plan.count[u]; ++m) {
            const std::size_t at = plan.first[u] + m;
            // The line was fitted over the whole trace, so it is evaluated at the index in the
            // trace, not at the index in the window.
            out.samples[m] = static_cast<float>(whole[at] - (mean + slope * (static_cast<double>(at) - mx)));
        }
    }
    return g;
}

// Windows and bins come from the plan; changing them in the settings after planning has no effect
// on those passed here.
Dispersion_Image record_dispersion(const seg2record& record, const Dispersion_Plan& plan, const Dispersion_Settings& s) {
    return dispersion_image(dispersion_gather(record, plan), s, plan.bins);
}
