// The records of a line against each other: acquisition settings that differ from the
// majority's, shot numbers and source positions that repeat, shots recorded before the shot
// before them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "analysis/survey_parts.h"
#include "ops/number_text.h"

namespace {

bool same_location(const Location& a, const Location& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// What a setting's text means, for comparing: its words, each word that reads wholly as a number
// by that number ("0.000" and "0" are one DELAY), the others in capitals; a missing setting is
// none of these.
std::string setting_key(const std::optional<std::string>& text) {
    if (!text) return std::string(1, '\0');
    std::string key, word;
    auto flush = [&] {
        if (word.empty()) return;
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (*end == '\0' && std::isfinite(v)) {
            key += number_text(v);
        } else {
            for (char c : word) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        key += ' ';
        word.clear();
    };
    for (char c : *text) {
        if (static_cast<unsigned char>(c) <= 0x20) flush();
        else word += c;
    }
    flush();
    return key;
}

Finding_Value text_value(const std::optional<std::string>& text) {
    return text ? Finding_Value::of(*text) : Finding_Value();
}

// Each setting against the majority of the readable records: the value most records share,
// the earliest in the list among values shared by as many. A setting no record has is no
// finding.
void settings_changed(const std::vector<Record_Facts>& records, std::vector<Finding>& out) {
    for (std::size_t k = 0; k < setting_count; ++k) {
        struct Group {
            std::string key;
            std::size_t count = 0;
            std::size_t first = 0;
        };
        std::vector<Group> groups;  // in order of first appearance
        bool any = false;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Record_Facts& r = records[i];
            if (!r.readable || (r.traces == 0 && k + 1 < setting_count)) continue;
            any = any || r.settings[k].has_value();
            const std::string key = setting_key(r.settings[k]);
            auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
            if (it == groups.end()) groups.push_back(Group{key, 1, i});
            else ++it->count;
        }
        if (!any || groups.size() < 2) continue;
        const Group& majority = *std::max_element(groups.begin(), groups.end(),
                                                  [](const Group& a, const Group& b) { return a.count < b.count; });
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Record_Facts& r = records[i];
            if (!r.readable || (r.traces == 0 && k + 1 < setting_count)) continue;
            if (setting_key(r.settings[k]) == majority.key) continue;
            Finding f{Finding_Kind::settings_changed, i, 0, std::nullopt, setting_names[k],
                      text_value(r.settings[k]), text_value(records[majority.first].settings[k])};
            out.push_back(std::move(f));
        }
    }
}

}  // namespace

void settings_findings(const std::vector<Record_Facts>& records, std::vector<Finding>& out) {
    settings_changed(records, out);

    std::map<long long, std::vector<std::size_t>> shots;
    std::vector<std::pair<Location, std::vector<std::size_t>>> sources;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record_Facts& r = records[i];
        if (!r.readable) continue;
        if (r.shot) shots[*r.shot].push_back(i);
        if (r.source) {
            auto it = std::find_if(sources.begin(), sources.end(),
                                   [&](const auto& s) { return same_location(s.first, *r.source); });
            if (it == sources.end()) sources.emplace_back(*r.source, std::vector<std::size_t>{i});
            else it->second.push_back(i);
        }
    }
    for (const auto& s : shots)
        if (s.second.size() > 1)
            for (std::size_t i : s.second)
                out.push_back(Finding{Finding_Kind::duplicate_shot_number, i, 0, std::nullopt, std::string(),
                                      Finding_Value::of_whole(s.first), {}});
    for (const auto& s : sources)
        if (s.second.size() > 1)
            for (std::size_t i : s.second)
                out.push_back(Finding{Finding_Kind::duplicate_source_position, i, 0, std::nullopt, std::string(),
                                      Finding_Value::of(s.first), {}});

    // Time order: by shot number when every timed record has a shot number of its own, else in
    // list order. Two shots at the same second are in order.
    std::vector<std::pair<std::size_t, double>> timed;
    bool all_numbered = true;
    std::set<long long> numbers;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record_Facts& r = records[i];
        if (!r.readable || !r.date || !r.time) continue;
        if (const std::optional<double> t = acquisition_seconds(*r.date, *r.time)) {
            timed.emplace_back(i, *t);
            all_numbered = all_numbered && r.shot.has_value() && numbers.insert(*r.shot).second;
        }
    }
    if (all_numbered)
        std::stable_sort(timed.begin(), timed.end(),
                         [&](const auto& a, const auto& b) { return *records[a.first].shot < *records[b.first].shot; });
    for (std::size_t k = 1; k < timed.size(); ++k)
        if (timed[k].second < timed[k - 1].second)
            out.push_back(Finding{Finding_Kind::out_of_time_order, timed[k].first, 0, std::nullopt, std::string(),
                                  Finding_Value::of(timed[k].second - timed[k - 1].second), Finding_Value::of(0.0)});
}
