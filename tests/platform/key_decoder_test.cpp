#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console_device.hpp"
#include "platform/terminal_keys.hpp"

using namespace platform;

namespace {

// Console codes from bytes that arrive in the given pieces, as the terminal device takes
// them: each piece pushed and decoded, and at the end the wait for the rest runs out.
std::vector<int> decodePieces(const std::vector<std::string>& pieces) {
    KeyDecoder d("xterm");
    std::vector<int> codes;
    auto take = [&](bool force) {
        TermKeyKey key;
        while (d.next(key, force) == TERMKEY_RES_KEY) {
            KeyCodes k = consoleKeyCodes(key);
            for (int i = 0; i < k.count; ++i) codes.push_back(k.code[i]);
        }
    };
    for (const std::string& p : pieces) {
        d.push(p);
        take(false);
    }
    d.release();
    take(true);
    return codes;
}

std::vector<int> decode(const std::string& bytes) { return decodePieces({bytes}); }

constexpr int ext(int scan) { return keyExtended + scan; }

}  // namespace

// Each of these crashed libtermkey, or made it read its key table out of bounds; the
// keys typed after them still come through.
TEST(KeyDecoder, SequencesLibtermkeyMishandlesAreDropped) {
    const std::string bad[] = {
        "\x1b[ C", "\x1b[$A", "\x1b[*A", "\x1b[1/C", "\x1b[1;5 H", "\x1b[-P", "\x1b[!Z", "\x9b C",
        "\x9b" "1$A", "\x1b[?A", "\x1b[>1;2B", "\x1b[=Q", "\x1b[>S",
        "\x1b[27;5~", "\x1b[27;5;~", "\x1b[~", "\x1b[;;;;;;;;;;;;;;;;1~",
        "\x1b[u", "\x1b[;5u", "\x1b[4294967295u", "\x9b\x14;\x1b\x9bu",  // CSI u without a code
        "\x1b[\x1b_Gi=31;OK\x1b\\-P",               // left behind by a late kitty answer
    };
    for (const std::string& b : bad) EXPECT_EQ(decode(b + "x"), std::vector<int>{'x'}) << testing::PrintToString(b);
    // Behind an Esc that libtermkey reads as Alt or as the start of another sequence,
    // and then reads again from the next byte on.
    const std::string behind[] = {"\x1b", "\x1bO", "\x1bP", "\x1b]", "\x1b_"};
    for (const std::string& b : behind) {
        std::vector<int> codes = decode(b + "\x1b[$Ax");
        EXPECT_EQ(std::count(codes.begin(), codes.end(), ext(72)), 0) << testing::PrintToString(b);
    }
}

// Every two bytes (any value) between a CSI and a table final, behind the prefixes that
// change how libtermkey reads what follows: none may crash it.
TEST(KeyDecoder, NoTwoByteCsiBodyCrashes) {
    const std::string prefixes[] = {"\x1b[", "\x9b", "\x1b[1;", "\x1b\x1b[", "\x1bO", "\x1b[M"};
    for (const std::string& prefix : prefixes)
        for (int a = 0; a < 256; ++a) {
            KeyDecoder d("xterm");
            for (int b = 0; b < 256; ++b)
                for (char final : {'A', 'R', 'Z'}) {
                    std::string s = prefix + char(a) + char(b) + final;
                    d.push(s);
                    TermKeyKey key;
                    while (d.next(key, false) == TERMKEY_RES_KEY) consoleKeyCodes(key);
                    d.release();
                    while (d.next(key, true) == TERMKEY_RES_KEY) consoleKeyCodes(key);
                }
        }
}

TEST(KeyDecoder, KeysStillDecode) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<int> codes;
    } cases[] = {
        {"arrow", {"\x1b[A"}, {ext(72)}},
        {"arrow cut in two", {"\x1b", "[A"}, {ext(72)}},
        {"arrow cut after the bracket", {"\x1b[", "A"}, {ext(72)}},
        {"ctrl+right", {"\x1b[1;5C"}, {ext(116)}},
        {"shift+tab", {"\x1b[Z"}, {ext(15)}},
        {"F1 as SS3", {"\x1bOP"}, {ext(59)}},
        {"delete", {"\x1b[3~"}, {ext(83)}},
        {"a lone Esc", {"\x1b"}, {27}},
        {"Alt+x", {"\x1bx"}, {27, 'x'}},
        // U+255B's last byte is 0x9B, the 8-bit CSI: inside a character it is none.
        {"box corner ending in 0x9B", {"\xE2\x95\x9B" "A"}, {0xBE, 'A'}},
        {"box corner cut", {"\xE2\x95", "\x9B" "A"}, {0xBE, 'A'}},
        // An X10 mouse report's three bytes are its own, whatever they look like.
        {"mouse report", {"\x1b[M\x1b[$" "A"}, {'A'}},
        {"mouse report with two numbers", {"\x1b[1;2;M\x1b[$" "A"}, {'A'}},
        {"no mouse report after a marker", {"\x1b[?M\x1b[$Ax"}, {'x'}},
        {"CSI u with a code", {"\x1b[97u\x1b[97;5u"}, {'a', 1}},
        {"modifyOtherKeys", {"\x1b[27;5;97~"}, {1}},
        {"xterm's mouse key and its three bytes", {"\x1b[<\x1b[$" "A"}, {'A'}},
        {"a mouse report cut short", {"\x1b[< A"}, {}},
        // A string swallows what looks like a sequence inside it, up to its terminator.
        {"OSC string", {"\x9d" "\x1b[\x9c$Ax"}, {'$', 'A', 'x'}},
        {"unfinished DCS", {"\x1bP\x1b[$Ax"}, {27, 'P', 'x'}},
        {"unfinished CSI released", {"\x1b[1;"}, {27, '[', '1', ';'}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodePieces(c.pieces), c.codes) << c.what;
}
