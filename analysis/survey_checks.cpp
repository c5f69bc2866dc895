// The survey report: every check's findings, by kind.
#include "analysis/survey_checks.h"

#include <algorithm>
#include <tuple>

#include "analysis/survey_parts.h"

namespace {

// Indexed by the value of Finding_Kind, so the order here must stay that of the enum; an entry
// left out would shift the names after it and leave a null pointer at the end.
constexpr const char* kind_names[finding_kind_count] = {
    "unreadable",        "settings_changed",   "duplicate_shot_number",      "duplicate_source_position",
    "out_of_time_order", "trigger_time",       "source_position",            "missing_receiver_position",
    "dead_trace",        "clipped_trace",      "bad_samples",                "duplicate_channel",
    "repeated_receiver_position", "reversed_polarity", "noisy_trace",
};

}  // namespace

// The order is also the sort order of settings findings, which survey_report matches to these
// names by their text.
const char* const setting_names[setting_count] = {
    "SAMPLE_INTERVAL", "number of samples", "DELAY",          "STACK",        "FIXED_GAIN",
    "LOW_CUT_FILTER",  "HIGH_CUT_FILTER",   "NOTCH_FREQUENCY", "ALIAS_FILTER", "number of traces",
};

const char* finding_kind_name(Finding_Kind kind) { return kind_names[static_cast<std::size_t>(kind)]; }

std::size_t Survey_Report::readable() const {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [](const Record_Facts& r) { return r.readable; }));
}

std::size_t Survey_Report::traces() const {
    std::size_t n = 0;
    for (const Record_Facts& r : records) n += r.readable ? r.traces : 0;
    return n;
}

Survey_Report survey_report(std::vector<Record_Facts> records) {
    Survey_Report report;
    std::vector<Finding>& all = report.findings;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!records[i].readable)
            all.push_back(Finding{Finding_Kind::unreadable, i, 0, std::nullopt, std::string(),
                                  Finding_Value::of(records[i].message), {}});
    settings_findings(records, all);
    line_findings(records, all);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The place in the list is set here, whatever the finding held before; the findings are
        // moved out, so the emptied ones are cleared below.
        for (Finding& finding : records[i].trace_findings) {
            finding.record = i;
            all.push_back(std::move(finding));
        }
        records[i].trace_findings.clear();
    }
    channel_findings(records, all);
    // By kind, then by record (settings in their order), trace and channel.
    auto setting_rank = [](const Finding& f) {
        for (std::size_t k = 0; k < setting_count; ++k)
            if (f.keyword == setting_names[k]) return k;
        // A finding whose keyword is no setting ranks after them all; a changed DELAY (2) comes
        // before a changed STACK (3) of the same record.
        return setting_count;
    };
    // Channel findings carry no_record, the largest index, so within a kind they would follow
    // those of any record; findings equal in the whole key keep the order they were gathered in.
    std::stable_sort(all.begin(), all.end(), [&](const Finding& a, const Finding& b) {
        return std::make_tuple(a.kind, a.record, a.trace, a.channel.value_or(0), setting_rank(a)) <
               std::make_tuple(b.kind, b.record, b.trace, b.channel.value_or(0), setting_rank(b));
    });
    for (const Finding& finding : all) ++report.counts[static_cast<std::size_t>(finding.kind)];
    // Moved only now, since the checks above read the records and the findings' indices refer to
    // this same order.
    report.records = std::move(records);
    return report;
}
