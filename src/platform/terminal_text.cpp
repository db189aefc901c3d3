#include "platform/terminal_text.hpp"

#include <algorithm>

#include "platform/cp437.hpp"
#include "platform/messages.hpp"

namespace platform {

namespace {

// PC colour order (blue, green, cyan, red, ...) to the ANSI order (red, green, yellow, ...).
constexpr int ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int foregroundCode(unsigned char attr) {
    int fg = attr & 0x0F;
    return (fg & 8 ? 90 : 30) + ansiOf[fg & 7];
}

void appendGlyph(std::string& out, unsigned char ch) {
    if (ch == 0) {
        out += ' ';
        return;
    }
    cp437::appendCodePoint(out, cp437::toUnicodeTable[ch]);
}

void appendMove(std::string& out, int row, int column) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

bool sameCell(const TextCell& a, const TextCell& b) { return a.ch == b.ch && a.attr == b.attr; }

bool blank(const TextCell& c) { return (c.ch == ' ' || c.ch == 0) && (c.attr & 0x70) == 0; }

}  // namespace

std::string sgrForAttr(unsigned char attr) {
    return "\x1b[" + std::to_string(foregroundCode(attr)) + ";" +
           std::to_string(40 + ansiOf[(attr >> 4) & 7]) + "m";
}

std::string renderScreen(const TextScreen* shown, const TextScreen& next) {
    std::string out;
    int cursorRow = 0, cursorColumn = 0;  // where the terminal's cursor is; 0 = unknown
    int attr = -1;                        // the colour in force; -1 = unknown
    if (!shown) out += "\x1b[0m\x1b[2J";
    for (int r = 0; r < textRows; ++r) {
        for (int c = 0; c < textColumns; ++c) {
            const TextCell& cell = next.cells[r][c];
            if (shown && sameCell(shown->cells[r][c], cell)) continue;
            if (cursorRow != r + 1 || cursorColumn != c + 1) appendMove(out, r + 1, c + 1);
            if (cell.attr != attr) {
                out += sgrForAttr(cell.attr);
                attr = cell.attr;
            }
            appendGlyph(out, cell.ch);
            cursorRow = r + 1;
            // After column 80 the terminal holds a pending wrap; the next cell needs a move.
            cursorColumn = c + 1 < textColumns ? c + 2 : 0;
        }
    }
    if (cursorRow != next.row || cursorColumn != next.column) appendMove(out, next.row, next.column);
    return out;
}

std::string renderFinalScreen(const TextScreen& screen) {
    std::string out;
    int lastRow = -1;
    for (int r = 0; r < textRows; ++r)
        for (int c = 0; c < textColumns; ++c)
            if (!blank(screen.cells[r][c])) lastRow = r;
    // The empty lines the program ended with are its own (the run-time report closes
    // with one): every row above the cursor's stays, and the shell goes on below them.
    lastRow = std::max(lastRow, std::min(screen.row, textRows) - 2);
    for (int r = 0; r <= lastRow; ++r) {
        int end = textColumns;
        while (end > 0 && blank(screen.cells[r][end - 1])) --end;
        int attr = -1;
        for (int c = 0; c < end; ++c) {
            const TextCell& cell = screen.cells[r][c];
            if (cell.attr != attr) {
                attr = cell.attr;
                // Normal text takes the terminal's own colours; any other keeps its black
                // background, so that bright white or yellow stays readable on a light one.
                out += attr == colourNormal ? std::string("\x1b[0m") : sgrForAttr(cell.attr);
            }
            appendGlyph(out, cell.ch);
        }
        if (attr != -1 && attr != colourNormal) out += "\x1b[0m";
        out += "\r\n";
    }
    if (lastRow >= 0) out += "\x1b[0m";
    return out;
}

std::string tooSmallNotice(int columns, int rows) {
    // Broken between words to the terminal's width; \x01 is a space that does not break,
    // so that a size stays on one line.
    std::string text = "Terminal pequeno demais: s\u00e3o precisos 80\x01x\x01" "25 caracteres (agora\x01" +
                       std::to_string(columns) + "\x01x\x01" + std::to_string(rows) + "). Aumente a janela.";
    // The notice goes to the terminal in UTF-8, with the "ã" code page 437 lacks: the
    // catalogue's message is its CP437 form, for the other languages.  The gaps hold
    // the sizes with their blanks that do not break.
    if (currentLanguage() != Language::portuguese)
        text = cp437::toUtf8(fill(_("Terminal pequeno demais: säo precisos %1 caracteres (agora%2). Aumente a janela."),
                                  {"80\x01x\x01" "25", "\x01" + std::to_string(columns) + "\x01x\x01" + std::to_string(rows)}));
    std::string out = "\x1b[0m\x1b[2J\x1b[H";
    int used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        int width = 0;
        for (unsigned char c : word) width += (c & 0xC0) != 0x80;
        if (used > 0 && used + 1 + width > columns) {
            out += "\r\n";
            used = 0;
        } else if (used > 0) {
            out += ' ';
            ++used;
        }
        for (char& c : word)
            if (c == '\x01') c = ' ';
        out += word;
        used += width;
        i = end + 1;
    }
    return out;
}

}  // namespace platform
