/*
 * Drives the graph screen's key commands and checks what each does to the axis settings, the
 * output choice, the swept element and the store of solved points. Most tests mark each stored
 * vector with its own point number, apply a command, then read the numbers back to see where the
 * vectors went. A zoom or pan must carry along the vectors that still fit the new axis and flag
 * the rest as unsolved, so that the next pass solves just those. The last tests go through the
 * real screen loop and check the key table itself.
 */
#include "graph/graph_commands.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "graph_rig.hpp"

using namespace graphtest;
using graph::applyExtendedCommand;
using graph::applyGraphCommand;

namespace {

// Point i of the store holds (i, -i) in every variable, every point computed: where a
// vector went is then visible in its value.
void markEveryPoint(Rig& r) {
    // The inner index starts at 1 because blockValue counts variables from 1, as value(i, 1) does
    // when the marks are read back. Point 80 becomes (80, -80), so after a move its origin can
    // still be read from it.
    for (int i = 0; i <= r.settings.segmentCount; ++i) {
        for (int k = 1; k <= r.store.blockValues; ++k) response::blockValue(r.store.curveStore[i], k) = {Real(i), -Real(i)};
        r.store.pointComputed[i] = true;
    }
}

// The old point each point now holds (-1: unsolved).
std::vector<int> holdings(const Rig& r) {
    // The flag decides first, so whatever numbers lie in an unsolved point are ignored. Variable 1
    // is enough to read, since the marks are alike in all the variables.
    std::vector<int> held;
    for (int i = 0; i <= r.settings.segmentCount; ++i)
        held.push_back(r.store.pointComputed[i] ? static_cast<int>(r.store.value(i, 1).re) : -1);
    return held;
}

std::unique_ptr<Rig> markedRig() {
    auto r = makeRig();
    r->load(butterworth5, 3);
    markEveryPoint(*r);
    return r;
}

double d(Real v) { return static_cast<double>(v); }

}  // namespace

// The halving is an integer division, and a result below 1 wraps to 16: 5 gives 2, 3 gives 1, 1
// gives 0 and so 16, and -3 gives -1 and so 16.
TEST(GraphCommands, XHalvesTheResolutionAndWrapsTo16) {
    auto r = makeRig();
    const std::pair<int, int> cases[] = {{5, 2}, {2, 1}, {1, 16}, {16, 8}, {3, 1}, {0, 16}, {-3, 16}};
    for (auto [from, to] : cases) {
        r->settings.resolution = from;
        applyGraphCommand(r->ws, 'X');
        EXPECT_EQ(r->settings.resolution, to) << from;
    }
}

// Zooming holds the lower limit and halves or doubles the span: 70 dB above -60 becomes 35, so the
// top falls to -25, and doubling from 10 puts it at 80. Panning shifts both limits by a quarter of
// the span, 17.5 dB, which takes 10 and -60 to 27.5 and -42.5.
TEST(GraphCommands, VerticalZoomAndPanComeBack) {
    auto r = makeRig();
    auto& s = r->settings;
    applyGraphCommand(r->ws, '+');
    EXPECT_EQ(s.maxGainDb, -25);
    EXPECT_EQ(s.minGainDb, -60);
    applyGraphCommand(r->ws, '-');
    EXPECT_EQ(s.maxGainDb, 10);
    applyGraphCommand(r->ws, '-');
    EXPECT_EQ(s.maxGainDb, 80);
    applyGraphCommand(r->ws, '+');

    applyExtendedCommand(r->ws, platform::scanUp);
    EXPECT_EQ(s.maxGainDb, 27.5L);
    EXPECT_EQ(s.minGainDb, -42.5L);
    applyExtendedCommand(r->ws, platform::scanDown);
    EXPECT_EQ(s.maxGainDb, 10);
    EXPECT_EQ(s.minGainDb, -60);

    // These limits have no exact binary form, so the round trips are held to a tolerance instead
    // of to equality.
    s.maxGainDb = 3.3L;
    s.minGainDb = -71.7L;
    for (int key : {'+', '-'}) applyGraphCommand(r->ws, key);
    EXPECT_NEAR(d(s.maxGainDb), 3.3, 1e-15);
    applyExtendedCommand(r->ws, platform::scanDown);
    applyExtendedCommand(r->ws, platform::scanUp);
    EXPECT_NEAR(d(s.maxGainDb), 3.3, 1e-15);
    EXPECT_NEAR(d(s.minGainDb), -71.7, 1e-15);
}

