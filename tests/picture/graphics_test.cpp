/*
 * Draws lines, shapes, texts and images through the graphics calls and compares the resulting
 * framebuffer, pixel by pixel, with what is expected. The expected pixels are either written out
 * as rows of hex digits or computed by wholeLine(), a plain reference that draws the unclipped
 * line and leaves the clipping to inside(). Drawing calls take viewport coordinates, while the
 * helpers read the framebuffer in screen coordinates, so expectations add the viewport's origin. A
 * graphics mode must be set before anything is drawn, and setGraphMode(2) serves as the reset
 * between cases, because it clears the screen and restores viewport, colour and line style.
 */
#include "picture/graphics.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.hpp"
#include "platform/cp437.hpp"

using namespace picture;
using namespace platform;

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Opens the 640 by 480 mode with 16 colours, in which the drawing colour starts at 15. A failed
// ASSERT here returns from this helper only, so the calling test would carry on without a usable
// mode.
void vga() {
    useTestConsole();
    int driver = driverVga, mode = 2;
    initGraph(driver, mode, "");
    ASSERT_EQ(driver, driverVga);
    ASSERT_EQ(graphResult(), grOk);
}

// A negative colour means every pixel that is not 0. Colour 0 drawn on purpose cannot be told from
// the background that way, so tests of blanking use pixelRows() over a coloured ground instead.
Pixels lit(int colour = -1) {
    const Framebuffer& fb = framebuffer();
    Pixels out;
    for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x)
            if (colour < 0 ? fb.at(x, y) != 0 : fb.at(x, y) == colour) out.insert({x, y});
    return out;
}

