#ifndef QUARRIX_ANALYSIS_SURVEY_PARTS_H
#define QUARRIX_ANALYSIS_SURVEY_PARTS_H

// The survey's checks of the records taken together, each adding its findings to `out`
// (survey_checks.h tells which file holds which).

#include <vector>

#include "analysis/survey_checks.h"

// The median of the finite values (0 when there is none).
double median_of(std::vector<double> values);

// settings_changed, duplicate_shot_number, duplicate_source_position, out_of_time_order.
void settings_findings(const std::vector<Record_Facts>& records, std::vector<Finding>& out);

// trigger_time and source_position.
void line_findings(const std::vector<Record_Facts>& records, std::vector<Finding>& out);

// reversed_polarity and noisy_trace, one a channel.
void channel_findings(const std::vector<Record_Facts>& records, std::vector<Finding>& out);

#endif
