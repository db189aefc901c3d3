/*
 * Draws lines, areas, text and images into one framebuffer in memory, with the whole drawing state
 * in the single object dev. Drawing calls take coordinates relative to the viewport, shift them by
 * its corner, clip them and write a colour number and an ink kind per pixel; changed() then raises
 * the generation and asks the platform for a refresh. Beside the pixels the framebuffer gathers
 * texts, blank areas and, when asked, strokes. initGraph must succeed first: until then the
 * drawing calls return silently, and entering a mode resets colours, styles and viewport. Errors
 * are left in dev.result, which graphResult reads and clears.
 */
#include "picture/graphics.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "picture/frame_painter.hpp"
#include "picture/stroke_font.hpp"
#include "platform/messages.hpp"

namespace picture {

namespace {

using Wide = __int128;  // products of two coordinate differences never overflow it

// colours is 2, 4 or 16, a power of two, so that colours - 1 serves as a bit mask. cgaPalette is
// read only in the four-colour modes.
struct ModeInfo {
    int width;
    int height;
    int colours;
    int cgaPalette;  // -1 for the 16-colour palette
};

constexpr std::uint32_t egaColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Colours 1..3 of the four CGA palettes, as EGA colour numbers.
constexpr int cgaPalettes[4][3] = {{2, 4, 6}, {11, 13, 15}, {10, 12, 14}, {3, 5, 7}};

bool modeOf(int driver, int mode, ModeInfo& info) {
    switch (driver) {
        case driverCga:
            // In these four modes the mode number is also the index into cgaPalettes.
            if (mode >= 0 && mode <= 3) info = {320, 200, 4, mode};
            else if (mode == 4) info = {640, 200, 2, -1};
            else return false;
            return true;
        case driverEga:
            if (mode == 0) info = {640, 200, 16, -1};
            else if (mode == 1) info = {640, 350, 16, -1};
            else return false;
            return true;
        case driverVga:
            if (mode == 0) info = {640, 200, 16, -1};
            else if (mode == 1) info = {640, 350, 16, -1};
            else if (mode == 2) info = {640, 480, 16, -1};
            else return false;
            return true;
        default:
            return false;
    }
}

// Lets initGraph tell an unknown driver from a known driver with a bad mode, which modeOf answers
// alike with false.
bool knownDriver(int driver) {
    return driver == driverCga || driver == driverEga || driver == driverVga;
}

// The viewport starts empty (right and bottom at -1), so with clipping on nothing can be plotted
// until resetState opens it to the full screen.
struct Device {
    bool initialised = false;
    int driver = 0;
    int mode = 0;
    int result = grOk;
    Framebuffer fb;
    // viewport in screen coordinates, inclusive
    int vx1 = 0, vy1 = 0, vx2 = -1, vy2 = -1;
    bool clip = true;
    int colour = 0;
    int lineStyle = lineSolid;
    int fillPattern = fillSolid;
    int fillColour = 0;
    int font = fontSmall;
    int direction = 0;
    int textSize = 4;
    std::uint8_t kind = inkPlain;  // of the pixels drawn now
    bool marking = false;          // the lines drawn now are a symbol's (drawMark)
    // Where the last dotted line ended (screen coordinates) and the pattern bit its end
    // pixel took: a dotted line that starts there goes on with the pattern.
    bool dotsGoOn = false;
    // Kept unclipped and in 64 bits, since a line may end far outside the screen and the next
    // segment still has to match it.
    long long dotsEndX = 0, dotsEndY = 0;
    int dotsPhase = 0;
    bool recording = false;
};

Device dev;

int maxColour() { return dev.fb.colours - 1; }

// Colour numbers beyond the mode's range: two-colour modes draw any ink in colour 1,
// four-colour modes keep the low bits, as the adapter's bit planes would.
int inkOf(int c) {
    // Colour 6 becomes 1 in a two-colour mode and 6 & 3 = 2 in a four-colour mode.
    if (dev.fb.colours == 2) return c != 0 ? 1 : 0;
    return c & maxColour();
}

void changed() {
    ++dev.fb.generation;
    platform::refreshGraphics();
}

// The clipping rectangle of drawing operations, in screen coordinates.
struct Rect {
    int x1, y1, x2, y2;
};

// Even with viewport clipping off the screen still bounds the result, which is what keeps plot
// inside the planes. The rectangle may come out empty (x1 > x2 or y1 > y2), and users have to
// allow for that.
Rect clipRect() {
    Rect screen{0, 0, dev.fb.width - 1, dev.fb.height - 1};
    if (!dev.clip) return screen;
    return {std::max(screen.x1, dev.vx1), std::max(screen.y1, dev.vy1),
            std::min(screen.x2, dev.vx2), std::min(screen.y2, dev.vy2)};
}

// Stores the whole stroke together with the clip rectangle in force now, because the viewport may
// have changed by the time the list is read. colour must already be an ink of the mode. The clamp
// to 2^20 either way makes the 64-bit ends fit an int.
void record(bool bar, long long x1, long long y1, long long x2, long long y2, int colour) {
    if (!dev.recording) return;
    auto fit = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -(1 << 20), 1 << 20)); };
    const Rect c = clipRect();
    dev.fb.strokes.push_back({bar, fit(x1), fit(y1), fit(x2), fit(y2), colour,
                              !bar && dev.lineStyle == lineDotted, c.x1, c.y1, c.x2, c.y2});
}