// Rows of a screen area: '.' for colour 0, otherwise the colour as a hex digit.
std::vector<std::string> pixelRows(int x1, int y1, int x2, int y2) {
    // Both corners are inclusive, so the area 0..20 gives 21 characters. Colours have to stay
    // within 0 to 15, the digits available.
    std::vector<std::string> rows;
    for (int y = y1; y <= y2; ++y) {
        std::string row;
        for (int x = x1; x <= x2; ++x) {
            int c = framebuffer().at(x, y);
            row += c ? "0123456789ABCDEF"[c] : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// The whole line, without clipping: step i along the longer axis, the other coordinate
// the exact one rounded (halves away from the start); dotted keeps steps with i mod 4 < 2.
Pixels wholeLine(long long x1, long long y1, long long x2, long long y2, bool dotted) {
    Pixels out;
    long long dx = x2 - x1, dy = y2 - y1;
    long long n = std::max(std::llabs(dx), std::llabs(dy));
    for (long long i = 0; i <= n; ++i) {
        if (dotted && i % 4 >= 2) continue;
        // Offset along one axis at step i, in integers so that ties are exact. For (0,0) to (4,2),
        // n is 4 and the y offsets are (4i + 4) / 8, that is 0, 1, 1, 2, 2: the tie 0.5 at step 1
        // goes up to 1. The longer axis comes out as i itself.
        auto along = [&](long long d) {
            // A single point has n = 0, which would divide by zero below; the loop still runs once
            // and lights that pixel.
            if (n == 0) return 0LL;
            long long num = 2 * i * std::llabs(d) + n;  // round |d| * i / n, half up
            long long v = num / (2 * n);
            // The sign is put back after rounding the magnitude, so a tie moves away from the
            // start in either direction. Rounding the signed value up would make lines drawn to
            // the left differ from their mirror images.
            return d < 0 ? -v : v;
        };
        out.insert({static_cast<int>(x1 + along(dx)), static_cast<int>(y1 + along(dy))});
    }
    return out;
}

// Clips after the pixels are chosen, with inclusive bounds. A line recomputed from shortened ends
// could round differently, and this is what exposes it.
Pixels inside(const Pixels& p, int x1, int y1, int x2, int y2) {
    Pixels out;
    for (auto [x, y] : p)
        if (x >= x1 && x <= x2 && y >= y1 && y <= y2) out.insert({x, y});
    return out;
}

}  // namespace

// Goes through the modes on one console without closing the previous one, so each initGraph() also
// has to replace the extents, the colour count and the drawing colour left by the mode before.
TEST(GraphicsModes, ExtentsAndColoursOfEveryMode) {
    struct Case {
        int driver, mode, maxX, maxY, colours;
    };
    const Case cases[] = {
        {driverCga, 0, 319, 199, 4}, {driverCga, 1, 319, 199, 4}, {driverCga, 3, 319, 199, 4},
        {driverCga, 4, 639, 199, 2}, {driverEga, 0, 639, 199, 16}, {driverEga, 1, 639, 349, 16},
        {driverVga, 0, 639, 199, 16}, {driverVga, 1, 639, 349, 16}, {driverVga, 2, 639, 479, 16},
    };
    useTestConsole();
    for (const Case& c : cases) {
        // Copies, because initGraph() takes both by reference and may rewrite them; the table's
        // values are still needed for the checks.
        int driver = c.driver, mode = c.mode;
        initGraph(driver, mode, "");
        SCOPED_TRACE(std::to_string(c.driver) + "/" + std::to_string(c.mode));
        EXPECT_EQ(driver, c.driver);
        EXPECT_EQ(graphResult(), grOk);
        EXPECT_EQ(maxX(), c.maxX);
        EXPECT_EQ(maxY(), c.maxY);
        EXPECT_EQ(maxColourNumber(), c.colours - 1);
        EXPECT_EQ(framebuffer().colours, c.colours);
        EXPECT_EQ(colour(), c.colours - 1);  // drawing colour starts at the highest number
        EXPECT_TRUE(graphicsShown());
    }
}

TEST(GraphicsModes, DetectionGivesVgaHighAndDriverZeroDetects) {
    // Values that are neither a driver nor a mode, so the checks fail unless detectGraph() writes
    // both.
    int driver = -7, mode = -7;
    detectGraph(driver, mode);
    EXPECT_EQ(driver, driverVga);
    EXPECT_EQ(mode, 2);
    useTestConsole();
    driver = driverDetect;
    // Detection overrides the mode passed in: 0 goes in and 2 comes back. The path leads nowhere
    // and must not matter.
    mode = 0;
    initGraph(driver, mode, "/nowhere");
    EXPECT_EQ(driver, driverVga);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(maxY(), 479);
}

TEST(GraphicsModes, PalettesOfTheModes) {
    useTestConsole();
    int driver = driverVga, mode = 2;
    initGraph(driver, mode, "");
    const std::uint32_t ega[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(framebuffer().palette[c], ega[c]) << c;
    driver = driverCga;
    mode = 1;
    initGraph(driver, mode, "");
    EXPECT_EQ(framebuffer().palette[0], 0x000000u);
    EXPECT_EQ(framebuffer().palette[1], 0x55FFFFu);  // cyan
    EXPECT_EQ(framebuffer().palette[2], 0xFF55FFu);  // magenta
    EXPECT_EQ(framebuffer().palette[3], 0xFFFFFFu);  // white
    // With two colours, entry 1 is the highest number and so the drawing colour. It has to change
    // from the cyan that the four-colour mode left there.
    mode = 4;
    initGraph(driver, mode, "");
    EXPECT_EQ(framebuffer().palette[1], 0xFFFFFFu);
}

TEST(GraphicsModes, InvalidDriverAndModeFailWithTheirCodes) {
    useTestConsole();
    struct Case {
        int driver, mode, code;
    };
    const Case cases[] = {{2, 0, grInvalidDriver},  {-3, 0, grInvalidDriver}, {10, 2, grInvalidDriver},
                          {driverVga, 3, grInvalidMode}, {driverEga, 2, grInvalidMode},
                          {driverCga, 5, grInvalidMode}, {driverCga, -1, grInvalidMode}};
    for (const Case& c : cases) {
        int driver = c.driver, mode = c.mode;
        initGraph(driver, mode, "");
        // On failure the driver variable itself is overwritten with something below 1, so a caller
        // can notice the failure without asking graphResult(). The code is read afterwards, and
        // only once, since reading resets it.
        EXPECT_LT(driver, 1) << c.driver << "/" << c.mode;
        EXPECT_EQ(graphResult(), c.code) << c.driver << "/" << c.mode;
        EXPECT_EQ(graphResult(), grOk);  // the code was cleared by reading it
    }
}

TEST(GraphicsModes, EveryCodeHasItsOwnMessage) {
    std::set<std::string> seen;
    for (int code : {grOk, grNoInitGraph, grNotDetected, grFileNotFound, grInvalidDriver,
                     grNoLoadMem, grNoScanMem, grNoFloodMem, grFontNotFound, grNoFontMem,
                     grInvalidMode, grError, grIoError, grInvalidFont, grInvalidFontNum, -99}) {
        std::string m = graphErrorMessage(code);
        EXPECT_FALSE(m.empty()) << code;
        // insert() reports false in its second member when the message is already in the set,
        // which is how two codes sharing a text are found.
        EXPECT_TRUE(seen.insert(m).second) << "repeated message for " << code;
    }
    // The _cp literal holds one byte per letter, accented ones included, as the program's texts
    // do; a plain UTF-8 literal would not compare equal.
    EXPECT_EQ(graphErrorMessage(grInvalidMode), "Modo gráfico inválido para o driver"_cp);
    // A code without a message of its own must show its number, or the user could not tell which
    // one occurred.
    EXPECT_NE(graphErrorMessage(-99).find("-99"), std::string::npos);
}

TEST(GraphicsModes, SetGraphModeClearsAndResetsTheState) {
    vga();
    // Viewport, colour and line style are all moved away from their defaults first, so that each
    // one left over after setGraphMode() would show in the line drawn later.
    setViewport(100, 100, 200, 200, true);
    setColour(3);
    setLineStyle(lineDotted, 0, 1);
    line(0, 0, 50, 0);
    setGraphMode(2);
    EXPECT_TRUE(lit().empty());
    EXPECT_EQ(colour(), 15);
    line(0, 0, 20, 0);  // solid, from the screen's corner: the viewport is the whole screen
    EXPECT_EQ(lit(15), wholeLine(0, 0, 20, 0, false));
    // A refused mode reports its code and leaves the current one standing, hence the unchanged
    // height.
    setGraphMode(7);
    EXPECT_EQ(graphResult(), grInvalidMode);
    EXPECT_EQ(maxY(), 479);
}

TEST(GraphicsLines, EndsAndRoundingOfShortLines) {
    vga();
    struct Case {
        int x1, y1, x2, y2;
        Pixels expected;
    };
    // The last case is steeper than wide, so y is stepped and x is rounded: with n = 6 the x
    // offsets round(2i / 6) are 0, 0, 1, 1, 1, 2, 2, taken leftwards from 10.
    const Case cases[] = {
        {5, 5, 5, 5, {{5, 5}}},
        {3, 7, 0, 7, {{0, 7}, {1, 7}, {2, 7}, {3, 7}}},
        {2, 1, 2, 3, {{2, 1}, {2, 2}, {2, 3}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {10, 0, 8, 6, {{10, 0}, {10, 1}, {9, 2}, {9, 3}, {9, 4}, {8, 5}, {8, 6}}},
    };
    for (const Case& c : cases) {
        setGraphMode(2);
        line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(lit(15), c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST(GraphicsLines, DottedPatternIsTwoOnTwoOffFromTheFirstPixel) {
    vga();
    setLineStyle(lineDotted, 0, 1);
    // Drawn right to left to show that the pattern counts from the first end given, not from the
    // left. Pixel x = 20 is step 0 and x = 0 is step 20, which is lit because 20 mod 4 is 0.
    line(20, 10, 0, 10);
    EXPECT_EQ(pixelRows(0, 10, 20, 10)[0], "F..FF..FF..FF..FF..FF");
    line(5, 20, 5, 29);
    std::string column;
    for (const auto& row : pixelRows(5, 20, 5, 29)) column += row;
    EXPECT_EQ(column, "FF..FF..FF");
    setLineStyle(lineSolid, 0, 1);
    line(0, 40, 7, 40);
    EXPECT_EQ(pixelRows(0, 40, 7, 40)[0], "FFFFFFFF");
}

// The phase curve is a chain of dotted segments of two or three pixels with a solid gain
// segment drawn between each two: the chain lights what one dotted line would.
TEST(GraphicsLines, DottedSegmentsDrawnEndToStartKeepOnePattern) {
    vga();
    setViewport(100, 100, 300, 200, true);
    // Neighbouring segments share a pixel, which must count once: the first covers steps 0 to 2,
    // the second starts again at step 2 and goes on to 3 and 4. The solid line and the style
    // changes in between must not disturb the remembered position. Starting afresh each time would
    // light every shared pixel and leave no gap of two.
    for (int x = 0; x < 20; x += 2) {
        setLineStyle(lineDotted, 0, 1);
        line(x, 10, x + 2, 10);
        setLineStyle(lineSolid, 0, 1);
        line(x, 30, x + 2, 30);
    }
    EXPECT_EQ(pixelRows(100, 110, 120, 110)[0], "FF..FF..FF..FF..FF..F");
    EXPECT_EQ(pixelRows(100, 130, 120, 130)[0], "FFFFFFFFFFFFFFFFFFFFF");
    // round a corner: the pattern goes on along the new direction
    setLineStyle(lineDotted, 0, 1);
    line(0, 50, 3, 50);
    line(3, 50, 3, 55);
    EXPECT_EQ(pixelRows(100, 150, 103, 150)[0], "FF..");
    std::string column;
    for (const auto& row : pixelRows(103, 150, 103, 155)) column += row;
    EXPECT_EQ(column, ".FF..F");  // the corner pixel took bit 3, the next bit 4
    // a line that starts anywhere else, or after the screen was cleared, starts afresh
    line(0, 60, 2, 60);
    line(0, 61, 2, 61);
    EXPECT_EQ(pixelRows(100, 161, 102, 161)[0], "FF.");
    line(0, 70, 2, 70);
    setGraphMode(2);
    setLineStyle(lineDotted, 0, 1);
    // Starts at the same coordinates as the previous line ended, so only the mode change tells
    // them apart. Had the pattern been carried over, the row would read "..F".
    line(2, 70, 4, 70);
    EXPECT_EQ(pixelRows(2, 70, 4, 70)[0], "FF.");
}

TEST(GraphicsLines, ClippedLinesLightTheSamePixelsAsTheWholeLine) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // The ends lie far outside on different sides, so that each edge has to cut somewhere. The
    // case at x = 300 lands on screen column 400, right of the viewport, and must light nothing.
    const Case cases[] = {
        {-4000, -4000, 5000, 5000}, {-4000, 150, 5000, 151}, {150, -4000, 151, 5000},
        {-4000, 5000, 5000, -4000}, {120, 130, 4999, -3999},  {-3777, 160, 250, 161},
        {99, 99, 301, 201},         {5000, 5000, -4000, 173}, {-4000, 100, 5000, 100},
        {300, -4000, 300, 5000},    {-4000, -4000, -3000, 5000}, {250, 170, 260, 180},
    };
    const int vx1 = 100, vy1 = 100, vx2 = 300, vy2 = 200;
    vga();
    for (bool dotted : {false, true})
        for (const Case& c : cases) {
            setGraphMode(2);
            setViewport(vx1, vy1, vx2, vy2, true);
            setLineStyle(dotted ? lineDotted : lineSolid, 0, 1);
            line(c.x1, c.y1, c.x2, c.y2);  // viewport coordinates
            // The reference works in screen coordinates, so the viewport's corner is added to both
            // ends. Dots count from the unclipped start: the line from -4000 at y = 100 begins at
            // screen x = -3900 and reaches the left edge, x = 100, at step 4000, which is lit
            // since 4000 mod 4 is 0.
            Pixels expected = inside(wholeLine(c.x1 + vx1, c.y1 + vy1, c.x2 + vx1, c.y2 + vy1, dotted),
                                     vx1, vy1, vx2, vy2);
            EXPECT_EQ(lit(), expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2
                                       << (dotted ? " dotted" : "");
        }
}

TEST(GraphicsLines, WithoutClippingLinesStillStopAtTheScreen) {
    vga();
    // With clipping off the viewport still shifts the origin but no longer limits the drawing. The
    // diagonal shows this: it enters the screen at (200, 0), far left of and above the viewport,
    // and leaves at (639, 439).
    setViewport(600, 400, 639, 479, false);
    line(0, 0, 5000, 0);
    line(-4000, -4000, 4000, 4000);
    Pixels expected = inside(wholeLine(600, 400, 5600, 400, false), 0, 0, 639, 479);
    Pixels diagonal = inside(wholeLine(-3400, -3600, 4600, 4400, false), 0, 0, 639, 479);
    expected.insert(diagonal.begin(), diagonal.end());
    EXPECT_EQ(lit(), expected);
}

TEST(GraphicsShapes, RectangleIsAnOutlineAndBarFillsWithoutOne) {
    vga();
    setViewport(10, 20, 100, 100, true);
    setColour(2);
    rectangle(3, 2, 0, 0);  // corners in any order
    setFillStyle(fillSolid, 4);
    // Corners are inclusive, so 6..8 by 0..1 is three pixels by two. The bar takes the fill colour
    // 4 and none of the drawing colour 2.
    bar(6, 0, 8, 1);
    EXPECT_EQ(pixelRows(10, 20, 19, 23), (std::vector<std::string>{
                                           "2222..444.",
                                           "2..2..444.",
                                           "2222......",
                                           "..........",
                                       }));
    setFillStyle(fillEmpty, 9);  // empty: background whatever the colour
    bar(0, 0, 1, 1);
    EXPECT_EQ(pixelRows(10, 20, 13, 22), (std::vector<std::string>{"..22", "...2", "2222"}));
}

TEST(GraphicsShapes, BarIsClippedToTheViewport) {
    vga();
    setViewport(50, 50, 59, 54, true);
    setFillStyle(fillSolid, 1);
    bar(-4000, -4000, 5000, 5000);
    Pixels expected;
    for (int y = 50; y <= 54; ++y)
        for (int x = 50; x <= 59; ++x) expected.insert({x, y});
    EXPECT_EQ(lit(1), expected);
    // lit(1) proves the right pixels have colour 1; the total count proves that no pixel of
    // another colour was lit elsewhere, such as an outline.
    EXPECT_EQ(lit().size(), expected.size());
}

TEST(GraphicsShapes, CursorArrowPolygon) {
    vga();
    setViewport(20, 30, 639, 479, true);
    setColour(15);
    setFillStyle(fillSolid, 7);
    // The list is not closed: the last point (0,8) is joined to the first (0,0) by fillPolygon()
    // itself, which gives the left edge of the picture below. The area compared has a margin of
    // one pixel, so an overshoot would be seen.
    const Point arrow[7] = {{0, 0}, {8, 0}, {6, 2}, {8, 4}, {4, 8}, {2, 6}, {0, 8}};
    fillPolygon(7, arrow);
    EXPECT_EQ(pixelRows(19, 29, 29, 39), (std::vector<std::string>{
                                           "...........",
                                           ".FFFFFFFFF.",
                                           ".F777777F..",
                                           ".F77777F...",
                                           ".F777777F..",
                                           ".F7777777F.",
                                           ".F777777F..",
                                           ".F7F777F...",
                                           ".FF.F7F....",
                                           ".F...F.....",
                                           "...........",
                                       }));
}

TEST(GraphicsShapes, PolygonInteriorIsClippedAndEmptyFillBlanks) {
    vga();
    setFillStyle(fillSolid, 5);
    // A coloured ground makes the empty fill visible, since blanked pixels would look like
    // untouched ones on a clear screen.
    bar(0, 0, 30, 30);
    setViewport(10, 10, 20, 20, true);
    setColour(1);
    setFillStyle(fillEmpty, 0);
    // Around the viewport's corner (10,10) the square covers 5..15 on the screen, so its top and
    // left edges fall outside and the ground there must stay colour 5.
    const Point square[4] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    fillPolygon(4, square);
    // Inside the viewport: the empty interior, the outline's right and bottom edges.
    EXPECT_EQ(pixelRows(9, 9, 16, 16), (std::vector<std::string>{
                                         "55555555",
                                         "5.....15",
                                         "5.....15",
                                         "5.....15",
                                         "5.....15",
                                         "5.....15",
                                         "51111115",
                                         "55555555",
                                     }));
}

TEST(GraphicsText, WidthsOfTheSmallFont) {
    vga();
    setTextStyle(fontSmall, 0, 4);
    EXPECT_EQ(textWidth(""), 0);
    int w8 = textWidth("WWWWWWWW");
    EXPECT_EQ(w8, 64);
    EXPECT_EQ(textWidth("WWWW") * 2, w8);
    std::string text;
    int previous = 0;
    // Each added character, the blank included, must widen the text; a character of width 0 would
    // overlap the next one.
    for (char c : std::string("Re: -12.34567890 rad/s")) {
        text += c;
        int w = textWidth(text);
        EXPECT_GT(w, previous) << text;
        previous = w;
    }
    // The cursor read-out's widest usual line fits its 106-pixel box.
    EXPECT_LE(textWidth(" 2.000E-0001 rad/s"), 105);
    EXPECT_LE(textWidth("Re: -1234.12345678"), 105);
    setTextStyle(fontSmall, 0, 8);
    // The width scales with the size: 8 pixels per W at size 4, 16 at size 8.
    EXPECT_EQ(textWidth("WWWWWWWW"), 2 * w8);
}

TEST(GraphicsText, TextStandsBelowAndRightOfItsCorner) {
    vga();
    setViewport(100, 100, 639, 479, true);
    outTextXY(10, 20, "HEW");
    Pixels p = lit(15);
    ASSERT_FALSE(p.empty());
    int minX = 9999, maxXSeen = 0, minY = 9999, maxYSeen = 0;
    for (auto [x, y] : p) {
        minX = std::min(minX, x);
        maxXSeen = std::max(maxXSeen, x);
        minY = std::min(minY, y);
        maxYSeen = std::max(maxYSeen, y);
    }
    // The leftmost stroke may stand up to two columns in from the corner, as a glyph can have
    // blank columns at its left, but never before it.
    EXPECT_GE(minX, 110);
    EXPECT_LE(minX, 112);
    EXPECT_LE(maxXSeen, 110 + textWidth("HEW"));
    EXPECT_EQ(minY, 121);       // capitals start a row below the corner
    EXPECT_EQ(maxYSeen, 127);   // and are seven rows tall
    EXPECT_EQ(textHeight(), 8);
}

TEST(GraphicsText, LinesEightPixelsApartDoNotTouch) {
    vga();
    for (int k = 0; k < 3; ++k) outTextXY(0, 8 * k, "HIZ");
    // The corner's own row is blank: it separates the lines, and keeps a text written
    // on a frame's edge off the frame.
    for (int row : {0, 8, 16}) EXPECT_EQ(pixelRows(0, row, 30, row)[0], std::string(31, '.')) << row;
    // The letters reach down to the row just above the next line's blank one, so that single row
    // is all that parts the lines.
    EXPECT_NE(pixelRows(0, 7, 30, 7)[0], std::string(31, '.'));
    // What hangs below the baseline takes a single row.
    setGraphMode(2);
    outTextXY(0, 0, "gjpqy,;");
    int lowest = 0;
    for (auto [x, y] : lit()) lowest = std::max(lowest, y);
    // Row 8 is the blank top row of a line written 8 pixels lower, so a tail can fill the gap but
    // not run into the next line's letters.
    EXPECT_EQ(lowest, 8);
}

TEST(GraphicsText, TextIsClippedToTheViewport) {
    vga();
    setViewport(0, 0, 20, 3, true);
    outTextXY(0, 0, "EEEEEEEE");
    for (auto [x, y] : lit()) {
        EXPECT_LE(x, 20);
        EXPECT_LE(y, 3);
    }
    // Without this the loop above would pass on an empty screen. Capitals begin at row 1, so rows
    // 1 to 3 must show.
    EXPECT_FALSE(lit().empty());
}

TEST(GraphicsText, AccentedLettersDifferFromTheirBase) {
    vga();
    for (std::string_view pair : {"aä"_cp, "eé"_cp, "cç"_cp, "oó"_cp, "ií"_cp, "uú"_cp, "aâ"_cp}) {
        setGraphMode(2);
        outTextXY(0, 0, pair.substr(0, 1));
        Pixels base = lit();
        setGraphMode(2);
        outTextXY(0, 0, pair.substr(1, 1));
        Pixels accented = lit();
        EXPECT_NE(base, accented);
        // Equal widths keep a text's layout the same whether or not its letters carry accents.
        EXPECT_EQ(textWidth(pair.substr(0, 1)), textWidth(pair.substr(1, 1)));
    }
}

TEST(GraphicsImages, SizeIsHeaderPlusOneBytePerPixel) {
    vga();
    // Both ends count, so 0..8 is 9 pixels each way and 9 × 9 = 81, after a header of 4 bytes. The
    // corners may come in either order.
    EXPECT_EQ(imageSize(0, 0, 8, 8), 4u + 81u);
    EXPECT_EQ(imageSize(8, 8, 0, 0), 4u + 81u);
    EXPECT_EQ(imageSize(0, 0, 0, 0), 5u);
    // A span of 100000 pixels is answered with 0 instead of a size, so a caller has to check for 0
    // before allocating and capturing.
    EXPECT_EQ(imageSize(0, 0, 99999, 0), 0u);
}

TEST(GraphicsImages, XorPutTwiceRestoresTheScreen) {
    vga();
    setFillStyle(fillSolid, 6);
    bar(10, 10, 40, 40);
    setColour(9);
    line(0, 0, 60, 25);
    const Point arrow[7] = {{0, 0}, {8, 0}, {6, 2}, {8, 4}, {4, 8}, {2, 6}, {0, 8}};
    setViewport(200, 200, 300, 300, true);
    setFillStyle(fillSolid, 7);
    setColour(15);
    fillPolygon(7, arrow);
    // getImage() gets a bare pointer and cannot know the buffer's length, so the buffer must be
    // sized by imageSize() for the same corners first.
    std::vector<unsigned char> image(imageSize(0, 0, 8, 8));
    getImage(0, 0, 8, 8, image.data());
    setViewport(0, 0, 639, 479, true);
    const PixelPlane before = framebuffer().pixels;
    // XOR with the same image undoes itself, since (a ^ b) ^ b is a. At (15,12) the arrow's 15
    // over the bar's 6 gives 9, and the second put gives 6 again. This lets a cursor move without
    // saving what lies beneath it.
    putImage(15, 12, image.data(), putXor);
    EXPECT_NE(framebuffer().pixels, before);
    EXPECT_EQ(framebuffer().at(15, 12), 15 ^ 6);  // the arrow's tip over the bar
    EXPECT_EQ(framebuffer().at(16, 13), 7 ^ 6);
    putImage(15, 12, image.data(), putXor);
    EXPECT_EQ(framebuffer().pixels, before);
}

TEST(GraphicsImages, PositionsAreRelativeToTheViewport) {
    vga();
    setFillStyle(fillSolid, 3);
    bar(0, 0, 1, 0);
    std::vector<unsigned char> image(imageSize(0, 0, 1, 0));
    getImage(0, 0, 1, 0, image.data());
    setViewport(50, 60, 200, 200, true);
    putImage(5, 6, image.data(), putCopy);
    EXPECT_EQ(framebuffer().at(55, 66), 3);
    EXPECT_EQ(framebuffer().at(56, 66), 3);
    bar(0, 0, 0, 0);
    std::vector<unsigned char> captured(imageSize(0, 0, 0, 0));
    getImage(0, 0, 0, 0, captured.data());
    // Index 4 is the first pixel, right after the 4-byte header.
    EXPECT_EQ(captured[4], 3);
}

TEST(GraphicsImages, ImagesPassingTheLeftTopOrRightEdgeAreNotDrawn) {
    vga();
    setFillStyle(fillSolid, 12);
    bar(0, 0, 8, 8);
    std::vector<unsigned char> image(imageSize(0, 0, 8, 8));
    getImage(0, 0, 8, 8, image.data());
    setGraphMode(2);
    struct Case {
        int x, y;
        bool drawn;
    };
    // The image is 9 pixels wide and high, so x = 631 ends on column 639, the last one, and 632
    // would need column 640. Likewise y = 471 ends on row 479.
    const Case cases[] = {{-1000, -1000, false}, {-1, 10, false}, {10, -1, false}, {632, 10, false},
                          {631, 10, true},       {0, 0, true},     {100, 471, true}};
    for (const Case& c : cases) {
        setGraphMode(2);
        putImage(c.x, c.y, image.data(), putXor);
        EXPECT_EQ(lit().empty(), !c.drawn) << c.x << "," << c.y;
    }
    // Through a viewport the screen's edges count, not the viewport's.
    setGraphMode(2);
    setViewport(600, 0, 639, 479, true);
    // 600 + 31 = 631 just fits, and all 81 pixels appear; one further to the right, nothing may be
    // drawn, not even the columns that would fit.
    putImage(31, 0, image.data(), putXor);
    EXPECT_EQ(lit().size(), 81u);
    setGraphMode(2);
    setViewport(600, 0, 639, 479, true);
    putImage(32, 0, image.data(), putXor);
    EXPECT_TRUE(lit().empty());
    // Past the bottom the rows that fit are drawn.
    setGraphMode(2);
    setViewport(0, 0, 639, 479, true);
    putImage(0, 475, image.data(), putXor);
    // Rows 475 to 479 remain on the screen: 5 rows of 9 pixels are 45.
    EXPECT_EQ(lit().size(), 45u);
}

TEST(GraphicsImages, DrawingBumpsTheGeneration) {
    vga();
    std::uint64_t g = framebuffer().generation;
    line(0, 0, 1, 1);
    EXPECT_GT(framebuffer().generation, g);
    // Read again so that the text alone has to raise the counter. Only growth is checked, as the
    // size of a step is not promised.
    g = framebuffer().generation;
    outTextXY(0, 0, "x");
    EXPECT_GT(framebuffer().generation, g);
}

// Presenters that write texts as characters find every text in the frame's list, with
// the pixels its non-blank part covers; the strokes are marked as text, the lines by
// what drew them.
TEST(GraphicsText, TextsAreListedWhereTheyStand) {
    vga();
    setViewport(64, 0, 639, 469, true);
    setColour(14);
    outTextXY(8, 412, "  -1.5 dB ");
    ASSERT_EQ(framebuffer().texts.size(), 1u);
    const FrameText& t = framebuffer().texts[0];
    EXPECT_EQ(t.text, "-1.5 dB");
    // Leading blanks are cut from the text but counted here. The x below still is the corner
    // passed to outTextXY(), 64 + 8 = 72, whereas left is moved past the two blanks; the trailing
    // blank is left out of right.
    EXPECT_EQ(t.lead, 2);
    EXPECT_EQ(t.x, 72);
    EXPECT_EQ(t.y, 412);
    EXPECT_EQ(t.colour, 14);
    EXPECT_EQ(t.left, 72 + textWidth("  "));
    EXPECT_EQ(t.right, 72 + textWidth("  -1.5 dB"));
    EXPECT_EQ(t.top, 412);
    // right and bottom are exclusive. The extra row takes in the tails of letters below the
    // baseline, so rows 412 to 420 belong to the text.
    EXPECT_EQ(t.bottom, 412 + textHeight() + 1);
    int strokes = 0;
    const Framebuffer& fb = framebuffer();
    for (int y = t.top; y < t.bottom; ++y)
        for (int x = t.left; x < t.right; ++x)
            if (fb.at(x, y)) {
                ++strokes;
                EXPECT_EQ(fb.kinds[static_cast<std::size_t>(y) * fb.width + x], inkText);
            }
    // Guards the check inside the loop, which would pass unnoticed if the box held no lit pixel.
    EXPECT_GT(strokes, 20);
    outTextXY(0, 0, "   ");  // blanks alone are no text
    EXPECT_EQ(framebuffer().texts.size(), 1u);
}

TEST(GraphicsText, ABarTakesTheTextsUnderItAndANewModeAll) {
    vga();
    outTextXY(10, 10, "under");
    outTextXY(200, 10, "beside");
    setFillStyle(fillEmpty, 0);
    // Touching part of a text is enough to drop its whole entry, as what remains on the screen can
    // no longer be read as that text. A blanking bar counts as much as a coloured one.
    bar(0, 12, 100, 14);  // crosses the first text's strokes only
    ASSERT_EQ(framebuffer().texts.size(), 1u);
    EXPECT_EQ(framebuffer().texts[0].text, "beside");
    outTextXY(10, 10, "again");
    EXPECT_EQ(framebuffer().texts.size(), 2u);
    setGraphMode(2);
    EXPECT_TRUE(framebuffer().texts.empty());
}

TEST(GraphicsLines, DottedLinesAcrossTheViewportAreRules) {
    vga();
    setViewport(64, 0, 639, 469, true);
    // The viewport's last column and row, 639 - 64 and 469 - 0. A dotted line counts as a rule
    // only when it runs from edge to edge, which is why the case ending at w - 1 stays merely
    // dotted.
    const int w = 575, h = 469;
    struct Case {
        int style, x1, y1, x2, y2;
        InkKind kind;
    } cases[] = {
        {lineDotted, 0, 100, w, 100, inkRule},    // a gain grid line
        {lineDotted, 300, 0, 300, h, inkRule},    // a frequency grid line
        {lineDotted, 10, 200, 500, 300, inkDotted},  // a phase segment
        {lineDotted, 0, 50, w - 1, 50, inkDotted},   // short of the far edge
        {lineSolid, 0, 150, w, 150, inkPlain},
    };
    for (const auto& c : cases) {
        setLineStyle(c.style, 0, 1);
        line(c.x1, c.y1, c.x2, c.y2);
        const Framebuffer& fb = framebuffer();
        // Looks at the line's first pixel, which is lit in the dotted style too. The 64 turns the
        // viewport's x into a screen column; y needs no shift, as the viewport starts at row 0.
        EXPECT_EQ(fb.kinds[static_cast<std::size_t>(c.y1) * fb.width + c.x1 + 64], c.kind) << c.x1 << "," << c.y1;
    }
    setLineStyle(lineSolid, 0, 1);
    rectangle(0, 0, w, h);  // drawn over: plain again
    // Row 100, column 64 is where the first rule began; the rectangle's left edge now passes over
    // it, and the latest stroke decides the kind.
    EXPECT_EQ(framebuffer().kinds[100u * 640 + 64], inkPlain);
}
