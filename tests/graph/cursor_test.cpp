#include "graph/cursor.hpp"

#include <gtest/gtest.h>

#include "graph/measured_output.hpp"
#include "graph_rig.hpp"
#include "shell/number_text.hpp"

using namespace graphtest;

namespace {

constexpr int right = 0x100 + platform::scanRight;
constexpr int left = 0x100 + platform::scanLeft;
constexpr int ctrlRight = 0x100 + platform::scanCtrlRight;
constexpr int ctrlLeft = 0x100 + platform::scanCtrlLeft;

// The butterworth graph after a full pass at resolution 2, keys still to come.
std::unique_ptr<Rig> drawnRig() {
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->show();
    return r;
}

void runCursorWith(Rig& r, std::vector<int> keys) {
    platform::pushKeys(keys);
    graph::runCursor(r.ws);
}

// Where the arrow's tip stands for a point.
std::pair<int, int> tipOf(const Rig& r, int point) {
    numeric::Complex v = r.store.value(point, r.plot.outputVariable);
    return {graph::pointX(r.plot.pixelsPerPoint, point), graph::cursorGainY(r.plot, r.layout, graph::gainDb(v))};
}

int screenAt(int x, int y) { return picture::framebuffer().at(x, y); }

}  // namespace

TEST(Cursor, SpriteIsAnArrowPutAndRemovedByXor) {
    auto r = makeRig();
    EXPECT_EQ(r->cursor.cursorX, -1000);
    EXPECT_EQ(r->cursor.cursorY, -1000);
    picture::setGraphMode(r->layout.graphMode);
    graph::moveCursorSprite(r->cursor, 100, 100);
    struct Pixel {
        int dx, dy, colour;
    };
    const Pixel arrow[] = {{0, 0, 15}, {8, 0, 15}, {0, 8, 15}, {8, 4, 15}, {4, 8, 15},
                           {2, 2, 7},  {1, 5, 7},  {8, 8, 0},  {7, 7, 0},  {8, 2, 0}};
    for (auto p : arrow) EXPECT_EQ(screenAt(100 + p.dx, 100 + p.dy), p.colour) << p.dx << "," << p.dy;
    graph::moveCursorSprite(r->cursor, 200, 50);
    for (auto p : arrow) {
        EXPECT_EQ(screenAt(100 + p.dx, 100 + p.dy), 0);
        EXPECT_EQ(screenAt(200 + p.dx, 50 + p.dy), p.colour);
    }
    // After a hide the arrow standing there is left alone (the screen was cleared).
    graph::hideCursorSprite(r->cursor);
    graph::moveCursorSprite(r->cursor, 300, 300);
    for (auto p : arrow) {
        EXPECT_EQ(screenAt(200 + p.dx, 50 + p.dy), p.colour);
        EXPECT_EQ(screenAt(300 + p.dx, 300 + p.dy), p.colour);
    }
}

TEST(Cursor, StepsByTheResolutionOr16TimesItOntoDrawnPoints) {
    struct Case {
        std::vector<int> keys;
        int point;
    };
    std::vector<int> nineCtrl(9, ctrlRight), tenCtrl(10, ctrlRight);
    std::vector<int> tenThenRight = tenCtrl;
    tenThenRight.push_back(right);
    const Case cases[] = {
        {nineCtrl, 288},
        {tenCtrl, 288},       // 320 would pass the last drawn point, 300
        {tenThenRight, 290},  // the plain arrow still moves
        {{ctrlRight, ctrlLeft}, 0},
        {{right, ctrlLeft}, 2},  // 32 back from 2 would pass point 0
        {{left}, 0},
        {{right, right, right, left}, 4},
        {{'Q', 0x100 + platform::scanHome, right}, 2},  // other keys move nothing
    };
    auto r = drawnRig();
    r->plot.lastDrawnPoint = 300;
    for (const auto& c : cases) {
        std::vector<int> keys = c.keys;
        keys.push_back(platform::keyEsc);
        runCursorWith(*r, keys);
        EXPECT_EQ(platform::keysLeft(), 0u);
        auto [x, y] = tipOf(*r, c.point);
        EXPECT_EQ(r->cursor.cursorX, x) << c.point;
        EXPECT_EQ(r->cursor.cursorY, y) << c.point;
    }
}