// Zooming in holds the start and halves the axis: linearly 0.2 + 4.8 / 2 = 2.6, logarithmically
// 0.2 * sqrt(25) = 1. New point i then lies where old point i / 2 was, so even points inherit a
// vector and odd ones have none. Zooming out again takes point 2i back to i, which recovers 0 to
// 160; the old upper half was dropped by the first step.
TEST(GraphCommands, ZoomInThenOutRestoresTheAxisAndKeepsTheEvenPoints) {
    for (bool linear : {false, true}) {
        auto r = markedRig();
        r->settings.linearScale = linear;
        applyGraphCommand(r->ws, 'A');
        EXPECT_NEAR(d(r->settings.endFrequency), linear ? 2.6 : 1.0, 1e-18);
        EXPECT_EQ(r->settings.startFrequency, 0.2L);
        std::vector<int> held = holdings(*r);
        for (int i = 0; i <= 320; ++i) EXPECT_EQ(held[i], i % 2 ? -1 : i / 2) << i;

        applyGraphCommand(r->ws, 'R');
        EXPECT_NEAR(d(r->settings.endFrequency), 5.0, 1e-17);
        held = holdings(*r);
        for (int i = 0; i <= 320; ++i) EXPECT_EQ(held[i], i <= 160 ? i : -1) << i;
    }
}

// Doubling the logarithmic axis squares the ratio 25, so the end becomes 0.2 * 625 = 125. Point
// 160 receives old point 320, and beyond it nothing was ever solved.
TEST(GraphCommands, ZoomOutThenInKeepsTheUncoveredHalfUnsolved) {
    auto r = markedRig();
    applyGraphCommand(r->ws, 'R');
    EXPECT_NEAR(d(r->settings.endFrequency), 125, 1e-15);
    std::vector<int> held = holdings(*r);
    for (int i = 0; i <= 320; ++i) EXPECT_EQ(held[i], i <= 160 ? 2 * i : -1) << i;
}

// A quarter of the linear span is 1.2, giving 1.4 to 6.2; on the logarithmic axis it is the factor
// 25^(1/4) = sqrt(5). A quarter of 320 segments is 80 points, so after a pan to the right point
// 240 holds old point 320.
TEST(GraphCommands, PansMoveAQuarterAndLeaveTheUncoveredQuarterUnsolved) {
    for (bool linear : {false, true}) {
        auto r = markedRig();
        r->settings.linearScale = linear;
        applyExtendedCommand(r->ws, platform::scanRight);
        if (linear) {
            EXPECT_NEAR(d(r->settings.startFrequency), 1.4, 1e-18);
            EXPECT_NEAR(d(r->settings.endFrequency), 6.2, 1e-17);
        } else {
            EXPECT_NEAR(d(r->settings.startFrequency), 0.2 * std::sqrt(5.0), 1e-16);
            EXPECT_NEAR(d(r->settings.endFrequency), 5 * std::sqrt(5.0), 1e-15);
        }
        std::vector<int> held = holdings(*r);
        for (int i = 0; i <= 320; ++i) EXPECT_EQ(held[i], i <= 240 ? i + 80 : -1) << i;

        // Marked afresh, so that the pan back is judged alone and not through the quarter lost by
        // the first one.
        markEveryPoint(*r);
        applyExtendedCommand(r->ws, platform::scanLeft);
        EXPECT_NEAR(d(r->settings.startFrequency), 0.2, 1e-17);
        EXPECT_NEAR(d(r->settings.endFrequency), 5, 1e-16);
        held = holdings(*r);
        for (int i = 0; i <= 320; ++i) EXPECT_EQ(held[i], i >= 80 ? i - 80 : -1) << i;
    }
}

// With 64 segments a quarter is 16 points, so a shift fixed at 80 would fail here.
TEST(GraphCommands, StoreMovesScaleWithTheSegmentCount) {
    auto r = makeRig();
    r->load(butterworth5, 3, 64);
    markEveryPoint(*r);
    applyExtendedCommand(r->ws, platform::scanRight);
    std::vector<int> held = holdings(*r);
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(held[i], i <= 48 ? i + 16 : -1) << i;
}

