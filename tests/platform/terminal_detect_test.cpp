/*
 * Checks how the program learns which pictures a terminal can show. The queries go out as one
 * string, the bytes that come back are split into answers and typed keys, and the answers then
 * decide between kitty, sixel and text and cap the size of a sixel image. Answers that arrive
 * after that parse are taken out of the key input by a filter that keeps its state from one read
 * to the next. The cases are tables of literal byte strings and results, so no real terminal is
 * needed.
 */
#include "platform/terminal_detect.hpp"

#include <gtest/gtest.h>

using namespace platform;

// The attributes request has to come last because its reply is what marks the answers as complete:
// a query placed after it would be answered too late to count.
TEST(TerminalDetect, QueriesEndWithTheDeviceAttributes) {
    std::string q = terminalQueries();
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(q.rfind("\x1b_Gi=31,", 0), 0u);
    EXPECT_NE(q.find("a=q"), std::string::npos);
    EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
    // The sixel geometry now, then the largest, both before the attributes.
    std::size_t now = q.find("\x1b[?2;1;0S"), most = q.find("\x1b[?2;4;0S");
    // Both must be found before they are compared: npos is the largest size_t, so a missing second
    // query would still satisfy now < most.
    ASSERT_NE(now, std::string::npos);
    ASSERT_NE(most, std::string::npos);
    EXPECT_LT(now, most);
    EXPECT_LT(most, q.size() - 3);
    // Inside tmux: the same without the kitty string, which tmux 3.3 shows as the title.
    EXPECT_EQ(terminalQueries(true), q.substr(q.find("\x1b\\") + 2));
    EXPECT_EQ(terminalQueries(true).find("\x1b_"), std::string::npos);
}

// The limit is the largest geometry, cut to 4096 a side, so a claim of 65535 gives 4096. Without
// that answer the present geometry serves, as with 480 x 325, and with neither it is 1000 x 1000.
// An answer for another item or with a nonzero status leaves its size at 0 x 0, yet is still kept
// out of the typed keys.
TEST(TerminalDetect, SixelGeometryAnswers) {
    struct Case {
        const char* what;
        std::string bytes;
        PixelSize now, most, limit;
        std::string typed;
    } cases[] = {
        {"xterm at 200 x 60", "\x1b[?2;0;1000;780S\x1b[?2;0;1000;1000S\x1b[?63;4c", {1000, 780}, {1000, 1000},
         {1000, 1000}, ""},
        {"raised limit", "\x1b[?2;0;1200;780S\x1b[?2;0;4096;4096S\x1b[?63;4c", {1200, 780}, {4096, 4096},
         {4096, 4096}, ""},
        {"a claim beyond 4096", "\x1b[?2;0;1200;780S\x1b[?2;0;65535;65535S\x1b[?63;4c", {1200, 780},
         {65535, 65535}, {4096, 4096}, ""},
        {"only the present one", "\x1b[?2;0;480;325S\x1b[?63;4c", {480, 325}, {0, 0}, {480, 325}, ""},
        // mlterm answers for another item with a failure status
        {"refused", "\x1b[?1;3;0S\x1b[?1;3;0S\x1b[?63;4c", {0, 0}, {0, 0}, {1000, 1000}, ""},
        {"failure status", "\x1b[?2;3;0;0S\x1b[?2;2;0;0S\x1b[?63;4c", {0, 0}, {0, 0}, {1000, 1000}, ""},
        {"no answer", "\x1b[?63;4c", {0, 0}, {0, 0}, {1000, 1000}, ""},
        {"keys around", "x\x1b[?2;0;800;600Sy\x1b[?62c", {800, 600}, {0, 0}, {800, 600}, "xy"},
    };
    for (const auto& c : cases) {
        TerminalAnswers a = parseTerminalAnswers(c.bytes);
        EXPECT_TRUE(a.complete) << c.what;
        EXPECT_EQ(a.sixelNow.width, c.now.width) << c.what;
        EXPECT_EQ(a.sixelNow.height, c.now.height) << c.what;
        EXPECT_EQ(a.sixelMost.width, c.most.width) << c.what;
        EXPECT_EQ(a.sixelMost.height, c.most.height) << c.what;
        PixelSize limit = sixelLimit(a);
        EXPECT_EQ(limit.width, c.limit.width) << c.what;
        EXPECT_EQ(limit.height, c.limit.height) << c.what;
        EXPECT_EQ(a.typed, c.typed) << c.what;
    }
}

