/*
 * Converts text between code page 437 bytes and UTF-8, and makes control bytes visible. Two
 * mappings live side by side: the glyph table gives bytes below 32 and byte 127 their PC pictures,
 * while the running-text conversions leave those bytes as controls. Both take the upper 128
 * characters from upperHalf in the header, so the directions cannot drift apart.
 */
#include "platform/cp437.hpp"

namespace cp437 {

namespace {
constexpr char32_t lowGlyphs[32] = {
    U'\u0000', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

struct Table {
    char32_t t[256];
    constexpr Table() : t{} {
        for (int i = 0; i < 32; ++i) t[i] = lowGlyphs[i];
        for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
        t[127] = U'\u2302';
        for (int i = 0; i < 128; ++i) t[128 + i] = upperHalf[i];
    }
};
// Built at compile time, so toUnicodeTable below holds constants and can be read even by static
// initializers in other files.
constexpr Table table;
}  // namespace

const char32_t toUnicodeTable[256] = {
#define R8(b) table.t[b], table.t[b + 1], table.t[b + 2], table.t[b + 3], table.t[b + 4], table.t[b + 5], table.t[b + 6], table.t[b + 7]
    R8(0), R8(8), R8(16), R8(24), R8(32), R8(40), R8(48), R8(56),
    R8(64), R8(72), R8(80), R8(88), R8(96), R8(104), R8(112), R8(120),
    R8(128), R8(136), R8(144), R8(152), R8(160), R8(168), R8(176), R8(184),
    R8(192), R8(200), R8(208), R8(216), R8(224), R8(232), R8(240), R8(248),
#undef R8
};

// U+2592 takes the three-byte branch: 0xE0 | 2, 0x80 | 0x16, 0x80 | 0x12, giving E2 96 92.
void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

static void appendUtf8(std::string& out, unsigned char c) {
    // In running text the controls and ASCII stay themselves; only the upper half
    // needs a translation.  (The console draws the low glyphs itself when it must.)
    if (c < 0x80) out += static_cast<char>(c);
    else appendCodePoint(out, upperHalf[c - 0x80]);
}

std::string toUtf8(std::string_view text) {
    std::string out;
    // Only a first guess: box-drawing characters take three bytes each, so the string may still
    // grow.
    out.reserve(text.size() * 2);
    for (unsigned char c : text) appendUtf8(out, c);
    return out;
}

std::string fromUtf8(std::string_view utf8, char missing) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c;
        int extra;
        if (!utf8Lead(static_cast<unsigned char>(utf8[i]), c, extra)) {  // a stray continuation byte
            ++i;
            if (missing) out += missing;
            continue;
        }
        ++i;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++i) {
            // The byte that breaks a sequence is not consumed; the outer loop reads it again as a
            // possible lead. E2 41 thus gives one missing mark, then "A".
            if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        // C3 A9 decodes to 0xE9, entry 2 of upperHalf, so byte 0x82. Low glyphs such as U+263A are
        // not searched and count as missing.
        int code = ok ? fromUnicode(c) : -1;
        if (code >= 0) out += static_cast<char>(code);
        else if (missing) out += missing;
    }
    return out;
}

std::string caretControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += '^';
            // Flipping bit 6 gives the printable partner: 0x1B becomes 0x5B, 0x7F becomes 0x3F.
            out += static_cast<char>(u ^ 0x40);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace cp437
