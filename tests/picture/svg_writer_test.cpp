#include <gtest/gtest.h>

#include <string>

#include "platform/console.hpp"
#include "picture/graphics.hpp"
#include "picture/svg_writer.hpp"

using namespace picture;
using namespace platform;

namespace {

void vga() {
    useTestConsole({});
    int driver = 9, mode = 2;  // VGA 640 x 480
    initGraph(driver, mode, "");
    setGraphMode(mode);
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// Segments that join, in one colour and style and under one clip, are one polyline;
// a change of any of them starts another.  Only what is drawn while recording counts.
TEST(SvgWriter, JoinedSegmentsAreOnePolylineAndTextsStayText) {
    vga();
    line(0, 0, 5, 5);  // before recording: not in the picture
    recordStrokes(true);
    setViewport(100, 50, 300, 250, true);
    setColour(15);
    line(0, 0, 10, 10);
    line(10, 10, 20, 5);
    line(20, 5, 30, 30);
    setLineStyle(lineDotted, 0, 1);
    line(30, 30, 40, 0);
    setLineStyle(lineSolid, 0, 1);
    setColour(11);
    line(40, 0, 50, 10);
    setViewport(0, 0, 639, 479, true);
    outTextXY(10, 20, "a<b & \"c\"");
    recordStrokes(false);
    line(0, 0, 5, 5);

    const std::string svg = encodeSvg(framebuffer(), "t\xA2tulo");  // CP437 ó
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\"", 0), 0u);
    EXPECT_NE(svg.find("<title>tótulo</title>"), std::string::npos);
    EXPECT_EQ(count(svg, "<polyline"), 3);
    EXPECT_NE(svg.find("points=\"100.5,50.5 110.5,60.5 120.5,55.5 130.5,80.5\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("stroke-dasharray=\"2 2\" points=\"130.5,80.5 140.5,50.5\""), std::string::npos);
    EXPECT_NE(svg.find("stroke=\"#55FFFF\" stroke-width=\"1\" points=\"140.5,50.5 150.5,60.5\""), std::string::npos);
    EXPECT_EQ(svg.find("clip"), std::string::npos);
    EXPECT_NE(svg.find(">a&lt;b &amp; &quot;c&quot;</text>"), std::string::npos);
    // A new mode starts a new picture.
    recordStrokes(true);
    setGraphMode(2);
    EXPECT_EQ(count(encodeSvg(framebuffer(), ""), "<polyline"), 0);
    recordStrokes(false);
}

// What the viewport's clipping cut off the pixels is cut off the lines and bars too, so
// that no renderer needs a clip path; a line wholly outside is left out.
TEST(SvgWriter, LinesAndBarsAreCutToTheirClip) {
    vga();
    recordStrokes(true);
    setViewport(100, 50, 300, 250, true);
    setColour(15);
    line(-50, 10, 400, 10);
    line(0, -40, 20, -10);  // above the viewport
    line(-100, -100, 100, 100);
    setFillStyle(fillSolid, 14);
    bar(150, 150, 400, 400);
    recordStrokes(false);
    const std::string svg = encodeSvg(framebuffer(), "");
    EXPECT_NE(svg.find("points=\"100.5,60.5 300.5,60.5\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("points=\"100.5,50.5 200.5,150.5\""), std::string::npos) << svg;
    EXPECT_EQ(count(svg, "<polyline"), 2);
    EXPECT_NE(svg.find("<rect x=\"250\" y=\"200\" width=\"51\" height=\"51\" fill=\"#FFFF55\"/>"), std::string::npos)
        << svg;
    EXPECT_EQ(svg.find("clip"), std::string::npos);
}
