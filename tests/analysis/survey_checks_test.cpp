// The parts of the survey checks that need no record: a shot's arrival curve, and
// acquisition times as instruments write them.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/arrival_curve.h"
#include "analysis/survey_checks.h"

namespace {

// Picks of a direct wave at 500 m/s from a source at `source`, the trigger `late` seconds late
// (the arrivals earlier by that much), receivers every 2 m from `first`.
void shot(double source, double late, double first, int count, std::vector<double>& x, std::vector<double>& t) {
    x.clear();
    t.clear();
    for (int i = 0; i < count; ++i) {
        x.push_back(first + 2.0 * i);
        t.push_back(std::fabs(x.back() - source) / 500.0 - late);
    }
}

TEST(ArrivalApex, BranchesMeetAtTheSource) {
    std::vector<double> x, t;
    const struct {
        double source, late;
    } cases[] = {{11.0, 0.0}, {11.0, 0.02}, {11.0, -0.015}, {14.0, 0.03}, {7.5, 0.0}, {4.5, 0.01}};
    for (const auto& c : cases) {
        shot(c.source, c.late, 0.0, 12, x, t);
        const std::optional<Arrival_Apex> apex = arrival_apex(x, t);
        ASSERT_TRUE(apex.has_value()) << c.source;
        EXPECT_NEAR(apex->time, -c.late, 1e-9) << c.source;
        EXPECT_NEAR(apex->position, c.source, 1e-9) << c.source;
    }
    // The receivers in any order along the line.
    shot(11.0, 0.02, 0.0, 12, x, t);
    std::reverse(x.begin(), x.end());
    std::reverse(t.begin(), t.end());
    EXPECT_NEAR(arrival_apex(x, t)->time, -0.02, 1e-9);
}

// Each branch needs two picks besides the apex: a shot off the end, at the end, or next to the
// end has no apex, and so no time at its source.
TEST(ArrivalApex, NoneOffTheEnd) {
    std::vector<double> x, t;
    for (const double source : {-10.0, 0.0, 1.0, 2.5, 19.5, 22.0, 40.0}) {
        shot(source, 0.0, 0.0, 12, x, t);
        EXPECT_FALSE(arrival_apex(x, t).has_value()) << source;
    }
    shot(5.0, 0.0, 0.0, 12, x, t);
    EXPECT_TRUE(arrival_apex(x, t).has_value());
}

TEST(ArrivalApex, CurvesThatSayNothing) {
    EXPECT_FALSE(arrival_apex({5.0}, {0.01}).has_value());
    // Arrivals that come earlier away from the apex on one side are no traveltime curve.
    EXPECT_FALSE(arrival_apex({0, 2, 4, 6, 8, 10}, {0.004, 0.003, 0.0005, 0.004, 0.0035, 0.002}).has_value());
    // Nor are arrivals all at one time, nor times that are not numbers.
    EXPECT_FALSE(arrival_apex({0, 2, 4, 6, 8}, {0.01, 0.01, 0.01, 0.01, 0.01}).has_value());
    const double nan = std::nan("");
    EXPECT_FALSE(arrival_apex({0, 2, 4, 6, 8}, {0.008, 0.004, nan, 0.004, 0.008}).has_value());
}

TEST(AcquisitionSeconds, DatesAsInstrumentsWriteThem) {
    const double base = *acquisition_seconds("07/MAR/2018", "03:12:45");
    EXPECT_EQ(base, 1520392365.0);
    EXPECT_EQ(*acquisition_seconds("7/mar/2018", " 3:12:45"), base);
    EXPECT_EQ(*acquisition_seconds("07/03/2018", "03:12:45"), base);
    EXPECT_EQ(*acquisition_seconds("07/03/18", "03:12:45"), base);
    EXPECT_EQ(*acquisition_seconds("2018-03-07", "03:12:45.5"), base + 0.5);
    EXPECT_EQ(*acquisition_seconds("07/MAR/2018", "03:12"), base - 45);
    for (const char* date : {"", "07/XYZ/2018", "32/03/2018", "07/13/2018", "yesterday"})
        EXPECT_FALSE(acquisition_seconds(date, "03:12:45").has_value()) << date;
    EXPECT_FALSE(acquisition_seconds("07/03/2018", "noon").has_value());
}

}  // namespace

