/*
 * Draws whole graph screens into the test framebuffer and checks the pixels, the solved-point
 * flags and the scales against positions worked out independently from the axis formulas. A key
 * already waiting stops the screen before its curves, which isolates labels, grid and frame;
 * without one a full pass runs and the curves can be followed. Curve tests often fill the store
 * first, since a pass keeps points already solved and so draws known values. The remaining tests
 * take degenerate ranges, a singular circuit and a pass interrupted by a key.
 */
#include "graph/graph_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "graph_rig.hpp"

using namespace graphtest;

namespace {

// Columns (or rows) of the plot's interior in which a line of one colour runs: at least
// a third of the interior's pixels in that colour.
std::map<int, int> verticalLines(const Rig& r, std::initializer_list<int> colours) {
    // Maps each column found to its colour. A dotted line lights about half of its pixels and so
    // passes the one-third mark, while a text or a curve crossing the column stays well below it.
    // If two colours reach the mark, the later one in the list is kept. The frame's columns, 0 and
    // width(), are left out.
    std::map<int, int> lines;
    for (int x = 1; x < r.width(); ++x)
        for (int c : colours) {
            int n = 0;
            for (int y = 1; y < r.height(); ++y) n += r.at(x, y) == c;
            if (3 * n >= r.height() - 1) lines[x] = c;
        }
    return lines;
}

std::map<int, int> horizontalLines(const Rig& r, std::initializer_list<int> colours) {
    std::map<int, int> lines;
    for (int y = 1; y < r.height(); ++y)
        for (int c : colours) {
            int n = 0;
            for (int x = 1; x < r.width(); ++x) n += r.at(x, y) == c;
            if (3 * n >= r.width() - 1) lines[y] = c;
        }
    return lines;
}

// Counts without the two frame columns, so a solid line across the whole plot gives width() - 1.
int countInRow(const Rig& r, int y, int colour) {
    int n = 0;
    for (int x = 1; x < r.width(); ++x) n += r.at(x, y) == colour;
    return n;
}

// The unit's "/" rises a pixel above the capitals into the plot's last row: counts of
// curve pixels stop above that row.
int countInterior(const Rig& r, int colour, int rows = 0) {
    // The limit given in rows is exclusive, and 0 stands for the full interior. Passing height() -
    // 1 therefore leaves out exactly the last interior row.
    int n = 0;
    for (int y = 1; y < (rows ? rows : r.height()); ++y)
        for (int x = 1; x < r.width(); ++x) n += r.at(x, y) == colour;
    return n;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// Expected lines must round in the same way as the drawn ones, or a tie would shift them by a
// pixel.
int roundEven(long double v) { return static_cast<int>(std::nearbyint(v)); }

// Only labels, grid and frame: a key waits before the first point, then Esc.
std::unique_ptr<Rig> gridOnly(void (*configure)(graph::AnalysisSettings&)) {
    // The settings are changed after the circuit is loaded and before anything is drawn. As
    // configure is a plain function pointer, the lambdas passed to it can capture nothing.
    auto r = makeRig();
    r->load(butterworth5, 3);
    configure(r->settings);
    r->showWithKeysWaiting({platform::keyEsc});
    return r;
}

}  // namespace

TEST(GraphScreen, DefaultGridHasDecadeAccentAndTenDbLines) {
    auto r = gridOnly([](graph::AnalysisSettings&) {});
    // On the axis from 0.2 to 5 the lines go by 0.1 up to 1 and by 1 from there on. A line at f
    // stands at the share log(f / 0.2) / log(25) of the width. The decade line at 1 has f / 0.2 =
    // 5, which is exactly half the width. The line at 5 would fall on the frame and is not
    // expected.
    std::map<int, int> expected;
    const int grid = r->layout.gridColour, accent = r->layout.accentColour;
    for (long double f : {0.3L, 0.4L, 0.5L, 0.6L, 0.7L, 0.8L, 0.9L, 2.0L, 3.0L, 4.0L})
        expected[roundEven(r->width() * std::log(f / 0.2L) / std::log(25.0L))] = grid;
    expected[roundEven(r->width() * std::log(5.0L) / std::log(25.0L))] = accent;
    EXPECT_EQ(verticalLines(*r, {grid, accent}), expected);

    std::map<int, int> gains;
    // The top of the plot is 10 dB and the span 70 dB, so 0 dB lies a seventh of the height down.
    // The limits 10 and -60 themselves coincide with the frame.
    for (int g = -50; g <= 0; g += 10) gains[roundEven(r->height() * (10.0L - g) / 70)] = grid;
    EXPECT_EQ(horizontalLines(*r, {grid, accent}), gains);

    // Dotted: about every other pixel of a grid column.
    int x = expected.begin()->first, on = 0;
    // The margin of 12 leaves room for the pixels where the horizontal grid lines cross this
    // column.
    for (int y = 1; y < r->height(); ++y) on += r->at(x, y) == grid;
    EXPECT_NEAR(on, r->height() / 2, 12);
}

// One pair of axis ranges with the values at which grid lines must appear. Lines that fall on the
// frame are not listed.
struct GridCase {
    bool linear;
    Real start, end, minGain, maxGain;
    std::vector<long double> frequencyLines;  // inside the plot
    std::vector<long double> gainLines;
};

TEST(GraphScreen, GridStepsFollowTheRanges) {
    // The expected step is the largest power of ten that is not above the span. A span of 100
    // steps by 100, so its next line is already on the frame and the list is empty, while 99 steps
    // by 10. For the gains, a span of 5 dB steps by 1 and one of 500 dB by 100.
    const GridCase cases[] = {
        {true, 0, 100, -60, 10, {}, {-50, -40, -30, -20, -10, 0}},
        {true, 0, 99, -60, 10, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {-50, -40, -30, -20, -10, 0}},
        {true, 1, 5, -60, -55, {2, 3, 4}, {-59, -58, -57, -56}},
        {true, 1, 5, -60, 440, {2, 3, 4}, {0, 100, 200, 300, 400}},
        {true, 1, 5, -60, 10, {2, 3, 4}, {-50, -40, -30, -20, -10, 0}},
        {true, 9.2L, 12.5L, -60, 10, {10, 11, 12}, {-50, -40, -30, -20, -10, 0}},  // 10 steps, no accent
    };
    for (const auto& c : cases) {
        auto r = makeRig();
        r->load(butterworth5, 3);
        r->settings.linearScale = c.linear;
        r->settings.startFrequency = c.start;
        r->settings.endFrequency = c.end;
        r->settings.minGainDb = c.minGain;
        r->settings.maxGainDb = c.maxGain;
        r->showWithKeysWaiting({platform::keyEsc});
        const int grid = r->layout.gridColour;
        std::map<int, int> columns, rows;
        for (long double f : c.frequencyLines)
            columns[roundEven(r->width() * (f - c.start) / (c.end - c.start))] = grid;
        for (long double g : c.gainLines)
            rows[roundEven(r->height() * (c.maxGain - g) / (c.maxGain - c.minGain))] = grid;
        // The accent colour is searched for as well, so a decade line wrongly drawn on a linear
        // axis would show up as an extra column.
        EXPECT_EQ(verticalLines(*r, {grid, r->layout.accentColour}), columns) << c.start << ".." << c.end;
        EXPECT_EQ(horizontalLines(*r, {grid, r->layout.accentColour}), rows) << c.minGain << ".." << c.maxGain;
    }
}

// Two hundred decades on some 570 columns: several lines fall on each column, and the
// one drawn last (the highest frequency there) decides its colour, a decade line (k = 1)
// in the accent colour.  A line within a hair of a half pixel may round either way: its
// two columns are left out.
TEST(GraphScreen, ManyDecadesPerColumnShowTheLastLineOfEachColumn) {
    // The same two limits are written again inside the lambda, which cannot capture them; both
    // places must change together.
    const long double start = 1e-100L, end = 3e100L;
    auto r = gridOnly([](graph::AnalysisSettings& s) {
        s.startFrequency = 1e-100L;
        s.endFrequency = 3e100L;
    });
    const int grid = r->layout.gridColour, accent = r->layout.accentColour;
    std::map<int, int> expected;
    std::set<int> either;
    // The frequencies rise through both loops, so a later entry overwrites an earlier one in the
    // same column, just as the later line covers the earlier on the screen.
    for (int d = -100; d <= 100; ++d)
        for (int k = 1; k <= 9; ++k) {
            long double f = k * std::pow(10.0L, d);
            if (!(f > start * 1.5L && f < end)) continue;  // the first line is at twice the start
            long double p = r->width() * std::log(f / start) / std::log(end / start);
            // A position such as 41.5 may come out as 41 or 42 depending on the last bits of the
            // logarithms, so both columns are noted for removal from both maps.
            if (std::fabs(p - std::floor(p) - 0.5L) < 1e-6L) either.insert({int(std::floor(p)), int(std::floor(p)) + 1});
            int x = roundEven(p);
            if (x >= 1 && x < r->width()) expected[x] = k == 1 ? accent : grid;
        }
    std::map<int, int> shown = verticalLines(*r, {grid, accent});
    for (int x : either) expected.erase(x), shown.erase(x);
    // Keeps the exclusion from growing until the comparison below no longer says much.
    EXPECT_LT(either.size(), 10u);
    EXPECT_EQ(shown, expected);
}

TEST(GraphScreen, AKeyAlreadyWaitingLeavesLabelsGridAndFrameOnly) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    // The 42 is a marker: a pass stopped before its first point must leave the last drawn point as
    // it was. The reference is made present so that its curve would have something to draw if the
    // waiting key did not hold it back too.
    r->plot.lastDrawnPoint = 42;
    r->reference.referencePresent = true;
    r->reference.referenceLastPoint = 320;
    r->reference.referencePixelsPerPoint = 1;
    EXPECT_TRUE(r->showWithKeysWaiting({platform::keyEsc}));
    EXPECT_EQ(r->plot.lastDrawnPoint, 42);
    for (int i = 0; i <= 320; ++i) EXPECT_FALSE(r->store.pointComputed[i]) << i;
    EXPECT_EQ(countInterior(*r, r->layout.curveColour, r->height() - 1), 0);
    // With the reference curve held back, the accent colour inside the plot can come only from the
    // line at 1 rad/s, hence a single column.
    std::set<int> accentColumns;  // the decade line only
    for (int y = 1; y < r->height(); ++y)
        for (int x = 1; x < r->width(); ++x)
            if (r->at(x, y) == r->layout.accentColour) accentColumns.insert(x);
    EXPECT_EQ(accentColumns.size(), 1u);
    for (int x = 0; x <= r->width(); ++x) {
        EXPECT_EQ(r->at(x, 0), r->layout.curveColour);
        EXPECT_EQ(r->at(x, r->height()), r->layout.curveColour);
    }
    for (int y = 0; y <= r->height(); ++y) {
        EXPECT_EQ(r->at(0, y), r->layout.curveColour);
        EXPECT_EQ(r->at(r->width(), y), r->layout.curveColour);
    }
    // Esc: back in text mode, cleared.
    EXPECT_FALSE(platform::graphicsShown());
    EXPECT_EQ(platform::screenDump(), "");
}