TEST(Cursor, MovesOnlyOntoComputedPoints) {
    auto r = drawnRig();
    r->store.pointComputed[2] = false;
    runCursorWith(*r, {right, ' '});
    EXPECT_EQ(r->cursor.cursorX, tipOf(*r, 0).first);
    runCursorWith(*r, {ctrlRight, right, ' '});
    EXPECT_EQ(r->cursor.cursorX, tipOf(*r, 34).first);
}

// Draws texts in colour 0 at the box's lines: what is left lit inside the box was not
// among them.
void eraseTexts(const Rig& r, const std::vector<std::string>& lines) {
    picture::setColour(0);
    for (std::size_t k = 0; k < lines.size(); ++k)
        picture::outTextXY(r.layout.readoutX, r.layout.readoutY + 8 * static_cast<int>(k), lines[k]);
}

int litInBox(const Rig& r, int reach) {
    const int bx = r.layout.readoutX, by = r.layout.readoutY;
    int n = 0;
    for (int y = by + 1; y <= by + 51; ++y)
        for (int x = bx - 1; x <= bx + reach; ++x) n += r.at(x, y) != 0;
    return n;
}

// No point drawn since the store was made (a pass cut short at once), or none of the
// drawn ones solved: the box says so and the mode waits for Space or Esc as usual.
TEST(Cursor, WithoutADrawnPointTheBoxSaysSo) {
    for (bool neverDrawn : {true, false}) {
        auto r = drawnRig();
        const auto before = picture::framebuffer();
        if (neverDrawn) r->plot.lastDrawnPoint = -1;
        else response::clearComputed(r->store, r->settings.segmentCount);  // a sweep step, then a cut-short pass
        runCursorWith(*r, {right, 'A', ctrlLeft, platform::keyEsc, 'Z'});
        EXPECT_EQ(platform::keysLeft(), 1u);  // everything up to Esc went to the mode
        EXPECT_EQ(r->cursor.cursorX, -1000);       // no arrow
        const auto& l = r->layout;
        EXPECT_GT(litInBox(*r, 106), 100);
        eraseTexts(*r, {"BUTTER5 - no 3", "Nenhum ponto", "desenhado ainda."});
        EXPECT_EQ(litInBox(*r, 106), 0);
        for (int y = 0; y <= r->height(); ++y)
            for (int x = 0; x <= r->width(); ++x) {
                bool inBox = x >= l.readoutX - 2 && x <= l.readoutX + 107 && y >= l.readoutY && y <= l.readoutY + 52;
                if (!inBox) {
                    ASSERT_EQ(r->at(x, y), before.at(l.plotLeft + x, l.plotTop + y)) << x << "," << y;
                }
            }
    }
}

// Point 0 unsolved but later drawn points solved (a pan to lower frequencies, then a
// pass cut short): the cursor starts at the first solved point on the resolution's steps.
TEST(Cursor, StartsAtTheFirstSolvedDrawnPoint) {
    auto r = drawnRig();
    r->store.pointComputed[0] = false;
    r->store.pointComputed[1] = true;  // not on a step of resolution 2
    r->store.pointComputed[2] = false;
    runCursorWith(*r, {left, platform::keyEsc});
    EXPECT_EQ(r->cursor.cursorX, tipOf(*r, 4).first);
    EXPECT_EQ(r->cursor.cursorY, tipOf(*r, 4).second);
}

// Values of 1e5 and more are wider than the classic box: it takes, from the start, the
// width the texts of every reachable point need, so no digits are left over.
TEST(Cursor, TheBoxIsWideEnoughForLargeValuesAndLeavesNoStaleDigits) {
    auto r = drawnRig();
    const numeric::Complex big{123456789.0L, -987654321.0L}, small{0.5L, 0};
    r->fillOutput([&](int i) { return i == 4 ? big : small; });
    const std::string wide = "Im: " + shell::fixedText(big.im, 13, 8);
    const int reach = picture::textWidth(wide);
    ASSERT_GT(reach, 106);
    runCursorWith(*r, {right, right, left, left, platform::keyEsc});
    const auto& l = r->layout;
    const int bx = l.readoutX, by = l.readoutY;
    for (int y = by; y <= by + 52; ++y) EXPECT_EQ(r->at(bx + reach + 1, y), l.curveColour) << y;
    for (int x = bx - 2; x <= bx + reach + 1; ++x) EXPECT_EQ(r->at(x, by + 52), l.curveColour) << x;
    EXPECT_EQ(r->cursor.cursorX, tipOf(*r, 0).first);
    Real f = graph::pointFrequency(r->plot, r->settings, 0);
    eraseTexts(*r, {"BUTTER5 - no 3", shell::scientificText(f, 12) + " rad/s",
                    shell::fixedText(graph::gainDb(small), 13, 8) + " dB", shell::fixedText(0, 13, 8) + " gr",
                    "Re: " + shell::fixedText(small.re, 13, 8), "Im: " + shell::fixedText(small.im, 13, 8)});
    EXPECT_EQ(litInBox(*r, reach), 0);
}

