#pragma once
// The frame as a PDF page, through cairo.
#include <string>
#include <string_view>

#include "picture/graphics.hpp"

namespace picture {

// The same picture as encodeSvg draws (the recorded strokes cut to their clips, the texts
// as text in a monospaced font, each stretched to the box its strokes took) on a page
// of width x height pixels at 96 per inch (0: one and a half times the frame's size);
// title (CP437) is the document's title.  Empty when cairo cannot make it.
std::string encodePdf(const Framebuffer& fb, std::string_view title, int width = 0, int height = 0);

}  // namespace picture
