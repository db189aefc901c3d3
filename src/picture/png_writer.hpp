#pragma once
// The framebuffer as a palette PNG picture.
#include <string>

#include "picture/graphics.hpp"

namespace picture {

// Writes the framebuffer as a PNG file; false (with errno kept) when it cannot.
bool writePng(const Framebuffer& fb, const std::string& path);
// The same picture in memory; empty when it cannot be made.
std::string encodePng(const Framebuffer& fb);

}  // namespace picture
