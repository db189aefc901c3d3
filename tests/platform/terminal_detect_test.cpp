#include "platform/terminal_detect.hpp"

#include <gtest/gtest.h>

using namespace platform;

TEST(TerminalDetect, QueriesEndWithTheDeviceAttributes) {
    std::string q = terminalQueries();
    EXPECT_EQ(q.rfind("\x1b_Gi=31,", 0), 0u);
    EXPECT_NE(q.find("a=q"), std::string::npos);
    EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
}

TEST(TerminalDetect, Answers) {
    struct Case {
        const char* what;
        std::string bytes;
        bool complete, kitty, sixel;
        int w, h;
        std::string typed;
    } cases[] = {
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, true, false, 0, 0, ""},
        {"kitty error", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;c", true, false, false, 0, 0, ""},
        {"sixel first", "\x1b[?4;62c", true, false, true, 0, 0, ""},
        {"sixel in the middle", "\x1b[4;480;640t\x1b[?63;1;2;4;6;9;15;22c", true, false, true, 640, 480, ""},
        {"no sixel", "\x1b[?62;1;2;6;22c", true, false, false, 0, 0, ""},
        {"14 is not 4", "\x1b[?64;14;44c", true, false, false, 0, 0, ""},
        {"vt102", "\x1b[?6c", true, false, false, 0, 0, ""},
        {"kitty OK after the attributes does not count", "\x1b[?62c\x1b_Gi=31;OK\x1b\\", true, false, false, 0, 0,
         "\x1b_Gi=31;OK\x1b\\"},
        {"keys typed around the answers", "ab\x1b[?6cq\r", true, false, false, 0, 0, "abq\r"},
        {"nothing yet", "", false, false, false, 0, 0, ""},
        {"cut short", "\x1b[?6", false, false, false, 0, 0, "\x1b[?6"},
        {"an arrow typed before", "\x1b[A\x1b[?6c", true, false, false, 0, 0, "\x1b[A"},
    };
    for (const auto& c : cases) {
        TerminalAnswers a = parseTerminalAnswers(c.bytes);
        EXPECT_EQ(a.complete, c.complete) << c.what;
        EXPECT_EQ(a.kittyOk, c.kitty) << c.what;
        EXPECT_EQ(a.sixel, c.sixel) << c.what;
        EXPECT_EQ(a.windowWidthPx, c.w) << c.what;
        EXPECT_EQ(a.windowHeightPx, c.h) << c.what;
        EXPECT_EQ(a.typed, c.typed) << c.what;
    }
}

TEST(TerminalDetect, Choice) {
    TerminalAnswers kitty, sixel, none;
    kitty.complete = sixel.complete = none.complete = true;
    kitty.kittyOk = true;
    kitty.sixel = true;  // a terminal with both gets kitty
    sixel.sixel = true;
    EXPECT_EQ(chooseGraphics("", false, "xterm-kitty", kitty), GraphicsProtocol::kitty);
    EXPECT_EQ(chooseGraphics("", false, "xterm", sixel), GraphicsProtocol::sixel);
    EXPECT_EQ(chooseGraphics("", false, "xterm", none), GraphicsProtocol::unicode);
    EXPECT_EQ(chooseGraphics("", false, "xterm", TerminalAnswers{}), GraphicsProtocol::unicode);
    EXPECT_EQ(chooseGraphics("", true, "tmux-256color", sixel), GraphicsProtocol::unicode);
    EXPECT_EQ(chooseGraphics("", false, "linux", sixel), GraphicsProtocol::unicode);
    EXPECT_EQ(chooseGraphics("sixel", true, "tmux", none), GraphicsProtocol::sixel);
    EXPECT_EQ(chooseGraphics("kitty", false, "xterm", none), GraphicsProtocol::kitty);
    EXPECT_EQ(chooseGraphics("unicode", false, "xterm", kitty), GraphicsProtocol::unicode);
    EXPECT_EQ(chooseGraphics("bogus", false, "xterm", sixel), GraphicsProtocol::sixel);
    EXPECT_FALSE(graphicsNeedsQuery("unicode", false, "xterm"));
    EXPECT_FALSE(graphicsNeedsQuery("", true, "xterm"));
    EXPECT_FALSE(graphicsNeedsQuery("", false, "linux"));
    EXPECT_TRUE(graphicsNeedsQuery("", false, "xterm-256color"));
    EXPECT_TRUE(graphicsNeedsQuery("bogus", false, "xterm-256color"));
}
