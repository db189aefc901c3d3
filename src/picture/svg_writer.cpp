// The frame as an SVG 1.1 picture: the recorded strokes as lines (the segments of one
// curve as one polyline), the texts as text over them, each clipped as it was drawn.
#include "picture/svg_writer.hpp"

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
std::string at(int v) { return std::to_string(v) + ".5"; }

}  // namespace

std::string encodeSvg(const Framebuffer& fb, std::string_view title) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    const std::string w = std::to_string(fb.width), h = std::to_string(fb.height);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(fb.width * 3 / 2) +
           "\" height=\"" + std::to_string(fb.height * 3 / 2) + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    out += "<title>" + xmlText(title) + "</title>\n";

    // One clip path per clipping rectangle in use.
    std::map<std::tuple<int, int, int, int>, int> clips;
    for (const FrameStroke& s : fb.strokes) clips.emplace(std::tuple{s.clipX1, s.clipY1, s.clipX2, s.clipY2}, 0);
    out += "<defs>\n";
    int id = 0;
    for (auto& [r, n] : clips) {
        n = id++;
        auto [x1, y1, x2, y2] = r;
        out += "<clipPath id=\"c" + std::to_string(n) + "\"><rect x=\"" + std::to_string(x1) + "\" y=\"" +
               std::to_string(y1) + "\" width=\"" + std::to_string(x2 - x1 + 1) + "\" height=\"" +
               std::to_string(y2 - y1 + 1) + "\"/></clipPath>\n";
    }
    out += "</defs>\n";
    out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"" + colourOf(fb, 0) + "\"/>\n";

    // Each line continues the open run of its colour, style and clip that ends where it
    // starts, so that a curve drawn point by point between the points of another is one
    // polyline and a dotted one keeps its dashes; a bar closes every run.
    struct Run {
        const FrameStroke* first;
        int endX, endY;
        std::string points;
    };
    std::vector<Run> runs;
    auto clipOf = [&](const FrameStroke& s) {
        return "url(#c" + std::to_string(clips[std::tuple{s.clipX1, s.clipY1, s.clipX2, s.clipY2}]) + ")";
    };
    auto flush = [&] {
        for (const Run& r : runs)
            out += "<polyline clip-path=\"" + clipOf(*r.first) + "\" fill=\"none\" stroke=\"" +
                   colourOf(fb, r.first->colour) + "\" stroke-width=\"1\"" +
                   (r.first->dotted ? " stroke-dasharray=\"2 2\"" : "") + " points=\"" + r.points + "\"/>\n";
        runs.clear();
    };
    auto sameKind = [](const FrameStroke& a, const FrameStroke& b) {
        return a.colour == b.colour && a.dotted == b.dotted && a.clipX1 == b.clipX1 && a.clipY1 == b.clipY1 &&
               a.clipX2 == b.clipX2 && a.clipY2 == b.clipY2;
    };
    for (const FrameStroke& s : fb.strokes) {
        if (s.bar) {
            flush();
            out += "<rect clip-path=\"" + clipOf(s) + "\" x=\"" + std::to_string(s.x1) + "\" y=\"" +
                   std::to_string(s.y1) + "\" width=\"" + std::to_string(s.x2 - s.x1 + 1) + "\" height=\"" +
                   std::to_string(s.y2 - s.y1 + 1) + "\" fill=\"" + colourOf(fb, s.colour) + "\"/>\n";
            continue;
        }
        Run* run = nullptr;
        for (Run& r : runs)
            if (r.endX == s.x1 && r.endY == s.y1 && sameKind(*r.first, s)) run = &r;
        if (!run) run = &runs.emplace_back(Run{&s, s.x1, s.y1, at(s.x1) + "," + at(s.y1)});
        run->points += " " + at(s.x2) + "," + at(s.y2);
        run->endX = s.x2, run->endY = s.y2;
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
