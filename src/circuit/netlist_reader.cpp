#include "circuit/netlist_reader.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "circuit/node_merging.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "shell/number_parse.hpp"
#include "shell/number_text.hpp"
#include "shell/runtime_report.hpp"
#include "shell/services.hpp"

namespace circuit {
namespace {

constexpr int endOfText = -1;
constexpr int codeReadError = 100;

// The netlist as the reader sees it: a stream of characters that ends at a character
// 26 or at the physical end, in which every line end reads as CR LF.  Editors here end
// lines in LF alone, and some in CR alone; folding all three forms into one keeps a
// value from being read across a bare line end into the next element's line.
struct NetlistText {
    std::FILE* file;
    bool ended = false;
    bool lineFeedDue = false;
    int heldRaw = -2;  // a raw character read ahead after a CR; -2: none
    int next = 0;
    bool nextKnown = false;

    int rawGet() {
        if (heldRaw != -2) {
            int c = heldRaw;
            heldRaw = -2;
            return c;
        }
        int c = std::fgetc(file);
        if (c == EOF) {
            if (std::ferror(file)) shell::runtimeError(codeReadError);
            return endOfText;
        }
        return c == 26 ? endOfText : c;
    }

    int decode() {
        if (ended) return endOfText;
        if (lineFeedDue) {
            lineFeedDue = false;
            return '\n';
        }
        int c = rawGet();
        if (c == endOfText) {
            ended = true;
        } else if (c == '\r') {
            int d = rawGet();
            if (d != '\n') heldRaw = d;
            lineFeedDue = true;
        } else if (c == '\n') {
            c = '\r';
            lineFeedDue = true;
        }
        return c;
    }

    int peek() {
        if (!nextKnown) {
            next = decode();
            nextKnown = true;
        }
        return next;
    }

