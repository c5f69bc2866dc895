#include "seg2/standard_keywords.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 13> file_descriptor_keywords = {
    "ACQUISITION_DATE", "ACQUISITION_TIME", "CLIENT",          "COMPANY",         "GENERAL_CONSTANT",
    "INSTRUMENT",       "JOB_ID",           "OBSERVER",        "PROCESSING_DATE", "PROCESSING_TIME",
    "TRACE_SORT",       "UNITS",            "NOTE",
};

constexpr std::array<std::string_view, 36> trace_keywords = {
    "ALIAS_FILTER",
    "AMPLITUDE_RECOVERY",
    "BAND_REJECT_FILTER",
    "CDP_NUMBER",
    "CDP_TRACE",
    "CHANNEL_NUMBER",
    "DATUM",
    "DELAY",
    "DESCALING_FACTOR",
    "DIGITAL_BAND_REJECT_FILTER",
    "DIGITAL_HIGH_CUT_FILTER",
    "DIGITAL_LOW_CUT_FILTER",
    "END_OF_GROUP",
    "FIXED_GAIN",
    "HIGH_CUT_FILTER",
    "LINE_ID",
    "LOW_CUT_FILTER",
    "NOTCH_FREQUENCY",
    "POLARITY",
    "RAW_RECORD",
    "RECEIVER",
    "RECEIVER_GEOMETRY",
    "RECEIVER_LOCATION",
    "RECEIVER_SPECS",
    "RECEIVER_STATION_NUMBER",
    "SAMPLE_INTERVAL",
    "SHOT_SEQUENCE_NUMBER",
    "SKEW",
    "SOURCE",
    "SOURCE_GEOMETRY",
    "SOURCE_LOCATION",
    "SOURCE_STATION_NUMBER",
    "STACK",
    "STACK_CORRECTIONS",
    "TRACE_TYPE",
    "NOTE",
};

template <std::size_t N>
bool begins_with_listed(const std::array<std::string_view, N>& list, std::string_view keyword) {
    for (const std::string_view listed : list)
        if (keyword.substr(0, listed.size()) == listed) return true;
    return false;
}

}  // namespace

bool is_file_descriptor_keyword(std::string_view keyword) {
    return begins_with_listed(file_descriptor_keywords, keyword);
}

bool is_trace_keyword(std::string_view keyword) { return begins_with_listed(trace_keywords, keyword); }
