#include "picture/presenters.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <map>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "picture/graphics.hpp"
#include "picture/svg_writer.hpp"
#include "picture/text_presenter.hpp"
#include "picture/test_pattern.hpp"

using namespace picture;
using namespace platform;

namespace {

// A blank VGA 640 x 480 screen.
void vga() {
    useTestConsole();
    int driver = driverVga, mode = 2;
    initGraph(driver, mode, "");
}

void vgaPattern() {
    vga();
    drawTestPattern();
}

struct Rgb {
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    int width = 0, height = 0;
};

// A plain sixel reader: colour definitions (RGB in percent), colour selection, repeats,
// carriage return and next band.
Rgb readSixel(const std::string& s) {
    Rgb img;
    EXPECT_EQ(s.substr(0, 2), "\x1bP");
    EXPECT_EQ(s.substr(s.size() - 2), "\x1b\\");
    std::size_t q = s.find('q');
    std::size_t i = q + 1;
    auto number = [&]() {
        int v = 0;
        while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
        return v;
    };
    if (s[i] == '"') {
        ++i;
        number(), ++i, number(), ++i;
        img.width = number();
        ++i;
        img.height = number();
    }
    img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, 0xFF000000u);  // unpainted
    std::map<int, std::uint32_t> colours;
    std::uint32_t current = 0;
    int x = 0, band = 0;
    auto paint = [&](int bits, int count) {
        for (int k = 0; k < count; ++k, ++x)
            for (int r = 0; r < 6; ++r)
                if (bits >> r & 1) {
                    int y = band * 6 + r;
                    EXPECT_LT(x, img.width);
                    EXPECT_LT(y, img.height);
                    if (x < img.width && y < img.height) img.pixels[static_cast<std::size_t>(y) * img.width + x] = current;
                }
    };
    while (i < s.size() - 2) {
        char c = s[i];
        if (c == '#') {
            ++i;
            int n = number();
            if (s[i] == ';') {
                ++i;
                int kind = number();
                EXPECT_EQ(kind, 2);
                int rgb[3];
                for (int& v : rgb) {
                    ++i;
                    v = number();
                }
                auto to8 = [](int pct) { return static_cast<std::uint32_t>((pct * 255 + 50) / 100); };
                colours[n] = to8(rgb[0]) << 16 | to8(rgb[1]) << 8 | to8(rgb[2]);
            }
            EXPECT_TRUE(colours.count(n)) << "colour " << n << " used before its definition";
            current = colours[n];
        } else if (c == '!') {
            ++i;
            int count = number();
            paint(s[i++] - '?', count);
        } else if (c == '$') {
            x = 0;
            ++i;
        } else if (c == '-') {
            x = 0;
            ++band;
            ++i;
        } else {
            EXPECT_TRUE(c >= '?' && c <= '~') << "stray byte " << int(c);
            paint(c - '?', 1);
            ++i;
        }
    }
    return img;
}

// Palette entries come back from percent through 8 bits with a rounding error of at most 2.
bool close(std::uint32_t a, std::uint32_t b) {
    for (int shift : {16, 8, 0}) {
        int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        if (d < -2 || d > 2) return false;
    }
    return true;
}

Rgb readPng(const std::string& data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Rgb out;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return out;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    for (std::size_t k = 0; k + 2 < buffer.size(); k += 3)
        out.pixels.push_back(std::uint32_t{buffer[k]} << 16 | std::uint32_t{buffer[k + 1]} << 8 | buffer[k + 2]);
    return out;
}

std::string unbase64(const std::string& s) {
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : s) {
        int d;
        if (c >= 'A' && c <= 'Z') d = c - 'A';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
        else if (c >= '0' && c <= '9') d = c - '0' + 52;
        else if (c == '+') d = 62;
        else if (c == '/') d = 63;
        else continue;
        v = v << 6 | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(v >> bits & 0xFF);
        }
    }
    return out;
}