namespace {

Record_Facts facts(const std::string& file, const char* stack, const char* time) {
    Record_Facts r;
    r.file = file;
    r.readable = true;
    r.traces = 2;
    r.samples = 100;
    r.date = "21/DEC/2026";
    r.time = time;
    r.settings[3] = std::string(stack);
    r.settings[setting_count - 1] = "2";
    return r;
}

std::vector<std::string> found(const Survey_Report& report) {
    std::vector<std::string> out;
    for (const Finding& f : report.findings) {
        std::string s = finding_kind_name(f.kind);
        if (f.record < report.records.size()) s += " " + report.records[f.record].file;
        if (!f.keyword.empty()) s += " " + f.keyword + " " + f.value.text + "/" + f.threshold.text;
        if (f.channel) s += " channel " + std::to_string(*f.channel);
        out.push_back(s);
    }
    return out;
}

// The majority's setting: the value most records share, the earliest in the list among values
// shared by as many; settings compared by what they mean ("15" and "15.0" are one STACK).
TEST(SettingsChanged, MajorityAndTies) {
    const struct {
        std::vector<const char*> stacks;
        std::vector<std::string> findings;
    } cases[] = {
        {{"15", "15", "8"}, {"settings_changed c STACK 8/15"}},
        {{"8", "15", "15"}, {"settings_changed a STACK 8/15"}},
        {{"15", "8"}, {"settings_changed b STACK 8/15"}},           // a tie: the first record's
        {{"8", "15"}, {"settings_changed b STACK 15/8"}},
        {{"15", "8", "8", "15"}, {"settings_changed b STACK 8/15", "settings_changed c STACK 8/15"}},
        {{"15", "15.0", " 15 "}, {}},
    };
    for (const auto& c : cases) {
        std::vector<Record_Facts> records;
        const char* times[] = {"10:00:00", "10:01:00", "10:02:00", "10:03:00"};
        for (std::size_t i = 0; i < c.stacks.size(); ++i)
            records.push_back(facts(std::string(1, static_cast<char>('a' + i)), c.stacks[i], times[i]));
        EXPECT_EQ(found(survey_report(records)), c.findings) << c.stacks.size() << c.stacks[0];
    }
    // A setting one record lacks differs too: its value is none.
    std::vector<Record_Facts> records = {facts("a", "15", "10:00:00"), facts("b", "15", "10:01:00"),
                                         facts("c", "15", "10:02:00")};
    records[2].settings[3].reset();
    const Survey_Report report = survey_report(records);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].value.type, Finding_Value::Type::none);
    EXPECT_EQ(report.findings[0].threshold.text, "15");
}

// Shots at the same second are in order; one a second before the shot before it is not.
TEST(TimeOrder, EqualTimesAreInOrder) {
    std::vector<Record_Facts> records = {facts("a", "1", "10:00:00"), facts("b", "1", "10:00:00"),
                                         facts("c", "1", "10:00:01")};
    EXPECT_EQ(found(survey_report(records)), std::vector<std::string>{});
    records[2].time = "09:59:59";
    EXPECT_EQ(found(survey_report(records)), std::vector<std::string>{"out_of_time_order c"});
}

// A channel is reported when it is reversed, or noisier than 10 times the other channels'
// median, in at least half of the shots that judge it.
TEST(ChannelFindings, HalfTheJudgedShots) {
    const struct {
        std::vector<int> reversed;  // per shot: 1 reversed, 0 not, -1 not judged
        bool finding;
    } cases[] = {
        {{1, 1, 0, 0}, true}, {{1, 0, 0, 0}, false}, {{1, 1, 0, 0, 0}, false},
        {{1, -1, -1, 0}, true}, {{-1, -1, -1}, false}, {{1}, true},
    };
    for (const auto& c : cases) {
        std::vector<Record_Facts> records;
        for (std::size_t i = 0; i < c.reversed.size(); ++i) {
            Record_Facts r = facts("s" + std::to_string(i), "1", "10:00:00");
            r.evidence.resize(2);
            for (Trace_Evidence& e : r.evidence) {
                e.live = true;
                e.judged = true;
            }
            r.evidence[1].channel = 7;
            r.evidence[1].judged = c.reversed[i] >= 0;
            r.evidence[1].reversed = c.reversed[i] == 1;
            records.push_back(r);
        }
        const std::vector<std::string> got = found(survey_report(records));
        EXPECT_EQ(got, c.finding ? std::vector<std::string>{"reversed_polarity channel 7"} : std::vector<std::string>{})
            << c.reversed.size();
    }
    // Noise the same way: in at least half of the judged shots (a shot that does not judge the
    // channel does not count).
    const struct {
        std::vector<double> ratios;  // per shot; a negative ratio: not judged
        bool finding;
    } noisy_cases[] = {
        {{15, 0}, true}, {{15, 0, 0}, false}, {{15, 15, 0, 0}, true}, {{15, -1, 0}, true}, {{0, 15, 15}, true},
    };
    for (const auto& c : noisy_cases) {
        std::vector<Record_Facts> records;
        for (std::size_t i = 0; i < c.ratios.size(); ++i) {
            Record_Facts r = facts("s" + std::to_string(i), "1", "10:00:00");
            r.evidence.resize(1);
            r.evidence[0].live = true;
            r.evidence[0].judged = c.ratios[i] >= 0;
            r.evidence[0].channel = 5;
            r.evidence[0].noise_ratio = c.ratios[i];
            records.push_back(r);
        }
        EXPECT_EQ(found(survey_report(records)),
                  c.finding ? std::vector<std::string>{"noisy_trace channel 5"} : std::vector<std::string>{})
            << c.ratios.size() << " " << c.ratios[0];
    }
    // Noise: above 10 times, not at 10 times.
    for (const double ratio : {10.5, 10.0}) {
        std::vector<Record_Facts> records = {facts("a", "1", "10:00:00")};
        records[0].evidence.resize(1);
        records[0].evidence[0].live = records[0].evidence[0].judged = true;
        records[0].evidence[0].channel = 3;
        records[0].evidence[0].noise_ratio = ratio;
        const Survey_Report report = survey_report(records);
        EXPECT_EQ(found(report), ratio > 10 ? std::vector<std::string>{"noisy_trace channel 3"} : std::vector<std::string>{});
    }
}

}  // namespace
