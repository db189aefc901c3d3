#include "picture/presenters.hpp"
#include "picture/png_writer.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace picture {

namespace {

// The ink of an area: its highest colour number present, or 0 when it holds none.  Lines
// one pixel wide are what a graph is made of, so any ink in an area outweighs the
// background around it; and the graph's curves have the highest numbers (the grid the
// lower ones), so where a curve crosses the grid in one area the curve shows.
struct Area {
    int x0, x1, y0, y1;  // half-open
};

int inkOf(const Framebuffer& fb, const Area& a) {
    int ink = 0;
    for (int y = a.y0; y < a.y1; ++y) {
        const std::uint8_t* row = &fb.pixels[static_cast<std::size_t>(y) * fb.width];
        for (int x = a.x0; x < a.x1; ++x) ink = std::max(ink, row[x] & 15);
    }
    return ink;
}

// Target pixel k of an enlargement shows source pixel `from`.  Every source pixel gets
// the whole factor's worth of target pixels; a factor with a fraction leaves some of
// them one spare pixel more, and spare pixels decide their colour by what lies around
// them, so that every line of one width keeps one width.
struct Tap {
    int from;
    bool spare;
};

std::vector<Tap> taps(int source, int target) {
    std::vector<Tap> out(static_cast<std::size_t>(target));
    const long long whole = target / source;
    for (int k = 0; k < target; ++k) {
        long long from = static_cast<long long>(k) * source / target;
        long long first = (from * target + source - 1) / source;  // first target pixel of `from`
        out[k] = {static_cast<int>(from), k - first >= whole};
    }
    return out;
}

// The colour of a spare pixel between p[s] and p[s + 1] (stride apart): an area goes on
// through it, a run of two or more grows by it, and a one-pixel line never does.
std::uint8_t spareColour(const std::uint8_t* p, int s, int n, std::size_t stride) {
    auto at = [&](int k) { return p[static_cast<std::size_t>(k) * stride]; };
    std::uint8_t a = at(s);
    if (s + 1 >= n) return a;
    std::uint8_t b = at(s + 1);
    if (a == b || (s > 0 && at(s - 1) == a)) return a;
    if (s + 2 < n && at(s + 2) == b) return b;
    return 0;
}

std::vector<std::uint8_t> enlarge(const Framebuffer& fb, int width, int height) {
    std::vector<Tap> tx = taps(fb.width, width), ty = taps(fb.height, height);
    // Across first, row by row of the source; then down, column by column of that.
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(width) * fb.height);
    for (int y = 0; y < fb.height; ++y) {
        const std::uint8_t* src = &fb.pixels[static_cast<std::size_t>(y) * fb.width];
        std::uint8_t* dst = &wide[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x)
            dst[x] = tx[x].spare ? spareColour(src, tx[x].from, fb.width, 1) : src[tx[x].from];
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = &out[static_cast<std::size_t>(y) * width];
        const std::uint8_t* src = &wide[static_cast<std::size_t>(ty[y].from) * width];
        if (!ty[y].spare) {
            std::copy(src, src + width, dst);
            continue;
        }
        const std::uint8_t* column = &wide[0];
        for (int x = 0; x < width; ++x) dst[x] = spareColour(column + x, ty[y].from, fb.height, width);
    }
    return out;
}

// The framebuffer at width x height: enlarged keeping line widths even, reduced by
// keeping the ink of every area.
std::vector<std::uint8_t> resample(const Framebuffer& fb, int width, int height) {
    if (width >= fb.width && height >= fb.height) return enlarge(fb, width, height);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height);
    std::vector<Span> sx = pixelSpans(fb.width, width), sy = pixelSpans(fb.height, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = &out[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x)
            dst[x] = static_cast<std::uint8_t>(inkOf(fb, {sx[x].from, sx[x].to, sy[y].from, sy[y].to}));
    }
    return out;
}