// The cells of a Unicode frame: the character and its foreground and background SGR
// colour numbers.
struct Cell {
    std::string ch;
    int fg = -1, bg = -1;
};

std::vector<std::vector<Cell>> readCells(const std::string& s) {
    std::vector<std::vector<Cell>> rows(1);
    int fg = -1, bg = -1;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\x1b') {
            EXPECT_EQ(s[i + 1], '[');
            std::size_t end = s.find('m', i);
            std::string params = s.substr(i + 2, end - i - 2);
            std::size_t at = 0;
            while (at <= params.size()) {
                std::size_t semi = params.find(';', at);
                if (semi == std::string::npos) semi = params.size();
                int p = std::stoi(params.substr(at, semi - at));
                if (p == 0) fg = bg = -1;
                else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) fg = p;
                else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) bg = p;
                else ADD_FAILURE() << "unexpected SGR " << p;
                at = semi + 1;
            }
            i = end + 1;
        } else if (s.compare(i, 2, "\r\n") == 0) {
            rows.emplace_back();
            i += 2;
        } else if (s[i] == ' ') {
            rows.back().push_back({" ", fg, bg});
            ++i;
        } else if (s.compare(i, 3, "\xE2\x96\x80") == 0) {
            rows.back().push_back({"\xE2\x96\x80", fg, bg});
            i += 3;
        } else {
            ADD_FAILURE() << "unexpected byte " << int(static_cast<unsigned char>(s[i]));
            ++i;
        }
    }
    return rows;
}

// What a cell shows in its upper and lower half.
int upper(const Cell& c) { return c.ch == " " ? c.bg - 10 : c.fg; }
int lower(const Cell& c) { return c.bg - 10; }

}  // namespace

TEST(SixelPresenter, FrameAtTwiceTheSizeShowsEveryPixelDoubled) {
    vgaPattern();
    const Framebuffer& fb = framebuffer();
    std::string s = presentSixel(fb, 1280, 960);
    Rgb img = readSixel(s);
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 960);
    int wrong = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x)
            if (!close(img.pixels[static_cast<std::size_t>(y) * 1280 + x], fb.palette[fb.at(x / 2, y / 2)]) && ++wrong < 5)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << img.pixels[static_cast<std::size_t>(y) * 1280 + x]
                              << " for " << fb.palette[fb.at(x / 2, y / 2)];
    EXPECT_EQ(wrong, 0);
}

TEST(SixelPresenter, OddSizesPaintEveryPixel) {
    vgaPattern();
    Rgb img = readSixel(presentSixel(framebuffer(), 801, 499));
    ASSERT_EQ(img.width, 801);
    ASSERT_EQ(img.height, 499);
    for (std::uint32_t p : img.pixels) ASSERT_NE(p, 0xFF000000u);
}

TEST(SixelPresenter, ThinLinesSurviveAReduction) {
    vga();
    setColour(14);
    line(0, 101, 639, 101);
    setColour(12);
    line(333, 0, 333, 479);
    Rgb img = readSixel(presentSixel(framebuffer(), 320, 240));
    auto at = [&](int x, int y) { return img.pixels[static_cast<std::size_t>(y) * 320 + x]; };
    for (int x = 0; x < 320; ++x)
        if (x != 166) {
            EXPECT_TRUE(close(at(x, 50), 0xFFFF55)) << x;
        }
    for (int y = 0; y < 240; ++y)
        if (y != 50) {
            EXPECT_TRUE(close(at(166, y), 0xFF5555)) << y;
        }
    EXPECT_TRUE(close(at(10, 10), 0x000000));
}

// Widths of the runs of colour c along a row (or a column) of a read-back sixel.
std::vector<int> runWidths(const Rgb& img, std::uint32_t rgb, bool alongRow, int at) {
    std::vector<int> out;
    int n = alongRow ? img.width : img.height, run = 0;
    for (int k = 0; k <= n; ++k) {
        bool on = k < n && close(img.pixels[alongRow ? static_cast<std::size_t>(at) * img.width + k
                                                      : static_cast<std::size_t>(k) * img.width + at],
                                 rgb);
        if (on) ++run;
        else if (run) out.push_back(run), run = 0;
    }
    return out;
}

