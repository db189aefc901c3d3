#include "circuit/spice_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "circuit/read_failure.hpp"
#include "circuit/spice_cards.hpp"
#include "circuit/spice_definitions.hpp"
#include "circuit/spice_expansion.hpp"
#include "circuit/spice_records.hpp"
#include "circuit/spice_text.hpp"
#include "platform/cp437.hpp"
#include "shell/number_parse.hpp"
#include "platform/messages.hpp"

// A SPICE deck is read in passes, each in a file of its own: its lines become cards
// (spice_cards: comments gone, continuations joined, .control blocks passed over); a
// card is split into fields (spice_fields) whose numbers and expressions are valued in
// their scope (spice_values); the .subckt definitions are gathered (spice_definitions);
// the cards are expanded into one flat list of elements, subcircuit calls replaced by
// their bodies with their parameters (spice_expansion); the flat list becomes element
// records, with K, F and H resolved against the inductors and sources they name
// (spice_records).  Nothing is skipped in silence.
namespace circuit {

bool isSpiceDeckName(std::string_view path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
    std::string ext = spice::lower(path.substr(dot));
    return ext == ".cir" || ext == ".sp" || ext == ".spi" || ext == ".spice" || ext == ".ckt";
}

ReadResult readSpiceDeck(std::FILE* file, Circuit& c, const ReadOptions& options) {
    ReadResult result;
    result.listing.on = options.listing;
    try {
        spice::Deck deck = spice::readDeck(file, options.fileName);
        spice::Definition top;
        spice::gatherDefinitions(deck.cards, top);
        spice::Expanded x = spice::expandDeck(top, deck.title, deck.controlAc);
        spice::makeRecords(x, deck.controlPassed, c, result.listing, result.notes);
        result.listing.skippable = beyondClassicCapacity(c);
    } catch (ReadFailure& failure) {
        result.error = std::move(failure.error);
        if (result.error->file.empty()) result.error->file = options.fileName;
    }
    return result;
}

namespace {

// What the reader reads once the choice is made: the text looked at, then the rest of
// the file, through a stream of its own (the file may be a pipe, which cannot go back).
struct Replay {
    std::string head;
    std::size_t at = 0;
    std::FILE* rest;
};

ssize_t replayRead(void* cookie, char* buffer, std::size_t size) {
    auto* r = static_cast<Replay*>(cookie);
    if (r->at < r->head.size()) {
        std::size_t n = std::min(size, r->head.size() - r->at);
        std::memcpy(buffer, r->head.data() + r->at, n);
        r->at += n;
        return static_cast<ssize_t>(n);
    }
    std::size_t n = std::fread(buffer, 1, size, r->rest);
    if (n == 0 && std::ferror(r->rest)) return -1;
    return static_cast<ssize_t>(n);
}

int replayClose(void* cookie) {
    delete static_cast<Replay*>(cookie);
    return 0;
}

constexpr std::size_t lookedAt = 65536;

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return lines;
}

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The classic reader takes the first word of the text (line ends skipped) as the node
// count: when it is one, the file is a native netlist whatever else it holds.
bool startsWithNodeCount(std::string_view text) {
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string_view> words = wordsOf(text.substr(0, 256));
    return !words.empty() && shell::parseInteger(words[0]).has_value();
}

// After the title, every line a comment, a continuation, a command or an element with
// its nodes, and at least one element or command.
bool readsAsSpiceCards(std::string_view text) {
    std::vector<std::string_view> lines = linesOf(text);
    bool any = false;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::string_view line = spice::trimmed(lines[k]);
        if (line.empty() || line[0] == '*' || line[0] == '+' || line[0] == ';' || line.substr(0, 2) == "//") continue;
        if (line[0] == '.') {
            any = true;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(line[0])) || wordsOf(line).size() < 3) return false;
        any = true;
    }
    return any;
}

// A node count alone on the first line, then only classic element lines, each with a
// catalogue letter, a name of at most five characters and numbers for its nodes and values.
bool readsAsNativeNetlist(std::string_view text) {
    std::vector<std::string_view> lines = linesOf(text);
    if (lines.empty()) return false;
    std::vector<std::string_view> first = wordsOf(lines[0]);
    if (first.size() != 1 || !shell::parseInteger(first[0])) return false;
    int elements = 0;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::vector<std::string_view> words = wordsOf(lines[k]);
        if (words.empty()) continue;
        std::optional<Kind> kind = kindOfLetter(static_cast<char>(std::toupper(static_cast<unsigned char>(words[0][0]))));
        if (!kind || words[0].size() > 5 || static_cast<int>(words.size()) < 1 + entryOf(*kind).terminalCount) return false;
        for (std::size_t w = 1; w < words.size(); ++w)
            if (!shell::parseReal(words[w])) return false;
        ++elements;
    }
    return elements > 0;
}

}  // namespace

ReaderChoice::~ReaderChoice() {
    if (text) std::fclose(text);
}

void chooseReader(std::FILE* file, std::string_view path, ReaderChoice& choice) {
    auto replay = std::make_unique<Replay>();
    replay->rest = file;
    replay->head.resize(lookedAt);
    replay->head.resize(std::fread(replay->head.data(), 1, lookedAt, file));
    const bool whole = replay->head.size() < lookedAt && !std::ferror(file);
    const std::string_view head = replay->head;
    choice.spice = isSpiceDeckName(path);
    if (!choice.spice && !head.empty() && !startsWithNodeCount(head) && readsAsSpiceCards(head)) {
        choice.spice = true;
        choice.note = _("[*] Lido como netlist SPICE: a primeira linha näo é um número de nós");
    } else if (choice.spice && whole && readsAsNativeNetlist(head)) {
        choice.spice = false;
        choice.note = _("[*] Lido como netlist clássico: a primeira linha é o número de nós");
    }
    cookie_io_functions_t io{replayRead, nullptr, nullptr, replayClose};
    choice.text = fopencookie(replay.get(), "r", io);
    if (choice.text) replay.release();
    else choice.text = nullptr;
}

ReadResult readChosen(ReaderChoice& choice, Circuit& c, const OtaParameters& ota, const ReadOptions& options) {
    ReadResult result = choice.spice ? readSpiceDeck(choice.text, c, options) : readNetlist(choice.text, c, ota, options);
    if (!choice.note.empty() && result.listing.on) {
        Listing note;
        note.highlight("\n");
        note.highlightLine(choice.note);
        result.listing.bytes.insert(0, note.bytes);
    }
    if (!choice.note.empty()) result.notes.insert(result.notes.begin(), choice.note);
    return result;
}

ReadResult readCircuitFile(std::FILE* file, std::string_view path, Circuit& c, const OtaParameters& ota,
                           const ReadOptions& options) {
    ReaderChoice choice;
    chooseReader(file, path, choice);
    if (!choice.text) throw std::bad_alloc();
    return readChosen(choice, c, ota, options);
}

}  // namespace circuit
