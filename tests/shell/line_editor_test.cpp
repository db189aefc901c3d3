/*
 * Drives the line editor and the prompts built on it with scripted keys, then checks the text or
 * value left behind and the characters, colours and cursor on the test console. Each scenario
 * starts with useTestConsole, which supplies the keys and a screen to inspect, so it has to come
 * before any output or prompt. A read past the last key throws KeysExhausted. Several tests rely
 * on that to stop an editor midway and look at the screen while the field is still open. Expected
 * prompts and reasons are compared as whole lines, so a change of wording shows up here too.
 */
#include "shell/line_editor.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/console.hpp"
#include "platform/console_device.hpp"
#include "platform/cp437.hpp"

using namespace shell;
using platform::screenLine;
using platform::textScreen;

namespace {

// An extended key is its scan code plus an offset, which keeps it apart from the character of the
// same number: Delete must not read as a typed "S".
constexpr int ext(int scan) { return platform::keyExtended + scan; }
constexpr int Left = ext(platform::scanLeft), Right = ext(platform::scanRight);
constexpr int Home = ext(platform::scanHome), End = ext(platform::scanEnd);
constexpr int Ins = ext(platform::scanInsert), Del = ext(platform::scanDelete);
constexpr int Up = ext(platform::scanUp);
constexpr int Enter = platform::keyEnter, Esc = platform::keyEsc, Bs = platform::keyBackspace;

// Joins key lists and typed texts into one script, so a case can mix typed() with single keys such
// as Enter.
std::vector<int> keys(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
std::vector<int> typed(std::string_view s) { return platform::keysFromText(s); }

// The script has to close the editor with Enter; otherwise KeysExhausted leaves this helper and
// the test fails. The text is a copy, so the case's start value stays as it was.
std::string edited(std::string text, std::vector<int> k, int column = 1, int place = 1) {
    platform::useTestConsole(std::move(k));
    editLine(text, column, 1, place);
    return text;
}

TEST(EditLine, KeySequences) {
    struct Case {
        const char* what;
        std::string start;
        std::vector<int> keys;
        std::string result;
    };
    // 255 characters, the longest text the editor holds. The differing last one shows whether the
    // end was overwritten, dropped or left alone.
    const std::string long255 = std::string(254, 'a') + "z";
    // The first key decides what happens to the default: a printable character replaces it whole,
    // while other keys, even ones that do nothing, keep it and leave typing to overwrite from the
    // cursor. So Right then 5 turns 1E+3 into 15+3. In the case typing past 255, b takes place 1,
    // 254 of the 258 c's fill places 2 to 255, the other four land on place 255 again, and d
    // replaces the last of them.
    const Case cases[] = {
        {"Enter at once keeps the default", "1E+3", {Enter}, "1E+3"},
        {"a first character replaces the whole default", "1E+3", {'2', Enter}, "2"},
        {"typing after the first character goes on", "1E+3", {'2', '5', Enter}, "25"},
        {"right arrow keeps the default, then overwrite", "1E+3", {Right, '5', Enter}, "15+3"},
        {"Esc is a first key that keeps the default", "1E+3", {Esc, 'x', Enter}, "xE+3"},
        {"line feed does nothing", "1E+3", {10, 'x', Enter}, "xE+3"},
        {"other control keys are no characters", "1E+3", {7, 'x', 9, 1, 'y', Enter}, "xy+3"},
        {"an unknown extended key keeps the default", "1E+3", {Up, 'x', Enter}, "xE+3"},
        {"Backspace at place 1 does nothing", "1E+3", {Bs, 'x', Enter}, "xE+3"},
        {"Backspace removes the character before", "1E+3", {End, Bs, Bs, Enter}, "1E"},
        {"Insert then typing inserts", "1E+3", {Ins, 'x', 'y', Enter}, "xy1E+3"},
        {"Insert twice is overwrite again", "1E+3", {Ins, Ins, 'x', Enter}, "xE+3"},
        {"Delete removes the character at the cursor", "1E+3", {Right, Del, Enter}, "1+3"},
        {"Delete after the end does nothing", "1E+3", {End, Del, Enter}, "1E+3"},
        {"End appends, Home goes back to 1", "1E+3", {End, 'x', Home, 'y', Enter}, "yE+3x"},
        {"left arrow stops at place 1", "ab", {Right, Left, Left, Left, 'x', Enter}, "xb"},
        {"right arrow stops after the end", "ab", {Right, Right, Right, Right, 'x', Enter}, "abx"},
        {"left arrow then insert in the middle", "abc", {End, Left, Ins, 'x', Enter}, "abxc"},
        {"the last place is 255: End stays on it", long255, {End, 'x', Enter}, std::string(254, 'a') + "x"},
        {"insert into a full text drops its end", long255, {Ins, 'x', Enter}, "x" + std::string(254, 'a')},
        {"typing past 255 overwrites the last place", "",
         keys({{'b'}, typed(std::string(258, 'c')), {'d', Enter}}), "b" + std::string(253, 'c') + "d"},
        {"typed markers are ordinary characters", "", {'[', 'x', ']', Enter}, "[x]"},
    };
    for (const auto& c : cases) EXPECT_EQ(edited(c.start, c.keys), c.result) << c.what;
}

TEST(EditLine, FieldInTheHighlightColourAndTheRestOfTheLineCleared) {
    // Without an Enter the editor is still open when the keys run out, so the colours below are
    // those of a field being edited.
    platform::useTestConsole({Right, Right});
    // Filling the row first makes the clearing visible: the nine X's before column 10 stay, and
    // those after the text go.
    platform::writeText(std::string(80, 'X'));
    std::string text = "1E+3";
    EXPECT_THROW(editLine(text, 10, 1, 1), platform::KeysExhausted);
    EXPECT_EQ(screenLine(1), "XXXXXXXXX1E+3");
    const auto& row = textScreen().cells[0];
    EXPECT_EQ(row[8].attr, 7);
    // The cells count from 0, so the four characters at columns 10 to 13 are cells 9 to 12; the
    // neighbours on both sides keep the normal colour.
    for (int c = 9; c < 13; ++c) EXPECT_EQ(row[c].attr, 14) << c;
    EXPECT_EQ(row[13].attr, 7);
    EXPECT_EQ(textScreen().attr, 7);  // later output in the normal colour
    EXPECT_EQ(platform::cursorColumn(), 12);  // place 3
    EXPECT_EQ(platform::cursorRow(), 1);
}

TEST(EditLine, EnterLeavesTheCursorOnItsPlace) {
    platform::useTestConsole({Right, Enter});
    platform::moveCursor(1, 4);
    std::string text = "abc";
    editLine(text, 20, 4, 1);
    // One Right puts the cursor on place 2, column 20 + 1. The editor itself starts no new line;
    // the prompts further down do that.
    EXPECT_EQ(platform::cursorColumn(), 21);
    EXPECT_EQ(platform::cursorRow(), 4);
    EXPECT_EQ(screenLine(4), std::string(19, ' ') + "abc");
}

TEST(EditLine, LongTextScrollsInsideTheField) {
    // From column 50 the field is 30 wide; place 31 shows the text from its 2nd character.
    std::string text;
    // Forty different characters, so the visible part tells exactly where the window starts.
    for (int i = 0; i < 40; ++i) text += static_cast<char>('A' + i);
    // Thirty moves go from place 1 to place 31, one more than the field shows, so the window has
    // to shift by one character.
    std::vector<int> k(30, Right);
    platform::useTestConsole(k);
    std::string t = text;
    EXPECT_THROW(editLine(t, 50, 2, 1), platform::KeysExhausted);
    EXPECT_EQ(screenLine(2), std::string(49, ' ') + text.substr(1, 30));
    EXPECT_EQ(platform::cursorColumn(), 79);
    // before the last move the field still started at the first character
    k.pop_back();
    // With 29 moves the cursor is on place 30, column 50 + 29 = 79, the last one of the field, and
    // nothing has scrolled yet.
    platform::useTestConsole(k);
    t = text;
    EXPECT_THROW(editLine(t, 50, 2, 1), platform::KeysExhausted);
    EXPECT_EQ(screenLine(2), std::string(49, ' ') + text.substr(0, 30));
    EXPECT_EQ(platform::cursorColumn(), 79);
    // Home scrolls back
    k.push_back(Right);
    k.push_back(Home);
    platform::useTestConsole(k);
    t = text;
    EXPECT_THROW(editLine(t, 50, 2, 1), platform::KeysExhausted);
    EXPECT_EQ(screenLine(2), std::string(49, ' ') + text.substr(0, 30));
    EXPECT_EQ(platform::cursorColumn(), 50);
}

TEST(EditLine, ReopenedFarInLongTextShowsItsCursor) {
    platform::useTestConsole();
    std::string text(40, 'a');
    // Index 34 is place 35, where the editor is opened. The window has to be scrolled before the
    // first key, putting this character in the last column of the field.
    text[34] = 'x';
    EXPECT_THROW(editLine(text, 50, 1, 35), platform::KeysExhausted);
    EXPECT_EQ(platform::cursorColumn(), 79);
    EXPECT_EQ(screenLine(1).back(), 'x');
}

TEST(ReadReal, KeySequences) {
    struct Case {
        const char* what;
        Real start;
        std::vector<int> keys;
        Real result;
    };
    // The default is offered as text, and Enter takes the value of that text, which is why 2/3
    // comes back rounded. After a refusal the original default returns, not the refused text: 15+3
    // followed by Enter gives 1000. The editor also starts afresh, so in the last case 9 replaces
    // the whole default.
    const Case cases[] = {
        {"Enter at once: the default rounded to 15 digits", 2.0L / 3, {Enter}, std::strtold("6.66666666666667E-1", nullptr)},
        {"2 over 1E+3", 1000, {'2', Enter}, 2},
        {"15+3 refused, the default offered again", 1000, {Right, '5', Enter, Enter}, 1000},
        {"an empty text is refused, the default offered again", 1000, {Del, Del, Del, Del, Enter, '7', Enter}, 7},
        {"a trailing blank is refused", 1000, keys({typed("1.5 \r"), {Enter}}), 1000},
        {"leading blanks are accepted", 1000, typed("  2.5\r"), 2.5L},
        {"a reopened editor takes a first character as a new text", 1000, typed("1x\r9\r"), 9},
    };
    for (const auto& c : cases) {
        platform::useTestConsole(c.keys);
        Real v = c.start;
        readReal(v);
        EXPECT_EQ(v, c.result) << c.what;
        // Row 2 is expected after refusals too: the reason is written below the question without
        // moving the prompt down.
        EXPECT_EQ(platform::cursorRow(), 2) << c.what;
        EXPECT_EQ(platform::cursorColumn(), 1) << c.what;
    }
    // Keeps the first case meaningful: if both values were equal, it could not tell a rounded
    // default from an untouched one.
    EXPECT_NE(std::strtold("6.66666666666667E-1", nullptr), 2.0L / 3);
}

TEST(ReadReal, ARefusedTextSaysWhyBelowAndOffersTheDefaultAgain) {
    struct Case {
        std::vector<int> keys;
        const char* reason;
    };
    // The first three are not numbers in form; 1E5000 is well formed but beyond the range of the
    // type, and gets a reason of its own.
    const Case cases[] = {
        {{Right, '5', Enter}, "* Número inválido: dígitos, ponto e expoente, como 1.5 ou -2E-3"},
        {{Del, Del, Del, Del, Enter}, "* Número inválido: dígitos, ponto e expoente, como 1.5 ou -2E-3"},
        {typed("1.5 \r"), "* Número inválido: dígitos, ponto e expoente, como 1.5 ou -2E-3"},
        {typed("1E5000\r"), "* Número grande demais: até 1.1E+4932 em módulo"},
    };
    for (const auto& c : cases) {
        platform::useTestConsole(c.keys);
        platform::writeText("Freq");
        Real v = 1000;
        // After the refusal the prompt waits for new keys and finds none, so the screen is seen
        // with the default offered again and v still unchanged.
        EXPECT_THROW(readReal(v), platform::KeysExhausted);
        EXPECT_EQ(screenLine(1), "Freq: 1E+3");
        EXPECT_EQ(screenLine(2), cp437::fromUtf8(c.reason));
        EXPECT_EQ(platform::cursorRow(), 1);
        EXPECT_EQ(platform::cursorColumn(), 7);  // the question and ": " take 6 columns
        EXPECT_EQ(v, 1000);
    }
    // Taken: the reason line is cleared for what comes next.
    platform::useTestConsole(keys({typed("x\r"), typed("5\r")}));
    platform::writeText("Freq");
    Real v = 1000;
    readReal(v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(screenLine(1), "Freq: 5");
    EXPECT_EQ(screenLine(2), "");
    EXPECT_EQ(platform::cursorRow(), 2);
}

// A refusal on the last row scrolls the question up a row, and the editor follows it.
TEST(ReadReal, ARefusalOnTheLastRowKeepsTheQuestionInView) {
    platform::useTestConsole(keys({typed("x\r"), typed("5\r")}));
    // The reason needs a row below the question. From row 25 that scrolls the screen, so the
    // question ends on row 24 and the new answer must be drawn there, not on row 25.
    platform::moveCursor(1, 25);
    platform::writeText("Freq");
    Real v = 1000;
    readReal(v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(screenLine(24), "Freq: 5");
}

TEST(ReadInteger, RangesAndNames) {
    // Names a single word, with no use for the second argument. It captures nothing, so the unary
    // plus in the cases can turn it into a plain function pointer.
    auto byName = [](std::string_view t, const void*) -> std::optional<int> {
        return t == "out" ? std::optional<int>(7) : std::nullopt;
    };
    struct Case {
        const char* typed;
        IntegerAnswer answer;
        int result;          // what was taken, or the default 5 kept
        const char* reason;  // the line below when refused
    };
    // The limits themselves are part of the reason text, and an empty answer means the 16-bit
    // range. A word counts only where byName is given: out yields 7 there, and is an invalid
    // number without it. A given expected text replaces the range in the reason.
    const Case cases[] = {
        {"40000\r", {.low = 1, .high = 100000}, 40000, ""},
        {"100001\r", {.low = 1, .high = 100000}, 5, "* Fora do intervalo: de 1 a 100000"},
        {"0\r", {.low = 1, .high = 100000}, 5, "* Fora do intervalo: de 1 a 100000"},
        {"40000\r", {}, 5, "* Fora do intervalo: de -32768 a 32767"},
        {"-40000\r", {}, 5, "* Número inválido: de -32768 a 32767"},
        {"out\r", {.low = 1, .high = 9, .byName = +byName}, 7, ""},
        {"in\r", {.low = 1, .high = 9, .byName = +byName, .expected = "1 a 9 ou in, out"}, 5,
         "* Nem número nem nome: 1 a 9 ou in, out"},
        {"out\r", {.low = 1, .high = 9}, 5, "* Número inválido: de 1 a 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        platform::useTestConsole(typed(c.typed));
        platform::writeText("N");
        int v = 5;
        // An empty reason marks an accepted answer. A refused one reopens the editor, which then
        // runs out of keys with the default back on screen.
        if (*c.reason) {
            EXPECT_THROW(readInteger(v, c.answer), platform::KeysExhausted);
            EXPECT_EQ(screenLine(1), "N: 5");
            EXPECT_EQ(screenLine(2), cp437::fromUtf8(c.reason));
        } else {
            readInteger(v, c.answer);
        }
        EXPECT_EQ(v, c.result);
    }
}

TEST(ReadInteger, KeySequences) {
    struct Case {
        int start;
        std::vector<int> keys;
        int result;
    };
    // Called without an answer description, the prompt applies the 16-bit range. A refused entry
    // is followed by a second one, which alone decides the result: 1.5 is dropped and 2 taken.
    const Case cases[] = {
        {-12, {Enter}, -12},
        {5, keys({typed("40000\r"), {Enter}}), 5},  // beyond the 16-bit range: the default kept
        {5, typed("1.5\r2\r"), 2},
        {5, {Del, Enter, '3', Enter}, 3},
        {5, typed(" 8\r"), 8},
    };
    for (const auto& c : cases) {
        platform::useTestConsole(c.keys);
        int v = c.start;
        readInteger(v);
        EXPECT_EQ(v, c.result);
        EXPECT_EQ(platform::cursorRow(), 2);
    }
}

TEST(AskYesNo, OnlyEnterNAndSCount) {
    struct Case {
        bool start;
        std::vector<int> keys;
        bool result;
        const char* shown;
    };
    // The letter in parentheses is the default and the one after it the answer taken, so Enter
    // repeats the default. Ignored keys leave nothing on the screen.
    const Case cases[] = {
        {false, {'x', Del, '1', Esc, 's'}, true, "? (N) S"},  // Delete's scan code is "S"
        {true, {'n'}, false, "? (S) N"},
        {true, {'q', ext(78), Enter}, true, "? (S) S"},  // scan 78 is "N"
        {false, {'S'}, true, "? (N) S"},
        {false, {Enter}, false, "? (N) N"},
    };
    for (const auto& c : cases) {
        platform::useTestConsole(c.keys);
        bool answer = c.start;
        askYesNo(answer);
        EXPECT_EQ(answer, c.result) << c.shown;
        EXPECT_EQ(screenLine(1), c.shown);
        // Proves that the prompt read the whole script: N or S answers at once, with no Enter to
        // follow.
        EXPECT_THROW(platform::readKey(), platform::KeysExhausted) << c.shown;
        std::string attrs;
        // Builds one digit per column, 1 for the highlight colour. In "? (N) S" only the two
        // letters, columns 4 and 7, are highlighted.
        for (int col = 0; col < 7; ++col) attrs += static_cast<char>('0' + (textScreen().cells[0][col].attr == 14));
        EXPECT_EQ(attrs, "0001001") << c.shown;
        EXPECT_EQ(textScreen().attr, 7);
        EXPECT_EQ(platform::cursorRow(), 2);
        EXPECT_EQ(platform::cursorColumn(), 1);
    }
}

TEST(ReadCommandKey, LettersUpperCasedOnly) {
    platform::useTestConsole({'a', 'z', 'Q', '1', 0x87, Enter, Del});
    // Seven keys give eight results, because an extended key takes two calls: first 0, then its
    // scan code. Codes outside a to z, such as 0x87, pass through unchanged.
    for (int expected : {int('A'), int('Z'), int('Q'), int('1'), 0x87, Enter, 0, platform::scanDelete})
        EXPECT_EQ(readCommandKey(), expected);
}

}  // namespace
