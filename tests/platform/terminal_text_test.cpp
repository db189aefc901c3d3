/*
 * Checks the text renderer by applying its output to a small terminal model and comparing every
 * cell with the TextScreen it came from. renderScreen draws everything when given no earlier
 * screen and otherwise sends the difference, so the tests of a difference first apply a full draw
 * to the same MiniTerminal. The final screen and the notice for small terminals are compared as
 * strings, since there the exact bytes and line breaks matter.
 */
#include "platform/terminal_text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/cp437.hpp"

using namespace platform;

namespace {

TextScreen blankScreen() { return TextScreen{}; }

// Column and row count from 1, as the cursor does. Each byte fills one cell and nothing wraps, so
// the text must end by column 80.
void put(TextScreen& s, int column, int row, std::string_view cp437, unsigned char attr = colourNormal) {
    for (unsigned char c : cp437) s.cells[row - 1][column++ - 1] = TextCell{c, attr};
}

// A small terminal of our own that understands exactly what the renderer may send
// (CUP, SGR fg;bg, ED 2, SGR 0, UTF-8 text), so a render can be checked by applying it.
struct MiniTerminal {
    // 39 and 49 are the terminal's default colours. A cell that was never printed keeps them and
    // so fails expectShows, which wants explicit ones.
    struct Cell {
        char32_t ch = U' ';
        int fg = 39, bg = 49;
    };
    Cell cells[textRows][textColumns];
    int row = 1, column = 1, fg = 39, bg = 49;
    // After a character in the last column the cursor stays there, and the wrap happens only when
    // another character is printed. Without this, filling the cell at row 25, column 80 would seem
    // to scroll.
    bool pendingWrap = false;

    void apply(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[');
                std::size_t j = i + 2;
                // Starting with one zero makes an empty list read as 0, which for SGR is the
                // reset. For "3;12" the list goes from {3} to {3, 0} and ends as {3, 12}.
                std::vector<int> params{0};
                while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
                    if (bytes[j] == ';') params.push_back(0);
                    else params.back() = params.back() * 10 + (bytes[j] - '0');
                    ++j;
                }
                ASSERT_LT(j, bytes.size());
                char cmd = bytes[j];
                if (cmd == 'H') {
                    row = params[0];
                    column = params.size() > 1 ? params[1] : 1;
                    pendingWrap = false;
                } else if (cmd == 'm') {
                    for (int p : params) {
                        if (p == 0) fg = 39, bg = 49;
                        else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) fg = p;
                        else if (p >= 40 && p <= 47) bg = p;
                        else ADD_FAILURE() << "unexpected SGR " << p;
                    }
                } else if (cmd == 'J') {
                    EXPECT_EQ(params[0], 2);
                    // Erasing paints with the background in force but the default foreground, so a
                    // clear alone does not satisfy expectShows: blank cells need their colour too.
                    for (auto& r : cells)
                        for (auto& c : r) c = Cell{U' ', 39, bg};
                } else {
                    ADD_FAILURE() << "unexpected sequence " << cmd;
                }
                i = j + 1;
                continue;
            }
            char32_t c = b;
            // The first byte tells how many follow, and the mask keeps its payload bits. For E2 95
            // 94 two follow, 0xE2 & 0x0F is 2, and the shifts give 0x2554, the corner ╔.
            int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            if (extra) c = b & (0x3F >> extra);
            for (int k = 0; k < extra; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[++i]) & 0x3F);
            ++i;
            // CP437 has glyphs at codes below 0x20; they must arrive as their Unicode characters,
            // never as the raw byte.
            ASSERT_GE(c, 0x20u) << "a control character reached the terminal";
            if (pendingWrap) {
                column = 1;
                ++row;
                pendingWrap = false;
            }
            ASSERT_LE(row, textRows) << "the renderer would scroll the terminal";
            cells[row - 1][column - 1] = Cell{c, fg, bg};
            if (column == textColumns) pendingWrap = true;
            else ++column;
        }
    }
};

