#pragma once
// The graphics screen as the bytes a terminal shows.  The picture layer above draws and
// encodes the frame; the terminal device only places and paces it, and so knows no pixels.
#include <string>

namespace platform {

struct FramePainter {
    virtual ~FramePainter() = default;
    virtual bool blank() const = 0;  // a mode of no pixels: nothing to show
    // Each gives the bytes with the terminal's cursor at the top-left cell: the frame as
    // text over columns x rows cells; as a sixel image of widthPx x heightPx; as kitty
    // image imageId over columns x rows cells, sent at widthPx x heightPx when given (else
    // at the frame's own size), replacing the earlier image of that id.
    virtual std::string text(int columns, int rows) const = 0;
    virtual std::string sixel(int widthPx, int heightPx) const = 0;
    virtual std::string kitty(int imageId, int columns, int rows, int widthPx, int heightPx) const = 0;
    // The frame as the program waits for a key, kept as a picture file when asked for.
    virtual void snapshot() const = 0;
};

}  // namespace platform
