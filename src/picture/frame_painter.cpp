/*
 * Adapts the presenters to the platform's painter interface: each call reads the one live
 * framebuffer at that moment and passes it on, so the painter holds no picture of its own.
 */
#include "picture/frame_painter.hpp"

#include "picture/graphics.hpp"
#include "picture/presenters.hpp"
#include "picture/snapshots.hpp"
#include "picture/text_presenter.hpp"

namespace picture {

namespace {

struct Painter final : platform::FramePainter {
    bool blank() const override { return framebuffer().width <= 0 || framebuffer().height <= 0; }
    std::string text(int columns, int rows) const override { return presentText(framebuffer(), columns, rows); }
    std::string sixel(int widthPx, int heightPx) const override { return presentSixel(framebuffer(), widthPx, heightPx); }
    std::string kitty(int imageId, int columns, int rows, int widthPx, int heightPx) const override {
        return presentKitty(framebuffer(), imageId, columns, rows, widthPx, heightPx);
    }
    void snapshot() const override { writeSnapshot(framebuffer()); }
};

}  // namespace

const platform::FramePainter& framePainter() {
    // Built at the first call and kept until the program ends, so the returned reference can be
    // stored.
    static const Painter painter;
    return painter;
}

}  // namespace picture
