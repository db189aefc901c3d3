/*
 * Shows poles and zeros as marks on the complex plane, with keys to step through them and to zoom
 * about the selected one. showPoleZeroMap flattens the result once through mapRoots, then redraws
 * the whole screen after each command until Esc. Each drawing works out its window from the roots
 * in the displayed unit, and a Mapping turns that window into viewport pixels. The selected index
 * counts from 0 and must be valid whenever the list is not empty.
 */
#include "graph/pole_zero_map.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/complex.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "picture/graphics.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "platform/messages.hpp"

namespace graph {

// Poles come before zeros, and the selection runs through both as one list. The read-out's number
// follows that list: after two poles, the first zero is number 3.
std::vector<MapRoot> mapRoots(const analysis::PoleZeroResult& r) {
    std::vector<MapRoot> out;
    for (const analysis::Root& p : r.poles) out.push_back({p, true});
    for (const analysis::Root& z : r.zeros) out.push_back({z, false});
    return out;
}

// Left and right start at 0, so the jω axis is in view at zoom 1, and the height is symmetric
// about the real axis. A pair at -1 ± j2 gives size 4 and margin 0.4: the window runs from -1.4 to
// 0.4 across and from -2.4 to 2.4 up.
MapWindow mapWindow(const std::vector<MapRoot>& roots, Real unit) {
    Real left = 0, right = 0, reach = 0;
    for (const MapRoot& m : roots) {
        left = std::min(left, m.root.s.re / unit);
        right = std::max(right, m.root.s.re / unit);
        reach = std::max(reach, std::fabs(m.root.s.im) / unit);
    }
    Real size = std::max({right - left, 2 * reach, Real(0)});
    if (size == 0) size = 2;  // no root, or one at the origin
    const Real margin = size / 10;
    // With real roots alone the window would be only two margins high. A single pole at -10 has
    // size 10, so it gets a reach of 5 and, with the margin of 1, a height from -6 to 6.
    if (reach == 0) reach = size / 2;
    return {left - margin, right + margin, -reach - margin, reach + margin};
}

// Above zoom 1 the window is centred on the given root and each side is divided by zoom. A whole
// width of 1.8 at zoom 2 about -1 runs from -1.45 to -0.55, so the jω axis can leave the view.
MapWindow zoomedWindow(const MapWindow& whole, numeric::Complex about, Real unit, Real zoom) {
    if (!(zoom > 1)) return whole;
    const Real re = about.re / unit, im = about.im / unit;
    const Real halfWidth = (whole.right - whole.left) / (2 * zoom), halfHeight = (whole.top - whole.bottom) / (2 * zoom);
    return {re - halfWidth, re + halfWidth, im - halfHeight, im + halfHeight};
}

std::string mapReadout(const MapRoot& m, int index, Real unit) {
    const numeric::Complex s = m.root.s;
    // The sign of the imaginary part is written with the j, so its magnitude is formatted and the
    // first character of that text dropped.
    std::string t = std::string(m.pole ? _("Pólo ") : _("Zero ")) + shell::intToText(index) + ": " +
                    shell::scientificText(s.re / unit, 13) + (s.im < 0 ? " -j" : " +j") +
                    shell::scientificText(std::fabs(s.im) / unit, 13).substr(1) +
                    " f0:" + shell::scientificText(analysis::naturalFrequency(s) / unit, 13);
    const Real q = analysis::qualityFactor(s);
    // An infinite Q prints as "inf" and an undefined one as "-", both padded to the 8 columns a
    // number takes.
    t += " Q:" + (std::isfinite(q) ? shell::fixedText(q, 8, 4) : shell::rightAligned(std::isinf(q) ? "inf" : "-", 8));
    if (m.root.multiplicity > 1) t += " x" + shell::intToText(m.root.multiplicity);
    if (m.pole && s.re > 0) t += _(" instável");
    return t;
}

namespace {

// Pixels count down from the top, so y is measured from w.top. Both spans must be nonzero, which
// mapWindow ensures even without roots. Over a window from -1.4 to 0.4 and 180 pixels, re = 0
// falls at x = 140.
struct Mapping {
    MapWindow w;
    int width, height;  // of the plot's viewport, pixels
    int x(Real re) const { return static_cast<int>(std::lround((re - w.left) / (w.right - w.left) * width)); }
    int y(Real im) const { return static_cast<int>(std::lround((w.top - im) / (w.top - w.bottom) * height)); }
};

void cross(int x, int y) {
    picture::line(x - 3, y - 3, x + 3, y + 3);
    picture::line(x - 3, y + 3, x + 3, y - 3);
}

void ring(int x, int y) {
    // Twelve sides four pixels round: a circle at this size.
    static constexpr int dx[] = {4, 3, 1, -1, -3, -4, -4, -3, -1, 1, 3, 4, 4};
    static constexpr int dy[] = {1, 3, 4, 4, 3, 1, -1, -3, -4, -4, -3, -1, 1};
    // The thirteenth offset repeats the first, so k + 1 stays in range and the last side closes
    // the ring.
    for (int k = 0; k < 12; ++k) picture::line(x + dx[k], y + dy[k], x + dx[k + 1], y + dy[k + 1]);
}

}  // namespace

void drawPoleZeroMap(const ScreenLayout& l, const std::vector<MapRoot>& roots, int selected, bool hertz, Real zoom) {
    const Real unit = hertz ? numeric::twoPi : 1;
    const MapWindow whole = mapWindow(roots, unit);
    const MapWindow w = roots.empty() ? whole : zoomedWindow(whole, roots[selected].root.s, unit, zoom);
    picture::setGraphMode(l.graphMode);
    picture::setTextStyle(picture::fontSmall, 0, 4);
    picture::setColour(l.curveColour);
    // The read-out takes a row of text above the plane.
    const int top = l.plotTop + 12;
    // Labels: the window's edges on both axes, the unit, and what the marks mean.
    const std::string unitText(unitName(hertz));
    std::string t = shell::scientificText(w.top, 11);
    picture::outTextXY(l.plotLeft - picture::textWidth(t), top, t);
    t = shell::scientificText(w.bottom, 11);
    picture::outTextXY(l.plotLeft - picture::textWidth(t), l.plotBottom - 8, t);
    t = "Im ";
    picture::outTextXY(l.plotLeft - picture::textWidth(t), (top + l.plotBottom) / 2, t);
    picture::outTextXY(l.plotLeft, l.plotBottom, shell::scientificText(w.left, 11));
    t = shell::scientificText(w.right, 11);
    picture::outTextXY(l.plotRight - picture::textWidth(t), l.plotBottom, t);
    t = "Re (" + unitText + ")";
    picture::outTextXY((l.plotLeft + l.plotRight - picture::textWidth(t)) / 2, l.plotBottom, t);
    picture::outTextXY(0, top + 16, _("Plano s"));
    picture::outTextXY(0, top + 24, _("x pólo"));
    picture::outTextXY(0, top + 32, _("o zero"));
    picture::outTextXY(0, top + 48, _("+amplia"));
    picture::outTextXY(0, top + 56, _("-reduz"));
    if (roots.empty()) picture::outTextXY(l.plotLeft, l.plotTop, _("Nenhum pólo nem zero"));
    else picture::outTextXY(l.plotLeft, l.plotTop, mapReadout(roots[selected], selected + 1, unit));

    // From here coordinates count from the plane's own corner and drawing is clipped to it, so
    // marks outside a zoomed window do not spill over the labels.
    picture::setViewport(l.plotLeft, top, l.plotRight, l.plotBottom, true);
    const Mapping m{w, l.plotRight - l.plotLeft, l.plotBottom - top};
    // The axes, dotted as the grid: the jω axis, where a pole turns unstable, and the real axis.
    picture::setColour(l.gridColour);
    picture::setLineStyle(picture::lineDotted, 0, 1);
    picture::line(m.x(0), 0, m.x(0), m.height);
    picture::line(0, m.y(0), m.width, m.y(0));
    picture::setLineStyle(picture::lineSolid, 0, 1);
    picture::setColour(l.curveColour);
    picture::rectangle(0, 0, m.width, m.height);
    for (const MapRoot& r : roots) {
        const int x = m.x(r.root.s.re / unit), y = m.y(r.root.s.im / unit);
        picture::drawMark(x, y, r.pole ? 'x' : 'o', r.pole ? cross : ring);
        if (r.root.multiplicity > 1) picture::outTextXY(x + 5, y - 10, shell::intToText(r.root.multiplicity));
    }
    // The selection box comes after the marks, so its accent colour is not drawn over by
    // neighbouring roots.
    if (!roots.empty()) {
        const MapRoot& r = roots[selected];
        const int x = m.x(r.root.s.re / unit), y = m.y(r.root.s.im / unit);
        picture::setColour(l.accentColour);
        picture::rectangle(x - 6, y - 6, x + 6, y + 6);
    }
    // Whatever is drawn next finds the whole screen as its viewport again.
    picture::setViewport(0, 0, picture::maxX(), picture::maxY(), true);
}

void showPoleZeroMap(const ScreenLayout& l, const analysis::PoleZeroResult& r, bool hertz) {
    const std::vector<MapRoot> roots = mapRoots(r);
    int selected = 0;
    Real zoom = 1;
    for (;;) {
        drawPoleZeroMap(l, roots, selected, hertz, zoom);
        int key = platform::readKey();
        if (key == platform::keyEsc) {
            platform::textMode();
            return;
        }
        // Down to a window about a millionth of the plane's: far below what the 21 digits resolve.
        if (key == '+') zoom = std::min(zoom * 2, Real(1 << 20));
        // Halving stops at 1, where zoomedWindow gives back the whole plane.
        if (key == '-') zoom = std::max(zoom / 2, Real(1));
        // A key of 0 announces an extended key, whose scan code the next read fetches. Without
        // roots there is nothing to select.
        if (key != 0 || roots.empty()) continue;
        const int count = static_cast<int>(roots.size());
        switch (platform::readKey()) {
        case platform::scanRight: selected = (selected + 1) % count; break;
        // Adding count before subtracting keeps the remainder from going negative: from 0 among 5
        // roots, (0 + 5 - 1) % 5 selects 4.
        case platform::scanLeft: selected = (selected + count - 1) % count; break;
        case platform::scanHome: selected = 0; break;
        case platform::scanEnd: selected = count - 1; break;
        default: break;
        }
    }
}

}  // namespace graph