    int get() {
        int c = peek();
        nextKnown = false;
        return c;
    }
};

bool isSeparator(int c) { return c != endOfText && c <= ' '; }

// No real of the 80-bit range needs more characters, its every digit written out; a
// longer run is no number, and only this much of it is kept, so that a file of one
// endless word cannot take memory in proportion to its size.
constexpr std::size_t longestNumber = 8192;

// A number is a run of characters above 32; the separators before it are skipped.  An
// empty run means the text ended, and the number then reads as 0.  A run longer than
// longestNumber is a malformed number.
std::string numberRun(NetlistText& t) {
    while (isSeparator(t.peek())) t.get();
    std::string run;
    while (t.peek() != endOfText && t.peek() > ' ') {
        if (run.size() == longestNumber) shell::runtimeError(platform::codeBadNumber);
        run += static_cast<char>(t.get());
    }
    return run;
}

// Decimal with an optional sign, in the 16-bit range of the netlist's integers.
int readInteger(NetlistText& t) {
    std::string run = numberRun(t);
    if (run.empty()) return 0;
    std::optional<int> value = shell::parseInteger(run);
    if (!value) shell::runtimeError(platform::codeBadNumber);
    return *value;
}

// Sign, digits with an optional point and fraction (at least one digit in all), an
// optional exponent of E or e and a signed integer, as the prompts take them; a value
// too small for the real type reads as the nearest one.
Real readReal(NetlistText& t) {
    std::string run = numberRun(t);
    if (run.empty()) return 0;
    bool overflowed = false;
    std::optional<Real> value = shell::parseReal(run, nullptr, &overflowed);
    if (!value) shell::runtimeError(overflowed ? platform::codeFloatOverflow : platform::codeBadNumber);
    return *value;
}

void skipRestOfLine(NetlistText& t) {
    int c;
    do c = t.get();
    while (c != endOfText && c != '\r');
    if (t.peek() == '\n') t.get();
}

// Up to 5 characters, ended by a blank, which is consumed.  Anything else, a tab or a
// line end included, belongs to the name; a 6th character is left for the node indices.
std::string readName(NetlistText& t) {
    std::string name;
    while (name.size() < 5 && t.peek() != endOfText) {
        int c = t.get();
        if (c == ' ') break;
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        name += static_cast<char>(c);
    }
    return name;
}

struct Listing {
    bool on;
    void highlight(std::string_view s) const { if (on) shell::highlightWrite(s); }
    void highlightLine(std::string_view s) const { if (on) shell::highlightLine(s); }
    void plain(std::string_view s) const { if (on) shell::plainWrite(s); }
    void lineEnd() const { if (on) shell::lineEnd(); }
};

std::string bracketed(int n) { return "[" + shell::intToText(n) + "]"; }

// The values the line left off, from the catalogue (an OTA's pole and zero from the
// OTA defaults of the moment).
void giveDefaults(ElementRecord& e, const CatalogueEntry& entry, int valuesGiven, const OtaParameters& ota) {
    auto& v = e.value;
    for (int k = valuesGiven + 1; k <= entry.parameterCount; ++k) v[k] = entry.parameterDefault[k];
    if (entry.otaPoleZeroDefaults) {
        if (valuesGiven < 2) v[2] = ota.defaultWp;
        if (valuesGiven < 3) v[3] = ota.defaultWz;
    }
}

// One element line into slot c.elementCount, merges applied, listed as understood.
void readElement(NetlistText& t, Circuit& c, const OtaParameters& ota, const Listing& out) {
    ElementRecord& e = c.elements[c.elementCount];
    // A fresh slot: nothing an earlier netlist left there can reach the stamps.
    e = ElementRecord{};
    e.name = readName(t);
    if (out.on) out.highlight("[" + e.name + "]: ");

    std::optional<Kind> kind = e.name.empty() ? std::nullopt : kindOfLetter(e.name[0]);
    if (!kind) shell::errorStop("Elemento desconhecido");
    e.kind = *kind;
    const CatalogueEntry& entry = entryOf(*kind);

    for (int k = 1; k <= entry.terminalCount; ++k) {
        int n = readInteger(t);
        // Every index must name a node of this circuit: anything else would reach map
        // entries of extra variables or lie outside the maps.
        if (n < 0 || n > c.nodeCount)
            shell::errorStop(std::string("Nó "_cp) + bracketed(n) + " fora do circuito no elemento [" + e.name + "]");
        e.node[k] = static_cast<std::uint8_t>(n);
    }

    // Values only on the element's own line.
    int valuesGiven = 0;
    for (int k = 1; k <= entry.parameterCount; ++k) {
        while (isSeparator(t.peek()) && t.peek() != '\r') t.get();
        if (t.peek() == '\r' || t.peek() == endOfText) break;
        e.value[k] = readReal(t);
        ++valuesGiven;
    }
    skipRestOfLine(t);
    giveDefaults(e, entry, valuesGiven, ota);

    applyKindMerges(c, e);
    if (!out.on) return;  // the listing's numbers take longer to write than the line to read
    if (entry.listsControlCurrent) out.highlight(bracketed(e.node[5]) + "(jctrl) ");

    for (int k = 1; k <= entry.terminalCount; ++k)
        out.highlight(bracketed(e.node[k]) + "(" + entry.terminalName[k] + ") ");
    for (int k = 1; k <= entry.parameterCount; ++k)
        out.plain(std::string(entry.parameterName[k]) + ":" + shell::numberText(e.value[k]) + " ");
    out.lineEnd();
}

}  // namespace

void readNetlist(std::FILE* file, Circuit& c, const OtaParameters& ota, const ReadOptions& options) {
    NetlistText t{file};
    const Listing out{options.listing};

    c.nodeNames.clear();
    c.nodeNamesWritten.clear();
    c.deckSweep = {};
    c.nodeCount = readInteger(t);
    skipRestOfLine(t);
    c.extendedNodeCount = c.nodeCount;
    c.variableCount = c.nodeCount;
    resetMaps(c);
    listNodeCount(c, options.listing);

    c.elementCount = 1;
    for (;;) {
        if (c.elementCount > maxElements)
            shell::errorStop(std::string("O máximo número de elementos efetivos é "_cp) + bracketed(maxElements));
        readElement(t, c, ota, out);
        ++c.elementCount;
        if (options.listing) shell::pagingPrompt(c.elementCount);
        while (t.peek() == ' ' || t.peek() == '\t' || t.peek() == '\r' || t.peek() == '\n') t.get();
        if (t.peek() == endOfText) break;
    }
    --c.elementCount;
    finishListing(c, options.listing);
}

void listNodeCount(const Circuit& c, bool listing) {
    const Listing out{listing};
    out.highlight("\n");
    out.highlightLine(std::string("Número de nós: "_cp) + bracketed(c.nodeCount));
    if (c.extendedNodeCount > maxNodeIndex) stopAtIndexLimit();
    if (c.nodeCount < 0) shell::errorStop(std::string("Número de nós negativo: "_cp) + bracketed(c.nodeCount));
    out.highlightLine("\n[Descriçäo do circuito:]\n"_cp);
}

void finishListing(const Circuit& c, bool listing) {
    const Listing out{listing};
    out.highlight("\n");
    out.highlightLine(std::string("Número de elementos efetivos: "_cp) + bracketed(c.elementCount));
    out.highlightLine(std::string("Número de variáveis independentes: "_cp) + bracketed(c.variableCount));
    if (c.variableCount > maxVariables)
        shell::errorStop(std::string("O máximo de variáveis é "_cp) + bracketed(maxVariables));
}

}  // namespace circuit
