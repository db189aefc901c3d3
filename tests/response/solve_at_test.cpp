/*
 * Pins the text of one listed value: an index above the second argument reads j, otherwise No,
 * with brackets added on request.
 */
#include "response/solve_at.hpp"

#include <gtest/gtest.h>

TEST(ValueLine, WithoutMarkersForScriptedRuns) {
    response::ListedValue v{12, {0.5L, -0.5L}};
    EXPECT_EQ(response::valueLine(v, 10, false), "j:  12:   0.50000000000 -0.50000000000j");
    EXPECT_EQ(response::valueLine(v, 12, true), "No: [12]:   0.50000000000 -0.50000000000j");
    EXPECT_EQ(response::valueLine({3, {-123456.5L, 1e-12L}}, 10, false), "No:  3: -123456.50000000000  0.00000000000j");
}