// An image that already fits is never enlarged. Otherwise the side that binds takes the limit and
// the other is scaled and rounded down: 1003 x 743 in 1000 x 1000 gives 743 * 1000 / 1003 = 740.8,
// so 740. For 640 x 480 in 480 x 325, fitting the width would need a height of 360, so the height
// binds and the width is 640 * 325 / 480 = 433.
TEST(TerminalDetect, ImagesFitTheLimitKeepingTheirShape) {
    struct Case {
        PixelSize room, limit, want;
    } cases[] = {
        {{414, 312}, {1000, 1000}, {414, 312}},    // 80 x 25 cells of 6 x 13: as it was
        {{1000, 1000}, {1000, 1000}, {1000, 1000}},  // on the limit itself
        {{1003, 743}, {1000, 1000}, {1000, 740}},  // the width binds
        {{1200, 900}, {1000, 1000}, {1000, 750}},
        {{1600, 1200}, {1000, 700}, {933, 700}},   // the height binds
        {{1400, 1050}, {4096, 4096}, {1400, 1050}},
        {{640, 480}, {480, 325}, {433, 325}},
    };
    for (const auto& c : cases) {
        PixelSize got = fitImage(c.room, c.limit);
        EXPECT_EQ(got.width, c.want.width) << c.room.width << "x" << c.room.height;
        EXPECT_EQ(got.height, c.want.height) << c.room.width << "x" << c.room.height;
        EXPECT_LE(got.width, c.limit.width);
        EXPECT_LE(got.height, c.limit.height);
    }
}

