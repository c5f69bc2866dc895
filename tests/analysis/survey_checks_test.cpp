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
