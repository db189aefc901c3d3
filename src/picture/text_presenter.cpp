// The graphics frame in character cells, for terminals without pixel graphics: the
// drawing in braille dots (2 x 4 dots a cell), the texts of the frame as characters.
// Braille rather than half blocks: twice the dots across and down, so a curve through
// a cell keeps its slope and two curves a few pixels apart stay two; the one colour a
// braille cell has is given to what matters most in it.
#include "picture/text_presenter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/cp437.hpp"
#include "picture/presenters.hpp"

namespace picture {

namespace {

// Layers of a cell, in the order they win it: plain ink (curves, frame, cursor), dotted
// curves (the phase), rules (the grid) — so the grid never hides a curve.
constexpr int layers = 3;
int layerOf(std::uint8_t kind) { return kind == inkPlain ? 0 : kind == inkDotted ? 1 : 2; }

// Terminal colours (ANSI numbers): dotted curves in a hue of their own beside the solid
// curve of the same colour, rules dimmed.
constexpr int dottedColour[16] = {0, 5, 6, 5, 5, 1, 2, 6, 8, 13, 14, 13, 13, 9, 10, 14};
constexpr int ruleColour[16] = {0, 8, 8, 8, 8, 8, 8, 8, 8, 1, 2, 3, 4, 5, 6, 7};

// Dot k (0..7, two across by four down) of a braille cell.
constexpr std::uint8_t dotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Small, so that a window's worth costs little memory.
struct Cell {
    char32_t ch = U' ';
    std::int8_t colour = 7;
    std::int8_t background = 0;
    std::int8_t weight = 0;  // what a text written over it would hide: curves 4, grid 1
    bool text = false;
};

Cell textCell(char32_t ch, int colour, int background) {
    return {ch, static_cast<std::int8_t>(colour), static_cast<std::int8_t>(background), 0, true};
}

struct Grid {
    int columns, rows;
    double cellWidth, cellHeight;  // in framebuffer pixels
    std::vector<Cell> cells;
    Cell& at(int col, int row) { return cells[static_cast<std::size_t>(row) * columns + col]; }
};

const FrameArea* blankUnder(const Framebuffer& fb, const FrameText& t);

// The blanked areas that hold texts, with their outlines: the box drawn round those
// texts stands for them, so their pixels draw no dots.  A few rectangles, not a copy
// of the frame: the graph must still show when memory is nearly all used.
std::vector<FrameArea> boxedAreas(const Framebuffer& fb) {
    std::vector<FrameArea> out;
    for (const FrameText& t : fb.texts)
        if (const FrameArea* a = blankUnder(fb, t)) {
            FrameArea grown{a->x1 - 1, a->y1 - 1, a->x2 + 1, a->y2 + 1};
            bool known = false;
            for (const FrameArea& b : out) known = known || (b.x1 == grown.x1 && b.y1 == grown.y1);
            if (!known) out.push_back(grown);
        }
    return out;
}

bool inside(const std::vector<FrameArea>& areas, int x, int y) {
    for (const FrameArea& a : areas)
        if (x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2) return true;
    return false;
}

void drawDots(const Framebuffer& fb, const int (&ansi)[16], Grid& g) {
    const std::vector<FrameArea> boxed = boxedAreas(fb);
    std::vector<Span> sx = pixelSpans(fb.width, 2 * g.columns), sy = pixelSpans(fb.height, 4 * g.rows);
    for (int row = 0; row < g.rows; ++row)
        for (int col = 0; col < g.columns; ++col) {
            // Whether the cell's pixels meet a box at all: only then is each one asked.
            const int cx1 = sx[2 * col].from, cx2 = sx[2 * col + 1].to - 1;
            const int cy1 = sy[4 * row].from, cy2 = sy[4 * row + 3].to - 1;
            bool masked = false;
            for (const FrameArea& a : boxed) masked = masked || (cx1 <= a.x2 && cx2 >= a.x1 && cy1 <= a.y2 && cy2 >= a.y1);
            std::uint8_t bits[layers] = {};
            std::uint8_t votes[layers][16] = {};  // dots of each colour: the most win the cell
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const Span &ys = sy[4 * row + dy], &xs = sx[2 * col + dx];
                    int dot[layers] = {};
                    for (int y = ys.from; y < ys.to; ++y) {
                        std::size_t base = static_cast<std::size_t>(y) * fb.width;
                        for (int x = xs.from; x < xs.to; ++x) {
                            int c = fb.pixels[base + x] & 15;
                            std::uint8_t kind = fb.kinds.empty() ? std::uint8_t{inkPlain} : fb.kinds[base + x];
                            if (c == 0 || kind == inkText || kind == inkMark || (masked && inside(boxed, x, y))) continue;
                            int l = layerOf(kind);
                            dot[l] = std::max(dot[l], c);
                        }
                    }
                    for (int l = 0; l < layers; ++l)
                        if (dot[l]) {
                            bits[l] |= dotBit[dy][dx];
                            ++votes[l][dot[l]];
                        }
                }
            int ink[layers] = {};
            for (int l = 0; l < layers; ++l)
                for (int c = 1; c < 16; ++c)
                    if (votes[l][c] >= votes[l][ink[l]]) ink[l] = c;
            Cell& cell = g.at(col, row);
            // A rule shows in every other cell along it (crossings always), so that the
            // grid reads as a grid and not as lines to follow.
            bool across = !(bits[2] & ~(bits[2] & 0x09 ? 0x09 : bits[2] & 0x12 ? 0x12 : bits[2] & 0x24 ? 0x24 : 0xC0));
            bool down = !(bits[2] & ~(bits[2] & 0x47 ? 0x47 : 0xB8));
            if (bits[2] && ((across && !down && col % 2) || (down && !across && row % 2))) bits[2] = 0;
            for (int l = 0; l < layers; ++l) {
                if (!bits[l]) continue;
                int a = ansi[ink[l]];
                cell.ch = 0x2800 + bits[l];
                cell.colour = l == 0 ? a : l == 1 ? dottedColour[a] : ruleColour[a];
                cell.weight = l == 2 ? 1 : 4;
                break;
            }
        }
}

// A text needs its cells and one free cell on either side, or two texts would run
// together into one.
bool roomFor(Grid& g, int row, int col, int width) {
    for (int c = std::max(0, col - 1); c <= std::min(g.columns - 1, col + width); ++c)
        if (g.at(c, row).text) return false;
    return true;
}

// A text in the background colour was drawn over ink: it keeps that ink behind it.
void write(Grid& g, int row, int col, std::string_view text, int colour) {
    for (std::size_t k = 0; k < text.size() && col + static_cast<int>(k) < g.columns; ++k) {
        Cell& cell = g.at(col + static_cast<int>(k), row);
        int behind = colour == 0 && cell.ch != U' ' && !cell.text ? cell.colour : 0;
        cell = textCell(cp437::toUnicodeTable[static_cast<unsigned char>(text[k])], colour == 0 && !behind ? 7 : colour,
                        behind);
    }
}

int rowOf(const Grid& g, const FrameText& t) {
    return std::clamp(static_cast<int>((t.top + t.bottom) / 2.0 / g.cellHeight), 0, g.rows - 1);
}

// Rows to try from row0 outwards, the nearer first and below before above.
template <typename Try>
bool nearestRow(const Grid& g, int row0, int height, Try tryRow) {
    for (int d = 0; d < g.rows; ++d)
        for (int r : {row0 + d, row0 - d}) {
            if (d == 0 && r != row0 + d) continue;
            if (r >= 0 && r + height <= g.rows && tryRow(r)) return true;
        }
    return false;
}

// One text on its own: in the row nearest its middle, within or close to the columns
// between where it started and where it ended, where it hides the least of the curves.
void placeText(Grid& g, const FrameText& t, int colour) {
    int n = std::min(static_cast<int>(t.text.size()), g.columns);
    int fromLeft = static_cast<int>(t.left / g.cellWidth);
    int fromRight = static_cast<int>(std::lround(t.right / g.cellWidth)) - n;
    int lo = std::min(fromLeft, fromRight), hi = std::max(fromLeft, fromRight);
    int centre = static_cast<int>(std::lround((t.left + t.right) / 2.0 / g.cellWidth - n / 2.0));
    int row0 = rowOf(g, t);
    bool placed = nearestRow(g, row0, 1, [&](int r) {
        int best = -1;
        long bestCost = 0;
        for (int s = std::max(0, lo - n); s <= std::min(g.columns - n, hi + n); ++s) {
            if (!roomFor(g, r, s, n)) continue;
            long cost = 0;
            for (int k = 0; k < n; ++k) cost += 4 * g.at(s + k, r).weight;
            cost += 3 * (s < lo ? lo - s : s > hi ? s - hi : 0) + std::abs(s - centre);
            if (best < 0 || cost < bestCost) {
                best = s;
                bestCost = cost;
            }
        }
        if (best < 0) return false;
        write(g, r, best, t.text, colour);
        return true;
    });
    if (!placed) write(g, row0, std::clamp(centre, 0, g.columns - n), t.text, colour);
}

// The blanked area a text was drawn into, if any.
const FrameArea* blankUnder(const Framebuffer& fb, const FrameText& t) {
    for (auto it = fb.blanks.rbegin(); it != fb.blanks.rend(); ++it)
        if (t.left <= it->x2 && t.right > it->x1 && t.top <= it->y2 && t.bottom > it->y1) return &*it;
    return nullptr;
}

// Lines drawn one under the other at one left edge (the cursor's read-out, the name
// and node) stay one under the other, aligned as drawn, on cleared cells; lines drawn
// into a blanked area get a box drawn round them that covers the area's own outline.
void placeBlock(const Framebuffer& fb, Grid& g, std::size_t first, std::size_t end, const int (&ansi)[16]) {
    const auto& texts = fb.texts;
    int width = 0;
    for (std::size_t k = first; k < end; ++k)
        width = std::max(width, texts[k].lead + static_cast<int>(texts[k].text.size()));
    const FrameArea* area = blankUnder(fb, texts[first]);
    const int border = area && width + 2 <= g.columns && static_cast<int>(end - first) + 2 <= g.rows ? 1 : 0;
    width = std::min(width, g.columns - 2 * border);
    const int height = std::min(static_cast<int>(end - first), g.rows - 2 * border);
    const int col = std::clamp(static_cast<int>(std::lround(texts[first].x / g.cellWidth)), border,
                               g.columns - width - border);
    int row0 = std::clamp(rowOf(g, texts[first]), border, std::max(border, g.rows - height - border));
    auto free = [&](int r) {
        for (int k = -border; k < height + border; ++k)
            if (!roomFor(g, r + k, col - border, width + 2 * border)) return false;
        return true;
    };
    int top = row0;
    nearestRow(g, row0 - border, height + 2 * border, [&](int r) { return free(r + border) ? (top = r + border, true) : false; });
    // The lines with a cell either side are cleared (the box's own cells with them).
    for (int r = std::max(0, top - border); r <= std::min(g.rows - 1, top + height - 1 + border); ++r)
        for (int c = std::max(0, col - 1); c <= std::min(g.columns - 1, col + width); ++c)
            if (!g.at(c, r).text) g.at(c, r) = Cell{};
    if (border) {
        // The outline in the colour it was drawn in, just outside the area.
        int ox = std::max(0, area->x1 - 1), oy = std::max(0, area->y1 - 1);
        int outline = ansi[fb.pixels[static_cast<std::size_t>(oy) * fb.width + ox] & 15];
        if (outline == 0) outline = ansi[texts[first].colour & 15];
        const int left = col - 1, right = col + width, up = top - 1, down = top + height;
        auto put = [&](int c, int r, char32_t ch) { g.at(c, r) = textCell(ch, outline, 0); };
        for (int c = left + 1; c < right; ++c) {
            put(c, up, U'─');
            put(c, down, U'─');
        }
        for (int r = up + 1; r < down; ++r) {
            put(left, r, U'│');
            put(right, r, U'│');
        }
        put(left, up, U'┌');
        put(right, up, U'┐');
        put(left, down, U'└');
        put(right, down, U'┘');
    }
    for (int k = 0; k < height; ++k) {
        const FrameText& t = texts[first + static_cast<std::size_t>(k)];
        write(g, top + k, col + t.lead, std::string_view(t.text).substr(0, static_cast<std::size_t>(std::max(0, width - t.lead))),
              ansi[t.colour & 15]);
    }
}

// The symbols first, each in the cell its point falls in (the later of two in one cell
// shows), so that the labels then keep clear of them.
void placeTexts(const Framebuffer& fb, const int (&ansi)[16], Grid& g) {
    const auto& texts = fb.texts;
    for (const FrameText& t : texts)
        if (t.mark)
            write(g, std::clamp(static_cast<int>(t.y / g.cellHeight), 0, g.rows - 1),
                  std::clamp(static_cast<int>(t.x / g.cellWidth), 0, g.columns - 1), t.text, ansi[t.colour & 15]);
    for (std::size_t i = 0; i < texts.size();) {
        if (texts[i].mark) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < texts.size() && !texts[j].mark && texts[j].x == texts[j - 1].x && texts[j].y > texts[j - 1].y &&
               texts[j].y - texts[j - 1].y <= 12)
            ++j;
        if (j - i > 1) placeBlock(fb, g, i, j, ansi);
        else placeText(g, texts[i], ansi[texts[i].colour & 15]);
        i = j;
    }
}

