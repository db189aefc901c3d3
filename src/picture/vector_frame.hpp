#pragma once
// The recorded strokes of a frame as a vector picture draws them, shared by the SVG and
// PDF writers: the lines joined into runs (a curve drawn point by point between the
// points of another is one run, so a dotted one keeps its dashes), each line and bar cut
// to what its clipping let through, so that no renderer has to honour a clip.
#include <vector>

#include "picture/graphics.hpp"

namespace picture {

struct VectorItem {
    bool bar = false;         // a filled rectangle x1..x2, y1..y2 (whole pixels, inclusive)
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int colour = 0;
    bool dotted = false;
    std::vector<double> points;  // a run's x, y pairs, at pixel centres' coordinates less 0.5
};

// In drawing order (the runs open when a bar comes go before it).
std::vector<VectorItem> vectorItems(const Framebuffer& fb);

}  // namespace picture
