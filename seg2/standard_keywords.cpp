/*
 * Tells whether a keyword belongs to the standard ones of its block, and which listed keyword a
 * misspelt one was probably meant to be. The four functions at the end pair one of two fixed lists
 * with one of two templates: a plain prefix test, or a search that tries an exact match, then a
 * listed keyword with a short tail, then the smallest edit distance. The views returned point to
 * string literals, so they do not depend on the argument staying alive.
 */
#include "seg2/standard_keywords.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// The array size has to equal the number of names: a place left over would hold an empty view,
// which begins_with_listed would find at the front of every keyword.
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
    // A keyword shorter than the listed one is clipped, not read past its end, and so compares
    // unequal. Case counts here.
    for (const std::string_view listed : list)
        if (keyword.substr(0, listed.size()) == listed) return true;
    return false;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Insertions, deletions, changed characters and swaps of two neighbours, each one edit.
std::size_t edit_distance(const std::string& a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped cost 1 rather than 2: DEALY is one edit from DELAY.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

template <std::size_t N>
std::string_view keyword_meant(const std::array<std::string_view, N>& list, std::string_view keyword) {
    for (const std::string_view listed : list)
        if (keyword == listed) return {};
    // Long words are no slips of a listed keyword; their cost stays bounded.
    if (keyword.empty() || keyword.size() > 64) return {};
    std::string word(keyword);
    std::transform(word.begin(), word.end(), word.begin(), upper);
    std::string_view longest;
    for (const std::string_view listed : list) {
        if (word.compare(0, listed.size(), listed) != 0 || listed.size() <= longest.size()) continue;
        const std::string_view rest = std::string_view(word).substr(listed.size());
        const bool letters = rest.size() <= 2 && std::all_of(rest.begin(), rest.end(), is_letter);
        const bool punctuation = !rest.empty() && rest[0] != '_' && !is_letter(rest[0]) && !is_digit(rest[0]);
        // An empty rest means that only the case differs ("delay" for DELAY), as exact matches
        // have already returned.
        if (rest.empty() || letters || punctuation) longest = listed;
    }
    if (!longest.empty()) return longest;
    // Without this test NOTE2, one edit from NOTE, would be reported as a slip of it.
    if (begins_with_listed(list, keyword)) return {};
    std::string_view nearest;
    // One more than the largest distance allowed; on a tie the keyword listed first stays.
    std::size_t nearest_distance = 3;
    for (const std::string_view listed : list) {
        // DATE is two edits from DATUM, too many for a keyword this short.
        const std::size_t allowed = listed.size() <= 5 ? 1 : 2;
        const std::size_t distance = edit_distance(word, listed);
        if (distance <= allowed && distance < nearest_distance) {
            nearest = listed;
            nearest_distance = distance;
        }
    }
    return nearest;
}

}  // namespace

std::string_view file_descriptor_keyword_meant(std::string_view keyword) {
    return keyword_meant(file_descriptor_keywords, keyword);
}

std::string_view trace_keyword_meant(std::string_view keyword) { return keyword_meant(trace_keywords, keyword); }

bool is_file_descriptor_keyword(std::string_view keyword) {
    return begins_with_listed(file_descriptor_keywords, keyword);
}

bool is_trace_keyword(std::string_view keyword) { return begins_with_listed(trace_keywords, keyword); }