// What a cell of the model must look like on the terminal.
void expectShows(const MiniTerminal& t, const TextScreen& s) {
    // PC colours have red and blue swapped against ANSI, and the intensity bit adds 60: 14 is 6
    // plus intensity, 6 becomes 33, and so 93. The map holds only the colours listed; at() throws
    // for another, so a test using a new one must add it.
    static const std::map<int, int> fgOf = {{7, 37}, {14, 93}, {15, 97}, {0, 30}, {1, 34}, {4, 31}, {12, 91}};
    for (int r = 0; r < textRows; ++r)
        for (int c = 0; c < textColumns; ++c) {
            const TextCell& cell = s.cells[r][c];
            // Code 0 is an empty cell and shows as a space.
            char32_t want = cell.ch == 0 ? U' ' : cp437::toUnicodeTable[cell.ch];
            ASSERT_EQ(t.cells[r][c].ch, want) << "row " << r + 1 << " column " << c + 1;
            ASSERT_EQ(t.cells[r][c].fg, fgOf.at(cell.attr & 15)) << "row " << r + 1 << " column " << c + 1;
            // The background is fixed at black, so this check suits only screens whose attributes
            // have no background colour.
            ASSERT_EQ(t.cells[r][c].bg, 40) << "row " << r + 1 << " column " << c + 1;
        }
}

}  // namespace

TEST(TerminalText, ColoursOfTheTextPalette) {
    EXPECT_EQ(sgrForAttr(7), "\x1b[37;40m");
    EXPECT_EQ(sgrForAttr(14), "\x1b[93;40m");   // yellow: brown with the intensity bit
    EXPECT_EQ(sgrForAttr(15), "\x1b[97;40m");
    EXPECT_EQ(sgrForAttr(6), "\x1b[33;40m");
    EXPECT_EQ(sgrForAttr(1), "\x1b[34;40m");    // PC blue is ANSI 4
    EXPECT_EQ(sgrForAttr(4), "\x1b[31;40m");    // PC red is ANSI 1
    // The low four bits are the foreground, 7, and the next bits the background, 1, which is ANSI
    // 4 and so 44.
    EXPECT_EQ(sgrForAttr(0x17), "\x1b[37;44m"); // grey on blue
}

TEST(TerminalText, AFullDrawShowsEveryCell) {
    TextScreen s = blankScreen();
    put(s, 1, 1, "Vers\x84o ", 7);
    put(s, 8, 1, "3.1", 14);
    put(s, 1, 2, "\xC9\xCD\xBB", 14);   // ╔═╗
    put(s, 78, 25, "fim", 15);          // up to the very last cell
    put(s, 1, 3, "\x03\x7f", 7);        // low glyph and the house
    s.column = 5;
    s.row = 7;
    std::string bytes = renderScreen(nullptr, s);
    MiniTerminal t;
    t.apply(bytes);
    expectShows(t, s);
    // Drawing moves the cursor about, so the output must end by putting it where the model has it.
    EXPECT_EQ(t.row, 7);
    EXPECT_EQ(t.column, 5);
    EXPECT_NE(bytes.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos);  // UTF-8 ╔═╗
}

TEST(TerminalText, ADiffSendsOnlyTheChangedCells) {
    TextScreen before = blankScreen();
    put(before, 1, 1, "Arquivo: filtro.net");
    TextScreen after = before;
    put(after, 10, 1, "passa.net  ", 14);
    put(after, 1, 25, "x");
    after.column = 3;
    after.row = 4;
    MiniTerminal t;
    t.apply(renderScreen(nullptr, before));
    std::string diff = renderScreen(&before, after);
    t.apply(diff);
    expectShows(t, after);
    EXPECT_EQ(t.row, 4);
    EXPECT_EQ(t.column, 3);
    // "filtro.net" -> "passa.net ": the unchanged "Arquivo: " and the rest of the screen
    // are not sent again.
    EXPECT_EQ(diff.find("Arquivo"), std::string::npos);
    // The screen has 2000 cells, so a bound this low fails as soon as much more than the changed
    // ones is sent.
    EXPECT_LT(diff.size(), 80u);
}

TEST(TerminalText, NoChangeSendsOnlyTheCursor) {
    TextScreen s = blankScreen();
    put(s, 1, 1, "menu");
    s.column = 12;
    s.row = 3;
    // The cursor move is sent even when its position is the same in both screens.
    EXPECT_EQ(renderScreen(&s, s), "\x1b[3;12H");
}

TEST(TerminalText, AChangeAtColumn80IsFollowedByAMove) {
    TextScreen before = blankScreen();
    TextScreen after = before;
    // These two cells are neighbours in reading order, but the first leaves the terminal with a
    // wrap pending, so the place of the second is the point at issue.
    put(after, 80, 1, "a");
    put(after, 1, 2, "b");
    MiniTerminal t;
    t.apply(renderScreen(nullptr, before));
    t.apply(renderScreen(&before, after));
    expectShows(t, after);
}

