#include "circuit/spice_cards.hpp"

#include <sys/stat.h>

#include <string_view>
#include <utility>

#include "circuit/read_failure.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/messages.hpp"

namespace circuit::spice {

namespace {

// One physical line without its end (LF, CR LF or CR); false at the end of the text.
bool physicalLine(std::FILE* f, std::string& out, int number, const std::string* file) {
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
        if (out.size() == longestLine) stopAt({number, out, file}, _("linha longa demais"));
        out += static_cast<char>(c);
    }
    if (std::ferror(f)) failRun(codeReadError);
    return true;
}

// ";", "$ " and "//" end a line's text where they cannot be part of a word: a "$" glued to
// a word belongs to it (parameter names may hold one), and "//" after a blank or at the
// start only (a path may hold one).
std::string_view withoutComment(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ';') return s.substr(0, i);
        if (s[i] == '$' && (i + 1 == s.size() || s[i + 1] == ' ' || s[i + 1] == '\t')) return s.substr(0, i);
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t'))
            return s.substr(0, i);
    }
    return s;
}

// A file name as a deck writes it: the rest of the text, or its first word; quotes
// around it go.
std::string fileNamed(std::string_view text, bool firstWordOnly) {
    text = trimmed(text);
    if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
        std::size_t close = text.find(text.front(), 1);
        if (close != std::string_view::npos) return std::string(text.substr(1, close - 1));
    }
    if (firstWordOnly) {
        std::size_t end = 0;
        while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ') ++end;
        return std::string(text.substr(0, end));
    }
    return std::string(text);
}