// Whatever is not taken as an answer comes back in typed, in its order, so no key is lost: this
// covers an arrow sequence, an unfinished reply and anything after the attributes. Attribute
// numbers are compared whole and 4 counts in any place, the first included.
TEST(TerminalDetect, Answers) {
    struct Case {
        const char* what;
        std::string bytes;
        bool complete, kitty, sixel;
        // The window reply carries the height first: 4;480;640 is 640 wide and 480 high.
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

// A recognised name in the first argument wins over everything, even over tmux and missing
// answers; an unknown one such as "bogus" counts as none. After that the linux console gets text
// whatever it answered, tmux rules out kitty, and otherwise kitty goes before sixel and sixel
// before text.
TEST(TerminalDetect, Choice) {
    TerminalAnswers kitty, sixel, none;
    kitty.complete = sixel.complete = none.complete = true;
    kitty.kittyOk = true;
    kitty.sixel = true;  // a terminal with both gets kitty
    sixel.sixel = true;
    EXPECT_EQ(chooseGraphics("", false, "xterm-kitty", kitty), GraphicsProtocol::kitty);
    EXPECT_EQ(chooseGraphics("", false, "xterm", sixel), GraphicsProtocol::sixel);
    EXPECT_EQ(chooseGraphics("", false, "xterm", none), GraphicsProtocol::text);
    // Default answers, as when nothing came back: incomplete, so text.
    EXPECT_EQ(chooseGraphics("", false, "xterm", TerminalAnswers{}), GraphicsProtocol::text);
    // Inside tmux: sixel when tmux lists it (3.4 and later), never kitty.
    EXPECT_EQ(chooseGraphics("", true, "tmux-256color", sixel), GraphicsProtocol::sixel);
    EXPECT_EQ(chooseGraphics("", true, "tmux-256color", none), GraphicsProtocol::text);
    // These answers have sixel set as well, which is what remains once kitty is ruled out;
    // kittyOnly below has nothing left and falls to text.
    EXPECT_EQ(chooseGraphics("", true, "screen", kitty), GraphicsProtocol::sixel);
    TerminalAnswers kittyOnly = none;
    kittyOnly.kittyOk = true;
    EXPECT_EQ(chooseGraphics("", true, "tmux-256color", kittyOnly), GraphicsProtocol::text);
    EXPECT_EQ(chooseGraphics("", false, "linux", sixel), GraphicsProtocol::text);
    EXPECT_EQ(chooseGraphics("sixel", true, "tmux", none), GraphicsProtocol::sixel);
    EXPECT_EQ(chooseGraphics("kitty", false, "xterm", none), GraphicsProtocol::kitty);
    EXPECT_EQ(chooseGraphics("unicode", false, "xterm", kitty), GraphicsProtocol::text);
    EXPECT_EQ(chooseGraphics("text", false, "xterm", kitty), GraphicsProtocol::text);
    EXPECT_EQ(chooseGraphics("bogus", false, "xterm", sixel), GraphicsProtocol::sixel);
    // No query is needed where the answers could not change the choice: a forced text mode or the
    // linux console.
    EXPECT_FALSE(graphicsNeedsQuery("unicode", false, "xterm"));
    EXPECT_FALSE(graphicsNeedsQuery("text", false, "xterm"));
    EXPECT_TRUE(graphicsNeedsQuery("", true, "tmux-256color"));
    EXPECT_FALSE(graphicsNeedsQuery("", false, "linux"));
    EXPECT_TRUE(graphicsNeedsQuery("", false, "xterm-256color"));
    EXPECT_TRUE(graphicsNeedsQuery("bogus", false, "xterm-256color"));
}

namespace {
// Feeds the chunks in order; "|" in the result marks where a release was asked for.
std::string filtered(std::initializer_list<std::string_view> chunks) {
    // One filter takes all the chunks, so a sequence begun in one can end in the next.
    AnswerFilter f;
    std::string out;
    for (auto c : chunks) {
        if (c == "|") out += f.release();
        else out += f.feed(c);
    }
    // Nothing is released at the end, so bytes still held are missing from the result unless the
    // last chunk is "|".
    return out;
}
}  // namespace

TEST(AnswerFilter, LateKittyAnswersAreNoKeys) {
    EXPECT_EQ(filtered({"ab\x1b_Gi=31;OK\x1b\\cd"}), "abcd");
    EXPECT_EQ(filtered({"\x1b_Gi=31;EINVAL:x\x1b\\"}), "");
    // Cut anywhere, across reads.
    std::string answer = "x\x1b_Gi=31;OK\x1b\\y";
    // The cut runs from 0 up to and including the size, so an empty read before or after the
    // answer is tried too.
    for (std::size_t cut = 0; cut <= answer.size(); ++cut)
        EXPECT_EQ(filtered({answer.substr(0, cut), answer.substr(cut)}), "xy") << cut;
    // Keys that merely start like one go through.
    EXPECT_EQ(filtered({"\x1b[A\x1b"}), "\x1b[A");          // the trailing Esc is held...
    EXPECT_EQ(filtered({"\x1b[A\x1b", "|"}), "\x1b[A\x1b");  // ...until released
    EXPECT_EQ(filtered({"\x1b", "x"}), "\x1bx");             // Alt+x
    EXPECT_EQ(filtered({"\x1b_", "a"}), "\x1b_a");           // Alt+_ then a
    // Without the G this is not yet an answer, so release gives both bytes back; once the G has
    // come, the collected bytes are dropped instead.
    EXPECT_EQ(filtered({"\x1b_", "|"}), "\x1b_");
    // An answer that never ends gives the input back at a control byte or on release.
    EXPECT_EQ(filtered({"\x1b_Gi=31;O", "|", "abc"}), "abc");
    // The carriage return ends the unfinished answer and is itself passed on, while the bytes
    // before it are discarded.
    EXPECT_EQ(filtered({"\x1b_Gabc\rdef"}), "\rdef");
    AnswerFilter f;
    f.feed("\x1b");
    EXPECT_TRUE(f.holding());
    // A lone Esc is held but may still be a key; only Esc _ G makes it an answer, and the
    // terminator leaves nothing held.
    EXPECT_FALSE(f.insideAnswer());
    f.feed("_Gi=1");
    EXPECT_TRUE(f.insideAnswer());
    f.feed(";OK\x1b\\");
    EXPECT_FALSE(f.holding());
}

TEST(KittyDelete, NamesTheImage) {
    // q=2 asks the terminal not to reply, since a reply would arrive among the typed keys.
    EXPECT_EQ(kittyDelete(7), "\x1b_Ga=d,d=I,i=7,q=2\x1b\\");
}
