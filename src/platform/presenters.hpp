#pragma once
// Turn the graphics framebuffer into what a terminal shows.  Each returns the bytes to
// write with the terminal's cursor at the top-left cell; the terminal device wraps them
// in synchronized output and positions the cursor.
#include <string>

#include "platform/graphics.hpp"

namespace platform {

// Sixel image scaled to widthPx x heightPx pixels (the terminal's cell size times 80 x 25
// cells, or the window's pixel size).
std::string presentSixel(const Framebuffer& fb, int widthPx, int heightPx);
// Kitty graphics protocol: one image of id imageId placed over columns x rows cells,
// replacing the earlier image of that id.
std::string presentKitty(const Framebuffer& fb, int imageId, int columns, int rows);
std::string kittyDelete(int imageId);
// Unicode block characters in the 16 colours, scaled to columns x rows cells.
std::string presentUnicode(const Framebuffer& fb, int columns, int rows);

}  // namespace platform
