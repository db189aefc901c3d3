#pragma once
// Turn the graphics framebuffer into what a terminal shows.  Each returns the bytes to
// write with the terminal's cursor at the top-left cell; the terminal device wraps them
// in synchronized output and positions the cursor.
#include <cstdint>
#include <string>
#include <vector>

#include "picture/graphics.hpp"

namespace picture {

// Sixel image scaled to widthPx x heightPx pixels (the terminal's cell size times 80 x 25
// cells, or the window's pixel size).
std::string presentSixel(const Framebuffer& fb, int widthPx, int heightPx);
// Kitty graphics protocol: one image of id imageId placed over columns x rows cells,
// replacing the earlier image of that id; sent at widthPx x heightPx when given (the
// pixels of those cells), else at the frame's own size.
std::string presentKitty(const Framebuffer& fb, int imageId, int columns, int rows, int widthPx = 0,
                         int heightPx = 0);
// The frame's pixels and palette at width x height (no texts nor strokes): enlarged with
// every line keeping one width, reduced keeping the ink of every area.
Framebuffer scaledFrame(const Framebuffer& fb, int width, int height);
// Unicode block characters in the 16 colours, scaled to columns x rows cells.
std::string presentUnicode(const Framebuffer& fb, int columns, int rows);

// Shared by the presenters: the source pixels [from, to) that make target pixel k of
// `target` across `source` (at least one; in a reduction each source pixel in exactly
// one), and the 16-colour terminal number (ANSI order) of a palette entry.
struct Span {
    int from, to;
};
std::vector<Span> pixelSpans(int source, int target);
int terminalColour(std::uint32_t rgb);

}  // namespace picture