// After a full pass at resolution 1 the vectors are marked; a pass solves a point only
// where the mark is gone.
TEST(GraphCommands, AfterZoomInOnlyTheOddPointsAreSolved) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->settings.resolution = 1;
    r->show();
    for (int i = 0; i <= 320; ++i) ASSERT_TRUE(r->store.pointComputed[i]);
    const int out = r->plot.outputVariable;
    // The raw vector counts from 0, hence out - 1 for the variable that value() calls out. Marks
    // from 1000 up lie far above the filter's gain, so a point that was solved again cannot pass
    // for a marked one.
    for (int i = 0; i <= 320; ++i) r->store.curveStore[i][out - 1] = {1000 + Real(i), 0};

    applyGraphCommand(r->ws, 'A');
    r->settings.resolution = 2;
    r->show();
    for (int i = 0; i <= 320; ++i) {
        EXPECT_EQ(r->store.pointComputed[i], i % 2 == 0) << i;
        if (i % 2 == 0) {
            EXPECT_EQ(r->store.value(i, out).re, 1000 + i / 2) << i;
        }
    }

    // The even points, already visited at resolution 2, must keep their marks, for instance 1150
    // at point 300. The odd ones get a true solution for the zoomed axis.
    r->settings.resolution = 1;
    r->show();
    for (int i = 0; i <= 320; ++i) {
        ASSERT_TRUE(r->store.pointComputed[i]) << i;
        numeric::Complex v = r->store.value(i, out);
        if (i % 2 == 0) {
            EXPECT_EQ(v.re, 1000 + i / 2) << i;
        } else {
            Real w = graph::pointFrequency(r->plot, r->settings, i);
            EXPECT_NEAR(d(std::hypot(v.re, v.im) / butterworthGain(w)), 1.0, 2e-6) << i;
        }
    }
}

TEST(GraphCommands, OutputNodePassesNodesWithoutAVariable) {
    // Node 1 is a virtual ground (column 0) and V1's extra index 4 has no column.
    auto r = makeRig();
    r->load("3\r\nV1 3 0 1\r\nR1 3 1 1000\r\nR2 1 2 2000\r\nO1 1 0 2\r\n", 2);
    ASSERT_EQ(r->circuit.extendedNodeCount, 4);
    ASSERT_EQ(circuit::variableOfNode(r->circuit, 1), 0);
    ASSERT_EQ(circuit::variableOfNode(r->circuit, 4), 0);
    ASSERT_NE(circuit::variableOfNode(r->circuit, 2), 0);
    ASSERT_NE(circuit::variableOfNode(r->circuit, 3), 0);
    struct Case {
        int from, key, to;
    };
    // The step goes on past nodes whose variable is 0 and wraps round at the ends. From 3 upwards
    // it passes 4 and 1 and stops at 2; from 2 downwards it passes 1 and 4 and stops at 3. The
    // period and comma act like > and <.
    const Case cases[] = {{2, '>', 3}, {3, '>', 2}, {3, '.', 2}, {2, '<', 3}, {3, '<', 2}, {2, ',', 3}};
    for (const auto& c : cases) {
        r->settings.outputNode = c.from;
        // Node and variable are set as a pair, because the drawing reads the variable and the
        // labels the node; the command must keep them in step too.
        r->plot.outputVariable = circuit::variableOfNode(r->circuit, c.from);
        applyGraphCommand(r->ws, c.key);
        EXPECT_EQ(r->settings.outputNode, c.to) << c.from << char(c.key);
        EXPECT_EQ(r->plot.outputVariable, circuit::variableOfNode(r->circuit, c.to));
    }
}