// The box rewritten at every key, the arrow moved by XOR: apart from the box and the
// arrow at its last place the plot is as the pass left it.
TEST(Cursor, MovingTouchesOnlyTheBoxAndTheArrow) {
    auto r = drawnRig();
    const auto before = picture::framebuffer();
    runCursorWith(*r, {right, right, platform::keyEsc});
    auto [tx, ty] = tipOf(*r, 4);
    const auto& l = r->layout;
    int arrowPixels = 0;
    for (int y = 0; y <= r->height(); ++y)
        for (int x = 0; x <= r->width(); ++x) {
            bool inBox = x >= l.readoutX - 2 && x <= l.readoutX + 107 && y >= l.readoutY && y <= l.readoutY + 52;
            bool inArrow = x >= tx && x <= tx + 8 && y >= ty && y <= ty + 8;
            int sx = l.plotLeft + x, sy = l.plotTop + y;
            if (inBox) continue;
            if (inArrow) {
                arrowPixels += screenAt(sx, sy) != before.at(sx, sy);
            } else {
                ASSERT_EQ(screenAt(sx, sy), before.at(sx, sy)) << x << "," << y;
            }
        }
    EXPECT_GT(arrowPixels, 20);
}

TEST(Cursor, AtTheRightEndTheBoxShowsThePointWithoutTheArrow) {
    auto r = drawnRig();
    const auto before = picture::framebuffer();
    std::vector<int> keys(11, ctrlRight);  // the last one would pass point 320
    keys.push_back(platform::keyEsc);
    runCursorWith(*r, keys);
    EXPECT_EQ(r->cursor.cursorX, r->width());
    const auto& l = r->layout;
    const int bx = l.readoutX, by = l.readoutY;
    for (int y = 0; y <= r->height(); ++y)
        for (int x = r->width() - 10; x <= r->width(); ++x)
            ASSERT_EQ(r->at(x, y), before.at(l.plotLeft + x, l.plotTop + y)) << x << "," << y;

    numeric::Complex v = r->store.value(320, r->plot.outputVariable);
    Real db = graph::gainDb(v), deg = graph::phaseDegrees(v);
    const std::string lines[6] = {
        "BUTTER5 - no 3",
        " 5.000E+0000 rad/s",
        shell::fixedText(db, 13, 8) + " dB",
        shell::fixedText(deg, 13, 8) + " gr",
        "Re: " + shell::fixedText(v.re, 13, 8),
        "Im: " + shell::fixedText(v.im, 13, 8),
    };
    int accent = 0;
    for (int y = by + 1; y <= by + 51; ++y)
        for (int x = bx - 1; x <= bx + 106; ++x) accent += r->at(x, y) == l.accentColour;
    EXPECT_GT(accent, 200);
    picture::setColour(0);
    for (int k = 0; k < 6; ++k) picture::outTextXY(bx, by + 8 * k, lines[k]);
    for (int y = by + 1; y <= by + 51; ++y)
        for (int x = bx - 1; x <= bx + 106; ++x) ASSERT_EQ(r->at(x, y), 0) << x << "," << y;
    // The frame (its top row is where the first line of text starts).
    for (int x = bx - 2; x <= bx + 107; ++x) EXPECT_EQ(r->at(x, by + 52), l.curveColour);
    for (int y = by; y <= by + 52; ++y) {
        EXPECT_EQ(r->at(bx - 2, y), l.curveColour);
        EXPECT_EQ(r->at(bx + 107, y), l.curveColour);
    }
}

TEST(Cursor, EscInCursorModeLeavesOnlyTheCursorMode) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    EXPECT_TRUE(r->show({' ', right, platform::keyEsc, platform::keyEsc}));
    EXPECT_EQ(platform::keysLeft(), 0u);
    EXPECT_FALSE(platform::graphicsShown());
}

