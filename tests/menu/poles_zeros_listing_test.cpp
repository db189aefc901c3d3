// The lines of command Z: a pair once, the unit of the axis, the multiplicity and the
// mark of an unstable root.
#include "menu/poles_zeros_listing.hpp"

#include <gtest/gtest.h>

#include "platform/cp437.hpp"

namespace {

TEST(PoleZeroListing, LinesCarryTheValuesMultiplicityAndMark) {
    struct Case {
        analysis::Root root;
        Real unit;
        const char* want;
    };
    const Case cases[] = {
        {{{-3, 4}, 1}, 1, "[ 1] -3.000000E+0000 ±j 4.000000E+0000 f0: 5.000000E+0000 Q:  0.8333"},
        {{{-2, 0}, 2}, 1, "[ 1] -2.000000E+0000                   f0: 2.000000E+0000 Q:  0.5000 x2"},
        {{{0, 2 * numeric::twoPi}, 1}, numeric::twoPi, "[ 1]  0.000000E+0000 ±j 2.000000E+0000 f0: 2.000000E+0000 Q:     inf"},
        {{{5.5, 0}, 1}, 1, "[ 1]  5.500000E+0000                   f0: 5.500000E+0000 Q: -0.5000 [instável]"},
    };
    for (const Case& c : cases) EXPECT_EQ(menu::rootLine(1, c.root, c.unit), cp437::fromUtf8(c.want));
}

TEST(PoleZeroListing, APairIsListedOnceByItsUpperMember) {
    std::vector<analysis::Root> roots = {{{-1, -2}, 1}, {{-1, 2}, 1}, {{-4, 0}, 3}};
    auto listed = menu::listedRoots(roots);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].s.im, 2);
    EXPECT_EQ(listed[1].multiplicity, 3);
}

}  // namespace
