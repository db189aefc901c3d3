// The frame as an SVG 1.1 picture: the recorded strokes as lines (runs of segments that
// join as one polyline), the texts as text over them, each clipped as it was drawn.
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "platform/cp437.hpp"
#include "platform/graphics.hpp"

namespace platform {

namespace {

// The index wraps at 16 and bits above the low 24 are dropped, so "#", six digits and the ending
// zero fill the 8 bytes exactly.
std::string colourOf(const Framebuffer& fb, int c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(fb.palette[c & 15] & 0xFFFFFF));
    return text;
}

// CP437 to UTF-8, with the characters XML gives a meaning escaped.
std::string xmlText(std::string_view cp437Text) {
    std::string out;
    // Going byte by byte is enough: in UTF-8 every byte of a longer character is 0x80 or above, so
    // none can match the cases below.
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
    // The picture is shown at one and a half times the frame's size (640 gives 960), while the
    // viewBox keeps frame pixels as units, so no coordinate below needs scaling.
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(fb.width * 3 / 2) +
           "\" height=\"" + std::to_string(fb.height * 3 / 2) + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    out += "<title>" + xmlText(title) + "</title>\n";

    // One clip path per clipping rectangle in use.
    std::map<std::tuple<int, int, int, int>, int> clips;
    // A rectangle already entered is left alone, so strokes that share one share its entry; the 0
    // is replaced by the real number below.
    for (const FrameStroke& s : fb.strokes) clips.emplace(std::tuple{s.clipX1, s.clipY1, s.clipX2, s.clipY2}, 0);
    out += "<defs>\n";
    int id = 0;
    for (auto& [r, n] : clips) {
        // n refers into the map, so the number stored here is the one clipOf finds later.
        n = id++;
        auto [x1, y1, x2, y2] = r;
        // Both corners belong to the rectangle, hence the + 1: 0 to 639 is 640 wide.
        out += "<clipPath id=\"c" + std::to_string(n) + "\"><rect x=\"" + std::to_string(x1) + "\" y=\"" +
               std::to_string(y1) + "\" width=\"" + std::to_string(x2 - x1 + 1) + "\" height=\"" +
               std::to_string(y2 - y1 + 1) + "\"/></clipPath>\n";
    }
    out += "</defs>\n";
    // SVG paints in document order, so the background must come before the strokes.
    out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"" + colourOf(fb, 0) + "\"/>\n";

    std::string points;  // of the polyline being gathered
    // The first stroke of the open polyline, or null when none is open; its colour, dash and clip
    // hold for the whole line.
    const FrameStroke* run = nullptr;
    auto clipOf = [&](const FrameStroke& s) {
        return "url(#c" + std::to_string(clips[std::tuple{s.clipX1, s.clipY1, s.clipX2, s.clipY2}]) + ")";
    };
    // Does nothing without an open run, and leaves the old points behind: the next run overwrites
    // them.
    auto flush = [&] {
        if (!run) return;
        out += "<polyline clip-path=\"" + clipOf(*run) + "\" fill=\"none\" stroke=\"" + colourOf(fb, run->colour) +
               "\" stroke-width=\"1\"" + (run->dotted ? " stroke-dasharray=\"2 2\"" : "") + " points=\"" + points +
               "\"/>\n";
        run = nullptr;
    };
    for (std::size_t k = 0; k < fb.strokes.size(); ++k) {
        const FrameStroke& s = fb.strokes[k];
        if (s.bar) {
            // The open line goes out first, so that the bar covers what was drawn before it.
            flush();
            out += "<rect clip-path=\"" + clipOf(s) + "\" x=\"" + std::to_string(s.x1) + "\" y=\"" +
                   std::to_string(s.y1) + "\" width=\"" + std::to_string(s.x2 - s.x1 + 1) + "\" height=\"" +
                   std::to_string(s.y2 - s.y1 + 1) + "\" fill=\"" + colourOf(fb, s.colour) + "\"/>\n";
            continue;
        }
        // A run is only set by an earlier stroke, so k is at least 1 where k - 1 is used. Strokes
        // (0,0)-(5,5) and (5,5)-(9,5) of one style give the points "0.5,0.5 5.5,5.5 9.5,5.5".
        const bool joins = run && run->colour == s.colour && run->dotted == s.dotted && run->clipX1 == s.clipX1 &&
                           run->clipY1 == s.clipY1 && run->clipX2 == s.clipX2 && run->clipY2 == s.clipY2 &&
                           fb.strokes[k - 1].x2 == s.x1 && fb.strokes[k - 1].y2 == s.y1 && !fb.strokes[k - 1].bar;
        if (!joins) {
            flush();
            run = &s;
            points = at(s.x1) + "," + at(s.y1);
        }
        points += " " + at(s.x2) + "," + at(s.y2);
    }
    // No later stroke closes the last run.
    flush();

    // The texts in the box their strokes took, on the baseline one row above its bottom.
    for (const FrameText& t : fb.texts) {
        const int length = t.right - t.left;
        out += "<text x=\"" + std::to_string(t.left) + "\" y=\"" + std::to_string(t.bottom - 1) +
               "\" xml:space=\"preserve\" font-family=\"monospace\" font-size=\"9\" fill=\"" + colourOf(fb, t.colour) + "\"";
        // The viewer's monospace font may have other widths, so the text is stretched or squeezed
        // to the recorded one; a box without width leaves it at its natural length.
        if (length > 0) out += " textLength=\"" + std::to_string(length) + "\" lengthAdjust=\"spacingAndGlyphs\"";
        out += ">" + xmlText(t.text) + "</text>\n";
    }
    return out + "</svg>\n";
}

}  // namespace platform