// The labels are erased by drawing the expected texts again in colour 0 at their places;
// once the plot area is blanked too nothing may be left.
TEST(GraphScreen, LabelsStandAtTheirPlacesInTheirColours) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->settings.resolution = 4;
    r->reference.referencePresent = true;
    r->reference.referenceNetlistName = "OUTRO";
    r->reference.referenceOutputNode = 2;
    r->reference.referenceNodeCount = 3;
    r->showWithKeysWaiting({platform::keyEsc});

    const auto& l = r->layout;
    auto w = [](const char* t) { return picture::textWidth(t); };
    // The texts and their places in whole-screen coordinates. Right-aligned and centred texts get
    // their x from their measured width, so the blanks within them count: the one after dB keeps
    // the unit off the frame.
    struct Label {
        const char* text;
        int x, y, colour;
    };
    const Label labels[] = {
        {"  10.00", l.plotLeft - w("  10.00"), l.plotTop, 15},
        {" -60.00", l.plotLeft - w(" -60.00"), l.plotBottom - 8, 15},
        {" 2.00E-0001", l.plotLeft, l.plotBottom, 15},
        {" 5.00E+0000", l.plotRight - w(" 5.00E+0000"), l.plotBottom, 15},
        {"dB ", l.plotLeft - w("dB "), (l.plotBottom + l.plotTop) / 2, 15},
        {"rad/s", (l.plotRight + l.plotLeft - w("rad/s")) / 2, l.plotBottom, 15},
        {"BUTTER5", 0, 16, 15},
        {"No: 3", 0, 24, 15},
        {"R:4", 0, l.plotBottom - 24, 15},
        {"OUTRO", 0, 40, l.accentColour},
        {"No: 2", 0, 48, l.accentColour},
    };
    // The label places are screen coordinates, so the viewport is first widened to the whole
    // screen. Blanking the plot area with its frame then leaves nothing but the labels.
    picture::setViewport(0, 0, picture::maxX(), picture::maxY(), true);
    picture::setFillStyle(picture::fillSolid, 0);
    picture::bar(l.plotLeft, l.plotTop, l.plotRight, l.plotBottom);
    for (int colour : {15, int(l.accentColour)}) {
        // Some pixels of the colour must be there before the erasing, otherwise an empty screen
        // would pass. Each colour is erased and checked by itself, so a label drawn in the wrong
        // colour leaves pixels of that colour behind during the first round.
        int drawn = 0;
        for (int i = 0; i < static_cast<int>(picture::framebuffer().pixels.size()); ++i)
            drawn += picture::framebuffer().pixels[i] == colour;
        EXPECT_GT(drawn, 0) << colour;
        picture::setColour(0);
        for (const auto& label : labels)
            if (label.colour == colour) picture::outTextXY(label.x, label.y, label.text);
        for (auto p : picture::framebuffer().pixels) EXPECT_NE(p, colour);
    }
    for (auto p : picture::framebuffer().pixels) ASSERT_EQ(p, 0);
}