// Enlarged by a factor with a fraction, thin lines keep one width each: at 1.5 a line
// of one pixel shows one pixel wide everywhere, never two; areas are still filled.
TEST(SixelPresenter, LinesKeepOneWidthAtAFractionalFactor) {
    for (auto [w, h] : {std::pair{960, 720}, {964, 723}, {1000, 750}}) {
        vga();
        setColour(12);
        for (int x = 20; x < 640; x += 37) line(x, 0, x, 479);  // vertical lines a pixel wide
        setColour(14);
        for (int y = 10; y < 480; y += 29) line(0, y, 639, y);
        setFillStyle(fillSolid, 9);
        bar(300, 300, 400, 400);
        Rgb img = readSixel(presentSixel(framebuffer(), w, h));
        ASSERT_EQ(img.width, w);
        std::vector<int> across = runWidths(img, 0xFF5555, true, 5 * h / 480);
        ASSERT_EQ(across.size(), 17u) << w;
        for (int r : across) EXPECT_EQ(r, w / 640) << w;
        std::vector<int> down = runWidths(img, 0xFFFF55, false, 5 * w / 640);
        ASSERT_EQ(down.size(), 17u) << w;
        for (int r : down) EXPECT_EQ(r, h / 480) << h;
        // The filled square is one solid block of about 1.5 times its 101 pixels.
        std::vector<int> square = runWidths(img, 0x5555FF, true, 350 * h / 480);
        ASSERT_EQ(square.size(), 1u);
        EXPECT_NEAR(square[0], 101.0 * w / 640, 1.0);
    }
}

TEST(KittyPresenter, ChunksCarryThePictureAsPng) {
    vgaPattern();
    std::string s = presentKitty(framebuffer(), 7, 80, 25);
    std::vector<std::string> controls, payloads;
    std::size_t at = 0;
    while (at < s.size()) {
        ASSERT_EQ(s.compare(at, 3, "\x1b_G"), 0) << "at " << at;
        std::size_t end = s.find("\x1b\\", at);
        ASSERT_NE(end, std::string::npos);
        std::string body = s.substr(at + 3, end - at - 3);
        std::size_t semi = body.find(';');
        ASSERT_NE(semi, std::string::npos);
        controls.push_back(body.substr(0, semi));
        payloads.push_back(body.substr(semi + 1));
        at = end + 2;
    }
    ASSERT_GE(controls.size(), 2u);  // the test pattern needs more than one chunk
    std::string first = "," + controls[0] + ",";
    for (const char* key : {",a=T,", ",f=100,", ",i=7,", ",c=80,", ",r=25,", ",q=2,", ",m=1,"})
        EXPECT_NE(first.find(key), std::string::npos) << key << " in " << controls[0];
    std::string data;
    for (std::size_t k = 0; k < controls.size(); ++k) {
        EXPECT_LE(payloads[k].size(), 4096u);
        if (k + 1 < controls.size()) {
            EXPECT_EQ(payloads[k].size() % 4, 0u);
        }
        if (k > 0) {
            EXPECT_EQ(controls[k], k + 1 < controls.size() ? "m=1" : "m=0");
        }
        data += payloads[k];
    }
    Rgb img = readPng(unbase64(data));
    const Framebuffer& fb = framebuffer();
    ASSERT_EQ(img.width, fb.width);
    ASSERT_EQ(img.height, fb.height);
    for (std::size_t k = 0; k < img.pixels.size(); ++k)
        ASSERT_EQ(img.pixels[k], fb.palette[fb.pixels[k]]) << k;
}

