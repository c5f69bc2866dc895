// The parts of the survey checks that need no record: the trigger from picks along a line, and
// acquisition times as instruments write them.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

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

TEST(FirstArrivalTrigger, BranchesMeetAtTheSource) {
    std::vector<double> x, t;
    const struct {
        double source, late;
    } cases[] = {{11.0, 0.0}, {11.0, 0.02}, {11.0, -0.015}, {14.0, 0.03}, {7.5, 0.0}};
    for (const auto& c : cases) {
        shot(c.source, c.late, 0.0, 12, x, t);
        const std::optional<double> at = first_arrival_trigger(x, t, std::nullopt);
        ASSERT_TRUE(at.has_value()) << c.source;
        EXPECT_NEAR(*at, -c.late, 1e-9) << c.source;
    }
    // The receivers in any order along the line.
    shot(11.0, 0.02, 0.0, 12, x, t);
    std::reverse(x.begin(), x.end());
    std::reverse(t.begin(), t.end());
    EXPECT_NEAR(*first_arrival_trigger(x, t, std::nullopt), -0.02, 1e-9);
}

TEST(FirstArrivalTrigger, OffEndShotsNeedTheirSourceBeyondTheEnd) {
    std::vector<double> x, t;
    shot(-10.0, 0.025, 0.0, 12, x, t);
    EXPECT_NEAR(*first_arrival_trigger(x, t, -10.0), -0.025, 1e-9);
    EXPECT_NEAR(*first_arrival_trigger(x, t, 0.0), 0.02 - 0.025, 1e-9);  // at the end itself
    EXPECT_FALSE(first_arrival_trigger(x, t, std::nullopt).has_value());  // no position
    EXPECT_FALSE(first_arrival_trigger(x, t, 9.0).has_value());          // contradicts the apex
    // The far end: the apex at the last receiver.
    shot(40.0, -0.01, 0.0, 12, x, t);
    EXPECT_NEAR(*first_arrival_trigger(x, t, 40.0), 0.01, 1e-9);
    EXPECT_FALSE(first_arrival_trigger(x, t, 5.0).has_value());
}

TEST(FirstArrivalTrigger, CurvesThatSayNothing) {
    EXPECT_FALSE(first_arrival_trigger({5.0}, {0.01}, 0.0).has_value());
    // Arrivals that come earlier away from the apex on one side are no traveltime curve.
    EXPECT_FALSE(first_arrival_trigger({0, 2, 4, 6, 8}, {0.001, 0.003, 0.0005, 0.004, 0.008}, std::nullopt)
                     .has_value());
    // Nor are arrivals all at one time.
    EXPECT_FALSE(first_arrival_trigger({0, 2, 4, 6}, {0.01, 0.01, 0.01, 0.01}, -5.0).has_value());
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