// Makes no range test: the caller must have clipped x and y to the screen. The kind comes from
// dev.kind, so that has to be set before any drawing starts.
void plot(int x, int y, int c) {
    std::size_t at = static_cast<std::size_t>(y) * dev.fb.width + x;
    dev.fb.pixels[at] = static_cast<std::uint8_t>(c);
    dev.fb.kinds[at] = dev.kind;
}

// Floor and ceiling of a / b for b > 0.
Wide floorDiv(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
Wide ceilDiv(Wide a, Wide b) { return -floorDiv(-a, b); }

// The line from (x1, y1) to (x2, y2), screen coordinates.  Step i along the major axis
// lights the pixel whose minor coordinate is the nearest to the exact line, rounding
// halves away from the start; clipping picks the steps inside the clip rectangle from
// that formula, so a clipped line lights exactly the pixels the whole line would.
// Dotted lines follow the pattern 0xCCCC (two on, two off) from the line's first pixel,
// which takes bit `phase` of it.
void drawLine(long long x1, long long y1, long long x2, long long y2, int phase = 0) {
    Rect r = clipRect();
    if (r.x1 > r.x2 || r.y1 > r.y2) return;
    bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    // Work in (major, minor) coordinates.
    long long a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    long long a2 = xMajor ? x2 : y2, b2 = xMajor ? y2 : x2;
    long long aMin = xMajor ? r.x1 : r.y1, aMax = xMajor ? r.x2 : r.y2;
    long long bMin = xMajor ? r.y1 : r.x1, bMax = xMajor ? r.y2 : r.x2;
    long long n = std::llabs(a2 - a1);         // steps 0..n
    long long m = std::llabs(b2 - b1);
    int sa = a2 >= a1 ? 1 : -1, sb = b2 >= b1 ? 1 : -1;
    // For (0, 0) to (4, 2), n = 4 and m = 2, so q(i) = floor((4i + 4) / 8) and steps 0..4 take the
    // minor offsets 0, 1, 1, 2, 2.
    Wide den = 2 * static_cast<Wide>(n);       // minor offset q(i) = floor((2im + n) / 2n)

    // Steps whose major coordinate lies inside.
    Wide lo = sa > 0 ? aMin - a1 : a1 - aMax;
    Wide hi = sa > 0 ? aMax - a1 : a1 - aMin;
    // Steps before the start or past the end do not exist, however far the clip rectangle reaches.
    lo = std::max<Wide>(lo, 0);
    hi = std::min<Wide>(hi, n);
    if (lo > hi) return;
    // Steps whose minor offset q lies in [qa, qb].
    Wide qa = sb > 0 ? bMin - b1 : b1 - bMax;
    Wide qb = sb > 0 ? bMax - b1 : b1 - bMin;
    if (qb < 0 || qa > m) return;
    // A line with m = 0 keeps q = 0 at every step, which the test above has settled, and would
    // divide by zero here. In the (0, 0) to (4, 2) example, offsets limited to exactly 1 give lo =
    // ceil((8 - 4) / 4) = 1 and hi = ceil((16 - 4) / 4) - 1 = 2.
    if (m > 0) {
        // q(i) >= qa  <=>  2im >= 2n qa - n;  q(i) <= qb  <=>  2im < 2n (qb + 1) - n
        lo = std::max(lo, ceilDiv(den * qa - n, 2 * static_cast<Wide>(m)));
        hi = std::min(hi, ceilDiv(den * (qb + 1) - n, 2 * static_cast<Wide>(m)) - 1);
    }
    if (lo > hi) return;

    int ink = inkOf(dev.colour);
    bool dotted = dev.lineStyle == lineDotted;
    long long i = static_cast<long long>(lo);
    long long q = 0, rem = 0;  // q(i) and the remainder of its division
    // The division is done once, for the first visible step; the loop then carries q and the
    // remainder forward by addition. A single point has n = 0 and skips this, as den is 0.
    if (n > 0) {
        Wide num = 2 * static_cast<Wide>(i) * m + n;
        q = static_cast<long long>(num / den);
        rem = static_cast<long long>(num % den);
    }
    long long d = static_cast<long long>(den);
    for (long long end = static_cast<long long>(hi); i <= end; ++i) {
        // The pattern is read from its high bit down: positions 0 and 1 are lit, 2 and 3 dark, and
        // so on every 16 steps. The step index counts from the true start of the line, so clipping
        // does not shift the dots.
        if (!dotted || (0xCCCC >> (15 - ((i + phase) & 15)) & 1)) {
            long long a = a1 + sa * i, b = b1 + sb * q;
            if (xMajor) plot(static_cast<int>(a), static_cast<int>(b), ink);
            else plot(static_cast<int>(b), static_cast<int>(a), ink);
        }
        rem += 2 * m;
        // The test d > 0 is what ends this loop for a single point: with d = 0 the remainder would
        // never fall below it.
        while (d > 0 && rem >= d) {
            rem -= d;
            ++q;
        }
    }
}

// Takes screen coordinates with x1 <= x2 and y1 <= y2, and c as an ink already reduced to the
// mode. The kinds are reset to plain, so an erased line or text leaves no trace in that plane.
void fillRect(int x1, int y1, int x2, int y2, int c) {
    Rect r = clipRect();
    x1 = std::max(x1, r.x1);
    y1 = std::max(y1, r.y1);
    x2 = std::min(x2, r.x2);
    y2 = std::min(y2, r.y2);
    for (int y = y1; y <= y2; ++y) {
        std::size_t at = static_cast<std::size_t>(y) * dev.fb.width + x1, n = static_cast<std::size_t>(std::max(0, x2 - x1 + 1));
        std::memset(&dev.fb.pixels[at], c, n);
        std::memset(&dev.fb.kinds[at], inkPlain, n);
    }
    // Texts under the area are gone with their strokes.
    auto& texts = dev.fb.texts;
    texts.erase(std::remove_if(texts.begin(), texts.end(),
                               [&](const FrameText& t) {
                                   // The right and bottom of a text are exclusive while those of
                                   // the area are inclusive: a text spanning 10 to 20 survives a
                                   // fill that begins at x = 20.
                                   return t.left <= x2 && t.right > x1 && t.top <= y2 && t.bottom > y1;
                               }),
                texts.end());
}

// An empty fill still paints, with the background ink 0; it does not leave the area as it was.
int fillInk() { return dev.fillPattern == fillEmpty ? 0 : inkOf(dev.fillColour); }

// Needs the framebuffer's size and colour count to be set already, as the viewport and both
// default colours come from them. The stroke recording switch is left as it is.
void resetState() {
    dev.vx1 = 0;
    dev.vy1 = 0;
    dev.vx2 = dev.fb.width - 1;
    dev.vy2 = dev.fb.height - 1;
    dev.clip = true;
    dev.colour = maxColour();
    dev.lineStyle = lineSolid;
    dev.fillPattern = fillSolid;
    dev.fillColour = maxColour();
    dev.font = fontSmall;
    dev.direction = 0;
    dev.textSize = 4;
    dev.dotsGoOn = false;
}

void enterMode(const ModeInfo& info) {
    Framebuffer& fb = dev.fb;
    fb.width = info.width;
    fb.height = info.height;
    fb.colours = info.colours;
    // Cleared in place when the mode keeps its size; new planes come zeroed from the system.
    static_assert(inkPlain == 0);
    const std::size_t size = static_cast<std::size_t>(info.width) * info.height;
    if (fb.pixels.size() == size && fb.kinds.size() == size) {
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0);
        std::fill(fb.kinds.begin(), fb.kinds.end(), inkPlain);
    } else {
        fb.pixels = PixelPlane(size);
        fb.kinds = PixelPlane(size);
    }
    fb.texts.clear();
    fb.strokes.clear();
    fb.blanks.clear();
    std::fill(std::begin(fb.palette), std::end(fb.palette), 0u);
    if (info.colours == 16) {
        std::copy(std::begin(egaColours), std::end(egaColours), fb.palette);
    } else if (info.colours == 4) {
        // Colour 0 stays black. Palette 1, for example, starts with EGA number 11, so
        // fb.palette[1] becomes 0x55FFFF.
        for (int k = 0; k < 3; ++k) fb.palette[k + 1] = egaColours[cgaPalettes[info.cgaPalette][k]];
    } else {
        fb.palette[1] = egaColours[15];
    }
    resetState();
    ++fb.generation;
    // Size, planes and palette are complete by now, which matters because the painter reads this
    // same framebuffer.
    platform::showGraphics(framePainter());
    platform::refreshGraphics();
}