TEST(KittyPresenter, ScaledFramesComeAtTheirSizeWithLinesKeptEven) {
    vga();
    setColour(12);
    for (int x = 20; x < 640; x += 37) line(x, 0, x, 479);
    std::string s = presentKitty(framebuffer(), 3, 125, 44, 1000, 748);
    std::string data;
    for (std::size_t at = 0; (at = s.find(';', at)) != std::string::npos; ++at)
        data += s.substr(at + 1, s.find("\x1b\\", at) - at - 1);
    Rgb img = readPng(unbase64(data));
    ASSERT_EQ(img.width, 1000);
    ASSERT_EQ(img.height, 748);
    std::vector<int> across = runWidths(img, 0xFF5555, true, 10);
    ASSERT_EQ(across.size(), 17u);
    for (int r : across) EXPECT_EQ(r, 1);
    EXPECT_NE(s.find(",c=125,r=44,"), std::string::npos);
}

TEST(UnicodePresenter, FrameHasRowsLinesOfColumnsCells) {
    vgaPattern();
    for (auto [columns, rows] : {std::pair{80, 25}, {132, 43}, {40, 12}}) {
        auto cells = readCells(presentUnicode(framebuffer(), columns, rows));
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(rows));
        for (const auto& row : cells) EXPECT_EQ(row.size(), static_cast<std::size_t>(columns));
    }
}

TEST(UnicodePresenter, ThinLinesStayVisibleInTheirColours) {
    vga();
    setColour(14);
    line(0, 100, 639, 100);  // pixel row 100: upper half of cell row 5
    setColour(12);
    line(333, 0, 333, 479);  // cell column 41
    setColour(7);
    setLineStyle(lineDotted, 0, 1);
    line(0, 400, 639, 400);  // a dotted grid line: lower half of cell row 20
    auto cells = readCells(presentUnicode(framebuffer(), 80, 25));
    const int yellow = 93, lightRed = 91, grey = 37, black = 30;
    for (int col = 0; col < 80; ++col) {
        if (col == 41) continue;
        EXPECT_EQ(upper(cells[5][col]), yellow) << col;
        EXPECT_EQ(lower(cells[5][col]), black) << col;
        EXPECT_EQ(lower(cells[20][col]), grey) << col;
        EXPECT_EQ(upper(cells[0][col]), black) << col;
    }
    for (int row = 0; row < 25; ++row) {
        if (row == 5) continue;
        EXPECT_EQ(lower(cells[row][41]), lightRed) << row;
        if (row != 20) {
            EXPECT_EQ(upper(cells[row][41]), lightRed) << row;
        }
    }
}

TEST(UnicodePresenter, CgaColoursMapToTheirTerminalColours) {
    useTestConsole();
    int driver = driverCga, mode = 1;
    initGraph(driver, mode, "");
    for (int c = 0; c < 4; ++c) {
        setFillStyle(fillSolid, c);
        bar(c * 80, 0, c * 80 + 79, 199);
    }
    auto cells = readCells(presentUnicode(framebuffer(), 4, 1));
    ASSERT_EQ(cells[0].size(), 4u);
    const int expected[4] = {40, 106, 105, 107};  // black, light cyan, light magenta, white
    for (int c = 0; c < 4; ++c) EXPECT_EQ(cells[0][c].bg, expected[c]) << c;
}

TEST(UnicodePresenter, CurveShowsWhereItCrossesTheGrid) {
    vga();
    setColour(7);
    setLineStyle(lineDotted, 0, 1);
    line(0, 100, 639, 100);  // the grid: upper half of cell row 5
    setLineStyle(lineSolid, 0, 1);
    setColour(15);
    line(80, 98, 81, 99);    // two pixels of a curve in the same half of cell 10
    auto cells = readCells(presentUnicode(framebuffer(), 80, 25));
    EXPECT_EQ(upper(cells[5][10]), 97);  // bright white over the grey
    EXPECT_EQ(upper(cells[5][9]), 37);
    EXPECT_EQ(upper(cells[5][11]), 37);
}

