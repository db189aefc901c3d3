#pragma once
// The frame as a vector picture.
#include <string>
#include <string_view>

#include "picture/graphics.hpp"

namespace picture {

// The recorded strokes and the texts of the frame as an SVG 1.1 picture, the texts as
// text; title (CP437) names it.  Shown at width x height (0: one and a half times the
// frame's size).  Every line and bar is cut to the rectangle it was clipped to here, so
// no renderer has to honour a clip path (ImageMagick's drops what stands behind one).
std::string encodeSvg(const Framebuffer& fb, std::string_view title, int width = 0, int height = 0);

}  // namespace picture