// Rounds to the nearest, halves upwards, for b > 0: 5 / 2 gives floor(12 / 4) = 3 and -5 / 2 gives
// floor(-8 / 4) = -2.
long long roundDiv(long long a, long long b) {
    return static_cast<long long>(floorDiv(2 * static_cast<Wide>(a) + b, 2 * static_cast<Wide>(b)));
}

const stroke_font::Glyph& glyphOf(unsigned char ch) {
    const auto& g = stroke_font::glyphs[ch];
    // An advance of 0 marks a character without a glyph; a question mark is measured and drawn in
    // its place.
    return g.advance ? g : stroke_font::glyphs[static_cast<unsigned char>('?')];
}

long long textUnits(std::string_view text) {
    long long units = 0;
    for (unsigned char ch : text) units += glyphOf(ch).advance;
    return units;
}

}  // namespace

void detectGraph(int& driver, int& mode) {
    driver = driverVga;
    mode = 2;
}

// Both arguments are read and written: detection replaces them with the chosen pair, and a failure
// puts the error code in the offending one. After a failure the device keeps the mode it had, if
// any. The string is not used.
void initGraph(int& driver, int& mode, const std::string&) {
    if (driver == driverDetect) detectGraph(driver, mode);
    ModeInfo info{};
    if (!knownDriver(driver)) {
        dev.result = grInvalidDriver;
        driver = grInvalidDriver;
        return;
    }
    if (!modeOf(driver, mode, info)) {
        dev.result = grInvalidMode;
        driver = grInvalidMode;
        return;
    }
    dev.initialised = true;
    dev.driver = driver;
    dev.mode = mode;
    dev.result = grOk;
    enterMode(info);
}

