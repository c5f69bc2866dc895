/*
 * Turns a parsed record into what a picture needs, in two independent steps. plot_record gathers
 * the title strings and each trace's time base and receiver position, but no amplitudes;
 * plot_samples fetches those one trace at a time, scaled by plot_factor. Nothing is kept between
 * calls.
 */
#include "plot/plot_input.h"

#include <cmath>

#include "seg2/seg2record.h"
#include "seg2/trace_parameters.h"

namespace {

std::string value_or_empty(const String_Block& strings, const char* keyword) {
    return strings.has(keyword) ? trim_blanks(strings.get_value(keyword), "b") : std::string();
}

// A keyword's value as a finite number, or `otherwise` when it is missing or not finite.
double number_or(const String_Block& strings, const char* keyword, double otherwise) {
    if (!strings.has(keyword)) return otherwise;
    const double value = value_as_double(strings.get_value(keyword));
    return std::isfinite(value) ? value : otherwise;
}

}  // namespace

Plot_Record plot_record(const seg2record& record, const std::string& name, Delay_Reading reading) {
    Plot_Record result;
    result.name = name;
    result.instrument = value_or_empty(record.strings, "INSTRUMENT");
    result.acquisition_date = value_or_empty(record.strings, "ACQUISITION_DATE");
    result.acquisition_time = value_or_empty(record.strings, "ACQUISITION_TIME");
    result.units = value_or_empty(record.strings, "UNITS");
    result.traces.reserve(record.traces.size());
    // Decided once from the whole record, so that every trace's delay is read the same way; any
    // reading other than `rule` skips the check.
    const bool pretrigger = reading == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);
    for (const Trace_Block& trace : record.traces) {
        Plot_Trace t;
        t.samples = trace.number_of_samples;
        const Sample_Time time = sample_time(trace, pretrigger);
        t.delay = time.first;
        t.interval = time.interval;
        // One trace read as pre-trigger is enough to set this for the record.
        result.pretrigger = result.pretrigger || time.pretrigger;
        if (trace.strings.has("RECEIVER_LOCATION")) {
            const std::vector<std::string> words = split_words(trace.strings.get_value("RECEIVER_LOCATION"));
            // A blank value yields no words, and front() on an empty vector is undefined.
            if (!words.empty()) {
                const double x = value_as_double(words.front());
                t.has_receiver_x = std::isfinite(x);
                t.receiver_x = t.has_receiver_x ? x : 0.0;
            }
        }
        result.traces.push_back(t);
    }
    return result;
}

double plot_factor(const Trace_Block& trace) {
    double factor = number_or(trace.strings, "DESCALING_FACTOR", 1.0);
    if (factor == 0.0) factor = 1.0;
    if (trace.strings.has("STACK")) {
        const std::uint32_t stack = value_as_count(trace.strings.get_value("STACK"));
        // Divides whatever factor stands by now: 0.5 with a stack of 4 gives 0.125, and a missing
        // factor with that stack 0.25.
        if (stack > 0) factor /= stack;
    }
    return factor;
}

void plot_samples(const Trace_Block& trace, std::vector<float>& out) {
    // Must come before the copy, which writes through a bare pointer; a vector reused from a
    // longer trace is cut to this one's length.
    out.resize(trace.number_of_samples);
    trace.copy_decoded_samples_as_float(out.data(), static_cast<float>(plot_factor(trace)));
}