// The reference's label names the node kind of the circuit it was saved from, whatever
// the present circuit's node count.
TEST(GraphScreen, TheReferenceLabelNamesItsOwnCircuitsNodeKind) {
    struct Case {
        int nodeCount, node;
        const char* label;
    };
    // A node up to the saved node count is labelled No, a higher one j. The loaded circuit has 3
    // nodes, so the first two cases would swap kinds if its count were used: 4 is above 3 but
    // within 5, and 3 is within 3 but above 2. The last case is the boundary itself.
    const Case cases[] = {{5, 4, "No: 4"}, {2, 3, "j:  3"}, {3, 3, "No: 3"}};
    for (const auto& c : cases) {
        auto r = makeRig();
        r->load(butterworth5, 3);  // 3 nodes
        r->reference.referencePresent = true;
        r->reference.referenceNetlistName = "OUTRO";
        r->reference.referenceOutputNode = c.node;
        r->reference.referenceNodeCount = c.nodeCount;
        r->showWithKeysWaiting({platform::keyEsc});
        // erasing the expected labels leaves no accent pixel there
        auto accentAt48 = [&] {
            int n = 0;
            // The rows from 46 take in the end of the name drawn at 40 as well, which is why that
            // name is erased along with the node label.
            for (int y = 46; y < 58; ++y)
                for (int x = 0; x < r->layout.plotLeft; ++x) n += picture::framebuffer().at(x, y) == r->layout.accentColour;
            return n;
        };
        EXPECT_GT(accentAt48(), 0);
        picture::setViewport(0, 0, picture::maxX(), picture::maxY(), true);
        picture::setColour(0);
        picture::outTextXY(0, 40, "OUTRO");
        picture::outTextXY(0, 48, c.label);
        EXPECT_EQ(accentAt48(), 0) << c.label;
    }
}

