#pragma once
// The small stroked font of the graphics device.  Strokes and advances are in pixels at
// size 4, the size they were fitted to (other sizes scale them): x from the glyph's left
// edge, y down from the top of the character cell (one blank row, then the capitals).
// Characters without strokes have advance 0.
#include <cstdint>

namespace picture::stroke_font {

constexpr std::int8_t penUp = -128;  // x of the pair that separates two strokes
constexpr int fittedSize = 4;
constexpr int capTop = 1;            // row of the capitals' top at the fitted size
constexpr int baselineRow = 7;       // and of the baseline

struct Glyph {
    std::uint16_t offset;   // first (x, y) pair in points
    std::uint8_t count;     // pairs, pen-ups included
    std::uint8_t advance;   // pixels to the next glyph
};

extern const std::int8_t points[];
extern const Glyph glyphs[256];

}  // namespace picture::stroke_font
