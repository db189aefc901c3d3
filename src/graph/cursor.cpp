#include "graph/cursor.hpp"

#include <algorithm>
#include <string>

#include "graph/scales.hpp"
#include "platform/console.hpp"
#include "platform/graphics.hpp"
#include "platform/program_end.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"

namespace graph {

namespace {
// An arrow with its tip at (0, 0) pointing up and left, inside a 9 x 9 square.
constexpr platform::Point cursorArrow[7] = {{0, 0}, {8, 0}, {6, 2}, {8, 4}, {4, 8}, {2, 6}, {0, 8}};

void putSprite(const CursorSprite& sprite) {
    if (!sprite.cursorImage.empty())
        platform::putImage(sprite.cursorX, sprite.cursorY, sprite.cursorImage.data(), platform::putXor);
}

struct Readout {
    int x, y;
    Real frequency, db, degrees;
    numeric::Complex v;
};

Readout readPoint(const Workspace& ws, int point) {
    return platform::withFpTraps([&] {
        numeric::Complex v = ws.store.value(point, ws.plot.outputVariable);
        Real db = gainDb(v);
        return Readout{pointX(ws.plot.pixelsPerPoint, point), cursorGainY(ws.plot, ws.layout, db),
                       pointFrequency(ws.plot, ws.settings, point), db, phaseDegrees(v), v};
    });
}

void drawReadoutBox(const Workspace& ws, const Readout& r) {
    const int bx = ws.layout.readoutX, by = ws.layout.readoutY;
    platform::setColour(ws.layout.curveColour);
    platform::bar(bx - 1, by + 1, bx + 106, by + 51);  // the pass left the fill style empty
    platform::rectangle(bx - 2, by, bx + 107, by + 52);
    platform::setColour(ws.layout.accentColour);
    const std::string lines[6] = {
        ws.netlist.name + " - no " + shell::intToText(ws.settings.outputNode),
        shell::scientificText(r.frequency, 12) + " " + std::string(unitName(ws.settings.frequencyInHertz)),
        shell::fixedText(r.db, 13, 8) + " dB",
        shell::fixedText(r.degrees, 13, 8) + " gr",
        "Re: " + shell::fixedText(r.v.re, 13, 8),
        "Im: " + shell::fixedText(r.v.im, 13, 8),
    };
    for (int k = 0; k < 6; ++k) platform::outTextXY(bx, by + 8 * k, lines[k]);
}
}  // namespace

void makeCursorSprite(CursorSprite& sprite, int outlineColour, int fillColour) {
    platform::setColour(outlineColour);
    platform::setFillStyle(platform::fillSolid, fillColour);
    platform::fillPolygon(7, cursorArrow);
    sprite.cursorImage.assign(platform::imageSize(0, 0, 8, 8), 0);
    platform::getImage(0, 0, 8, 8, sprite.cursorImage.data());
    hideCursorSprite(sprite);
}

void hideCursorSprite(CursorSprite& sprite) {
    sprite.cursorX = -1000;
    sprite.cursorY = -1000;
}

void moveCursorSprite(CursorSprite& sprite, int x, int y) {
    putSprite(sprite);  // XOR again removes the arrow standing there
    sprite.cursorX = x;
    sprite.cursorY = y;
    putSprite(sprite);
}

void runCursor(Workspace& ws) {
    // Without a drawn point (or with point 0 no longer solved) there is nothing to read.
    if (ws.plot.lastDrawnPoint < 0 || !ws.store.curveStoreAllocated || !ws.store.pointComputed[0]) return;
    const int resolution = std::max(ws.settings.resolution, 1);
    int cursorPoint = 0;
    platform::setLineStyle(platform::lineSolid, 0, 1);
    for (;;) {
        Readout r = readPoint(ws, cursorPoint);
        moveCursorSprite(ws.cursor, r.x, r.y);
        drawReadoutBox(ws, r);

        int key = shell::readCommandKey();
        if (key == 0) {
            int step = 0;
            switch (platform::readKey()) {
                case platform::scanCtrlRight: step = 16 * resolution; break;
                case platform::scanCtrlLeft: step = -16 * resolution; break;
                case platform::scanRight: step = resolution; break;
                case platform::scanLeft: step = -resolution; break;
                default: break;
            }
            int target = cursorPoint + step;
            if (step > 0 && target <= ws.plot.lastDrawnPoint && ws.store.pointComputed[target]) cursorPoint = target;
            if (step < 0 && target >= 0 && ws.store.pointComputed[target]) cursorPoint = target;
        }
        if (key == ' ' || key == platform::keyEsc) return;
    }
}

}  // namespace graph
