#pragma once
// Every text the program holds is code page 437.  Literals are written in UTF-8 in
// the source and turned into CP437 bytes at compile time with the _cp suffix:
//     plainWrite("Versäo "_cp);
// A character that code page 437 lacks fails the build.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace cp437 {

// Unicode code point of each CP437 byte (0x00-0x1F as the PC glyphs, 0x7F as the house).
extern const char32_t toUnicodeTable[256];

constexpr char32_t upperHalf[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// CP437 byte for a code point; -1 when code page 437 has none.  Controls and ASCII map
// to themselves.
constexpr int fromUnicode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    for (int i = 0; i < 128; ++i)
        if (upperHalf[i] == c) return 0x80 + i;
    return -1;
}

// The first byte of a UTF-8 sequence: its payload bits and the count of continuation
// bytes that follow; false for a byte that cannot start a sequence.
constexpr bool utf8Lead(unsigned char b, char32_t& payload, int& extra) {
    if (b < 0x80) { payload = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { payload = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { payload = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { payload = b & 0x07; extra = 3; }
    else return false;
    return true;
}

// Appends the UTF-8 form of one code point.
void appendCodePoint(std::string& out, char32_t c);
// The whole text as UTF-8 (for the terminal, file names at the system call, stderr).
std::string toUtf8(std::string_view text);
// Control bytes (below 32, and 127) in caret notation, as cat -v shows them: ESC is
// "^[", DEL "^?".  For netlist text written to standard output or error, where a raw
// escape sequence would act on the user's terminal instead of showing.
std::string caretControls(std::string_view text);
// UTF-8 to CP437; characters without a CP437 form (and bytes that are no UTF-8) are
// dropped, or each shown as `missing` when one is given.
std::string fromUtf8(std::string_view utf8, char missing = 0);

template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
    }
};

template <std::size_t N>
struct Encoded {
    std::array<char, N> bytes{};
    std::size_t size = 0;
};

template <std::size_t N>
consteval Encoded<N> encode(const Utf8Literal<N>& lit) {
    Encoded<N> out;
    std::size_t i = 0;
    while (i + 1 < N) {  // the last byte is the terminating zero
        char32_t c;
        int extra;
        if (!utf8Lead(static_cast<unsigned char>(lit.bytes[i]), c, extra)) throw "invalid UTF-8 in a text literal";
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            if (i + 1 >= N) throw "truncated UTF-8 in a text literal";
            c = (c << 6) | (static_cast<unsigned char>(lit.bytes[i]) & 0x3F);
        }
        int code = fromUnicode(c);
        if (code < 0) throw "a character of a text literal has no code page 437 form";
        out.bytes[out.size++] = static_cast<char>(code);
    }
    return out;
}

template <Utf8Literal L>
inline constexpr auto encodedLiteral = encode(L);

}  // namespace cp437

template <cp437::Utf8Literal L>
constexpr std::string_view operator""_cp() {
    return {cp437::encodedLiteral<L>.bytes.data(), cp437::encodedLiteral<L>.size};
}
