#ifndef QUARRIX_ANALYSIS_SURVEY_CHECKS_H
#define QUARRIX_ANALYSIS_SURVEY_CHECKS_H

// The survey of a day's line: what each record holds (check_record, one record at a time) and
// the findings of the records taken together (survey_report). The checks live by concern in
//   survey_traces.cpp    a record's traces: dead, clipped, bad samples, channels, positions,
//                        and what the channel findings need of each trace;
//   survey_settings.cpp  the records against each other: acquisition settings, repeated shot
//                        numbers and source positions, time order;
//   survey_line.cpp      the line's first arrivals: trigger times and source positions;
//   survey_channels.cpp  channels reversed or noisy across the shots;
//   arrival_curve.cpp    one shot's first-arrival curve: its apex and its time at the source;
//   acquisition_time.cpp dates and times as instruments write them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ops/sample_time.h"
#include "seg2/trace_parameters.h"

class seg2record;

// The kinds of finding, in the order the reports list them: those about the line's records
// first, then those about a record's traces, then those about a channel across the shots.
enum class Finding_Kind {
    unreadable,
    settings_changed,
    duplicate_shot_number,
    duplicate_source_position,
    out_of_time_order,
    trigger_time,
    source_position,
    missing_receiver_position,
    dead_trace,
    clipped_trace,
    bad_samples,
    duplicate_channel,
    repeated_receiver_position,
    reversed_polarity,
    noisy_trace,
};
constexpr std::size_t finding_kind_count = 15;
const char* finding_kind_name(Finding_Kind kind);

// What a finding measured, or its limit: nothing, a number (seconds, samples, or the samples'
// own units for amplitudes), a whole number (a count, a shot or channel number), a position,
// or a text (a keyword's value as written, the message of a record that cannot be read).
struct Finding_Value {
    enum class Type { none, number, whole, position, text } type = Type::none;
    double number = 0.0;
    long long whole = 0;
    Location position;
    std::string text;

    static Finding_Value of(double v) { Finding_Value f; f.type = Type::number; f.number = v; return f; }
    static Finding_Value of_whole(long long v) { Finding_Value f; f.type = Type::whole; f.whole = v; return f; }
    static Finding_Value of(const Location& v) { Finding_Value f; f.type = Type::position; f.position = v; return f; }
    static Finding_Value of(std::string v) { Finding_Value f; f.type = Type::text; f.text = std::move(v); return f; }
};

struct Finding {
    static constexpr std::size_t no_record = static_cast<std::size_t>(-1);
    Finding_Kind kind;
    std::size_t record = 0;   // its place in the list; no_record for a channel finding
    std::size_t trace = 0;    // 1-based; 0 for a finding about a record or a channel
    std::optional<long long> channel;  // a channel finding's channel
    std::string keyword;      // settings_changed: the setting that differs
    Finding_Value value;
    Finding_Value threshold;
    // For the text report: a noise finding's typical multiple of the median.
    double measure = 0.0;
};

// One trace as the line checks need it.
struct Trace_Evidence {
    std::optional<Location> receiver;   // RECEIVER_LOCATION
    long long channel = 0;              // CHANNEL_NUMBER, else the trace number
    bool live = false;                  // neither dead nor holding bad samples
    bool picked = false;
    double pick = 0.0;                  // its first break, seconds after the shot
    // Judged for the channel findings: far enough from the source (or no positions).
    bool judged = false;
    bool reversed = false;              // against both live neighbours
    double noise_ratio = 0.0;           // its noise over the median of the other channels'
};

// The acquisition settings compared across the line, in this order: SAMPLE_INTERVAL, the
// number of samples, DELAY, STACK, FIXED_GAIN, LOW_CUT_FILTER, HIGH_CUT_FILTER,
// NOTCH_FREQUENCY, ALIAS_FILTER, the number of traces.
constexpr std::size_t setting_count = 10;
extern const char* const setting_names[setting_count];

// The facts of one record for the report's table, and what the line checks need.
struct Record_Facts {
    std::string file;                 // as listed
    bool readable = false;
    std::string message;              // why it cannot be read
    std::optional<long long> shot;    // by the field record number rule
    std::optional<std::string> date, time, instrument;  // ACQUISITION_DATE, _TIME, INSTRUMENT
    std::optional<Location> source;   // trace 1's SOURCE_LOCATION
    std::string unit;                 // "m", "ft" by UNITS, else empty
    std::size_t traces = 0;
    std::uint32_t samples = 0;        // trace 1's
    std::optional<double> sample_interval;  // trace 1's, seconds
    double delay = 0.0;               // trace 1's first sample, seconds after the shot
    // The settings' texts as written (trace 1's keyword, else the record's), none when missing.
    std::optional<std::string> settings[setting_count];
    std::vector<Trace_Evidence> evidence;  // one per trace
    std::vector<Finding> trace_findings;  // trace level, in trace order
    std::vector<std::string> warnings;    // of reading it, one line each
};

// The checks of one record whose samples are in memory: its facts and its trace-level
// findings, with first breaks picked by the picker's defaults (the delay read as given).
Record_Facts check_record(const seg2record& record, const std::string& file, std::size_t index,
                          Delay_Reading delay = Delay_Reading::rule);

// A record that could not be read.
Record_Facts unreadable_record(const std::string& file, std::size_t index, const std::string& message);

// The whole report: the records in list order, their findings by kind (in the order of
// Finding_Kind, then by record, trace and channel) and a count per kind.
struct Survey_Report {
    std::vector<Record_Facts> records;
    std::vector<Finding> findings;
    std::size_t counts[finding_kind_count] = {};
    std::size_t readable() const;
    std::size_t traces() const;
};

// Compares the records with each other and gathers every finding.
Survey_Report survey_report(std::vector<Record_Facts> records);

// The thresholds of the checks.
namespace survey_limits {
// A trace is dead below this fraction of the record's median RMS, noisy above this multiple of
// the median noise of the other channels, clipped from this many samples in a row at its
// largest magnitude.
constexpr double dead_fraction = 1e-3;
constexpr double noise_multiple = 10.0;
constexpr std::size_t clip_run = 5;
// A trace is judged for the channel findings when it lies more than this fraction of the
// spread's length, and at least this far, from the source.
constexpr double judged_spread_fraction = 0.10;
constexpr double judged_distance = 5.0;
// The trigger of a shot of a line may be off by this much, or this many samples, whichever is
// more; that of a shot judged alone by its curve's time at the source, by the second pair.
constexpr double line_trigger_seconds = 0.005;
constexpr double line_trigger_samples = 10.0;
constexpr double record_trigger_seconds = 0.010;
constexpr double record_trigger_samples = 20.0;
// The apex of a shot's arrivals may lie this many receiver spacings from its recorded source.
constexpr double source_spacings = 2.0;
}  // namespace survey_limits

// Seconds since 1 January 1970 of a date and time as instruments write them (DD/MMM/YYYY,
// DD/MM/YYYY or DD/MM/YY, YYYY-MM-DD; HH:MM:SS with optional fraction), or nothing.
std::optional<double> acquisition_seconds(const std::string& date, const std::string& time);

#endif