TEST(GraphCommands, SweepStepsScaleTheValueAndClearEveryPoint) {
    auto r = markedRig();
    const int element = 5;  // L4
    ASSERT_EQ(r->circuit.elements[element].name, "L4");
    const Real l4 = r->circuit.elements[element].value[1];

    applyGraphCommand(r->ws, 'M');  // nothing selected: only a redraw
    EXPECT_EQ(r->circuit.elements[element].value[1], l4);
    EXPECT_EQ(holdings(*r)[7], 7);

    // The 1 picks value[1] of the element and the 10 is the step in per cent. M multiplies by 1.1
    // and N by 0.9, so M followed by N ends at 0.99 of the first value and not at the value
    // itself. Either step changes the circuit, so no solved point may survive it.
    r->sweep = {true, element, 1, 10};
    applyGraphCommand(r->ws, 'M');
    EXPECT_NEAR(d(r->circuit.elements[element].value[1]), d(l4) * 1.1, 1e-15);
    for (int held : holdings(*r)) EXPECT_EQ(held, -1);
    markEveryPoint(*r);
    applyGraphCommand(r->ws, 'N');
    EXPECT_NEAR(d(r->circuit.elements[element].value[1]), d(l4) * 1.1 * 0.9, 1e-15);
    for (int held : holdings(*r)) EXPECT_EQ(held, -1);
}

TEST(GraphCommands, DisplayKeysToggleAndOtherKeysChangeNothing) {
    auto r = markedRig();
    applyGraphCommand(r->ws, 'F');
    EXPECT_FALSE(r->settings.phaseCurvesOn);
    applyGraphCommand(r->ws, 'G');
    EXPECT_FALSE(r->settings.gridOn);
    applyGraphCommand(r->ws, 'F');
    applyGraphCommand(r->ws, 'G');
    EXPECT_TRUE(r->settings.phaseCurvesOn);
    EXPECT_TRUE(r->settings.gridOn);

    const graph::AnalysisSettings before = r->settings;
    // The commands take capitals, so a small 'a' does nothing here; the screen loop turns it into
    // one. On a PC keyboard 'H' and 'P' share their numbers with the scan codes of the up and down
    // arrows, and as plain keys they must not pan. The 'A' passed as a scan code below is the
    // reverse case.
    for (int key : {int('Q'), int('a'), int('H'), int('P'), 13, platform::keyEsc}) applyGraphCommand(r->ws, key);
    for (int scan : {platform::scanHome, platform::scanCtrlLeft, platform::scanPageUp, int('A')}) applyExtendedCommand(r->ws, scan);
    EXPECT_EQ(r->settings.maxGainDb, before.maxGainDb);
    EXPECT_EQ(r->settings.minGainDb, before.minGainDb);
    EXPECT_EQ(r->settings.endFrequency, before.endFrequency);
    EXPECT_EQ(r->settings.resolution, before.resolution);
    EXPECT_EQ(r->settings.outputNode, before.outputNode);
    std::vector<int> held = holdings(*r);
    for (int i = 0; i <= 320; ++i) EXPECT_EQ(held[i], i);
}

// Through the graph screen: lower-case letters and extended keys as 0 and a scan code.
TEST(GraphCommands, KeysReachTheCommandsThroughTheGraphScreen) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->settings.resolution = 16;
    EXPECT_TRUE(r->show({'a', 0x100 + platform::scanUp, 'x', platform::keyEsc}));
    EXPECT_NEAR(d(r->settings.endFrequency), 1.0, 1e-18);
    EXPECT_EQ(r->settings.maxGainDb, 27.5L);
    EXPECT_EQ(r->settings.resolution, 8);
    EXPECT_FALSE(platform::graphicsShown());
}

// A key has one row, so one action; a row with a help line names its own key inside the
// brackets of the line's start (the arrows by name).
TEST(GraphCommands, TheKeyTableHasOneRowPerKeyAndEachLineNamesItsKey) {
    const auto keys = graph::graphKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Uniqueness is judged on the pair of number and extended flag, since a letter and an
        // extended key may share a number.
        ASSERT_NE(keys[i].action, nullptr);
        for (std::size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(keys[i].key == keys[j].key && keys[i].extended == keys[j].extended) << keys[i].key;
        if (keys[i].help.empty()) continue;
        // A failed assertion ends the test here, so the substr from position 3 is never taken on a
        // shorter text.
        ASSERT_EQ(keys[i].help.substr(0, 3), "- [");
        const std::string_view named = keys[i].help.substr(3, keys[i].help.find(']') - 3);
        if (keys[i].extended) EXPECT_EQ(named.substr(0, 6), "Cursor") << keys[i].key;
        else EXPECT_NE(named.find(char(keys[i].key)), std::string_view::npos) << named;
    }
}
