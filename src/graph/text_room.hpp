#pragma once
// Where the texts of a frame may still go: each text keeps its pixels and, so that the
// text presenter (which writes texts as characters in an 80 x 25 grid, each with a free
// cell either side) can write it in place too, its cells.
#include <string>
#include <vector>

namespace graph {

struct TextRoom {
    struct Box {
        int x0, y0, x1, y1;  // pixels, exclusive ends, with a margin of 2 across
        int row, col0, col1;  // the cell row, and the cells with a free one either side
    };
    std::vector<Box> boxes;

    // The box of text written with its top left corner at (x, y), in screen pixels.
    static Box boxOf(int x, int y, const std::string& text);
    bool free(const Box& b) const;
    bool inScreen(const Box& b) const;
    // Keeps the room of a text drawn elsewhere.
    void hold(int x, int y, const std::string& text) { boxes.push_back(boxOf(x, y, text)); }
    // Writes the text at (x, y) when it fits beside the others and within the screen.
    bool put(int x, int y, const std::string& text);
};

// Whether two boxes would touch in pixels or share cells.
bool boxesMeet(const TextRoom::Box& a, const TextRoom::Box& b);

}  // namespace graph
