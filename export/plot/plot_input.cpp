/*
 * Gathers from a SEG-2 record what a plot needs: the texts of its heading, the timing and receiver
 * position of each trace, and the amplitudes. plot_record reads keywords and counts only, while
 * plot_samples fetches the amplitudes of one trace at a time into a buffer of the caller,
 * multiplied by plot_factor. shot_number stands apart and derives a number from the first source
 * that yields one. Missing or unusable keywords give empty text or neutral numbers here, not
 * errors.
 */
#include "export/plot/plot_input.h"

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

// A value that is a whole number (an optional sign and digits, blanks around it), as written.
bool whole_number_text(const std::string& value, std::string& number) {
    const std::string v = trim_blanks(value, "b");
    // Here i is the index of the first digit, so an empty value and a lone sign both end at i ==
    // v.size() and are refused.
    std::size_t i = v.size() > 0 && (v[0] == '-' || v[0] == '+') ? 1 : 0;
    if (i == v.size()) return false;
    for (std::size_t k = i; k < v.size(); ++k)
        if (v[k] < '0' || v[k] > '9') return false;
    const bool negative = v[0] == '-';
    while (i + 1 < v.size() && v[i] == '0') ++i;
    // Leading zeros go but the last digit stays, and a zero loses its sign: "-007" gives "-7",
    // "+5" gives "5" and "-0" gives "0".
    number = (negative && v.substr(i) != "0" ? "-" : "") + v.substr(i);
    return true;
}

}  // namespace

// The first trace's keyword wins over the file's, and the digits in the RAW_RECORD name are the
// last resort. A keyword that is present but not a whole number falls through to the next source;
// the result is empty when none fits.
std::string shot_number(const seg2record& record) {
    std::string number;
    const char keyword[] = "SHOT_SEQUENCE_NUMBER";
    if (!record.traces.empty() && record.traces[0].strings.has(keyword) &&
        whole_number_text(record.traces[0].strings.get_value(keyword), number))
        return number;
    if (record.strings.has(keyword) && whole_number_text(record.strings.get_value(keyword), number)) return number;
    if (record.strings.has("RAW_RECORD")) {
        std::string path = trim_blanks(record.strings.get_value("RAW_RECORD"), "b");
        const std::size_t slash = path.find_last_of("/\\:");
        if (slash != std::string::npos) path = path.substr(slash + 1);
        // The digits of the name before its ending, where it has some ("shot0017.sg2" is 17).
        const std::size_t dot = path.rfind('.');
        if (dot != std::string::npos && path.find_first_of("0123456789") < dot) path.resize(dot);
        // The last run of digits counts: "line2_shot0017" gives 17. Stripping the zeros stops at
        // the last digit, so "000" gives "0".
        const std::size_t last = path.find_last_of("0123456789");
        if (last != std::string::npos) {
            std::size_t first = last;
            while (first > 0 && path[first - 1] >= '0' && path[first - 1] <= '9') --first;
            while (first < last && path[first] == '0') ++first;
            return path.substr(first, last - first + 1);
        }
    }
    return std::string();
}

Plot_Record plot_record(const seg2record& record, const std::string& name, Delay_Reading reading) {
    Plot_Record result;
    result.name = name;
    result.instrument = value_or_empty(record.strings, "INSTRUMENT");
    result.acquisition_date = value_or_empty(record.strings, "ACQUISITION_DATE");
    result.acquisition_time = value_or_empty(record.strings, "ACQUISITION_TIME");
    result.units = value_or_empty(record.strings, "UNITS");
    result.traces.reserve(record.traces.size());
    // Decided once for the whole record, so that its traces are all timed by the same reading.
    const bool pretrigger = reading == Delay_Reading::rule && instrument_writes_pretrigger_delay(record);
    for (const Trace_Block& trace : record.traces) {
        Plot_Trace t;
        t.samples = trace.number_of_samples;
        const Sample_Time time = sample_time(trace, pretrigger);
        t.delay = time.first;
        t.interval = time.interval;
        // One trace timed as pretrigger is enough to mark the whole record.
        result.pretrigger = result.pretrigger || time.pretrigger;
        if (trace.strings.has("RECEIVER_LOCATION")) {
            const std::vector<std::string> words = split_words(trace.strings.get_value("RECEIVER_LOCATION"));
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
    // A factor of 0 would flatten the trace, so it counts as missing. With DESCALING_FACTOR 0.5
    // and STACK 4 the result is 0.125; a stack of 0 is skipped, which avoids a division by zero.
    if (factor == 0.0) factor = 1.0;
    if (trace.strings.has("STACK")) {
        const std::uint32_t stack = value_as_count(trace.strings.get_value("STACK"));
        if (stack > 0) factor /= stack;
    }
    return factor;
}

void plot_samples(const Trace_Block& trace, std::vector<float>& out) {
    out.resize(trace.number_of_samples);
    trace.copy_decoded_samples_as_float(out.data(), static_cast<float>(plot_factor(trace)));
}
