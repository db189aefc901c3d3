#pragma once
// The arrow-shaped graph cursor, drawn and removed with XOR puts of a captured image,
// and the cursor mode that walks it along the drawn gain curve.
#include <vector>

#include "graph/workspace.hpp"

namespace graph {

struct CursorSprite {
    std::vector<unsigned char> cursorImage;
    int cursorX = -1000;
    int cursorY = -1000;
};

// Once at start-up, in graphics mode.
void makeCursorSprite(CursorSprite& sprite, int outlineColour, int fillColour);
void hideCursorSprite(CursorSprite& sprite);
void moveCursorSprite(CursorSprite& sprite, int x, int y);
void runCursor(Workspace& ws);

}  // namespace graph
