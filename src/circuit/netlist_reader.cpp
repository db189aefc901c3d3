#include "circuit/netlist_reader.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "circuit/node_merging.hpp"
#include "circuit/read_failure.hpp"
#include "platform/cp437.hpp"
#include "platform/messages.hpp"
#include "platform/program_end.hpp"
#include "shell/number_parse.hpp"
#include "shell/number_text.hpp"
#include "platform/messages.hpp"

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
    int line = 1;          // of the next character
    std::string lineText = {};  // the current line up to the next character
    // The line an error is to name (0: the current one), kept when the reading passes it.
    int blamed = 0;
    std::string blamedText = {};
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
            if (std::ferror(file)) {
                ended = true;  // the error's own line is then read no further
                failRun(codeReadError);
            }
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
        if (c == '\n') {
            if (line == blamed) blamedText = lineText;
            ++line;
            lineText.clear();
        } else if (c != '\r' && c != endOfText && lineText.size() < shownLine) {
            lineText += static_cast<char>(c);
        }
        return c;
    }

    // The current line whole, for an error that stops the reading here.
    std::string restOfLine() {
        while (peek() != endOfText && peek() != '\r' && lineText.size() < shownLine) get();
        return lineText;
    }

    static constexpr std::size_t shownLine = 200;
};

// The line and text an error that names none is given: a fault in a number is where
// the reading stands, a condition the reader tests is the element's own line (its name
// may have taken a line end into it, its merges come after its line end).
void place(ReadError& error, NetlistText& t) {
    if (error.line != 0) return;
    error.line = error.code != 1 || t.blamed == 0 ? t.line : t.blamed;
    error.text = error.line == t.line ? t.restOfLine() : t.blamedText;
}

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
        if (run.size() == longestNumber) failRun(platform::codeBadNumber);
        run += static_cast<char>(t.get());
    }
    return run;
}

// Decimal with an optional sign, in the 16-bit range of the netlist's integers.
int readInteger(NetlistText& t) {
    std::string run = numberRun(t);
    if (run.empty()) return 0;
    std::optional<int> value = shell::parseInteger(run);
    if (!value) failRun(platform::codeBadNumber);
    return *value;
}

// Sign, digits with an optional point and fraction (at least one digit in all), an
// optional exponent of E or e and a signed integer, as the prompts take them; a value
// too small for the real type reads as the nearest one.
Real realOf(const std::string& run) {
    if (run.empty()) return 0;
    bool overflowed = false;
    std::optional<Real> value = shell::parseReal(run, nullptr, &overflowed);
    if (!value) failRun(overflowed ? platform::codeFloatOverflow : platform::codeBadNumber);
    return *value;
}

Real readReal(NetlistText& t) { return realOf(numberRun(t)); }

// A run of text after the values: read whole, its first characters kept.
std::string wordRun(NetlistText& t) {
    std::string run;
    while (t.peek() != endOfText && t.peek() > ' ') {
        const int c = t.get();
        if (run.size() < 64) run += static_cast<char>(c);
    }
    return run;
}

// The kinds with input noise densities of their own: the op amps, the VCVS and the
// transistors, whose noise a netlist gives as en= (V/√Hz, in series with the input) and
// in= (A/√Hz, at the input).
bool takesNoiseOptions(Kind kind) {
    return kind == Kind::A || kind == Kind::O || kind == Kind::E || kind == Kind::Q || kind == Kind::M;
}

