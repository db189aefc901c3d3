/*
 * Checks text output in which "[" switches to the highlight colour 14 and "]" back to the normal
 * colour 7. The colour in force belongs to the console, not to a single call, so it carries over
 * from one write to the next, plain writes included. Each test starts from a fresh test console
 * and reads characters and colours back from its cells.
 */
#include "shell/highlight.hpp"

#include <gtest/gtest.h>

#include "platform/console.hpp"

using namespace shell;
using platform::screenLine;
using platform::textScreen;

namespace {

// Colours of row r (1-based) from column 1 for n cells, as a string of hex digits.
std::string colours(int row, int n) {
    std::string out;
    // The mask keeps the low four bits of the attribute, the foreground colour, which make one hex
    // digit.
    for (int c = 0; c < n; ++c) out += "0123456789ABCDEF"[textScreen().cells[row - 1][c].attr & 0x0F];
    return out;
}

TEST(Highlight, MarkersSwitchColourAndAreNotShown) {
    platform::useTestConsole();
    highlightWrite("- [T]erminar");
    EXPECT_EQ(screenLine(1), "- Terminar");
    EXPECT_EQ(colours(1, 10), "77E7777777");
    EXPECT_EQ(textScreen().attr, 7);
}

TEST(Highlight, AnOpenMarkerColoursLaterPlainOutput) {
    platform::useTestConsole();
    highlightWrite("Restam [");
    plainWrite("1234");
    highlightWrite("] bytes");
    EXPECT_EQ(screenLine(1), "Restam 1234 bytes");
    EXPECT_EQ(colours(1, 17), "7777777EEEE777777");
}

TEST(Highlight, PlainOutputShowsMarkersAsTyped) {
    platform::useTestConsole();
    plainWrite("[a]");
    EXPECT_EQ(screenLine(1), "[a]");
    EXPECT_EQ(colours(1, 3), "777");
}

TEST(Highlight, MarkersDoNotNest) {
    platform::useTestConsole();
    highlightWrite("[[ab]]c");
    EXPECT_EQ(screenLine(1), "abc");
    // The second "[" changes nothing and the first "]" already ends the highlight, so "c" is
    // normal.
    EXPECT_EQ(colours(1, 3), "EE7");
    // "]" always gives the normal colour, whatever was in force before the "["
    platform::useTestConsole();
    platform::textColour(12);
    highlightWrite("[x]y");
    // The "y" gets 7, not the 12 set before.
    EXPECT_EQ(colours(1, 2), "E7");
}

TEST(Highlight, TextWithoutMarkersUsesTheColourInForce) {
    platform::useTestConsole();
    highlightWrite("[");
    highlightWrite("ab");
    highlightLine();
    plainLine("cd");
    EXPECT_EQ(colours(1, 2), "EE");
    // The open "[" outlasts the line end too.
    EXPECT_EQ(colours(2, 2), "EE");
}

TEST(Highlight, LineEndsEndTheLineLikePlainOnes) {
    platform::useTestConsole();
    highlightLine("[one]");
    plainWrite("two");
    lineEnd();
    highlightWrite("th\r\nree");
    EXPECT_EQ(screenLine(1), "one");
    EXPECT_EQ(screenLine(2), "two");
    EXPECT_EQ(screenLine(3), "th");
    EXPECT_EQ(screenLine(4), "ree");
    EXPECT_EQ(platform::cursorColumn(), 4);
    EXPECT_EQ(platform::cursorRow(), 4);
}

}  // namespace
