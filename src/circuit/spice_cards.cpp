#include "circuit/spice_cards.hpp"

#include "circuit/read_failure.hpp"
#include "platform/cp437.hpp"

namespace circuit::spice {

namespace {

// One physical line without its end (LF, CR LF or CR); false at the end of the text.
bool physicalLine(std::FILE* f, std::string& out, int number) {
    out.clear();
    int c = std::getc(f);
    if (c == EOF) {
        if (std::ferror(f)) failRun(codeReadError);
        return false;
    }
    for (; c != EOF; c = std::getc(f)) {
        if (c == '\n') return true;
        if (c == '\r') {
            int d = std::getc(f);
            if (d != '\n' && d != EOF) std::ungetc(d, f);
            return true;
        }
        if (out.size() == longestLine) stopAt({number, out}, "linha longa demais");
        out += static_cast<char>(c);
    }
    if (std::ferror(f)) failRun(codeReadError);
    return true;
}

// ";" and "$ " end a line's text; a "$" glued to a word belongs to it (parameter names
// may hold one).
std::string_view withoutComment(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ';') return s.substr(0, i);
        if (s[i] == '$' && (i + 1 == s.size() || s[i + 1] == ' ' || s[i + 1] == '\t')) return s.substr(0, i);
    }
    return s;
}

}  // namespace

Deck readDeck(std::FILE* f) {
    Deck d;
    std::string raw;
    bool inControl = false;
    for (int number = 1; physicalLine(f, raw, number); ++number) {
        if (number == 1) {
            d.title = std::string(trimmed(raw));
            continue;
        }
        std::string_view line = trimmed(raw);
        if (line.empty()) continue;
        if (inControl) {
            inControl = firstWord(line) != ".endc";
            continue;
        }
        if (line[0] == '*') continue;
        line = trimmed(withoutComment(line));
        if (line.empty()) continue;
        if (line[0] == '+') {
            if (d.cards.empty()) stopAt({number, std::string(line)}, "continuaçäo sem linha antes dela"_cp);
            Card& card = d.cards.back();
            card.text += ' ';
            card.text += line.substr(1);
            if (card.text.size() > longestLine) stopAt(card, "linha longa demais");
            continue;
        }
        std::string word = firstWord(line);
        if (word == ".control") {
            inControl = d.controlPassed = true;
            continue;
        }
        if (word == ".end") break;
        if (d.cards.size() == mostCards) stopAt({number, std::string(line)}, "linhas demais no netlist");
        d.cards.push_back({number, std::string(line)});
    }
    return d;
}

}  // namespace circuit::spice