// en=value or in=value (either case) into the record; false for any other run.
bool noiseOption(ElementRecord& e, const std::string& run) {
    if (run.size() < 3 || run[2] != '=') return false;
    const char a = static_cast<char>(run[0] | 0x20), b = static_cast<char>(run[1] | 0x20);
    if (!((a == 'e' || a == 'i') && b == 'n')) return false;
    const std::string number = run.substr(3);
    if (number.empty()) failRun(platform::codeBadNumber);
    const Real v = realOf(number);
    if (!(v >= 0)) failRead(_("Densidade de ruído negativa"));
    (a == 'e' ? e.voltageNoise : e.currentNoise) = v;
    return true;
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

std::string bracketed(int n) { return "[" + std::to_string(n) + "]"; }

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
void readElement(NetlistText& t, Circuit& c, const OtaParameters& ota, ReadResult& result) {
    Listing& out = result.listing;
    ElementRecord& e = c.elements[c.elementCount];
    // A fresh slot: nothing an earlier netlist left there can reach the stamps.
    e = ElementRecord{};
    e.name = readName(t);
    if (out.on) out.highlight("[" + e.name + "]: ");

    std::optional<Kind> kind = e.name.empty() ? std::nullopt : kindOfLetter(e.name[0]);
    if (!kind) failRead(_("Elemento desconhecido"));
    e.kind = *kind;
    const CatalogueEntry& entry = entryOf(*kind);

    for (int k = 1; k <= entry.terminalCount; ++k) {
        int n = readInteger(t);
        // Every index must name a node of this circuit: anything else would reach map
        // entries of extra variables or lie outside the maps.
        if (n < 0 || n > c.nodeCount)
            failRead(platform::fill(_("Nó %1 fora do circuito no elemento [%2]"), {bracketed(n), e.name}), t.line,
                     t.restOfLine());
        e.node[k] = n;
    }

    // Values only on the element's own line, then the noise options of the kinds that
    // take them (the first option ends the values); other text after the values is
    // passed over, as it always was.
    int valuesGiven = 0;
    bool optionsBegun = false;
    for (;;) {
        while (isSeparator(t.peek()) && t.peek() != '\r') t.get();
        if (t.peek() == '\r' || t.peek() == endOfText) break;
        const bool valueDue = !optionsBegun && valuesGiven < entry.parameterCount;
        if (!takesNoiseOptions(e.kind)) {
            if (!valueDue) break;
            e.value[++valuesGiven] = readReal(t);
        } else if (valueDue) {
            const std::string run = numberRun(t);
            if (noiseOption(e, run)) optionsBegun = true;
            else e.value[++valuesGiven] = realOf(run);
        } else if (noiseOption(e, wordRun(t))) {
            optionsBegun = true;
        }
    }
    skipRestOfLine(t);
    giveDefaults(e, entry, valuesGiven, ota);
    // A value left off that reads as 0 is where a division by zero comes from later (a
    // source of 0 divides nothing).
    if (result.divisionWhere.line == 0 && e.kind != Kind::V && e.kind != Kind::I)
        for (int k = valuesGiven + 1; k <= entry.parameterCount; ++k)
            if (e.value[k] == 0) {
                result.divisionWhere.line = t.blamed;
                result.divisionWhere.text = t.line == t.blamed ? t.lineText : t.blamedText;
                break;
            }

    applyKindMerges(c, e);
    if (!out.on) return;  // the listing's numbers take longer to write than the line to read
    if (entry.listsControlCurrent) out.highlight(bracketed(e.node[5]) + "(jctrl) ");

    for (int k = 1; k <= entry.terminalCount; ++k)
        out.highlight(bracketed(e.node[k]) + "(" + entry.terminalName[k] + ") ");
    for (int k = 1; k <= entry.parameterCount; ++k)
        out.plain(std::string(entry.parameterName[k]) + ":" + shell::numberText(e.value[k]) + " ");
    if (e.voltageNoise > 0) out.plain("en:" + shell::numberText(e.voltageNoise) + " ");
    if (e.currentNoise > 0) out.plain("in:" + shell::numberText(e.currentNoise) + " ");
    out.lineEnd();
}

}  // namespace

ReadResult readNetlist(std::FILE* file, Circuit& c, const OtaParameters& ota, const ReadOptions& options) {
    NetlistText t{file};
    ReadResult result;
    Listing& out = result.listing;
    out.on = options.listing;
    bool atEnd = false;  // past the last element: an error then is the circuit's as a whole
    t.blamed = 1;
    try {
        c.nodeNames.clear();
        c.nodeNamesWritten.clear();
        c.deckSweep = {};
        c.bounded = true;
        c.elements.resize(maxElements + 1);
        c.nodeCount = readInteger(t);
        skipRestOfLine(t);
        c.extendedNodeCount = c.nodeCount;
        c.variableCount = c.nodeCount;
        resetMaps(c);
        listNodeCount(c, out);

        c.elementCount = 1;
        for (;;) {
            t.blamed = t.line;
            if (c.elementCount > maxElements)
                failRead(std::string(_("O máximo número de elementos efetivos é ")) + bracketed(maxElements));
            readElement(t, c, ota, result);
            ++c.elementCount;
            out.page(c.elementCount);
            while (t.peek() == ' ' || t.peek() == '\t' || t.peek() == '\r' || t.peek() == '\n') t.get();
            if (t.peek() == endOfText) break;
        }
        --c.elementCount;
        atEnd = true;
        finishListing(c, out);
    } catch (ReadFailure& failure) {
        if (!atEnd) place(failure.error, t);
        result.error = std::move(failure.error);
        result.error->file = options.fileName;
    }
    result.divisionWhere.file = options.fileName;
    return result;
}

void listNodeCount(const Circuit& c, Listing& out) {
    out.highlight("\n");
    out.highlightLine(std::string(_("Número de nós: ")) + bracketed(c.nodeCount));
    if (c.bounded && c.extendedNodeCount > maxNodeIndex) stopAtIndexLimit();
    if (c.nodeCount < 0) failRead(std::string(_("Número de nós negativo: ")) + bracketed(c.nodeCount));
    out.highlightLine(_("\n[Descriçäo do circuito:]\n"));
}

void finishListing(const Circuit& c, Listing& out) {
    out.highlight("\n");
    out.highlightLine(std::string(_("Número de elementos efetivos: ")) + bracketed(c.elementCount));
    out.highlightLine(std::string(_("Número de variáveis independentes: ")) + bracketed(c.variableCount));
    if (c.bounded && c.variableCount > maxVariables)
        failRead(std::string(_("O máximo de variáveis é ")) + bracketed(maxVariables));
}

}  // namespace circuit
