#ifndef QUARRIX_FORMATS_SURVEY_REPORT_H
#define QUARRIX_FORMATS_SURVEY_REPORT_H

// The survey report in its three forms, all made from one Survey_Report:
//   text: "Summary:" and its lines (the records and traces read, then "KIND COUNT" for each
//         kind found, or "no findings"), a blank line, "Findings:" and one line a finding, by
//         kind ("KIND FILE[ trace N]: WORDS" for a record's, "KIND channel C: WORDS" for a
//         channel's; numbers to 4 significant digits with their units), a blank line, then the
//         record table: a header line and one aligned line per record. Every text copied from a
//         record (file names, keyword values, messages) stands on one line, its control
//         characters written as JSON writes them (\n, \u0001);
//   JSON: {"records": [{"file", "shot", "date", "time", "source", "traces", "samples",
//         "sample_interval", "delay", "instrument"}, ...], "findings": [{"kind", "file",
//         "trace", "channel", "value", "threshold"}, ...], "summary": {KIND: COUNT, ...}},
//         every kind in the summary; a finding's "file" and "trace" null for a channel's,
//         "trace" and "channel" null for a record's; settings_changed adds "keyword" and gives
//         its values as the texts written; numbers in full (times to the nanosecond), seconds
//         and the record's units; null where a record lacks a fact;
//   CSV:  the record table, a header line and one line per record.

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/survey_checks.h"

enum class Survey_Form { text, json, csv };

// The form a report file's name asks for by its ending (.txt, .json, .csv, any case).
bool survey_form_of(const std::string& name, Survey_Form& form);

nlohmann::ordered_json survey_json(const Survey_Report& report);

void write_survey_report(std::ostream& out, const Survey_Report& report, Survey_Form form);

// A number as the reports write it: the shortest text that reads back as the same double.
std::string report_number(double value);

#endif