namespace {

// The cells of a text frame: code point and foreground SGR number.
struct TextCell {
    char32_t ch = U' ';
    int fg = -1;
};
using TextFrame = std::vector<std::vector<TextCell>>;

TextFrame readText(const std::string& s) {
    TextFrame rows(1);
    int fg = -1;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == 0x1b) {
            EXPECT_EQ(s[i + 1], '[');
            std::size_t end = s.find('m', i);
            std::string params = s.substr(i + 2, end - i - 2);
            for (std::size_t at = 0; at <= params.size();) {
                std::size_t semi = std::min(params.find(';', at), params.size());
                int p = std::stoi(params.substr(at, semi - at));
                if (p == 0) fg = -1;
                else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) fg = p;
                else if (!((p >= 40 && p <= 47) || (p >= 100 && p <= 107))) ADD_FAILURE() << "unexpected SGR " << p;
                at = semi + 1;
            }
            i = end + 1;
        } else if (s.compare(i, 2, "\r\n") == 0) {
            rows.emplace_back();
            i += 2;
        } else {
            char32_t c = b;
            int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            if (extra) c = b & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            EXPECT_GE(c, 0x20u) << "control byte in a frame";
            rows.back().push_back({c, fg});
            i += 1 + extra;
        }
    }
    return rows;
}

// Row r as text, braille shown as '#'.
std::string rowText(const TextFrame& f, int r) {
    std::string out;
    for (const TextCell& c : f[r]) out += c.ch >= 0x2800 && c.ch <= 0x28FF ? '#' : c.ch < 0x80 ? static_cast<char>(c.ch) : '?';
    return out;
}

bool braille(const TextCell& c) { return c.ch > 0x2800 && c.ch <= 0x28FF; }

}  // namespace

TEST(TextPresenter, FrameFillsTheWindowCellForCell) {
    vgaPattern();
    for (auto [columns, rows] : {std::pair{80, 25}, {100, 40}, {160, 50}, {200, 60}, {333, 97}}) {
        TextFrame f = readText(presentText(framebuffer(), columns, rows));
        ASSERT_EQ(f.size(), static_cast<std::size_t>(rows)) << columns;
        for (const auto& row : f) ASSERT_EQ(row.size(), static_cast<std::size_t>(columns)) << columns;
    }
}

// A window of any size is served within a bound: the grid stops at 640 x 240 cells for
// the VGA frame (two cells a pixel across, one a pixel and a half down), in the top left.
TEST(TextPresenter, AHugeWindowGetsABoundedGrid) {
    vgaPattern();
    const struct {
        int columns, rows, wantColumns, wantRows;
    } cases[] = {
        {65535, 65535, 640, 240}, {10000, 10000, 640, 240}, {65535, 25, 640, 25},
        {80, 65535, 80, 240},     {640, 240, 640, 240},      {641, 241, 640, 240},
    };
    for (const auto& c : cases) {
        std::string text = presentText(framebuffer(), c.columns, c.rows);
        EXPECT_LT(text.size(), std::size_t{8} << 20) << c.columns << " x " << c.rows;
        TextFrame f = readText(text);
        ASSERT_EQ(f.size(), static_cast<std::size_t>(c.wantRows)) << c.columns << " x " << c.rows;
        for (const auto& row : f) ASSERT_EQ(row.size(), static_cast<std::size_t>(c.wantColumns)) << c.columns;
    }
}

