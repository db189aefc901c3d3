#pragma once
// The graphics frame in character cells, for terminals without pixel graphics.
#include <string>

#include "picture/graphics.hpp"

namespace picture {

// The frame as text over columns x rows cells: the drawing in braille dots in the 16
// colours (dotted curves in a hue of their own, grid rules dimmed and under the curves),
// the frame's texts written as characters near where they were drawn.
std::string presentText(const Framebuffer& fb, int columns, int rows);

}  // namespace picture
