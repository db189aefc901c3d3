/*
 * Sends the byte sequences of a terminal through libtermkey and consoleKeyCodes and compares the
 * resulting key codes. Each call of decode makes its own TermKey for the named terminfo entry, so
 * no half-read sequence passes from one case to the next. The tables cover xterm and the Linux
 * console, whose sequences differ but must end in the same codes.
 */
#include "platform/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_device.hpp"

using namespace platform;

namespace {

// The bytes a terminal sends, decoded by libtermkey with the terminal's terminfo entry
// and then mapped as the terminal device maps them.
std::vector<int> decode(const char* term, const std::string& bytes) {
    // An abstract instance has no file descriptor; it sees only the bytes pushed into it.
    TermKey* tk = termkey_new_abstract(term, TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
    EXPECT_NE(tk, nullptr);
    std::vector<int> codes;
    if (!tk) return codes;
    termkey_push_bytes(tk, bytes.data(), bytes.size());
    TermKeyKey key;
    for (;;) {
        TermKeyResult r = termkey_getkey(tk, &key);
        // AGAIN means that the bytes could begin a longer sequence. Forcing the key makes a lone
        // Esc come out as 27 instead of waiting for more.
        if (r == TERMKEY_RES_AGAIN) r = termkey_getkey_force(tk, &key);  // the wait ran out
        if (r != TERMKEY_RES_KEY) break;
        KeyCodes k = consoleKeyCodes(key);
        // One key may give no code, as a mouse report does, or two, as Alt+x gives 27 and 'x'.
        for (int i = 0; i < k.count; ++i) codes.push_back(k.code[i]);
    }
    termkey_destroy(tk);
    return codes;
}

// Up is expected as ext(72), since the plain code 72 is the letter 'H'.
constexpr int ext(int scan) { return keyExtended + scan; }

}  // namespace

TEST(TerminalKeys, XtermSequences) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> codes;
    } cases[] = {
        {"letters", "aZ", {'a', 'Z'}},
        {"c cedilla", "\xC3\xA7", {135}},
        {"e acute and a umlaut", "\xC3\xA9\xC3\xA4", {130, 132}},
        {"no CP437 form", "\xE2\x82\xAC" "x", {'x'}},
        {"enter", "\r", {13}},
        {"tab", "\t", {9}},
        {"backspace as DEL", "\x7f", {8}},
        {"backspace as ^H", "\x08", {8}},
        {"lone escape", "\x1b", {27}},
        {"ctrl-c", "\x03", {3}},
        {"line feed", "\n", {10}},
        {"up", "\x1b[A", {ext(72)}},
        {"down", "\x1b[B", {ext(80)}},
        {"right", "\x1b[C", {ext(77)}},
        {"left", "\x1b[D", {ext(75)}},
        {"application up", "\x1bOA", {ext(72)}},
        {"application left", "\x1bOD", {ext(75)}},
        {"home", "\x1b[H", {ext(71)}},
        {"home (vt220)", "\x1b[1~", {ext(71)}},
        {"application home", "\x1bOH", {ext(71)}},
        {"end", "\x1b[F", {ext(79)}},
        {"end (vt220)", "\x1b[4~", {ext(79)}},
        {"insert", "\x1b[2~", {ext(82)}},
        {"delete", "\x1b[3~", {ext(83)}},
        {"page up", "\x1b[5~", {ext(73)}},
        {"page down", "\x1b[6~", {ext(81)}},
        {"ctrl-left", "\x1b[1;5D", {ext(115)}},
        {"ctrl-right", "\x1b[1;5C", {ext(116)}},
        {"ctrl-home", "\x1b[1;5H", {ext(119)}},
        {"ctrl-end", "\x1b[1;5F", {ext(117)}},
        {"shift-tab", "\x1b[Z", {ext(15)}},
        {"f1", "\x1bOP", {ext(59)}},
        {"f10", "\x1b[21~", {ext(68)}},
        {"f12", "\x1b[24~", {ext(134)}},
        {"alt-x is esc then x", "\x1bx", {27, 'x'}},
        {"a mouse report gives nothing", "\x1b[M !!", {}},
        {"a device attributes answer gives nothing", "\x1b[?62;4c", {}},
        {"space", " ", {' '}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode("xterm-256color", c.bytes), c.codes) << c.what;
}

TEST(TerminalKeys, TheLinuxConsoleKeysDecodeTheSame) {
    // The Linux console sends other sequences for Home, End and F1.
    EXPECT_EQ(decode("linux", "\x1b[1~\x1b[4~\x1b[[A\x1b[A"), (std::vector<int>{ext(71), ext(79), ext(59), ext(72)}));
}

TEST(TerminalKeys, ControlLetters) {
    std::string all;
    for (char c = 1; c <= 26; ++c)
        if (c != 8 && c != 9 && c != 10 && c != 13) all += c;  // those are named keys
    // Each of the 22 remaining control bytes must come back as its own value, although all are
    // pushed at once.
    std::vector<int> want;
    for (unsigned char c : all) want.push_back(c);
    EXPECT_EQ(decode("xterm-256color", all), want);
}