// Reading clears the error, so a caller that needs the code twice must keep it.
int graphResult() {
    int r = dev.result;
    dev.result = grOk;
    return r;
}

std::string graphErrorMessage(int code) {
    switch (code) {
        case grOk: return std::string(_("Sem erro"));
        case grNoInitGraph: return std::string(_("Modo gráfico näo iniciado"));
        case grNotDetected: return std::string(_("Tela gráfica näo detectada"));
        case grFileNotFound: return std::string(_("Arquivo do driver gráfico näo encontrado"));
        case grInvalidDriver: return std::string(_("Driver gráfico inválido"));
        case grNoLoadMem: return std::string(_("Memória insuficiente para o driver gráfico"));
        case grNoScanMem: return std::string(_("Memória insuficiente para o preenchimento"));
        case grNoFloodMem: return std::string(_("Memória insuficiente para a pintura"));
        case grFontNotFound: return std::string(_("Arquivo de fonte näo encontrado"));
        case grNoFontMem: return std::string(_("Memória insuficiente para a fonte"));
        case grInvalidMode: return std::string(_("Modo gráfico inválido para o driver"));
        case grError: return std::string(_("Erro gráfico"));
        case grIoError: return std::string(_("Erro de entrada ou saída gráfica"));
        case grInvalidFont: return std::string(_("Arquivo de fonte inválido"));
        case grInvalidFontNum: return std::string(_("Número de fonte inválido"));
        default: return platform::fill(_("Erro gráfico desconhecido (%1)"), {std::to_string(code)});
    }
}

// Stays with the driver that initGraph accepted. A refused mode leaves the picture alone, while an
// accepted one, even the current one, clears the screen and resets the drawing state. Success does
// not clear an earlier error still waiting in dev.result.
void setGraphMode(int mode) {
    ModeInfo info{};
    if (!dev.initialised) {
        dev.result = grNoInitGraph;
        return;
    }
    if (!modeOf(dev.driver, mode, info)) {
        dev.result = grInvalidMode;
        return;
    }
    dev.mode = mode;
    enterMode(info);
}

int maxX() { return dev.fb.width - 1; }
int maxY() { return dev.fb.height - 1; }
int maxColourNumber() { return dev.initialised ? maxColour() : 0; }

// The corners are inclusive screen coordinates, not relative to the former viewport. A bad
// rectangle changes nothing but the error. With clip false the origin of later drawing still moves
// to (x1, y1).
void setViewport(int x1, int y1, int x2, int y2, bool clip) {
    if (x1 < 0 || y1 < 0 || x2 > maxX() || y2 > maxY() || x1 > x2 || y1 > y2) {
        dev.result = grError;
        return;
    }
    dev.vx1 = x1;
    dev.vy1 = y1;
    dev.vx2 = x2;
    dev.vy2 = y2;
    dev.clip = clip;
}

