// The frame as an SVG 1.1 picture: the recorded strokes as lines (the segments of one
// curve as one polyline), cut to what their clipping let through, the texts as text
// over them.
#include "picture/svg_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/cp437.hpp"

namespace picture {

namespace {

std::string colourOf(const Framebuffer& fb, int c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(fb.palette[c & 15] & 0xFFFFFF));
    return text;
}

// CP437 to UTF-8, with the characters XML gives a meaning escaped.
std::string xmlText(std::string_view cp437Text) {
    std::string out;
    for (char ch : cp437::toUtf8(cp437Text)) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

// A pixel's centre: pixel (x, y) covers x..x + 1.
std::string at(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v + 0.5);
    std::string t = text;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
}

// The part of the line from (x1, y1) to (x2, y2) within the rectangle (Liang and
// Barsky's clipping); false when none of it is.
bool clipLine(double& x1, double& y1, double& x2, double& y2, const FrameStroke& s) {
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - s.clipX1, s.clipX2 - x1, y1 - s.clipY1, s.clipY2 - y1};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx, y1 = oy + t0 * dy;
    x2 = ox + t1 * dx, y2 = oy + t1 * dy;
    return true;
}

}  // namespace

std::string encodeSvg(const Framebuffer& fb, std::string_view title, int width, int height) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    const std::string w = std::to_string(fb.width), h = std::to_string(fb.height);
    if (width <= 0 || height <= 0) width = fb.width * 3 / 2, height = fb.height * 3 / 2;
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    out += "<title>" + xmlText(title) + "</title>\n";
    out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"" + colourOf(fb, 0) + "\"/>\n";

    // Each line continues the open run of its colour and style that ends where it starts,
    // so that a curve drawn point by point between the points of another is one polyline
    // and a dotted one keeps its dashes; a bar closes every run.
    struct Run {
        const FrameStroke* first;
        double endX, endY;
        std::string points;
    };
    std::vector<Run> runs;
    auto flush = [&] {
        for (const Run& r : runs)
            out += "<polyline fill=\"none\" stroke=\"" + colourOf(fb, r.first->colour) + "\" stroke-width=\"1\"" +
                   (r.first->dotted ? " stroke-dasharray=\"2 2\"" : "") + " points=\"" + r.points + "\"/>\n";
        runs.clear();
    };
    auto sameKind = [](const FrameStroke& a, const FrameStroke& b) { return a.colour == b.colour && a.dotted == b.dotted; };
    for (const FrameStroke& s : fb.strokes) {
        if (s.bar) {
            flush();
            const int x1 = std::max(std::min(s.x1, s.x2), s.clipX1), x2 = std::min(std::max(s.x1, s.x2), s.clipX2);
            const int y1 = std::max(std::min(s.y1, s.y2), s.clipY1), y2 = std::min(std::max(s.y1, s.y2), s.clipY2);
            if (x1 > x2 || y1 > y2) continue;
            out += "<rect x=\"" + std::to_string(x1) + "\" y=\"" + std::to_string(y1) + "\" width=\"" +
                   std::to_string(x2 - x1 + 1) + "\" height=\"" + std::to_string(y2 - y1 + 1) + "\" fill=\"" +
                   colourOf(fb, s.colour) + "\"/>\n";
            continue;
        }
        double x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
        if (!clipLine(x1, y1, x2, y2, s)) continue;
        Run* run = nullptr;
        for (Run& r : runs)
            if (r.endX == x1 && r.endY == y1 && sameKind(*r.first, s)) run = &r;
        if (!run) run = &runs.emplace_back(Run{&s, x1, y1, at(x1) + "," + at(y1)});
        run->points += " " + at(x2) + "," + at(y2);
        run->endX = x2, run->endY = y2;
    }
    flush();

    // The texts in the box their strokes took, on the baseline one row above its bottom
    // (a symbol's strokes are the symbol already).
    for (const FrameText& t : fb.texts) {
        if (t.mark) continue;
        const int length = t.right - t.left;
        out += "<text x=\"" + std::to_string(t.left) + "\" y=\"" + std::to_string(t.bottom - 1) +
               "\" xml:space=\"preserve\" font-family=\"monospace\" font-size=\"9\" fill=\"" + colourOf(fb, t.colour) + "\"";
        if (length > 0) out += " textLength=\"" + std::to_string(length) + "\" lengthAdjust=\"spacingAndGlyphs\"";
        out += ">" + xmlText(t.text) + "</text>\n";
    }
    return out + "</svg>\n";
}

}  // namespace picture
