#ifndef QUARRIX_FORMATS_SURVEY_REPORT_H
#define QUARRIX_FORMATS_SURVEY_REPORT_H

// The survey report in its three forms, all made from one Survey_Report:
//   text: a header line and one aligned line per record, a blank line, "Findings:" and one
//         line per finding ("KIND FILE trace N: VALUE (threshold T)", no "trace N" for a
//         finding about a record), a blank line, "Summary:" and one "KIND COUNT" line per kind
//         found, or "Summary: no findings";
//   JSON: {"records": [{"file", "shot", "date", "time", "source", "traces", "samples",
//         "sample_interval", "delay", "instrument"}, ...], "findings": [{"kind", "file",
//         "trace", "value", "threshold"}, ...], "summary": {KIND: COUNT, ...}}, every kind in
//         the summary, null where a record lacks a fact or a finding has no trace, value or
//         threshold;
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