// Kept as given and reduced to the mode's inks only when something is drawn, so colour() returns
// exactly what was set.
void setColour(int c) { dev.colour = c; }
int colour() { return dev.colour; }

void setLineStyle(int style, int, int) {
    if (style != lineSolid && style != lineDotted) {
        dev.result = grError;
        return;
    }
    dev.lineStyle = style;
}

void setFillStyle(int pattern, int c) {
    if (pattern != fillEmpty && pattern != fillSolid) {
        dev.result = grError;
        return;
    }
    dev.fillPattern = pattern;
    dev.fillColour = c;
}

// A dotted line along the whole width or height of the viewport is a rule of a grid.
std::uint8_t lineKind(int x1, int y1, int x2, int y2) {
    if (dev.lineStyle != lineDotted) return inkPlain;
    // Coordinates here are relative to the viewport, so its far edge is the difference of its
    // corners: a viewport from 100 to 299 has w = 199, and a dotted line from 0 to 199 counts as a
    // rule.
    int w = dev.vx2 - dev.vx1, h = dev.vy2 - dev.vy1;
    bool across = y1 == y2 && std::min(x1, x2) <= 0 && std::max(x1, x2) >= w;
    bool down = x1 == x2 && std::min(y1, y2) <= 0 && std::max(y1, y2) >= h;
    return across || down ? inkRule : inkDotted;
}

// A curve drawn as dotted segments, each starting where the last one ended, keeps one
// pattern along its whole length: restarted at every segment of two or three pixels it
// would light them all and look solid.
void line(int x1, int y1, int x2, int y2) {
    if (!dev.initialised) return;
    // Set before drawLine because plot stamps it on every pixel, and put back to plain below so
    // that later shapes do not inherit it. A symbol's lines count as mark ink whatever their
    // style.
    dev.kind = dev.marking ? std::uint8_t{inkMark} : lineKind(x1, y1, x2, y2);
    long long ax = static_cast<long long>(x1) + dev.vx1, ay = static_cast<long long>(y1) + dev.vy1;
    long long bx = static_cast<long long>(x2) + dev.vx1, by = static_cast<long long>(y2) + dev.vy1;
    bool dotted = dev.lineStyle == lineDotted;
    // The shared pixel takes the same pattern bit both times: after a dotted line of 6 steps the
    // phase is 6, so step 0 of the next line reads position 6, just as step 6 of the last one did.
    // A line starting elsewhere begins again at 0.
    int phase = dotted && dev.dotsGoOn && ax == dev.dotsEndX && ay == dev.dotsEndY ? dev.dotsPhase : 0;
    drawLine(ax, ay, bx, by, phase);
    record(false, ax, ay, bx, by, inkOf(dev.colour));
    // Solid lines leave the remembered end alone, so a dotted curve can go on after one was drawn
    // in between.
    if (dotted) {
        dev.dotsGoOn = true;
        dev.dotsEndX = bx;
        dev.dotsEndY = by;
        dev.dotsPhase = static_cast<int>((phase + std::max(std::llabs(bx - ax), std::llabs(by - ay))) & 15);
    }
    dev.kind = inkPlain;
    changed();
}

// Goes through drawLine, not line(), so each side starts the dot pattern afresh and a dotted curve
// in progress keeps its phase. In the stroke list the rectangle is four separate lines.
void rectangle(int x1, int y1, int x2, int y2) {
    if (!dev.initialised) return;
    long long ox = dev.vx1, oy = dev.vy1;
    drawLine(x1 + ox, y1 + oy, x2 + ox, y1 + oy);
    drawLine(x2 + ox, y1 + oy, x2 + ox, y2 + oy);
    drawLine(x2 + ox, y2 + oy, x1 + ox, y2 + oy);
    drawLine(x1 + ox, y2 + oy, x1 + ox, y1 + oy);
    for (auto [ax, ay, bx, by] : {std::array<long long, 4>{x1 + ox, y1 + oy, x2 + ox, y1 + oy},
                                  {x2 + ox, y1 + oy, x2 + ox, y2 + oy},
                                  {x2 + ox, y2 + oy, x1 + ox, y2 + oy},
                                  {x1 + ox, y2 + oy, x1 + ox, y1 + oy}})
        record(false, ax, ay, bx, by, inkOf(dev.colour));
    changed();
}