// The labels of a graph frame as the graph screen draws them, at 80 x 25: each one whole
// in its row, the name above the node, nothing of them drawn as dots.
TEST(TextPresenter, TextsAreCharactersNearTheirPlace) {
    vga();
    setTextStyle(fontSmall, 0, 4);
    const int left = textWidth("WWWWWWWW"), bottom = 469;
    outTextXY(left - textWidth("  10.00"), 0, "  10.00");
    outTextXY(left - textWidth(" -60.00"), bottom - 8, " -60.00");
    outTextXY(left, bottom, " 2.00E-0001");
    outTextXY(639 - textWidth(" 5.00E+0000"), bottom, " 5.00E+0000");
    outTextXY(left - textWidth("dB "), bottom / 2, "dB ");
    outTextXY(0, 16, "butter5");
    outTextXY(0, 24, "No: 3");
    outTextXY(0, bottom - 24, "R:2");
    setViewport(left, 0, 639, bottom, true);
    rectangle(0, 0, 639 - left, bottom);
    TextFrame f = readText(presentText(framebuffer(), 80, 25));
    auto has = [&](int row, const std::string& text, int fromCol, int toCol) {
        std::string r = rowText(f, row);
        std::size_t at = r.find(text);
        EXPECT_NE(at, std::string::npos) << "\"" << text << "\" in row " << row << ": " << r;
        if (at == std::string::npos) return;
        EXPECT_GE(static_cast<int>(at), fromCol) << text << ": " << r;
        EXPECT_LE(static_cast<int>(at + text.size()), toCol) << text << ": " << r;
    };
    const int plotColumn = left / 8;  // the frame's left side
    has(0, "10.00", 0, plotColumn);
    has(1, "butter5", 0, 8);
    has(2, "No: 3", 0, 8);
    has(12, "dB", 0, plotColumn);
    has(23, "R:2", 0, 4);
    has(24, "-60.00", 0, plotColumn);
    has(24, "2.00E-0001", plotColumn - 3, 25);
    has(24, "5.00E+0000", 60, 80);
    // Between two texts of one row there is at least one other cell.
    std::string last = rowText(f, 24);
    EXPECT_EQ(last.find("-60.002"), std::string::npos) << last;
    // No dots left of the frame: the labels' strokes are not drawn.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < plotColumn; ++c) EXPECT_FALSE(braille(f[r][c])) << r << "," << c;
}

// The cursor's read-out: a blanked box and six lines 8 pixels apart, more lines than
// the box has rows of cells at 80 x 25.  They come out one under the other, in order,
// aligned as drawn, once each, on blank cells in a box; the lines the bar covered are
// gone.
TEST(TextPresenter, StackedLinesStayInOrderOnAClearPanel) {
    vga();
    setTextStyle(fontSmall, 0, 4);
    setColour(15);
    for (int y = 0; y < 480; y += 3) line(0, y, 639, y);  // a screen full of ink
    const std::string lines[6] = {"butter5 - no 3", " 1.00000E+0000 rad/s", "  -3.01029996 dB",
                                  " -90.00000000 gr", "Re:   0.50000000", "Im:  -0.50000000"};
    setFillStyle(fillEmpty, 0);
    for (int pass = 0; pass < 2; ++pass) {
        bar(71, 413, 178, 463);
        setColour(14);
        for (int k = 0; k < 6; ++k) outTextXY(72, 412 + 8 * k, lines[k] + (pass ? "" : "x"));
    }
    TextFrame f = readText(presentText(framebuffer(), 80, 25));
    int first = -1;
    for (int r = 0; r < 25 && first < 0; ++r)
        if (rowText(f, r).find(lines[0]) != std::string::npos) first = r;
    ASSERT_GE(first, 0);
    ASSERT_LE(first + 6, 25);
    const int col = static_cast<int>(rowText(f, first).find(lines[0]));
    // Drawn into a blanked area: boxed, the box in the outline's colour (none was drawn
    // here, so in the texts' colour).
    ASSERT_GE(first, 1);
    ASSERT_GE(col, 1);
    EXPECT_EQ(f[first - 1][col - 1].ch, U'\u250C');
    EXPECT_EQ(f[first + 6][col - 1].ch, U'\u2514');
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f[first + k][col - 1].ch, U'\u2502') << k;
    EXPECT_EQ(f[first - 1][col - 1].fg, 93);
    for (int k = 0; k < 6; ++k) {
        std::string r = rowText(f, first + k);
        EXPECT_EQ(r.substr(col, lines[k].size()), lines[k]) << r;
        EXPECT_EQ(r.find(lines[k] + "x"), std::string::npos) << r;
        for (int c = col; c < col + 20; ++c) EXPECT_FALSE(braille(f[first + k][c])) << r;
        int ink = col + static_cast<int>(lines[k].find_first_not_of(' '));
        EXPECT_EQ(f[first + k][ink].fg, 93);  // yellow, as drawn
    }
}

