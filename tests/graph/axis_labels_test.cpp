#include "graph/axis_labels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/cp437.hpp"

using namespace graph;

namespace {

const std::string micro(std::string_view("µ"_cp));

TEST(AxisLabels, EngineeringNotation) {
    const std::pair<Real, std::string> cases[] = {
        {0, "0"},         {10, "10"},          {100, "100"},       {1000, "1k"},      {10000, "10k"},
        {2.5e6L, "2.5M"}, {-20, "-20"},        {0.5L, "500m"},     {1e-3L, "1m"},     {1e-6L, "1" + micro},
        {250e-6L, "250" + micro},               {1.2e-9L, "1.2n"},  {999.96L, "1k"},   {1e12L, "1T"},
        {1e-15L, "1f"},   {1e15L, "1e+15"},    {-1e-17L, "-1e-17"}, {0.30000000000000004L, "300m"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(engineeringText(v), text) << double(v);
}

TEST(AxisLabels, OnePrefixForAWholeAxis) {
    EXPECT_EQ(engineeringPower(7.5L), 0);
    EXPECT_EQ(engineeringPower(250e-6L), -6);
    EXPECT_EQ(engineeringPower(999.99L), 3);  // rounds to 1k
    EXPECT_EQ(engineeringTextAt(0.5L, 0), "0.5");
    EXPECT_EQ(engineeringTextAt(2000, 3), "2k");
    // As many digits as tell the values apart.
    EXPECT_EQ(digitsToTellApart({1e6L, 1e6L + 0.1L, 1e6L + 0.2L}), 9);
    EXPECT_EQ(engineeringTextAt(1e6L + 0.1L, 6, 9), "1.0000001M");
    EXPECT_EQ(engineeringText(1e6L + 0.1L, 9), "1.0000001M");
    EXPECT_EQ(digitsToTellApart({-60, -50, -40}), 3);
    EXPECT_EQ(digitsToTellApart({1}), 3);
    EXPECT_EQ(digitsToTellApart({1, 10, 100, 1e3L, 1e4L, 1e5L, 1e6L}), 3);  // decades
    EXPECT_EQ(digitsToTellApart({999, 999.5L, 1000, 1000.5L}), 5);
    EXPECT_EQ(engineeringText(250e-6L, -6, "s"), "250 " + micro + "s");
    EXPECT_EQ(engineeringText(0, -9, "s"), "0 ns");
    EXPECT_EQ(engineeringText(1e-20L, -21, "s"), "1e-20 s");  // beyond the prefixes: none
}

// Ticks that fit when no two come closer than a given share of the axis (as a text
// of fixed width would), on a logarithmic axis measured in decades.
TicksFit apartInDecades(Real decades) {
    return [decades](const std::vector<Real>& v) {
        for (std::size_t k = 1; k < v.size(); ++k)
            if (std::log10(v[k] / v[k - 1]) < decades) return false;
        return true;
    };
}

TEST(AxisLabels, EveryDecadeOfALogarithmicAxis) {
    for (int n = 1; n <= 12; ++n) {
        const auto ticks = logarithmicTicks(1, std::pow(10.0L, n), apartInDecades(0.4L));
        ASSERT_EQ(ticks.size(), static_cast<std::size_t>(n + 1)) << n;
        for (int k = 0; k <= n; ++k) EXPECT_NEAR(double(ticks[k]), std::pow(10.0, k), 1e-9 * std::pow(10.0, k));
    }
    // With room, 2 and 5 between them.
    const auto wide = logarithmicTicks(1, 1000, apartInDecades(0.2L));
    const std::vector<Real> want = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    ASSERT_EQ(wide.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(double(wide[k]), double(want[k]), 1e-9 * double(want[k]));
    // Too many decades for the room: every second, fifth, tenth one, never a mixture.
    const auto many = logarithmicTicks(1e-30L, 1e30L, apartInDecades(7));
    ASSERT_FALSE(many.empty());
    for (std::size_t k = 1; k < many.size(); ++k) EXPECT_NEAR(double(std::log10(many[k] / many[k - 1])), 10, 1e-9);
    // Within one decade, less than one: linear steps.
    const auto inside = logarithmicTicks(2, 8, apartInDecades(0.05L));
    EXPECT_EQ(inside.front(), 2);
    EXPECT_EQ(inside.back(), 8);
}

// The values of a linear axis, no closer than a share of its length.
TicksFit apartOnALine(Real share, Real span) {
    return [=](const std::vector<Real>& v) {
        for (std::size_t k = 1; k < v.size(); ++k)
            if (v[k] - v[k - 1] < share * span) return false;
        return true;
    };
}

TEST(AxisLabels, LinearStepsOfOneTwoFive) {
    struct Case {
        Real a, b, share, step, first;
    } cases[] = {{-60, 10, 0.1L, 10, -60}, {-60, 10, 0.2L, 20, -60}, {0.1L, 7.5L, 0.05L, 0.5L, 0.5L},
                 {-0.3L, 0.3L, 0.3L, 0.2L, -0.2L},  {0, 1e-9L, 0.1L, 2e-10L, 0},  {1e6L, 1e6L + 1, 0.1L, 0.2L, 1e6L}};
    for (const Case& c : cases) {
        const auto t = linearTicks(c.a, c.b, apartOnALine(c.share, c.b - c.a));
        ASSERT_GE(t.size(), 2u) << double(c.a);
        EXPECT_NEAR(double(t[0]), double(c.first), 1e-9 * double(c.step)) << double(c.a);
        EXPECT_NEAR(double(t[1] - t[0]), double(c.step), 1e-6 * double(c.step)) << double(c.a);
        EXPECT_LE(t.back(), c.b + c.step * 1e-9L);
        for (Real v : t) EXPECT_NE(std::signbit(v) && v == 0, true);  // never -0
    }
}

}  // namespace