void bar(int x1, int y1, int x2, int y2) {
    if (!dev.initialised) return;
    long long ax = std::min(x1, x2) + static_cast<long long>(dev.vx1);
    long long bx = std::max(x1, x2) + static_cast<long long>(dev.vx1);
    long long ay = std::min(y1, y2) + static_cast<long long>(dev.vy1);
    long long by = std::max(y1, y2) + static_cast<long long>(dev.vy1);
    // Anything left of or above the screen becomes -1, still outside, so an area wholly off that
    // side stays empty after clipping instead of leaving a strip at the edge.
    auto fit = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -1, 1 << 20)); };
    fillRect(fit(ax), fit(ay), fit(bx), fit(by), fillInk());
    record(true, ax, ay, bx, by, fillInk());
    Rect r = clipRect();
    FrameArea blank{std::max<int>(fit(ax), r.x1), std::max<int>(fit(ay), r.y1), std::min<int>(fit(bx), r.x2),
                    std::min<int>(fit(by), r.y2)};
    // Only visible areas painted in the background ink are noted, and no more than 64 until the
    // next mode change; past that the pixels are still cleared but the area is not listed.
    if (fillInk() == 0 && blank.x1 <= blank.x2 && blank.y1 <= blank.y2 && dev.fb.blanks.size() < 64)
        dev.fb.blanks.push_back(blank);
    changed();
}

// Interior by scanlines through the pixel centres: a pixel is filled when its centre lies
// inside by the even-odd rule (edges taken half-open at their lower end); the outline is
// then drawn over it in the drawing colour.
void fillPolygon(int count, const Point* vertices) {
    if (!dev.initialised || count < 2) return;
    struct Edge {
        long long xa, ya, xb, yb;  // ya < yb
    };
    std::vector<Edge> edges;
    long long top = vertices[0].y, bottom = vertices[0].y;
    for (int k = 0; k < count; ++k) {
        // The modulo joins the last vertex to the first, so the caller need not repeat the first
        // one.
        Point p = vertices[k], q = vertices[(k + 1) % count];
        top = std::min<long long>(top, p.y);
        bottom = std::max<long long>(bottom, p.y);
        // A horizontal edge crosses no scanline and would give a crossing with denominator 0; the
        // outline draws it.
        if (p.y == q.y) continue;
        if (p.y < q.y) edges.push_back({p.x + 0LL + dev.vx1, p.y + 0LL + dev.vy1, q.x + 0LL + dev.vx1, q.y + 0LL + dev.vy1});
        else edges.push_back({q.x + 0LL + dev.vx1, q.y + 0LL + dev.vy1, p.x + 0LL + dev.vx1, p.y + 0LL + dev.vy1});
    }
    Rect r = clipRect();
    long long yFrom = std::max<long long>(top + dev.vy1, r.y1);
    long long yTo = std::min<long long>(bottom + dev.vy1, r.y2);
    int ink = fillInk();
    struct Crossing {
        Wide num, den;  // x = num / den, den > 0
    };
    std::vector<Crossing> xs;
    for (long long y = yFrom; y <= yTo; ++y) {
        xs.clear();
        for (const Edge& e : edges) {
            // With the end excluded, a vertex where one edge ends and the next begins counts once:
            // of edges over rows 0..5 and 5..9, only the second is crossed at row 5. Crossings
            // thus come in pairs.
            if (y < e.ya || y >= e.yb) continue;
            Wide den = e.yb - e.ya;
            xs.push_back({static_cast<Wide>(e.xa) * den + static_cast<Wide>(y - e.ya) * (e.xb - e.xa), den});
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) {
            // Fractions are compared by cross-multiplying, which keeps the order exact; it holds
            // because both denominators are positive.
            return a.num * b.den < b.num * a.den;
        });
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Rounding inwards picks the centres between the two crossings: from 7/2 to 15/2 the
            // pixels 4 to 7 are filled.
            Wide from = std::max<Wide>(ceilDiv(xs[k].num, xs[k].den), r.x1);
            Wide to = std::min<Wide>(floorDiv(xs[k + 1].num, xs[k + 1].den), r.x2);
            for (Wide x = from; x <= to; ++x) plot(static_cast<int>(x), static_cast<int>(y), ink);
        }
    }
    // The outline comes last so that the fill cannot cover it, and it also supplies the lowest
    // row, which the half-open edges leave unfilled.
    for (int k = 0; k < count; ++k) {
        Point p = vertices[k], q = vertices[(k + 1) % count];
        drawLine(p.x + 0LL + dev.vx1, p.y + 0LL + dev.vy1, q.x + 0LL + dev.vx1, q.y + 0LL + dev.vy1);
    }
    changed();
}