void appendInt(std::string& out, int v) {
    char buf[12];
    int n = 0;
    if (v == 0) buf[n++] = '0';
    while (v > 0) {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    while (n) out += buf[--n];
}

void appendRun(std::string& out, char ch, int count) {
    if (count >= 4) {
        out += '!';
        appendInt(out, count);
        out += ch;
    } else {
        out.append(static_cast<std::size_t>(count), ch);
    }
}

// Colour numbers of the 16-colour terminal palette (ANSI order) for the EGA colours.
constexpr int ansiOfEga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr std::uint32_t egaRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void appendSgrColour(std::string& out, int ansi, bool background) {
    appendInt(out, (ansi < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (ansi & 7));
}

const char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16 |
                     static_cast<unsigned char>(data[i + 1]) << 8 | static_cast<unsigned char>(data[i + 2]);
        out += base64Digits[v >> 18];
        out += base64Digits[v >> 12 & 63];
        out += base64Digits[v >> 6 & 63];
        out += base64Digits[v & 63];
    }
    if (i < data.size()) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += base64Digits[v >> 18];
        out += base64Digits[v >> 12 & 63];
        out += i + 1 < data.size() ? base64Digits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

std::vector<Span> pixelSpans(int source, int target) {
    std::vector<Span> out(static_cast<std::size_t>(target));
    for (int k = 0; k < target; ++k) {
        int from = static_cast<int>(static_cast<long long>(k) * source / target);
        int to = static_cast<int>(static_cast<long long>(k + 1) * source / target);
        out[k] = {from, std::max(to, from + 1)};
    }
    return out;
}

// Exact for every mode's palette.
int terminalColour(std::uint32_t rgb) {
    int best = 0;
    long bestDistance = -1;
    for (int k = 0; k < 16; ++k) {
        long d = 0;
        for (int shift : {16, 8, 0}) {
            long a = (rgb >> shift) & 0xFF, b = (egaRgb[k] >> shift) & 0xFF;
            d += (a - b) * (a - b);
        }
        if (bestDistance < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return ansiOfEga[best];
}

std::string presentSixel(const Framebuffer& fb, int widthPx, int heightPx) {
    if (fb.width <= 0 || fb.height <= 0 || widthPx <= 0 || heightPx <= 0) return {};
    std::vector<std::uint8_t> img = resample(fb, widthPx, heightPx);
    std::string out;
    out.reserve(static_cast<std::size_t>(widthPx) * heightPx / 8);
    // Square pixels, and every pixel painted (colour 0 too), so no earlier frame shows.
    out += "\x1bP9;1;0q\"1;1;";
    appendInt(out, widthPx);
    out += ';';
    appendInt(out, heightPx);
    for (int c = 0; c < fb.colours; ++c) {
        out += '#';
        appendInt(out, c);
        out += ";2";
        for (int shift : {16, 8, 0}) {
            out += ';';
            appendInt(out, static_cast<int>(((fb.palette[c] >> shift & 0xFF) * 100 + 127) / 255));
        }
    }
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(16) * widthPx);
    for (int y0 = 0; y0 < heightPx; y0 += 6) {
        int rows = std::min(6, heightPx - y0);
        int last[16];
        std::fill(std::begin(last), std::end(last), -1);
        std::fill(bits.begin(), bits.end(), 0);
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* src = &img[static_cast<std::size_t>(y0 + r) * widthPx];
            for (int x = 0; x < widthPx; ++x) {
                int c = src[x] & 15;
                bits[static_cast<std::size_t>(c) * widthPx + x] |= static_cast<std::uint8_t>(1 << r);
                if (x > last[c]) last[c] = x;
            }
        }
        bool first = true;
        for (int c = 0; c < 16; ++c) {
            if (last[c] < 0) continue;
            if (!first) out += '$';
            first = false;
            out += '#';
            appendInt(out, c);
            const std::uint8_t* b = &bits[static_cast<std::size_t>(c) * widthPx];
            int x = 0;
            while (x <= last[c]) {
                int run = 1;
                while (x + run <= last[c] && b[x + run] == b[x]) ++run;
                appendRun(out, static_cast<char>('?' + b[x]), run);
                x += run;
            }
        }
        if (y0 + 6 < heightPx) out += '-';
    }
    out += "\x1b\\";
    return out;
}

Framebuffer scaledFrame(const Framebuffer& fb, int width, int height) {
    Framebuffer scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.colours = fb.colours;
    std::copy(std::begin(fb.palette), std::end(fb.palette), scaled.palette);
    const std::vector<std::uint8_t> pixels = resample(fb, width, height);
    scaled.pixels.assign(pixels.begin(), pixels.end());
    return scaled;
}

std::string presentKitty(const Framebuffer& fb, int imageId, int columns, int rows, int widthPx, int heightPx) {
    std::string png;
    if (widthPx > 0 && heightPx > 0 && (widthPx != fb.width || heightPx != fb.height) && fb.width > 0) {
        // Scaled here, lines kept even, rather than stretched by the terminal.
        png = encodePng(scaledFrame(fb, widthPx, heightPx));
    } else {
        png = encodePng(fb);
    }
    if (png.empty()) return {};
    std::string data = base64(png);
    std::string out;
    constexpr std::size_t chunk = 4096;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        bool more = at + chunk < data.size();
        out += "\x1b_G";
        if (at == 0) {
            // Transmit and show; same image and placement ids replace the earlier frame,
            // the cursor stays where it is, and the terminal sends no answers.
            out += "a=T,f=100,i=";
            appendInt(out, imageId);
            out += ",p=1,c=";
            appendInt(out, columns);
            out += ",r=";
            appendInt(out, rows);
            out += ",C=1,q=2,";
        }
        out += more ? "m=1;" : "m=0;";
        out.append(data, at, chunk);
        out += "\x1b\\";
    }
    return out;
}

// Each cell shows two pixels, one above the other, as an upper half block in the
// foreground colour over the background colour.
std::string presentUnicode(const Framebuffer& fb, int columns, int rows) {
    if (fb.width <= 0 || fb.height <= 0 || columns <= 0 || rows <= 0) return {};
    std::vector<Span> sx = pixelSpans(fb.width, columns), sy = pixelSpans(fb.height, 2 * rows);
    int ansi[16];
    for (int c = 0; c < 16; ++c) ansi[c] = terminalColour(fb.palette[c]);
    std::string out;
    out.reserve(static_cast<std::size_t>(columns) * rows * 6);
    int fg = -1, bg = -1;
    for (int r = 0; r < rows; ++r) {
        if (r > 0) out += "\r\n";
        for (int col = 0; col < columns; ++col) {
            const Span& x = sx[col];
            int top = ansi[inkOf(fb, {x.from, x.to, sy[2 * r].from, sy[2 * r].to})];
            int bottom = ansi[inkOf(fb, {x.from, x.to, sy[2 * r + 1].from, sy[2 * r + 1].to})];
            bool blank = top == bottom;  // a space in the background colour needs no foreground
            bool setFg = !blank && top != fg, setBg = bottom != bg;
            if (setFg || setBg) {
                out += "\x1b[";
                if (setFg) appendSgrColour(out, top, false);
                if (setFg && setBg) out += ';';
                if (setBg) appendSgrColour(out, bottom, true);
                out += 'm';
                if (setFg) fg = top;
                bg = bottom;
            }
            out += blank ? " " : "\xE2\x96\x80";
        }
    }
    out += "\x1b[0m";
    return out;
}

}  // namespace picture
