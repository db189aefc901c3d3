/*
 * Places texts on a frame without overlap: each accepted text leaves a box of pixels and grid
 * cells, and a new one is drawn only if its box is on the screen and meets none kept before.
 */
#include "graph/text_room.hpp"

#include <cmath>

#include "picture/graphics.hpp"

namespace graph {

namespace {

// The cells of the text presenter's 80 x 25 grid, in screen pixels.
double cellWidth() { return (picture::maxX() + 1) / 80.0; }
double cellHeight() { return (picture::maxY() + 1) / 25.0; }

}  // namespace

TextRoom::Box TextRoom::boxOf(int x, int y, const std::string& text) {
    const int w = picture::textWidth(text);
    const int n = static_cast<int>(text.size());
    // As the presenter centres a text on the cells its pixels span.
    const int col = static_cast<int>(std::lround((x + w / 2.0) / cellWidth() - n / 2.0));
    const int row = static_cast<int>((y + 4) / cellHeight());
    // The columns are half open: four characters from column 13 give 12 to 17, so a neighbour in
    // the same row may start at 18, with one free cell between.
    return {x - 2, y, x + w + 2, y + 8, row, col - 1, col + n};
}

bool boxesMeet(const TextRoom::Box& a, const TextRoom::Box& b) {
    if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) return true;
    return a.row == b.row && a.col0 < b.col1 && b.col0 < a.col1;
}

bool TextRoom::free(const Box& b) const {
    for (const Box& other : boxes)
        if (boxesMeet(b, other)) return false;
    return true;
}

bool TextRoom::inScreen(const Box& b) const {
    // Takes the margin of 2 back off, so a text may touch the screen's edge.
    return b.x0 + 2 >= 0 && b.y0 >= 0 && b.x1 - 2 <= picture::maxX() + 1 && b.y1 <= picture::maxY() + 1;
}

bool TextRoom::put(int x, int y, const std::string& text) {
    const Box b = boxOf(x, y, text);
    if (!inScreen(b) || !free(b)) return false;
    picture::outTextXY(x, y, text);
    boxes.push_back(b);
    return true;
}

}  // namespace graph