// A bad font number leaves the whole style unchanged, whereas a size out of range is brought into
// 1..10 and a direction other than 1 means horizontal.
void setTextStyle(int font, int direction, int size) {
    if (font < 0 || font > 10) {
        dev.result = grInvalidFontNum;
        return;
    }
    dev.font = font;
    dev.direction = direction == 1 ? 1 : 0;
    dev.textSize = std::clamp(size, 1, 10);
}

int textWidth(std::string_view text) {
    // The units are summed before rounding, the same way outTextXY places its glyphs, so the width
    // agrees with where the drawn text ends.
    return static_cast<int>(roundDiv(textUnits(text) * dev.textSize, stroke_font::fittedSize));
}

int textHeight() {
    return static_cast<int>(roundDiv(stroke_font::baselineRow * dev.textSize, stroke_font::fittedSize)) + 1;
}

// Text placed by its top-left corner: the character cells' top at y, the capitals one row
// lower.  Vertical text runs upwards from (x, y), turned a quarter to the left.
void outTextXY(int x, int y, std::string_view text) {
    if (!dev.initialised) return;
    long long units = 0;
    long long size = dev.textSize;
    std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    FrameText label;
    // Only horizontal text with something other than spaces gets a label. Setting the kind to
    // inkText also serves as the flag that makes the label be stored after the loop.
    if (dev.direction == 0 && first != std::string_view::npos) {
        label.text = std::string(text.substr(first, last - first + 1));
        label.lead = static_cast<int>(first);
        label.x = x + dev.vx1;
        label.y = y + dev.vy1;
        label.top = label.y;
        label.bottom = label.y + textHeight() + 1;
        label.colour = inkOf(dev.colour);
        dev.kind = inkText;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        unsigned char ch = static_cast<unsigned char>(text[at]);
        const auto& g = glyphOf(ch);
        // Each glyph is placed from the running total of units, so rounding errors do not add up
        // along the text.
        long long left = roundDiv(units * size, stroke_font::fittedSize);
        // left and right enclose the text without its outer spaces, while label.x stays at the
        // caller's origin and lead counts the spaces in front.
        if (at == first) label.left = static_cast<int>(x + dev.vx1 + left);
        if (at == last) label.right = static_cast<int>(x + dev.vx1 + roundDiv((units + g.advance) * size, stroke_font::fittedSize));
        long long px = 0, py = 0;
        bool pen = false;
        for (int k = 0; k < g.count; ++k) {
            int gx = stroke_font::points[2 * (g.offset + k)];
            int gy = stroke_font::points[2 * (g.offset + k) + 1];
            // A penUp entry is a marker, not a point: it ends the current stroke, and the next
            // point only sets the pen down.
            if (gx == stroke_font::penUp) {
                pen = false;
                continue;
            }
            long long along = left + roundDiv(gx * size, stroke_font::fittedSize);
            long long across = roundDiv(gy * size, stroke_font::fittedSize);
            long long nx, ny;
            if (dev.direction == 0) {
                nx = x + along;
                ny = y + across;
            } else {
                nx = x + across;
                ny = y - along;
            }
            nx += dev.vx1;
            ny += dev.vy1;
            // A point with no successor in its stroke has no segment to draw, so it is lit as a
            // line of length 0; dots would otherwise vanish.
            if (pen) drawLine(px, py, nx, ny);
            else if (k + 1 == g.count || stroke_font::points[2 * (g.offset + k + 1)] == stroke_font::penUp)
                drawLine(nx, ny, nx, ny);
            px = nx;
            py = ny;
            pen = true;
        }
        units += g.advance;
    }
    if (dev.kind == inkText) dev.fb.texts.push_back(std::move(label));
    dev.kind = inkPlain;
    changed();
}

void drawMark(int x, int y, char symbol, void (*strokes)(int x, int y)) {
    if (!dev.initialised) return;
    // strokes must draw through line(), the one function that looks at this flag, for its pixels
    // to become mark ink.
    dev.marking = true;
    strokes(x, y);
    dev.marking = false;
    const Rect c = clipRect();
    const int sx = x + dev.vx1, sy = y + dev.vy1;
    // The symbol joins the texts only when its centre is visible; parts of its strokes may have
    // been drawn all the same.
    if (sx < c.x1 || sx > c.x2 || sy < c.y1 || sy > c.y2) return;
    FrameText m;
    m.text = std::string(1, symbol);
    m.x = m.left = sx;
    m.right = sx + 1;
    m.y = m.top = sy;
    m.bottom = sy + 1;
    m.colour = inkOf(dev.colour);
    m.mark = true;
    dev.fb.texts.push_back(std::move(m));
    changed();
}