TEST(GraphScreen, DefaultPassSolvesEveryOtherPointWithTheRightResponse) {
    for (bool hertz : {false, true}) {
        auto r = makeRig();
        r->load(butterworth5, 3);
        r->settings.frequencyInHertz = hertz;
        // In hertz the range 0.02 to 0.5 is about 0.13 to 3.14 rad/s, so the filter's corner at 1
        // rad/s still lies inside it.
        if (hertz) r->settings.startFrequency = 0.02L, r->settings.endFrequency = 0.5L;
        EXPECT_FALSE(r->show());
        EXPECT_EQ(r->plot.lastDrawnPoint, 320);
        for (int i = 0; i <= 320; ++i) {
            ASSERT_EQ(r->store.pointComputed[i], i % 2 == 0) << i;
            if (i % 2) continue;
            Real f = graph::pointFrequency(r->plot, r->settings, i);
            // Points are spaced in the unit of the axis, while the reference formula wants rad/s,
            // hence the factor 2 pi for hertz.
            Real omega = hertz ? f * 2 * numeric::pi : f;
            numeric::Complex v = r->store.value(i, r->plot.outputVariable);
            EXPECT_NEAR(static_cast<double>(std::hypot(v.re, v.im) / butterworthGain(omega)), 1.0, 2e-6) << i;
            // The gain curve passes through the point.
            int y = graph::gainY(r->plot, graph::gainDb(v));
            // Points whose gain lies outside the axis have no pixel of their own to look for, and
            // on the frame the test would prove nothing because the frame has the curve's colour.
            if (i > 0 && y > 0 && y < r->height()) {
                EXPECT_EQ(r->at(graph::pointX(r->plot.pixelsPerPoint, i), y), r->layout.curveColour) << i;
            }
        }
    }
}