// Where a curve crosses the grid the cell shows the curve; the grid is dim, every
// other cell along a rule; the dotted phase has a colour of its own beside the solid
// gain of the same colour number.
TEST(TextPresenter, CurvesOverADimGridInColoursOfTheirOwn) {
    vga();
    setColour(7);
    setLineStyle(lineDotted, 0, 1);
    line(0, 100, 639, 100);  // a rule: cell row 5 at 80 x 25
    setColour(15);
    line(0, 300, 639, 140);  // the phase, dotted, in the curve colour
    setLineStyle(lineSolid, 0, 1);
    line(0, 0, 639, 479);    // the gain, solid, crossing the rule near column 80 * 100 / 480
    TextFrame f = readText(presentText(framebuffer(), 80, 25));
    const int white = 97, cyan = 96, darkGrey = 90;
    int crossing = 100 * 640 / 480 / 8;
    EXPECT_EQ(f[5][crossing].fg, white);
    EXPECT_TRUE(braille(f[5][crossing]));
    int ruleCells = 0, blank = 0;
    for (int c = 0; c < 80; ++c) {
        if (std::abs(c - crossing) <= 3 || (c >= 40 && c <= 60)) continue;  // the curves
        if (braille(f[5][c])) {
            ++ruleCells;
            EXPECT_EQ(f[5][c].fg, darkGrey) << c;
        } else {
            ++blank;
        }
    }
    EXPECT_GT(ruleCells, 20);
    EXPECT_GT(blank, 20);
    // The phase at x = 100 lies at y = 275: row 14, column 12.
    EXPECT_TRUE(braille(f[14][12]));
    EXPECT_EQ(f[14][12].fg, cyan);
}

// Symbols of the s-plane map: each character in the very cell its point falls in (a
// label next to it keeps clear of it, a second symbol in the same cell shows instead of
// the first), none of their strokes left as dots, nothing recorded outside the clipping;
// a vector picture draws their strokes and writes no text for them.
TEST(TextPresenter, SymbolsStandInTheirOwnCells) {
    vga();
    setViewport(80, 40, 600, 440, true);
    auto cross = [](int x, int y) {
        line(x - 3, y - 3, x + 3, y + 3);
        line(x - 3, y + 3, x + 3, y - 3);
    };
    recordStrokes(true);
    drawMark(100, 100, 'x', cross);  // screen (180, 140): cell 22, row 7 at 8 x 19.2
    outTextXY(96, 96, "2");          // a label drawn over it moves aside
    drawMark(300, 300, 'x', cross);  // (380, 340): cell 47, row 17 ...
    drawMark(301, 302, 'o', cross);  // ... where this one then shows
    drawMark(700, 100, 'x', cross);  // outside the viewport
    recordStrokes(false);
    std::string svg = encodeSvg(framebuffer(), "");
    EXPECT_EQ(svg.find(">x</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">o</text>"), std::string::npos);
    EXPECT_NE(svg.find(">2</text>"), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) ++lines;
    EXPECT_GE(lines, 6u) << svg;
    TextFrame f = readText(presentText(framebuffer(), 80, 25));
    EXPECT_EQ(f[7][22].ch, U'x') << rowText(f, 7);
    EXPECT_EQ(f[17][47].ch, U'o') << rowText(f, 17);
    int symbols = 0, twos = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            EXPECT_FALSE(braille(f[r][c])) << "a stroke of a symbol as dots at " << r << "," << c;
            symbols += f[r][c].ch == U'x' || f[r][c].ch == U'o';
            twos += f[r][c].ch == U'2';
        }
    EXPECT_EQ(symbols, 2);
    EXPECT_EQ(twos, 1);
}