// The words after the first, quotes kept together.
std::vector<std::string> argumentsOf(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ') ++i;
    while (i < text.size()) {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
        if (i == text.size()) break;
        std::size_t start = i;
        if (text[i] == '"' || text[i] == '\'') {
            std::size_t close = text.find(text[i], i + 1);
            if (close == std::string_view::npos) close = text.size() - 1;
            words.emplace_back(text.substr(start + 1, close - start - 1));
            i = close + 1;
            continue;
        }
        while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ') ++i;
        words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

constexpr int deepestInclusion = 10;
constexpr int mostInclusions = 1000;

struct OpenFile {
    const std::string* name;  // nullptr: the deck itself
    dev_t device;
    ino_t inode;
    int line;                 // the line that includes the next one
};

struct DeckReader {
    Deck& d;
    std::string deckName;     // the deck's own file as the user named it
    std::vector<OpenFile> chain;
    int inclusions = 0;

    std::string where(const std::string* file, int line) const {
        return (file ? *file : deckName) + ":" + std::to_string(line);
    }

    // The folder of the file a card is in, for a name relative to it.
    std::string folderOf(const std::string* file) const {
        const std::string& path = file ? *file : deckName;
        std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }

    // .include, .inc and .lib FILE SECTION: the named file's cards where the line stands.
    void include(const Card& card, const std::string& written, const std::string& section) {
        if (written.empty()) stopAt(card, std::string(_("falta o nome do arquivo")));
        if (static_cast<int>(chain.size()) > deepestInclusion)
            stopAt(card, _("arquivos incluídos uns nos outros a mais de 10 níveis"));
        if (++inclusions > mostInclusions) stopAt(card, _("arquivos incluídos demais"));
        std::string path = platform::nameFromSystem(written);
        if (path.front() != '/') path = folderOf(card.file) + path;
        platform::File f = platform::openForReading(path);
        if (!f) stopAt(card, std::string(_("arquivo ")) + named(path) + std::string(_(" inexistente ou ilegível")));
        struct stat st {};
        fstat(fileno(f.get()), &st);
        for (const OpenFile& open : chain)
            if (open.device == st.st_dev && open.inode == st.st_ino) {
                std::string cycle;
                for (const OpenFile& o : chain) cycle += where(o.name, o.line) + " > ";
                stopAt(card, std::string(_("inclusäo circular: ")) + quoted(cycle + path));
            }
        d.files.push_back(path);
        chain.back().line = card.line;
        if (!read(f.get(), &d.files.back(), st.st_dev, st.st_ino, section))
            stopAt(card, std::string(_("seçäo ")) + named(section) + std::string(_(" näo encontrada em ")) + named(path));
    }

    // The file's cards into the deck; false when the section asked for is not in it.
    bool read(std::FILE* f, const std::string* file, dev_t device, ino_t inode, const std::string& section) {
        chain.push_back({file, device, inode, 0});
        std::string raw;
        bool inControl = false;
        // Sections of a library: the one asked for is read, the others passed over.
        bool sectionFound = section.empty();
        bool inSection = false;
        bool skipping = false;  // inside a .lib NAME ... .endl that is not read
        Card opened;            // the .lib NAME line of the section open
        bool joinable = false;  // a continuation joins a card of its own file only
        int number = 1;
        const bool titled = file == nullptr;
        for (; physicalLine(f, raw, number, file); ++number) {
            if (titled && number == 1) {
                d.title = std::string(trimmed(raw));
                continue;
            }
            std::string_view line = trimmed(raw);
            if (line.empty()) continue;
            if (inControl) {
                inControl = firstWord(line) != ".endc";
                // The control block's own sweep, for a deck that has no .ac line.
                if (firstWord(line) == "ac" && d.controlAc.text.empty())
                    d.controlAc = {number, std::string(trimmed(withoutComment(line))), file};
                continue;
            }
            if (line[0] == '*') continue;
            line = trimmed(withoutComment(line));
            if (line.empty()) continue;
            std::string word = firstWord(line);
            Card here{number, std::string(line), file};
            if (word == ".lib" || word == ".endl") {
                std::vector<std::string> args = argumentsOf(line);
                if (word == ".endl") {
                    if (!skipping && !inSection) stopAt(here, std::string(_(".endl sem .lib")));
                    skipping = inSection = false;
                    continue;
                }
                if (args.size() == 1) {
                    if (skipping || inSection) stopAt(here, std::string(_(".lib dentro de .lib sem .endl")));
                    if (!section.empty() && lower(args[0]) == lower(section)) inSection = sectionFound = true;
                    else skipping = true;
                    opened = here;
                    continue;
                }
                if (skipping || (!section.empty() && !inSection)) continue;
                if (args.size() != 2) stopAt(here, _("esperava .lib arquivo seçäo"));
                include(here, args[0], args[1]);
                joinable = false;
                continue;
            }
            if (skipping || (!section.empty() && !inSection)) continue;
            if (line[0] == '+') {
                if (!joinable) stopAt(here, _("continuaçäo sem linha antes dela"));
                Card& card = d.cards.back();
                card.text += ' ';
                card.text += line.substr(1);
                if (card.text.size() > longestLine) stopAt(card, std::string(_("linha longa demais")));
                continue;
            }
            if (word == ".control") {
                inControl = d.controlPassed = true;
                continue;
            }
            if (word == ".end") break;
            if (word == ".include" || word == ".inc") {
                include(here, fileNamed(line.substr(word.size()), false), "");
                joinable = false;
                continue;
            }
            d.cards.push_back(std::move(here));
            joinable = true;
        }
        if (skipping || inSection) stopAt(opened, std::string(_("falta o .endl")));
        chain.pop_back();
        return sectionFound;
    }
};

}  // namespace

Deck readDeck(std::FILE* f, const std::string& fileName) {
    Deck d;
    DeckReader reader{d, fileName, {}, 0};
    // The deck's own file, so that a file including it is a cycle (the text may come
    // through a stream of its own, which has no descriptor).
    struct stat st {};
    if (fileName.empty() || stat(platform::nameToSystem(fileName).c_str(), &st) != 0) st = {};
    reader.read(f, nullptr, st.st_dev, st.st_ino, "");
    return d;
}

}  // namespace circuit::spice
