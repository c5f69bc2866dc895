#ifndef QUARRIX_ANALYSIS_SURVEY_CHECKS_H
#define QUARRIX_ANALYSIS_SURVEY_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ops/sample_time.h"
#include "seg2/trace_parameters.h"

class seg2record;

// The kinds of finding, in the order the reports list them. The first nine concern a record
// within the survey, the others a trace within its record.
enum class Finding_Kind {
    different_sample_interval,
    different_samples,
    different_traces,
    different_delay,
    duplicate_shot_number,
    duplicate_source_position,
    out_of_time_order,
    unreadable,
    trigger_time,
    dead_trace,
    clipped_trace,
    reversed_polarity,
    duplicate_channel,
    missing_receiver_position,
    repeated_receiver_position,
    noisy_trace,
};
constexpr std::size_t finding_kind_count = 16;
const char* finding_kind_name(Finding_Kind kind);

// What a finding measured, or its limit: nothing, a number (seconds, samples, traces, or the
// samples' own units for amplitudes), a whole number (a shot or channel number), a position,
// or a text (the message of a record that cannot be read).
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
    Finding_Kind kind;
    std::size_t record = 0;   // its place in the list
    std::size_t trace = 0;    // 1-based; 0 for a finding about the record
    Finding_Value value;
    Finding_Value threshold;
};

// The facts of one record for the report's table, and what the survey-level checks need.
struct Record_Facts {
    std::string file;                 // as listed
    bool readable = false;
    std::string message;              // why it cannot be read
    std::optional<long long> shot;    // by the field record number rule
    std::optional<std::string> date, time, instrument;  // ACQUISITION_DATE, _TIME, INSTRUMENT
    std::optional<Location> source;   // trace 1's SOURCE_LOCATION
    std::size_t traces = 0;
    std::uint32_t samples = 0;        // trace 1's
    std::optional<double> sample_interval;  // trace 1's, seconds
    double delay = 0.0;               // trace 1's first sample, seconds after the shot
    // The time at the source of the record's first-arrival curve, when it can be worked out.
    std::optional<double> trigger;
    double trigger_threshold = 0.0;
    std::vector<Finding> trace_findings;  // trace level, in trace order
    std::vector<std::string> warnings;    // of reading it, one line each
};

// The checks of one record whose samples are in memory: its facts and its trace-level
// findings, with first breaks picked by the picker's defaults (the delay read as given).
Record_Facts check_record(const seg2record& record, const std::string& file, std::size_t index,
                          Delay_Reading delay = Delay_Reading::rule);

// A record that could not be read.
Record_Facts unreadable_record(const std::string& file, std::size_t index, const std::string& message);

// The whole report: the records in list order, their findings (each record's survey-level
// findings, then its trace-level ones) and a count per kind.
struct Survey_Report {
    std::vector<Record_Facts> records;
    std::vector<Finding> findings;
    std::size_t counts[finding_kind_count] = {};
    std::size_t readable() const;
};

// Compares the records with each other (intervals, lengths, traces and delays against the
// majority; shot numbers and source positions that repeat; shots recorded before the shot
// before them, in shot number order when every timed record has a shot number of its own, else
// in list order) and gathers every finding.
Survey_Report survey_report(std::vector<Record_Facts> records);

// The time at the source of a shot's first-arrival curve, from picks along the spread:
// `position` the receivers' places along the line, `time` their picks. The branches either
// side of the apex (the earliest pick), each a line through up to 3 picks, meet at the
// source; with the apex at an end of the spread, the one branch is extrapolated to `source`
// only when it lies at or beyond that end. Nothing when the curve does not say.
std::optional<double> first_arrival_trigger(const std::vector<double>& position, const std::vector<double>& time,
                                            std::optional<double> source);

// Seconds since 1 January 1970 of a date and time as instruments write them (DD/MMM/YYYY,
// DD/MM/YYYY or DD/MM/YY, YYYY-MM-DD; HH:MM:SS with optional fraction), or nothing.
std::optional<double> acquisition_seconds(const std::string& date, const std::string& time);

#endif
