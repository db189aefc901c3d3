#pragma once
// The graphics frame in character cells, for terminals without pixel graphics.
#include <algorithm>
#include <string>

#include "picture/graphics.hpp"

namespace picture {

// The frame as text over columns x rows cells: the drawing in braille dots in the 16
// colours (dotted curves in a hue of their own, grid rules dimmed and under the curves),
// the frame's texts written as characters near where they were drawn.
// The grid stops at twice the cells that give a dot to every pixel (640 x 240 for the
// VGA frame), in the window's top left corner: more would show nothing more, and a
// window of 65535 x 65535 cells would ask for tens of gigabytes.
std::string presentText(const Framebuffer& fb, int columns, int rows);
inline int mostTextColumns(const Framebuffer& fb) { return std::max(80, fb.width); }
inline int mostTextRows(const Framebuffer& fb) { return std::max(25, fb.height / 2); }

}  // namespace picture
