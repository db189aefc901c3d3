// The frame as an SVG 1.1 picture: the recorded strokes as lines (the segments of one
// curve as one polyline), cut to what their clipping let through, the texts as text
// over them.
#include "picture/svg_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "picture/vector_frame.hpp"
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

    for (const VectorItem& item : vectorItems(fb)) {
        if (item.bar) {
            out += "<rect x=\"" + std::to_string(item.x1) + "\" y=\"" + std::to_string(item.y1) + "\" width=\"" +
                   std::to_string(item.x2 - item.x1 + 1) + "\" height=\"" + std::to_string(item.y2 - item.y1 + 1) +
                   "\" fill=\"" + colourOf(fb, item.colour) + "\"/>\n";
            continue;
        }
        std::string points;
        for (std::size_t k = 0; k + 1 < item.points.size(); k += 2)
            points += (k ? " " : "") + at(item.points[k]) + "," + at(item.points[k + 1]);
        out += "<polyline fill=\"none\" stroke=\"" + colourOf(fb, item.colour) + "\" stroke-width=\"1\"" +
               (item.dotted ? " stroke-dasharray=\"2 2\"" : "") + " points=\"" + points + "\"/>\n";
    }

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