TEST(GraphScreen, ResolutionStepsThePointsAndBelowOneCountsAsOne) {
    // Each row gives the resolution, the last point drawn and the step. With 3 the last multiple
    // within 320 is 318; 0 and -4 must act as 1, since a step that does not advance would never
    // end the pass.
    const std::array<int, 3> cases[] = {{3, 318, 3}, {16, 320, 16}, {1, 320, 1}, {0, 320, 1}, {-4, 320, 1}};
    for (auto [resolution, last, step] : cases) {
        auto r = makeRig();
        r->load(butterworth5, 3);
        r->settings.resolution = resolution;
        r->show();
        EXPECT_EQ(r->plot.lastDrawnPoint, last) << resolution;
        for (int i = 0; i <= 320; ++i) ASSERT_EQ(r->store.pointComputed[i], i % step == 0 && i <= last) << i;
    }
}

TEST(GraphScreen, PhaseCurveIsDottedAndCanBeSwitchedOff) {
    for (bool phase : {true, false}) {
        auto r = makeRig();
        r->load(butterworth5, 3);
        r->settings.gridOn = false;
        r->settings.phaseCurvesOn = phase;
        r->fillOutput([](int) { return numeric::Complex{0, 0.1L}; });  // -20 dB, +90 degrees
        r->show();
        r->setUpScales();
        int yg = graph::gainY(r->plot, -20), yp = graph::phaseY(r->plot, 90);
        EXPECT_EQ(countInRow(*r, yg, r->layout.curveColour), r->width() - 1);
        int dots = countInRow(*r, yp, r->layout.curveColour);
        if (phase) {
            EXPECT_GT(dots, r->width() / 3);
            EXPECT_LT(dots, r->width() - 1);  // dotted: gaps
        } else {
            EXPECT_EQ(dots, 0);
        }
        // The gain row and the phase dots together make up all the curve pixels, so nothing stray
        // was drawn. The last interior row is left out because of the unit's slash.
        EXPECT_EQ(countInterior(*r, r->layout.curveColour, r->height() - 1), countInRow(*r, yg, 15) + dots);
    }
}

TEST(GraphScreen, PhaseJumpFromMinusToPlus180DrawsAcrossThePlot) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->settings.gridOn = false;
    r->settings.resolution = 1;
    // Phase just below +180 for points up to 100, then exactly -180.
    r->fillOutput([](int i) { return numeric::Complex{-1, i <= 100 ? 1e-3L : 0}; });
    r->show();
    r->setUpScales();
    // Resolution 1 makes 100 and 101 neighbours in the drawing, so the segment between them
    // carries the jump. A row counts once however many of its pixels are lit, and a third of the
    // height is enough because the phase line is dotted.
    int x100 = graph::pointX(r->plot.pixelsPerPoint, 100), x101 = graph::pointX(r->plot.pixelsPerPoint, 101);
    int rows = 0;
    for (int y = 1; y < r->height(); ++y) {
        bool lit = false;
        for (int x = x100; x <= x101; ++x) lit = lit || r->at(x, y) == 15;
        rows += lit;
    }
    EXPECT_GT(rows, r->height() / 3);
}