namespace {

// Written over in the background colour, the box's texts leave nothing of the accent
// colour: the box shows exactly these lines.
void expectBoxShows(const Rig& r, const std::vector<std::string>& lines) {
    const int bx = r.layout.readoutX, by = r.layout.readoutY;
    picture::setColour(0);
    for (std::size_t k = 0; k < lines.size(); ++k) picture::outTextXY(bx, by + 8 * int(k), lines[k]);
    for (int y = by + 1; y <= by + 51; ++y)
        for (int x = bx - 1; x <= bx + 106; ++x) ASSERT_NE(r.at(x, y), r.layout.accentColour) << x << "," << y;
}

std::vector<std::string> boxLines(const Rig& r, Real f, numeric::Complex v) {
    return {"BUTTER5 - no 3", shell::scientificText(f, 12) + " rad/s",
            shell::fixedText(graph::gainDb(v), 13, 8) + " dB", shell::fixedText(graph::phaseDegrees(v), 13, 8) + " gr",
            "Re: " + shell::fixedText(v.re, 13, 8), "Im: " + shell::fixedText(v.im, 13, 8)};
}

}  // namespace

TEST(Cursor, EscWhileTheJumpKeysMeasureStopsThemAndTheCursorStaysWhereItWas) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->settings.startFrequency = 0.3L;
    r->settings.endFrequency = 3;
    r->show();
    // Keys already waiting: the Esc typed after B stops its work, the next one leaves.
    platform::useTestConsole({'B', platform::keyEsc, platform::keyEsc});
    graph::runCursor(r->ws);
    EXPECT_EQ(platform::keysLeft(), 0u);
    EXPECT_EQ(r->cursor.cursorX, tipOf(*r, 0).first);
    EXPECT_TRUE(r->poleZeros.key.empty());  // nothing of the stopped search kept
    // Not stopped, B goes to the edge.
    const analysis::Measurements m = graph::measureOutput(r->ws, 3);
    ASSERT_TRUE(m.upperEdge);
    platform::useTestConsole({}, platform::keysNeverWaiting);
    runCursorWith(*r, {'B', platform::keyEsc});
    EXPECT_EQ(r->cursor.cursorX, graph::frequencyX(r->plot, r->settings, *m.upperEdge));
}

TEST(Cursor, JumpKeysStandOnTheMeasurementsBetweenThePoints) {
    // From 0.3 to 3 rad/s in 320 segments no point lies on the -3 dB edge.
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->settings.startFrequency = 0.3L;
    r->settings.endFrequency = 3;
    r->show();
    const analysis::Measurements m = graph::measureOutput(r->ws, 3);
    ASSERT_TRUE(m.upperEdge && m.peakFrequency);
    ASSERT_FALSE(m.lowerEdge);

    runCursorWith(*r, {'B', platform::keyEsc});
    auto v = graph::outputAt(r->ws, *m.upperEdge);
    ASSERT_TRUE(v);
    EXPECT_NEAR(double(graph::gainDb(*v)), double(*m.peakGainDb - 3), 1e-12);
    EXPECT_EQ(r->cursor.cursorX, graph::frequencyX(r->plot, r->settings, *m.upperEdge));
    EXPECT_EQ(r->cursor.cursorY, graph::cursorGainY(r->plot, r->layout, graph::gainDb(*v)));
    EXPECT_NE(r->cursor.cursorX, tipOf(*r, 0).first);
    expectBoxShows(*r, boxLines(*r, *m.upperEdge, *v));

    // The arrow keys go on from there to the next drawn point on their side; B again
    // finds the one edge once more; P goes to the peak, the range's start.
    int above = 0;
    while (graph::pointFrequency(r->plot, r->settings, above) <= *m.upperEdge) above += r->settings.resolution;
    runCursorWith(*r, {'B', right, platform::keyEsc});
    EXPECT_EQ(r->cursor.cursorX, tipOf(*r, above).first);
    runCursorWith(*r, {'B', left, platform::keyEsc});
    EXPECT_EQ(r->cursor.cursorX, tipOf(*r, above - r->settings.resolution).first);
    runCursorWith(*r, {'B', 'B', platform::keyEsc});
    EXPECT_EQ(r->cursor.cursorX, graph::frequencyX(r->plot, r->settings, *m.upperEdge));
    runCursorWith(*r, {right, right, 'P', platform::keyEsc});
    EXPECT_EQ(r->cursor.cursorX, tipOf(*r, 0).first);
    // The gain never reaches 0 dB: Z leaves the cursor where it stands.
    runCursorWith(*r, {right, 'Z', platform::keyEsc});
    EXPECT_EQ(r->cursor.cursorX, tipOf(*r, 2).first);
}
