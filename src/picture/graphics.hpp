#pragma once
// A BGI-style graphics device drawn in software into an indexed framebuffer.  Pixel
// coordinates are integers, origin top left, y downwards.  The console shows the
// framebuffer in the terminal while graphics mode is on; presenters turn it into
// terminal images or PNG files.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace picture {

constexpr int driverDetect = 0;
constexpr int driverCga = 1;
constexpr int driverEga = 3;
constexpr int driverVga = 9;

// Result codes (0 = no error); graphErrorMessage gives a text for each.
constexpr int grOk = 0;
constexpr int grNoInitGraph = -1;
constexpr int grNotDetected = -2;
constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;
constexpr int grNoLoadMem = -5;
constexpr int grNoScanMem = -6;
constexpr int grNoFloodMem = -7;
constexpr int grFontNotFound = -8;
constexpr int grNoFontMem = -9;
constexpr int grInvalidMode = -10;
constexpr int grError = -11;
constexpr int grIoError = -12;
constexpr int grInvalidFont = -13;
constexpr int grInvalidFontNum = -14;

constexpr int lineSolid = 0;
constexpr int lineDotted = 1;
constexpr int fillEmpty = 0;
constexpr int fillSolid = 1;
constexpr int fontSmall = 2;
// Put modes: the image replaces, or is combined with, what is on the screen.
constexpr int putCopy = 0;
constexpr int putXor = 1;
constexpr int putOr = 2;
constexpr int putAnd = 3;
constexpr int putNot = 4;

// What drew a pixel, for presenters that show the frame in other terms than pixels:
// plain ink, a dotted line (a phase curve), a dotted rule across the whole viewport
// (a grid line), a stroke of a text (which they write as characters instead), or a
// stroke of a symbol that a character stands for (a pole's cross on the s-plane).
enum InkKind : std::uint8_t { inkPlain = 0, inkDotted = 1, inkRule = 2, inkText = 3, inkMark = 4 };

// A horizontal text of the frame as drawn: CP437 without its leading and trailing
// blanks (lead: how many led it), the corner it was drawn at, the pixels its non-blank
// part covers (left..right, top..bottom, exclusive ends) and its colour number.  The list keeps
// drawing order; a bar over a text takes it off.  Every label a screen draws lands
// here, so presenters that write texts as characters find them all in one place.
struct FrameText {
    std::string text;
    int lead = 0;
    int x = 0, y = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
    int colour = 0;
    bool mark = false;  // a symbol's character, for the one cell at (x, y): see drawMark
};

// A line, or a filled bar, of the frame in screen coordinates with the clipping rectangle
// then in force (inclusive), kept only while strokes are recorded: a vector picture is
// drawn from them and the texts.
struct FrameStroke {
    bool bar = false;  // a filled rectangle from (x1, y1) to (x2, y2), else a line
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int colour = 0;
    bool dotted = false;
    int clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
};

// An area blanked with a bar in the background colour (a read-out box), in screen
// pixels, inclusive; kept in drawing order until the next mode change.
struct FrameArea {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Bytes that start as zeros straight from the system (calloc): a new plane's pages stay
// untouched until something is drawn on them, so a run that never draws (a scripted
// table) pays nothing for the screen it sets up for its measurements.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    // A value-initialised element is the zero the memory holds already.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const { return true; }
};
using PixelPlane = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

struct Framebuffer {
    int width = 0;
    int height = 0;
    int colours = 16;              // 4 on CGA 320 x 200, 2 on CGA 640 x 200
    PixelPlane pixels;             // width * height colour numbers
    std::uint32_t palette[16] = {};    // 0xRRGGBB of each colour number
    std::uint64_t generation = 0;      // bumped by every drawing operation
    PixelPlane kinds;              // width * height InkKind of each pixel
    std::vector<FrameText> texts;
    std::vector<FrameStroke> strokes;  // since the mode was entered, while recording
    std::vector<FrameArea> blanks;
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct Point {
    int x;
    int y;
};

void detectGraph(int& driver, int& mode);
// Loads the driver for driver/mode (0 = detect); the directory is accepted and not
// needed.  On failure driver comes back below 1 and graphResult() is non-zero.
void initGraph(int& driver, int& mode, const std::string& driverDirectory);
int graphResult();                       // gives and clears the last code
std::string graphErrorMessage(int code); // CP437
void setGraphMode(int mode);             // clears, resets state, shows graphics
int maxX();
int maxY();
int maxColourNumber();                   // highest colour number of the mode

void setViewport(int x1, int y1, int x2, int y2, bool clip);
void setColour(int colour);
int colour();
void setLineStyle(int style, int pattern, int thickness);
void setFillStyle(int pattern, int colour);
void line(int x1, int y1, int x2, int y2);
void rectangle(int x1, int y1, int x2, int y2);
void bar(int x1, int y1, int x2, int y2);
void fillPolygon(int count, const Point* vertices);
void setTextStyle(int font, int direction, int size);
int textWidth(std::string_view text);   // pixels along the text in the current style
int textHeight();                        // rows from a text's top corner to its baseline
void outTextXY(int x, int y, std::string_view text);
// A symbol at (x, y) of the viewport: strokes(x, y) draws it in lines, and presenters
// that write characters show the character symbol in the cell at (x, y) instead, exactly
// there, since on a map a symbol moved aside would mark the wrong place.  Nothing is
// recorded for a point the clipping leaves out.
void drawMark(int x, int y, char symbol, void (*strokes)(int x, int y));
// Images are captured and put relative to the viewport.  imageSize is 0 when the
// rectangle is too large to capture.
unsigned imageSize(int x1, int y1, int x2, int y2);
void getImage(int x1, int y1, int x2, int y2, void* buffer);
void putImage(int x, int y, const void* buffer, int mode);

const Framebuffer& framebuffer();
// Lines, rectangles and bars are kept in the framebuffer's strokes while this is on
// (off at start: the screens need only the pixels).
void recordStrokes(bool on);

}  // namespace picture
