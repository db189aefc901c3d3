/*
 * Checks the shell's small services on a simulated console: the error stop, the paging prompt and
 * two text helpers. useTestConsole queues key presses, the service runs, and the test then reads
 * the screen, the cursor and the next queued key, which shows how many keys were taken. The
 * headless console covers scripted runs, where nothing may wait for a key. errorStop ends by
 * throwing ProgramEnd, so its tests call it through endCode.
 */
#include "shell/services.hpp"

#include <gtest/gtest.h>

#include "platform/console.hpp"
#include "platform/console_device.hpp"
#include "platform/program_end.hpp"

using namespace shell;
using platform::screenLine;

namespace {

// Gives the code carried by ProgramEnd, or -1 if f returns normally. A plain function pointer
// accepts only lambdas without captures.
int endCode(void (*f)()) {
    try {
        f();
    } catch (const platform::ProgramEnd& end) {
        return end.code;
    }
    return -1;
}

TEST(ErrorStop, ShowsTheMessageWaitsForAKeyAndEndsWithCodeOne) {
    platform::useTestConsole({'x', 'y'});
    platform::writeText("antes");
    int code = endCode([] { errorStop("Elemento [X1] desconhecido"); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(screenLine(1), "antes");
    EXPECT_EQ(screenLine(2), "Erro: Elemento X1 desconhecido");
    EXPECT_EQ(screenLine(3), "");
    EXPECT_EQ(screenLine(4), "Toque uma tecla...");
    EXPECT_EQ(platform::cursorRow(), 5);
    const auto& cells = platform::textScreen().cells;
    EXPECT_EQ(cells[1][0].attr, 14);   // "Erro"
    EXPECT_EQ(cells[1][4].attr, 7);    // ":"
    EXPECT_EQ(cells[1][15].attr, 14);  // "X1"
    EXPECT_EQ(cells[1][18].attr, 7);
    EXPECT_EQ(platform::readKey(), 'y');  // exactly one key taken
}

TEST(ErrorStop, TakesAnExtendedKeyWhole) {
    // One key press with a code above 0xFF. The next read must give 'z', not some remainder of
    // this key.
    platform::useTestConsole({0x100 + platform::scanDelete, 'z'});
    EXPECT_EQ(endCode([] { errorStop("x"); }), 1);
    EXPECT_EQ(platform::readKey(), 'z');
}

TEST(ErrorStop, JoinedTextIsCutAt255Characters) {
    // CR LF and "[Erro]: " take 10 of the 255 characters, leaving 245 for the message.
    struct Case {
        std::size_t length;
        std::string lastRow;
    };
    const Case cases[] = {
        {244, std::string(9, 'a') + "b"},  // "Erro: " and 244 shown: 250 cells, 10 on row 5
        {245, std::string(9, 'a') + "bb"},
        {246, std::string(9, 'a') + "bb"},
        {400, std::string(9, 'a') + "bb"},
    };
    for (const auto& c : cases) {
        platform::useTestConsole({'k'});
        // Static, so the lambda can use it without a capture, which endCode's function pointer
        // would not accept.
        static std::string message;
        // The letter changes after 243 characters to make the cut visible. Rows 2 to 4 hold "Erro:
        // " and 234 of the a's, leaving 9 for row 5; the b's after them show how much of the
        // message survived, two at most.
        message = std::string(243, 'a') + std::string(c.length - 243, 'b');
        EXPECT_EQ(endCode([] { errorStop(message); }), 1);
        EXPECT_EQ(screenLine(2), "Erro: " + std::string(74, 'a')) << c.length;
        EXPECT_EQ(screenLine(5), c.lastRow) << c.length;
        EXPECT_EQ(screenLine(7), "Toque uma tecla...") << c.length;
    }
}

TEST(ErrorStop, ScriptedRunWritesToStandardErrorWithoutWaiting) {
    platform::useHeadlessConsole();
    testing::internal::CaptureStderr();
    // \xA0 is á in CP437 and comes out as the UTF-8 pair C3 A1. The brackets are dropped here too,
    // and no key prompt is written.
    int code = endCode([] { errorStop("O m\xA0ximo [200]"); });
    std::string err = testing::internal::GetCapturedStderr();
    platform::useTestConsole();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, "Erro: O m\xC3\xA1ximo 200\n");
}

TEST(PagingPrompt, AsksOnMultiplesOf16Only) {
    struct Case {
        int counter;
        bool asks;
    };
    // Both multiples are tested with their neighbours. Two keys are queued so that the one left
    // over tells whether the prompt took a key.
    const Case cases[] = {{15, false}, {16, true}, {17, false}, {31, false}, {32, true}, {1, false}};
    for (const auto& c : cases) {
        platform::useTestConsole({'q', 'r'});
        pagingPrompt(c.counter);
        EXPECT_EQ(screenLine(1), c.asks ? "Mais..." : "") << c.counter;
        EXPECT_EQ(platform::cursorRow(), c.asks ? 2 : 1) << c.counter;
        EXPECT_EQ(platform::cursorColumn(), 1) << c.counter;
        EXPECT_EQ(platform::readKey(), c.asks ? 'r' : 'q') << c.counter;
    }
}

TEST(PagingPrompt, ScriptedRunDoesNotWait) {
    platform::useHeadlessConsole();
    pagingPrompt(16);  // a key read here would end the program
    EXPECT_EQ(platform::cursorRow(), 1);
    platform::useTestConsole();
}

TEST(VariableLabel, ControllingCurrentsAboveTheNodes) {
    // The second argument is the number of nodes: indexes up to it are nodes, those above it
    // currents. With 0 nodes, index 1 is already a current. Both labels are four characters long.
    EXPECT_EQ(variableLabel(5, 5), "No: ");
    EXPECT_EQ(variableLabel(6, 5), "j:  ");
    EXPECT_EQ(variableLabel(1, 5), "No: ");
    EXPECT_EQ(variableLabel(1, 0), "j:  ");
}

TEST(IntToText, DecimalWithoutPadding) {
    EXPECT_EQ(intToText(200), "200");
    EXPECT_EQ(intToText(0), "0");
    // The two ends of the 16-bit signed range.
    EXPECT_EQ(intToText(-32768), "-32768");
    EXPECT_EQ(intToText(32767), "32767");
}

}  // namespace