TEST(TerminalText, TheFinalScreenKeepsTextAndColoursAndDropsBlankRows) {
    TextScreen s = blankScreen();
    put(s, 1, 1, "Programa ", 7);
    put(s, 10, 1, "Kirvan", 14);
    put(s, 1, 3, "--//--", 14);
    std::string out = renderFinalScreen(s);
    // Grey on black goes out as a plain reset, which leaves it to the terminal's own colours.
    // Blanks at the end of a row are cut, while the empty row 2 stays because row 3 has text.
    EXPECT_EQ(out, "\x1b[0mPrograma \x1b[93;40mKirvan\x1b[0m\r\n"
                   "\r\n"
                   "\x1b[93;40m--//--\x1b[0m\r\n"
                   "\x1b[0m");
    EXPECT_EQ(renderFinalScreen(blankScreen()), "");
}

// A screen that ends in empty lines (the run-time report's last one) keeps them up to
// the cursor's row, so that the shell's prompt does not stick to the message.
TEST(TerminalText, TheFinalScreenKeepsTheEmptyLinesAboveTheCursor) {
    struct Case {
        int cursorRow;
        std::string out;
    };
    // The output runs to the last row with content or the row above the cursor, whichever is lower
    // on the screen. With the cursor on row 5 that is four lines: the text and three empty ones.
    const Case cases[] = {
        {1, "\x1b[0mErro\r\n\x1b[0m"},
        {2, "\x1b[0mErro\r\n\x1b[0m"},
        {3, "\x1b[0mErro\r\n\r\n\x1b[0m"},
        {5, "\x1b[0mErro\r\n\r\n\r\n\r\n\x1b[0m"},
    };
    for (const auto& c : cases) {
        TextScreen s = blankScreen();
        put(s, 1, 1, "Erro", 7);
        s.row = c.cursorRow;
        EXPECT_EQ(renderFinalScreen(s), c.out) << c.cursorRow;
    }
    TextScreen s = blankScreen();
    s.row = 3;
    EXPECT_EQ(renderFinalScreen(s), "\r\n\r\n\x1b[0m");
}

TEST(TerminalText, TheFinalScreenKeepsABackgroundUpToItsEnd) {
    TextScreen s = blankScreen();
    put(s, 1, 1, "ok", 7);
    put(s, 5, 1, "   ", 0x17);  // blanks on blue are not blank
    // The plain blanks in columns 3 and 4 are kept because the blue ones follow; those after
    // column 7 are dropped.
    EXPECT_EQ(renderFinalScreen(s), "\x1b[0mok  \x1b[37;44m   \x1b[0m\r\n\x1b[0m");
}

TEST(TerminalText, TheSmallTerminalNoticeBreaksBetweenWords) {
    std::string n = tooSmallNotice(30, 10);
    ASSERT_EQ(n.rfind("\x1b[0m\x1b[2J\x1b[H", 0), 0u);
    // The reset, the clear and the move home take 4 + 4 + 3 = 11 bytes.
    std::string text = n.substr(11);
    std::string joined = text;
    // A break takes the place of one space, so turning each back into a space must restore the
    // whole sentence.
    for (std::size_t p; (p = joined.find("\r\n")) != std::string::npos;) joined.replace(p, 2, " ");
    EXPECT_EQ(joined, "Terminal pequeno demais: s\u00e3o precisos 80 x 25 caracteres (agora 30 x 10). "
                      "Aumente a janela.");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        int width = 0;
        // Continuation bytes of UTF-8 are not counted, so ã is one column although it is two
        // bytes.
        for (unsigned char c : line) width += (c & 0xC0) != 0x80;
        EXPECT_LE(width, 30) << line;
        EXPECT_NE(line.front(), ' ');
        start = end + 2;
    }
    // The sizes are never broken, however narrow the terminal.
    for (int width : {20, 30, 45, 60, 79}) {
        std::string n = tooSmallNotice(width, 24);
        // A line break inside a size would make the search fail, so finding it proves that it
        // stayed on one line.
        EXPECT_NE(n.find("80 x 25"), std::string::npos) << width;
        EXPECT_NE(n.find("(agora " + std::to_string(width) + " x 24)."), std::string::npos) << width;
    }
}