// Images: a 4-byte header (width and height, 16 bits each, low byte first) and one byte
// per pixel, rows top to bottom.
constexpr unsigned imageHeader = 4;

// The corners may come in either order and both count: (0, 0) to (9, 4) is 10 by 5 pixels, so 54
// bytes with the header. At the limit of 65535 each way the total still fits 32 bits. A result of
// 0 means failure.
unsigned imageSize(int x1, int y1, int x2, int y2) {
    long long w = std::llabs(static_cast<long long>(x2) - x1) + 1;
    long long h = std::llabs(static_cast<long long>(y2) - y1) + 1;
    if (w > 0xFFFF || h > 0xFFFF) {
        dev.result = grError;
        return 0;
    }
    return static_cast<unsigned>(imageHeader + w * h);
}

// The buffer must hold the number of bytes imageSize gives for the same corners. Pixels off the
// screen are stored as 0, so the rows keep their full width. A width of 320 is written as 64 and
// then 1.
void getImage(int x1, int y1, int x2, int y2, void* buffer) {
    if (imageSize(x1, y1, x2, y2) == 0) return;  // too large: the error is set
    auto* out = static_cast<std::uint8_t*>(buffer);
    long long ax = std::min(x1, x2) + static_cast<long long>(dev.vx1);
    long long ay = std::min(y1, y2) + static_cast<long long>(dev.vy1);
    long long w = std::llabs(static_cast<long long>(x2) - x1) + 1;
    long long h = std::llabs(static_cast<long long>(y2) - y1) + 1;
    out[0] = static_cast<std::uint8_t>(w & 0xFF);
    out[1] = static_cast<std::uint8_t>(w >> 8);
    out[2] = static_cast<std::uint8_t>(h & 0xFF);
    out[3] = static_cast<std::uint8_t>(h >> 8);
    std::uint8_t* p = out + imageHeader;
    for (long long y = ay; y < ay + h; ++y)
        for (long long x = ax; x < ax + w; ++x)
            *p++ = (x >= 0 && y >= 0 && x < dev.fb.width && y < dev.fb.height)
                       ? dev.fb.at(static_cast<int>(x), static_cast<int>(y)) : 0;
}

// Reads the size from the header and trims against the screen only, not the viewport, whose corner
// just moves the origin. The ink kinds under the image are left as they were.
void putImage(int x, int y, const void* buffer, int mode) {
    if (!dev.initialised) return;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    int w = in[0] | in[1] << 8;
    int h = in[2] | in[3] << 8;
    long long sx = static_cast<long long>(x) + dev.vx1;
    long long sy = static_cast<long long>(y) + dev.vy1;
    // An image that would start off the screen or pass its right edge is not drawn; one
    // that passes the bottom loses the rows below it.
    if (sx < 0 || sy < 0 || sx + w - 1 > maxX() || sy > maxY()) return;
    // On a screen 200 rows high, an image of 20 rows placed at row 190 keeps 10.
    int rows = static_cast<int>(std::min<long long>(h, dev.fb.height - sy));
    const std::uint8_t* p = in + imageHeader;
    int mask = maxColour();
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* dst = &dev.fb.pixels[static_cast<std::size_t>(sy + r) * dev.fb.width + sx];
        for (int c = 0; c < w; ++c, ++p) {
            // Masking keeps every mode's result within the colour range. putXor with the same
            // image twice restores the picture, since d ^ v ^ v = d; putNot turns 5 into 10 in a
            // 16-colour mode. An unknown mode changes no pixel.
            int v = *p & mask;
            switch (mode) {
                case putCopy: dst[c] = static_cast<std::uint8_t>(v); break;
                case putXor: dst[c] = static_cast<std::uint8_t>(dst[c] ^ v); break;
                case putOr: dst[c] = static_cast<std::uint8_t>(dst[c] | v); break;
                case putAnd: dst[c] = static_cast<std::uint8_t>(dst[c] & v); break;
                case putNot: dst[c] = static_cast<std::uint8_t>(~v & mask); break;
                default: break;
            }
        }
    }
    changed();
}

// A reference to the live picture, not a copy: later drawing shows through it, and generation
// tells whether anything has changed.
const Framebuffer& framebuffer() { return dev.fb; }

// Affects only what is drawn from now on. Strokes already gathered stay until a mode is entered,
// and the switch itself outlasts the mode change.
void recordStrokes(bool on) { dev.recording = on; }

}  // namespace picture
