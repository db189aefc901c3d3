/*
 * Drives the text console through its test mode and checks the screen model it leaves behind. Each
 * test starts with useTestConsole, which gives it a fresh screen and, if wanted, a queue of keys.
 * It then writes or reads and inspects cursor, cells or key results. Coordinates are 1-based in
 * the calls and 0-based in the cells array.
 */
#include "platform/console.hpp"

#include <gtest/gtest.h>

#include "platform/program_end.hpp"

using namespace platform;

TEST(Console, WritesWrapAtColumn80AndScrollAtRow25) {
    useTestConsole();
    // 79 letters leave the cursor on column 80; "b" fills that column and wraps, so "c" lands in
    // row 2, column 1.
    writeText(std::string(79, 'a'));
    EXPECT_EQ(cursorColumn(), 80);
    writeText("bc");
    EXPECT_EQ(cursorRow(), 2);
    EXPECT_EQ(cursorColumn(), 2);
    EXPECT_EQ(screenLine(2), "c");
    moveCursor(1, 25);
    writeText("last\r\n");
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_EQ(screenLine(24), "last");
    EXPECT_EQ(screenLine(1), "c");  // row 1 scrolled away
}

TEST(Console, LineFeedKeepsTheColumnAndCarriageReturnGoesToColumnOne) {
    useTestConsole();
    writeText("abc\ndef\r\nx");
    EXPECT_EQ(screenLine(1), "abc");
    EXPECT_EQ(screenLine(2), "   def");
    EXPECT_EQ(screenLine(3), "x");
}

TEST(Console, ColourAndIntensityApplyToLaterOutput) {
    useTestConsole();
    textColour(colourHighlight);
    writeText("Y");
    textColour(colourNormal);
    // Intensity works on the current colour: normal 7 becomes 15, then 7 again.
    highIntensity();
    writeText("W");
    lowIntensity();
    writeText("n");
    const auto& s = textScreen();
    EXPECT_EQ(s.cells[0][0].attr, 14);
    EXPECT_EQ(s.cells[0][1].attr, 15);
    EXPECT_EQ(s.cells[0][2].attr, 7);
}

TEST(Console, ExtendedKeysArriveAsZeroThenScanCode) {
    // One queued entry of 0x100 plus a scan code takes two reads, so keyWaiting must stay true
    // between them.
    useTestConsole({'a', 0x100 + scanLeft, keyEnter});
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), 'a');
    EXPECT_EQ(readKey(), 0);
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), scanLeft);
    EXPECT_EQ(readKey(), keyEnter);
    EXPECT_FALSE(keyWaiting());
    EXPECT_THROW(readKey(), KeysExhausted);
}

TEST(Console, ClearToEndOfLineKeepsTheCursor) {
    useTestConsole();
    writeText("abcdef");
    moveCursor(3, 1);
    clearToEndOfLine();
    EXPECT_EQ(screenLine(1), "ab");
    EXPECT_EQ(cursorColumn(), 3);
    moveCursor(81, 1);  // off the screen: ignored
    EXPECT_EQ(cursorColumn(), 3);
}
