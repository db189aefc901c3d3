#pragma once
// The frame as a vector picture.
#include <string>
#include <string_view>

#include "picture/graphics.hpp"

namespace picture {

// The recorded strokes and the texts of the frame as an SVG 1.1 picture, the texts as
// text; title (CP437) names it.
std::string encodeSvg(const Framebuffer& fb, std::string_view title);

}  // namespace picture
