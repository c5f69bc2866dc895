#ifndef QUARRIX_ANALYSIS_SURVEY_RUN_H
#define QUARRIX_ANALYSIS_SURVEY_RUN_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "analysis/survey_checks.h"

class seg2record;

// Reads record `index` of the list whole into `record`; a record that cannot be read throws
// std::invalid_argument with its message. Lines for `warnings` are the reader's warnings
// (a record read leniently). Called on several threads at once, each with its own record.
using Survey_Reader =
    std::function<void(std::size_t index, seg2record& record, std::vector<std::string>& warnings)>;

// Told, one call at a time, that a thread has begun reading record `index` (the count-th
// record begun, of `total`).
using Survey_Progress = std::function<void(std::size_t count, std::size_t total, std::size_t index)>;

// Reads and checks every listed record once, in parallel on `threads` threads (0: one per
// core), each thread holding one record at a time, and compares them: the report in list order,
// the same whatever the number of threads. Notices of the record model go into each record's
// warnings.
Survey_Report run_survey(const std::vector<std::string>& files, const Survey_Reader& read, Delay_Reading delay,
                         const Survey_Progress& progress = nullptr, unsigned threads = 0);

#endif
