#pragma once
// The small stroked font of the graphics device: the strokes of every CP437 character in
// font units, x from the glyph's left edge, y down from the top of the capitals (the
// baseline is at capBaseline).  Characters without strokes have advance 0.
#include <cstdint>

namespace platform::stroke_font {

constexpr std::int8_t penUp = -128;  // x of the pair that separates two strokes
constexpr int capBaseline = 21;

struct Glyph {
    std::uint16_t offset;   // first (x, y) pair in points
    std::uint8_t count;     // pairs, pen-ups included
    std::uint8_t advance;   // width in font units
};

extern const std::int8_t points[];
extern const Glyph glyphs[256];

}  // namespace platform::stroke_font
