/*
 * Checks how the program reports a run-time error at its end: the message chosen for a code, where
 * exitReport shows it, and the exception that carries the code out. With the test console the
 * report is read from the screen; with the headless one it goes to standard error. The console is
 * global state, so a test sets up the one it needs before reporting.
 */
#include "shell/runtime_report.hpp"

#include <gtest/gtest.h>

#include "picture/frame_painter.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"

using namespace shell;
using platform::screenLine;

namespace {

// Expected texts are written in UTF-8 here and turned into CP437 as the screen holds them.
std::string cp(std::string_view utf8) { return cp437::fromUtf8(utf8); }

TEST(RuntimeReport, MessageForEveryCode) {
    struct Case {
        int code;
        std::string text;
    };
    // Codes without a text of their own fall back to "Erro no. " and the number. 204 lies between
    // codes that have one, so a lookup by range would fail here. The double quotes around the
    // overflow texts are part of the message.
    const Case cases[] = {
        {106, cp("Formato numérico impróprio")},
        {200, cp("Divisäo por zero")},
        {202, "\"Stack overflow\""},
        {203, "\"Heap overflow\""},
        {205, "\"Overflow\""},
        {207, cp("Operaçäo numérica inválida")},
        {255, "Interrompido"},
        {2, "Erro no. 2"},
        {3, "Erro no. 3"},
        {5, "Erro no. 5"},
        {100, "Erro no. 100"},
        {101, "Erro no. 101"},
        {204, "Erro no. 204"},
    };
    for (const auto& c : cases) EXPECT_EQ(runtimeMessage(c.code), c.text) << c.code;
}

TEST(RuntimeReport, TextModeHighIntensityMessageAndAnEmptyLine) {
    platform::useTestConsole();
    platform::writeText("graph leftovers\r\n");
    // Graphics must be on and old text present beforehand; otherwise the checks for text mode and
    // a cleared screen would prove nothing.
    platform::showGraphics(picture::framePainter());
    exitReport(200);
    EXPECT_FALSE(platform::graphicsShown());
    EXPECT_EQ(platform::screenDump(), cp("Divisäo por zero"));
    EXPECT_EQ(platform::textScreen().cells[0][0].attr, 15);
    // The message takes row 1 and the empty line row 2, leaving the cursor at the start of row 3.
    EXPECT_EQ(platform::cursorRow(), 3);
    EXPECT_EQ(platform::cursorColumn(), 1);
}

TEST(RuntimeReport, NothingForTheNormalEndOrTheErrorStop) {
    for (int code : {0, 1}) {
        platform::useTestConsole();
        platform::writeText("--//--");
        exitReport(code);
        EXPECT_EQ(platform::screenDump(), "--//--") << code;
        // Column 7 is just behind the six characters written before, so not even a line end was
        // added.
        EXPECT_EQ(platform::cursorColumn(), 7) << code;
    }
}

TEST(RuntimeReport, ScriptedRunWritesTheMessageToStandardError) {
    platform::useHeadlessConsole();
    testing::internal::CaptureStderr();
    exitReport(207);
    std::string err = testing::internal::GetCapturedStderr();
    // Puts the test console back before the check, so that later tests do not inherit the headless
    // one.
    platform::useTestConsole();
    EXPECT_EQ(err, "Opera\xC3\xA7\xC3\xA4o num\xC3\xA9rica inv\xC3\xA1lida\n");
}

TEST(RuntimeReport, RuntimeErrorEndsWithItsCode) {
    try {
        runtimeError(205);
        // Reached only if runtimeError returns, which it must not do: it leaves by throwing
        // ProgramEnd.
        FAIL();
    } catch (const platform::ProgramEnd& end) {
        EXPECT_EQ(end.code, 205);
    }
}

}  // namespace