TEST(GraphScreen, ReferenceKeepsItsOwnHorizontalScaleInTheAccentColour) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->settings.gridOn = false;
    r->settings.phaseCurvesOn = false;
    r->fillOutput([](int) { return numeric::Complex{0.1L, 0}; });  // current: -20 dB
    auto& ref = r->reference;
    ref.referencePresent = true;
    ref.referenceLastPoint = 320;
    ref.referenceResolution = 4;
    // The scales are needed before the drawing here, because the reference's spacing is derived
    // from the present one. At half the spacing its point 320 lands in the middle of the plot.
    r->setUpScales();
    ref.referencePixelsPerPoint = r->plot.pixelsPerPoint / 2;  // saved over a half-width axis
    for (auto& v : ref.referenceCurve) v = {0.01L, 0};          // -40 dB
    r->show();
    int y = graph::gainY(r->plot, -40);
    const int accent = r->layout.accentColour;
    const int lastX = graph::pointX(ref.referencePixelsPerPoint, 320);
    EXPECT_NEAR(lastX, r->width() / 2, 1);
    // Checked in both directions: accent pixels up to the reference's last point and none after
    // it. Grid and phase are off so that no other line can cross this row.
    for (int x = 1; x < r->width(); ++x) EXPECT_EQ(r->at(x, y) == accent, x <= lastX) << x;
    EXPECT_EQ(countInRow(*r, graph::gainY(r->plot, -20), r->layout.curveColour), r->width() - 1);
}

TEST(GraphScreen, ReversedRangeTurnsTheGridOffAndMirrors) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->settings.startFrequency = 5;
    r->settings.endFrequency = 0.2L;
    r->show();
    // The drawing itself switches the setting off, not just the lines.
    EXPECT_FALSE(r->settings.gridOn);
    EXPECT_EQ(countInterior(*r, r->layout.gridColour), 0);
    numeric::Complex v0 = r->store.value(0, r->plot.outputVariable);
    EXPECT_NEAR(static_cast<double>(std::hypot(v0.re, v0.im) / butterworthGain(5)), 1.0, 2e-6);
    // Point 320 is now the low end, 0.2 rad/s, yet stands at the right edge. The frequency 4,
    // close to the start at 5, falls near the left edge.
    EXPECT_GT(graph::pointX(r->plot.pixelsPerPoint, 320), graph::frequencyX(r->plot, r->settings, 4));
}

TEST(GraphScreen, ClosedOrInvertedRangesNeitherFaultNorHang) {
    struct Case {
        Real start, end, minGain, maxGain;
        bool linear;
    };
    // A closed range makes the axis length zero, and with it the divisor in every position on that
    // axis. In the case at 1e10 a line spacing of 1 gives a first index of ten thousand million,
    // more than a 32-bit integer holds.
    const Case cases[] = {
        {1, 1, -60, 10, false},   // closed frequency range: every point at 1
        {1, 1, -60, 10, true},
        {0.2L, 5, -20, -20, false},  // closed gain range
        {0.2L, 5, 10, -60, false},   // inverted gain range with the grid on
        {1e10L, 1e10L + 1, -60, 10, true},  // far from zero: the first line's index is large
        {0.2L, 5, -60, -60 + 1e-12L, false},
    };
    for (const auto& c : cases) {
        auto r = makeRig();
        r->load(butterworth5, 3);
        r->settings.startFrequency = c.start;
        r->settings.endFrequency = c.end;
        r->settings.minGainDb = c.minGain;
        r->settings.maxGainDb = c.maxGain;
        r->settings.linearScale = c.linear;
        EXPECT_FALSE(r->show()) << c.start << " " << c.minGain;  // the pass ran to its key
        EXPECT_EQ(r->plot.lastDrawnPoint, 320);
        // Both ends of a closed range are the same frequency, so their solutions must agree to the
        // last bit.
        if (c.start == c.end) {
            numeric::Complex a = r->store.value(0, r->plot.outputVariable);
            numeric::Complex b = r->store.value(320, r->plot.outputVariable);
            EXPECT_EQ(a.re, b.re);
            EXPECT_EQ(a.im, b.im);
        }
    }
}

