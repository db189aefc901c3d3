// The s-plane map's window and read-out.
#include "graph/pole_zero_map.hpp"

#include <gtest/gtest.h>

#include "platform/cp437.hpp"

namespace {

using graph::MapRoot;

TEST(PoleZeroMap, TheWindowHoldsEveryRootAndBothAxes) {
    struct Case {
        std::vector<MapRoot> roots;
        Real unit;
        graph::MapWindow want;
    };
    const Case cases[] = {
        // A stable pair and a zero on the jω axis: the right edge still shows the jω axis.
        {{{{{-3, 4}, 1}, true}, {{{-3, -4}, 1}, true}, {{{0, 2}, 1}, false}}, 1, {-3.8L, 0.8L, -4.8L, 4.8L}},
        // One real pole in the right half plane, in hertz: the real axis gets height.
        {{{{{2 * numeric::twoPi, 0}, 1}, true}}, numeric::twoPi, {-0.2L, 2.2L, -1.2L, 1.2L}},
        // Nothing: a window round the origin.
        {{}, 1, {-0.2L, 0.2L, -1.2L, 1.2L}},
    };
    for (const Case& c : cases) {
        graph::MapWindow w = graph::mapWindow(c.roots, c.unit);
        EXPECT_NEAR(w.left, c.want.left, 1e-15L);
        EXPECT_NEAR(w.right, c.want.right, 1e-15L);
        EXPECT_NEAR(w.bottom, c.want.bottom, 1e-15L);
        EXPECT_NEAR(w.top, c.want.top, 1e-15L);
    }
}

TEST(PoleZeroMap, ZoomShrinksTheWindowAboutTheRoot) {
    const graph::MapWindow whole{-3.8L, 0.8L, -4.8L, 4.8L};
    struct Case {
        numeric::Complex about;
        Real unit, zoom;
        graph::MapWindow want;
    };
    const Case cases[] = {
        {{-3, 4}, 1, 1, whole},                          // not zoomed: the whole plane
        {{-3, 4}, 1, 0.5L, whole},                       // never wider than the whole
        {{-3, 4}, 1, 2, {-4.15L, -1.85L, 1.6L, 6.4L}},   // half the size, centred on the root
        {{-3 * numeric::twoPi, 0}, numeric::twoPi, 8, {-3.2875L, -2.7125L, -0.6L, 0.6L}},  // in hertz
    };
    for (const Case& c : cases) {
        graph::MapWindow w = graph::zoomedWindow(whole, c.about, c.unit, c.zoom);
        EXPECT_NEAR(w.left, c.want.left, 1e-15L);
        EXPECT_NEAR(w.right, c.want.right, 1e-15L);
        EXPECT_NEAR(w.bottom, c.want.bottom, 1e-15L);
        EXPECT_NEAR(w.top, c.want.top, 1e-15L);
    }
}

TEST(PoleZeroMap, ReadoutNamesTheRootAndMarksAnUnstablePole) {
    EXPECT_EQ(graph::mapReadout({{{-3, -4}, 2}, true}, 2, 1),
              cp437::fromUtf8("Pólo 2: -3.0000E+0000 -j4.0000E+0000 f0: 5.0000E+0000 Q:  0.8333 x2"));
    EXPECT_EQ(graph::mapReadout({{{0, 1}, 1}, false}, 1, 1),
              "Zero 1:  0.0000E+0000 +j1.0000E+0000 f0: 1.0000E+0000 Q:     inf");
    EXPECT_EQ(graph::mapReadout({{{5, 0}, 1}, true}, 3, 1),
              cp437::fromUtf8("Pólo 3:  5.0000E+0000 +j0.0000E+0000 f0: 5.0000E+0000 Q: -0.5000 instável"));
}

}  // namespace