void appendColour(std::string& out, int ansi, bool background) {
    out += "\x1b[";
    out += std::to_string((ansi < 8 ? 30 + ansi : 90 + ansi - 8) + (background ? 10 : 0));
    out += 'm';
}

}  // namespace

std::string presentText(const Framebuffer& fb, int columns, int rows) {
    if (fb.width <= 0 || fb.height <= 0 || columns <= 0 || rows <= 0) return {};
    columns = std::min(columns, mostTextColumns(fb));
    rows = std::min(rows, mostTextRows(fb));
    int ansi[16];
    for (int c = 0; c < 16; ++c) ansi[c] = terminalColour(fb.palette[c]);
    Grid g{columns, rows, static_cast<double>(fb.width) / columns, static_cast<double>(fb.height) / rows,
           std::vector<Cell>(static_cast<std::size_t>(columns) * rows)};
    drawDots(fb, ansi, g);
    placeTexts(fb, ansi, g);
    std::string out = "\x1b[0;40m";
    out.reserve(static_cast<std::size_t>(columns) * rows * 4);
    int colour = -1, background = 0;
    for (int r = 0; r < rows; ++r) {
        if (r > 0) out += "\r\n";
        for (int c = 0; c < columns; ++c) {
            const Cell& cell = g.at(c, r);
            if (cell.background != background) {
                appendColour(out, cell.background, true);
                background = cell.background;
            }
            if ((cell.ch != U' ' || background) && cell.colour != colour) {
                appendColour(out, cell.colour, false);
                colour = cell.colour;
            }
            cp437::appendCodePoint(out, cell.ch);
        }
    }
    out += "\x1b[0m";
    return out;
}

}  // namespace picture
