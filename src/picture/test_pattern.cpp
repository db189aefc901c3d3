#include "picture/test_pattern.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "picture/graphics.hpp"

namespace picture {

namespace {

// A plot like the program's graph: dotted grid, frame, a gain curve that leaves the plot
// and is clipped, a dotted phase curve.
void drawPlot(int left, int top, int right, int bottom, int curve, int grid, int accent) {
    int w = right - left, h = bottom - top;
    setViewport(left, top, right, bottom, true);
    setLineStyle(lineDotted, 0, 1);
    setColour(grid);
    for (int k = 1; k < 10; ++k) {
        if (k == 5) setColour(accent);
        line(k * w / 10, 0, k * w / 10, h);
        setColour(grid);
    }
    for (int k = 1; k < 7; ++k) line(0, k * h / 7, w, k * h / 7);
    setLineStyle(lineSolid, 0, 1);
    setColour(curve);
    rectangle(0, 0, w, h);
    int px = 0, pg = 0, pp = 0;
    for (int i = 0; i <= 160; ++i) {
        double f = std::pow(10.0, -1.0 + 2.0 * i / 160);    // a second-order low pass
        double re = 1 - f * f, im = 0.3 * f;
        double gain = -10 * std::log10(re * re + im * im);
        double phase = -std::atan2(im, re);
        int x = i * w / 160;
        int yg = static_cast<int>(std::lround(h * (0.3 - gain / 60)));
        int yp = static_cast<int>(std::lround(h * (0.1 - phase / 3.5)));
        if (i == 80) yg = -4000;   // one point far outside: clipped at the frame
        if (i == 81) yg = 5000;
        if (i > 0) {
            setLineStyle(lineDotted, 0, 1);
            line(px, pp, x, yp);
            setLineStyle(lineSolid, 0, 1);
            line(px, pg, x, yg);
        }
        px = x;
        pg = yg;
        pp = yp;
    }
    setViewport(0, 0, maxX(), maxY(), true);
}

}  // namespace

void drawTestPattern() {
    int mx = maxX(), my = maxY();
    int top = maxColourNumber();
    int sx = mx + 1, sy = my + 1;  // proportions of the screen, so every mode shows it all
    auto X = [&](int permille) { return permille * sx / 1000; };
    auto Y = [&](int permille) { return permille * sy / 1000; };
    setTextStyle(fontSmall, 0, 4);

    // Colour bars with their numbers.
    int cw = sx / (top + 1);
    for (int c = 0; c <= top; ++c) {
        setFillStyle(fillSolid, c);
        bar(c * cw, 0, (c + 1) * cw - 2, Y(40));
        setColour(c == 0 ? top : 0);
        outTextXY(c * cw + 2, 2, std::to_string(c));
    }
    setColour(top);
    rectangle(0, 0, mx, my);

    // Text: the printable characters and the accented letters of the program's language.
    int ty = Y(40) + 6;
    std::string ascii;
    for (int c = 32; c < 127; ++c) ascii += static_cast<char>(c);
    outTextXY(4, ty, ascii.substr(0, 48));
    outTextXY(4, ty + 8, ascii.substr(48));
    outTextXY(4, ty + 16, "Versäo - Precisäo - ä ö ó é í á ú ü ç ê â - Ç É Ñ ñ"_cp);
    outTextXY(4, ty + 24, "WWWWWWWW");
    int ww = textWidth("WWWWWWWW");
    line(4, ty + 33, 4 + ww - 1, ty + 33);
    outTextXY(4, ty + 36, " 2.000E-0001 rad/s  -12.34567890 dB");

    // A fan of solid lines and one of dotted lines.
    int cx = X(120), cy = Y(450), r = Y(140);
    for (int k = 0; k < 16; ++k) {
        double a = k * 3.14159265358979 / 8;
        setColour(1 + k % top);
        setLineStyle(k % 2 ? lineDotted : lineSolid, 0, 1);
        line(cx, cy, cx + static_cast<int>(std::lround(r * std::cos(a))),
             cy + static_cast<int>(std::lround(r * std::sin(a))));
    }
    setLineStyle(lineSolid, 0, 1);

    // Rectangles, a solid bar blanked inside by an empty bar.
    setColour(top);
    rectangle(X(260), Y(290), X(380), Y(390));
    setFillStyle(fillSolid, top > 3 ? 4 : 2);
    bar(X(270), Y(300), X(370), Y(380));
    setFillStyle(fillEmpty, 0);
    bar(X(290), Y(320), X(350), Y(360));
    rectangle(X(300), Y(330), X(340), Y(350));

    // The cursor arrow, filled, at its own size and bigger (eight times on 480 lines).
    Point arrow[7] = {{0, 0}, {8, 0}, {6, 2}, {8, 4}, {4, 8}, {2, 6}, {0, 8}};
    setColour(top);
    setFillStyle(fillSolid, top > 3 ? 7 : 2);
    setViewport(X(400), Y(290), mx, my, true);
    fillPolygon(7, arrow);
    int f = std::max(2, sy / 60);
    Point big[7];
    for (int k = 0; k < 7; ++k) big[k] = {arrow[k].x * f + 20, arrow[k].y * f};
    setFillStyle(fillSolid, top > 3 ? 9 : 1);
    fillPolygon(7, big);

    // The small arrow captured and put with XOR along a diagonal below the big one,
    // overlapping; a put that goes twice leaves nothing; the one off the screen's edge
    // is not drawn.
    std::vector<unsigned char> image(imageSize(0, 0, 8, 8));
    getImage(0, 0, 8, 8, image.data());
    int below = 9 * f + 4;
    for (int k = 0; k < 5; ++k) putImage(8 * k, below + 6 * k, image.data(), putXor);
    putImage(50, below, image.data(), putXor);
    putImage(50, below, image.data(), putXor);
    putImage(mx, 0, image.data(), putXor);
    setViewport(0, 0, mx, my, true);

    drawPlot(X(560), Y(290), X(985), my - 12, top, top > 3 ? 7 : 2, top > 3 ? 14 : 1);
    setColour(top);
    outTextXY(X(560), my - 9, "Hz");
}

}  // namespace picture