// A narrow logarithmic axis far from zero puts f / step in the billions: the decade test
// must not fault on it, whether the range was typed or reached by zooming in.
TEST(GraphScreen, NarrowLogarithmicAxisFarFromZeroDrawsItsGrid) {
    struct Case {
        Real start, end;
        int zoomsIn;
    };
    // The first range starts above 2147483647, the largest 32-bit integer. In the second each zoom
    // halves the logarithm of the ratio, so 32 of them leave ln(10) / 2^32, about 5.4e-10, and at
    // 1e9 a span of some 0.54.
    const Case cases[] = {{2.2e9L, 2200000001.0L, 0}, {1e9L, 1e10L, 32}};
    for (const auto& c : cases) {
        auto r = makeRig();
        r->load(butterworth5, 3);
        r->settings.startFrequency = c.start;
        r->settings.endFrequency = c.end;
        // The parentheses make a vector of zoomsIn copies of the key; with 0 it is empty and the
        // range is drawn as typed.
        EXPECT_FALSE(r->show(std::vector<int>(c.zoomsIn, 'A'))) << c.start;
        EXPECT_FALSE(r->settings.linearScale);
        EXPECT_TRUE(r->settings.gridOn);
        EXPECT_EQ(r->plot.lastDrawnPoint, 320);
        EXPECT_LE(r->settings.endFrequency - r->settings.startFrequency, 1.0L);
        // In the typed case the whole numbers 2200000000 and 2200000001 are the axis ends
        // themselves, so no line inside the plot is demanded there.
        if (c.zoomsIn) {
            EXPECT_GE(verticalLines(*r, {7, 14}).size(), 1u);
        }
    }
}

TEST(GraphScreen, InvertedGainRangeStillDrawsTheFrequencyGrid) {
    auto r = gridOnly([](graph::AnalysisSettings& s) {
        s.minGainDb = 10;
        s.maxGainDb = -60;
    });
    EXPECT_EQ(horizontalLines(*r, {7, 14}).size(), 0u);
    // The same eleven as on the default axis: ten grid lines and the decade line. An unusable gain
    // range must not take the frequency lines with it.
    EXPECT_EQ(verticalLines(*r, {7, 14}).size(), 11u);
}

TEST(GraphScreen, SingularSystemEndsInTextModeWithTheErrorStop) {
    auto r = makeRig();
    // At zero frequency the capacitor carries no current, so nothing ties node 2 to the rest. The
    // axis is linear because a logarithmic one cannot start at 0, and its first point is already
    // the singular one.
    r->load("2\r\nR1 1 0 1\r\nC1 1 2 1\r\n", 1);  // node 2 floats at zero frequency
    r->settings.linearScale = true;
    r->settings.startFrequency = 0;
    r->settings.endFrequency = 1;
    // A value left at -1 would show that no program end was thrown at all.
    int code = -1;
    try {
        r->show({'x'});
    } catch (const platform::ProgramEnd& e) {
        code = e.code;
    }
    EXPECT_EQ(code, platform::codeErrorStop);
    // Graphics must be left before the message is written, or the text screen would not show it.
    EXPECT_FALSE(platform::graphicsShown());
    EXPECT_NE(platform::screenDump().find("Erro: Sistema singular"), std::string::npos) << platform::screenDump();
}

TEST(GraphScreen, AKeyDuringThePassCutsItShortAndTheNextPassGoesOn) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    // One poll before the curves, then one after each point: the key is seen after the
    // tenth point, 18.
    platform::useTestConsole({platform::keyEsc}, 10);  // a key that arrives after ten polls
    graph::showGraph(r->ws);
    EXPECT_EQ(r->plot.lastDrawnPoint, 18);
    for (int i = 0; i <= 320; ++i) ASSERT_EQ(r->store.pointComputed[i], i % 2 == 0 && i <= 18) << i;

    // The next pass solves only from point 20 on: the marked points keep their mark.
    for (int i = 0; i <= 18; i += 2) r->store.curveStore[i][r->plot.outputVariable - 1] = {0.25L, 0};
    r->show();
    EXPECT_EQ(r->plot.lastDrawnPoint, 320);
    for (int i = 0; i <= 320; i += 2) {
        ASSERT_TRUE(r->store.pointComputed[i]);
        // The comparison works both ways: up to 18 the mark must still be there, and from 20 on a
        // solved value must stand instead.
        EXPECT_EQ(r->store.value(i, r->plot.outputVariable).re == 0.25L, i <= 18) << i;
    }
}
