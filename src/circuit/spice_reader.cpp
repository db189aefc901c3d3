#include "circuit/spice_reader.hpp"

#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "circuit/node_merging.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/runtime_report.hpp"
#include "shell/services.hpp"

// A SPICE deck is read in three steps: its lines become cards (comments gone,
// continuations joined, .control blocks passed over); the cards are expanded into one
// flat list of elements, subcircuit calls replaced by their bodies with their
// parameters; the flat list becomes element records, with K, F and H resolved against
// the inductors and sources they name.  Nothing is skipped in silence.
namespace circuit {
namespace {

constexpr int codeReadError = 100;
constexpr std::size_t longestLine = 65536;  // one logical line, continuations included
constexpr std::size_t mostCards = 20000;
constexpr int deepestNesting = 10;          // subcircuit calls, and definitions inside definitions
constexpr int mostFlatElements = 3 * maxElements;  // two inductors and their K make one record
constexpr int deepestExpression = 100;
// Cards visited while expanding: a deck of many lines called many times is stopped
// rather than left to run on.
constexpr long mostVisits = 1000000;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// A deck's text as the console shows it: CP437, what CP437 lacks and control bytes as "?".
std::string shown(std::string_view raw) {
    std::string s = cp437::fromUtf8(raw, '?');
    for (char& ch : s)
        if (static_cast<unsigned char>(ch) < 32) ch = '?';
    return s;
}

// Inside a highlighted message a "[" or "]" of the deck would switch colours.
std::string quoted(std::string_view raw) {
    std::string s = shown(raw);
    for (char& ch : s) {
        if (ch == '[') ch = '(';
        if (ch == ']') ch = ')';
    }
    return s;
}

std::string named(std::string_view raw) { return "[" + quoted(raw) + "]"; }

struct Card {
    int line;
    std::string text;
};

[[noreturn]] void stopAt(const Card& card, std::string_view reason) {
    std::string text = quoted(card.text);
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    shell::errorStop("Linha [" + shell::intToText(card.line) + "]: " + std::string(reason) + ": " + text);
}

// ---------------------------------------------------------------------------------
// Lines into cards.

struct Deck {
    std::string title;
    std::vector<Card> cards;
    bool controlPassed = false;
};

// One physical line without its end (LF, CR LF or CR); false at the end of the text.
bool physicalLine(std::FILE* f, std::string& out, int number) {
    out.clear();
    int c = std::getc(f);
    if (c == EOF) {
        if (std::ferror(f)) shell::runtimeError(codeReadError);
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
    if (std::ferror(f)) shell::runtimeError(codeReadError);
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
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

std::string firstWord(std::string_view s) {
    std::size_t end = 0;
    while (end < s.size() && static_cast<unsigned char>(s[end]) > ' ') ++end;
    return lower(s.substr(0, end));
}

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

// ---------------------------------------------------------------------------------
// Cards into fields.

struct Token {
    std::string text;
    bool expression = false;  // the inside of {...} or '...'
};

struct Fields {
    std::vector<Token> positional;                      // the card's name first
    std::vector<std::pair<std::string, Token>> keyed;   // name=value, names in lower case
};

bool separator(char ch) { return static_cast<unsigned char>(ch) <= ' ' || ch == ','; }

// Fields are separated by blanks and commas; "=" pairs a name with a value; parentheses
// only group (a transient function's arguments, a model's parameters) and are dropped.
Fields fieldsOf(const Card& card) {
    std::vector<Token> tokens;
    const std::string& s = card.text;
    std::size_t i = 0;
    while (i < s.size()) {
        char ch = s[i];
        if (separator(ch) || ch == '(' || ch == ')') {
            ++i;
        } else if (ch == '=') {
            tokens.push_back({"="});
            ++i;
        } else if (ch == '{') {
            int depth = 0;
            std::size_t j = i;
            for (; j < s.size(); ++j) {
                if (s[j] == '{') ++depth;
                if (s[j] == '}' && --depth == 0) break;
            }
            if (j == s.size()) stopAt(card, "'{' sem '}'");
            tokens.push_back({s.substr(i + 1, j - i - 1), true});
            i = j + 1;
        } else if (ch == '\'') {
            std::size_t j = s.find('\'', i + 1);
            if (j == std::string::npos) stopAt(card, "aspa sem par");
            tokens.push_back({s.substr(i + 1, j - i - 1), true});
            i = j + 1;
        } else {
            std::size_t j = i;
            while (j < s.size() && !separator(s[j]) && s[j] != '=' && s[j] != '(' && s[j] != ')' && s[j] != '{' &&
                   s[j] != '\'')
                ++j;
            tokens.push_back({s.substr(i, j - i)});
            i = j;
        }
    }
    Fields f;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].text == "=" && !tokens[k].expression) stopAt(card, "'=' sem nome antes");
        if (k + 1 < tokens.size() && tokens[k + 1].text == "=" && !tokens[k + 1].expression && !tokens[k].expression) {
            if (k + 2 >= tokens.size()) stopAt(card, "falta o valor de " + named(tokens[k].text));
            f.keyed.emplace_back(lower(tokens[k].text), tokens[k + 2]);
            k += 2;
        } else if (lower(tokens[k].text) != "params:" || tokens[k].expression) {
            f.positional.push_back(tokens[k]);
        }
    }
    return f;
}

// ---------------------------------------------------------------------------------
// Numbers and expressions.

struct Notes {
    std::vector<std::string> lines;
    int lastWarned = 0;
    void milliWarning(const Card& card, std::string_view number) {
        if (card.line == lastWarned) return;  // once per line, however often it is expanded
        lastWarned = card.line;
        lines.push_back("[*] Linha " + shell::intToText(card.line) + ": " + quoted(number) +
                        std::string(" é mili no SPICE (mega é MEG)"_cp));
    }
};

bool unitLetter(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80; }

// The byte forms of the micro sign: UTF-8 µ and μ, Latin-1 and CP437.
std::size_t microLength(std::string_view s) {
    for (std::string_view micro : {"\xC2\xB5", "\xCE\xBC", "\xB5", "\xE6"})
        if (s.substr(0, micro.size()) == micro) return micro.size();
    return 0;
}

// A number with an optional scale factor and unit letters after it (10kOhm, 4.7uF, 1e3,
// 2mil).  The scale goes into the exponent, so that "4.7u" is the same real as 4.7e-6.
// capitalM tells of a scale written "M", which SPICE reads as milli.
std::optional<Real> spiceNumber(std::string_view s, bool* capitalM = nullptr) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    std::string mantissa(s.substr(0, i));
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = j < s.size() && s[j] == '-';
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            for (; j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])); ++j)
                if (exponent < 100000) exponent = exponent * 10 + (s[j] - '0');
            if (negative) exponent = -exponent;
            i = j;
        }
    }
    std::string_view rest = s.substr(i);
    std::string low = lower(rest.substr(0, 3));
    long scale = 0;
    Real factor = 1;
    if (low == "meg") scale = 6, rest.remove_prefix(3);
    else if (low == "mil") factor = 25.4e-6L, rest.remove_prefix(3);
    else if (std::size_t m = microLength(rest)) scale = -6, rest.remove_prefix(m);
    else if (!rest.empty()) {
        switch (std::tolower(static_cast<unsigned char>(rest[0]))) {
            case 't': scale = 12; break;
            case 'g': scale = 9; break;
            case 'k': scale = 3; break;
            case 'm': scale = -3; break;
            case 'u': scale = -6; break;
            case 'n': scale = -9; break;
            case 'p': scale = -12; break;
            case 'f': scale = -15; break;
            default: break;
        }
        if (scale != 0) {
            if (capitalM && rest[0] == 'M') *capitalM = true;
            rest.remove_prefix(1);
        }
    }
    for (char ch : rest)
        if (!unitLetter(ch)) return std::nullopt;
    std::optional<Real> value = shell::parseReal(mantissa + "e" + std::to_string(exponent + scale));
    if (!value) return std::nullopt;
    return *value * factor;
}

struct Scope {
    const Scope* parent = nullptr;
    std::unordered_map<std::string, Real> values;  // lower-case names
    const Real* find(const std::string& name) const {
        for (const Scope* s = this; s; s = s->parent)
            if (auto it = s->values.find(name); it != s->values.end()) return &it->second;
        return nullptr;
    }
};

// + - * / and parentheses over numbers and parameter names, by recursive descent with
// its depth bounded.
struct Expression {
    std::string_view s;
    const Scope& scope;
    const Card& card;
    Notes& notes;
    std::size_t i = 0;
    int depth = 0;

    void blanks() {
        while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    }
    [[noreturn]] void fail(std::string_view why) { stopAt(card, std::string(why) + " em {" + quoted(s) + "}"); }
    Real checked(Real v) {
        if (!std::isfinite(v)) fail("valor fora do alcance");
        return v;
    }
    Real whole() {
        Real v = sum();
        blanks();
        if (i != s.size()) fail("sobra " + named(s.substr(i)));
        return v;
    }
    // Operands joined left to right by the operators of one precedence level.
    Real level(std::string_view operators, Real (Expression::*operand)()) {
        Real v = (this->*operand)();
        for (;;) {
            blanks();
            if (i == s.size() || operators.find(s[i]) == std::string_view::npos) return v;
            char op = s[i++];
            Real w = (this->*operand)();
            if (op == '/' && w == 0) fail(std::string("divisäo por zero"_cp));
            v = checked(op == '+' ? v + w : op == '-' ? v - w : op == '*' ? v * w : v / w);
        }
    }
    Real sum() { return level("+-", &Expression::product); }
    Real product() { return level("*/", &Expression::unary); }
    Real unary() {
        blanks();
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            char op = s[i++];
            if (++depth > deepestExpression) fail("expressäo funda demais"_cp);
            Real v = unary();
            --depth;
            return op == '-' ? -v : v;
        }
        return primary();
    }
    Real primary() {
        blanks();
        if (i == s.size()) fail(std::string("falta um valor"));
        char ch = s[i];
        if (ch == '(') {
            ++i;
            if (++depth > deepestExpression) fail("expressäo funda demais"_cp);
            Real v = sum();
            --depth;
            blanks();
            if (i == s.size() || s[i] != ')') fail("falta ')'");
            ++i;
            return v;
        }
        if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.') {
            std::size_t start = i;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            if (i + 1 < s.size() && (s[i] == 'e' || s[i] == 'E') &&
                (std::isdigit(static_cast<unsigned char>(s[i + 1])) ||
                 ((s[i + 1] == '+' || s[i + 1] == '-') && i + 2 < s.size() &&
                  std::isdigit(static_cast<unsigned char>(s[i + 2])))))
                for (i += 2; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));) ++i;
            while (i < s.size() && unitLetter(s[i])) ++i;
            std::string_view text = s.substr(start, i - start);
            bool capitalM = false;
            std::optional<Real> v = spiceNumber(text, &capitalM);
            if (!v) fail(std::string("número malformado "_cp) + named(text));
            if (capitalM) notes.milliWarning(card, text);
            return checked(*v);
        }
        if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
            std::size_t start = i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '!' ||
                                    s[i] == '#' || s[i] == '$' || s[i] == '%'))
                ++i;
            std::string name(s.substr(start, i - start));
            blanks();
            if (i < s.size() && s[i] == '(') fail(std::string("funçäo "_cp) + named(name) + std::string(" näo lida"_cp));
            const Real* v = scope.find(lower(name));
            if (!v) fail(std::string("parâmetro desconhecido "_cp) + named(name));
            return *v;
        }
        fail("caractere inesperado " + named(s.substr(i, 1)));
    }
};

Real valueOf(const Token& t, const Scope& scope, const Card& card, Notes& notes) {
    if (!t.expression) {
        bool capitalM = false;
        if (std::optional<Real> v = spiceNumber(t.text, &capitalM)) {
            if (capitalM) notes.milliWarning(card, t.text);
            return *v;
        }
    }
    return Expression{t.text, scope, card, notes}.whole();
}

bool looksLikeValue(const Token& t) { return t.expression || spiceNumber(t.text).has_value(); }

// ---------------------------------------------------------------------------------
// Subcircuit definitions.

struct Definition {
    std::string name;            // lower case; empty for the deck itself
    const Card* card = nullptr;  // the .subckt line
    std::vector<std::string> ports;
    std::vector<std::pair<std::string, Token>> defaults;
    std::vector<const Card*> body;
    std::unordered_map<std::string, std::unique_ptr<Definition>> children;
    const Definition* parent = nullptr;

    const Definition* find(const std::string& wanted) const {
        for (const Definition* d = this; d; d = d->parent)
            if (auto it = d->children.find(wanted); it != d->children.end()) return it->second.get();
        return nullptr;
    }
};

void gatherDefinitions(const std::vector<Card>& cards, Definition& top) {
    std::vector<Definition*> open{&top};
    for (const Card& card : cards) {
        std::string word = firstWord(card.text);
        if (word == ".subckt") {
            Fields f = fieldsOf(card);
            if (f.positional.size() < 2) stopAt(card, "falta o nome do subcircuito");
            if (static_cast<int>(open.size()) > deepestNesting) stopAt(card, "subcircuitos aninhados demais");
            auto d = std::make_unique<Definition>();
            d->name = lower(f.positional[1].text);
            d->card = &card;
            for (std::size_t k = 2; k < f.positional.size(); ++k) {
                // A name twice would join the second terminal to nothing inside.
                for (const std::string& port : d->ports)
                    if (lower(port) == lower(f.positional[k].text))
                        stopAt(card, "terminal " + named(port) + " repetido");
                d->ports.push_back(f.positional[k].text);
            }
            d->defaults = f.keyed;
            d->parent = open.back();
            Definition* made = d.get();
            if (!open.back()->children.emplace(made->name, std::move(d)).second)
                stopAt(card, "subcircuito definido duas vezes");
            open.push_back(made);
        } else if (word == ".ends") {
            if (open.size() == 1) stopAt(card, ".ends sem .subckt");
            Fields f = fieldsOf(card);
            if (f.positional.size() < 2) {
                open.resize(1);  // an .ends without a name closes every open definition
                continue;
            }
            std::string name = lower(f.positional[1].text);
            while (open.size() > 1 && open.back()->name != name) open.pop_back();
            if (open.size() == 1) stopAt(card, ".ends de um subcircuito que näo está aberto"_cp);
            open.pop_back();
        } else {
            open.back()->body.push_back(&card);
        }
    }
    if (open.size() > 1) stopAt(*open.back()->card, "falta o .ends");
}

// ---------------------------------------------------------------------------------
// Expansion into a flat list.

struct NodeTable {
    std::unordered_map<std::string, int> ids;  // lower-case name
    std::vector<std::string> names{"0"};    // as the console shows them (CP437, brackets as parentheses)
    std::vector<std::string> written{"0"};  // the deck's own bytes, which tell apart names the console shows alike

    int add(const std::string& name) {
        ids.emplace(lower(name), static_cast<int>(names.size()));
        names.push_back(quoted(name));
        written.push_back(name);
        if (static_cast<int>(names.size()) > maxNodeIndex + 1) stopAtIndexLimit();
        return static_cast<int>(names.size()) - 1;
    }
    int id(const std::string& name) {
        if (auto it = ids.find(lower(name)); it != ids.end()) return it->second;
        return add(name);
    }
    // A node the conversion makes: in angle brackets, which no deck node of ngspice
    // holds, and kept apart from any that does.
    int internal(const std::string& base) {
        std::string name = "<" + base + ">";
        while (ids.count(lower(name))) name += "'";
        return add(name);
    }
};

struct Flat {
    const Card* card;
    char letter;        // the SPICE element letter, upper case
    std::string name;   // upper case, the path of subcircuit calls in front
    std::array<int, 4> node{};
    std::array<Real, 5> value{};  // [1..] in the catalogue order of the kind it becomes
    std::string ref[2];           // F, H: the controlling source; K: the two inductors
    std::string note;             // X: the subcircuit
};

struct Model {
    const Card* card;
    Real r = 0, c = 0, length = 0;
    bool lengthGiven = false;
};

struct Frame {
    const Frame* caller = nullptr;
    const Definition* definition = nullptr;
    std::string prefix;  // "X1." inside X1, as written
    const std::vector<int>* ports = nullptr;
    Scope scope;
    std::unordered_map<std::string, const Card*> models;

    const Card* model(const std::string& name) const {
        for (const Frame* f = this; f; f = f->caller)
            if (auto it = f->models.find(name); it != f->models.end()) return it->second;
        return nullptr;
    }
};

bool isGround(const std::string& name) {
    std::string low = lower(name);
    return low == "0" || low == "gnd";
}

struct Expansion {
    NodeTable nodes;
    std::vector<Flat> flats;
    Notes notes;
    DeckSweep sweep;
    bool optionsPassed = false;
    std::string title;
    long visits = 0;

    int node(const Frame& frame, const std::string& name) {
        if (isGround(name)) return 0;
        if (frame.definition->parent) {
            const auto& ports = frame.definition->ports;
            for (std::size_t k = 0; k < ports.size(); ++k)
                if (lower(ports[k]) == lower(name)) return (*frame.ports)[k];
        }
        return nodes.id(frame.prefix + name);
    }

    Flat& newFlat(const Card& card, const Frame& frame, const Fields& f) {
        if (static_cast<int>(flats.size()) == mostFlatElements)
            stopAt(card, std::string("O máximo número de elementos efetivos é "_cp) + "[" +
                             shell::intToText(maxElements) + "]");
        Flat& e = flats.emplace_back();
        e.card = &card;
        e.name = upper(frame.prefix + f.positional[0].text);
        e.letter = e.name.empty() ? 0 : e.name[frame.prefix.size()];
        return e;
    }

    void needFields(const Card& card, const Fields& f, std::size_t count, std::string_view what) {
        if (f.positional.size() < count) stopAt(card, "falta " + std::string(what));
    }

    void nodesOf(Flat& e, const Frame& frame, const Fields& f, int count) {
        for (int k = 0; k < count; ++k) e.node[k] = node(frame, f.positional[1 + k].text);
    }

    [[noreturn]] void unknownKey(const Card& card, const std::string& key) {
        stopAt(card, std::string("parâmetro "_cp) + named(key) + std::string(" näo lido"_cp));
    }

    // A .model line is checked where it stands, and read again for every line that
    // uses it, in the parameters of that place.
    Model model(const Card& card, const Frame& frame) {
        Fields f = fieldsOf(card);
        needFields(card, f, 3, "o tipo do modelo");
        std::string type = lower(f.positional[2].text);
        if (type != "ltra")
            stopAt(card, std::string("modelo ") + named(f.positional[2].text) +
                             std::string(" näo lido (só a linha RC, tipo LTRA)"_cp));
        Model m{&card};
        Real l = 0, g = 0;
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "r") m.r = v;
            else if (key == "c") m.c = v;
            else if (key == "l") l = v;
            else if (key == "g") g = v;
            else if (key == "len") m.length = v, m.lengthGiven = true;
            // Controls of the transient convolution, which an AC analysis never reads.
            else if (key != "rel" && key != "abs" && key != "compactrel" && key != "compactabs") unknownKey(card, key);
        }
        for (std::size_t k = 3; k < f.positional.size(); ++k) {
            std::string flag = lower(f.positional[k].text);
            if (flag != "nosteplimit" && flag != "nocontrol" && flag != "lininterp" && flag != "mixedinterp" &&
                flag != "truncnr" && flag != "truncdontcut")
                unknownKey(card, flag);
        }
        if (l != 0 || g != 0) stopAt(card, "linha LTRA com L ou G näo lida (só a linha RC)"_cp);
        if (m.r <= 0 || m.c <= 0) stopAt(card, "a linha RC precisa de R e C positivos");
        if (!m.lengthGiven || m.length <= 0) stopAt(card, "falta LEN, o comprimento da linha");
        return m;
    }

    std::string modelName(const Card& card) {
        Fields f = fieldsOf(card);
        needFields(card, f, 2, "o nome do modelo");
        return lower(f.positional[1].text);
    }

    void param(const Card& card, Frame& frame) {
        Fields f = fieldsOf(card);
        if (f.positional.size() > 1) stopAt(card, "esperava nome=valor");
        for (const auto& [key, token] : f.keyed) frame.scope.values[key] = valueOf(token, frame.scope, card, notes);
    }

    void ac(const Card& card, const Frame& frame) {
        if (frame.definition->parent) stopAt(card, ".ac dentro de subcircuito");
        if (sweep.given) return;  // the first .ac sets the sweep
        Fields f = fieldsOf(card);
        needFields(card, f, 5, "dec, oct ou lin, os pontos e as duas freqüências"_cp);
        std::string type = lower(f.positional[1].text);
        Real points = valueOf(f.positional[2], frame.scope, card, notes);
        Real from = valueOf(f.positional[3], frame.scope, card, notes);
        Real to = valueOf(f.positional[4], frame.scope, card, notes);
        if (type != "dec" && type != "oct" && type != "lin") stopAt(card, "o tipo de .ac é dec, oct ou lin"_cp);
        if (points < 1 || points > 1e6) stopAt(card, "número de pontos inválido"_cp);
        // A frequency below 0 is the mirror of one above it: a sweep through 0 would show
        // each twice and a "peak" at 0.
        if (from < 0 || to < 0) stopAt(card, "freqüência abaixo de 0"_cp);
        if (!(to > from) || (type != "lin" && from <= 0)) stopAt(card, "freqüências inválidas"_cp);
        Real count = type == "lin"   ? std::floor(points)
                     : type == "dec" ? std::floor(points * std::log10(to / from) + 1e-9L) + 1
                                     : std::floor(points * std::log2(to / from) + 1e-9L) + 1;
        // The nearest segment count of the graph at or above the points asked for.
        int segments = static_cast<int>(std::min<Real>(640, std::ceil(count / 64) * 64));
        sweep = {true, type == "lin", from, to, std::max(segments, 64)};
    }

    // R, C, L: the value in the fourth field or as r=, c=, l=; m= puts m in parallel.
    void passive(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 3, "um dos nós"_cp);
        nodesOf(e, frame, f, 2);
        const char letter = e.letter;
        std::optional<Real> value, acValue;
        Real m = 1;
        if (f.positional.size() > 4)
            stopAt(card, std::string("modelo ") + named(f.positional[4].text) + std::string(" näo lido"_cp));
        if (f.positional.size() == 4) value = valueOf(f.positional[3], frame.scope, card, notes);
        const char* own = letter == 'R' ? "r" : letter == 'C' ? "c" : "l";
        const char* longName = letter == 'R' ? "resistance" : letter == 'C' ? "capacitance" : "inductance";
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == own || key == longName) value = v;
            else if (key == "m") m = v;
            else if (key == "ac" && letter == 'R') acValue = v;
            else if (key == "ic" && letter != 'R') {}  // an initial condition: the transient's alone
            else unknownKey(card, key);
        }
        if (acValue) value = acValue;  // the resistance of the AC analysis
        if (!value) stopAt(card, "falta o valor");
        if (m <= 0) stopAt(card, "m deve ser positivo");
        if (letter == 'R' && *value == 0) stopAt(card, "resistência nula"_cp);
        e.value[1] = letter == 'C' ? *value * m : *value / m;
    }

    // V and I: DC and transient values pass (they are no part of the small signal); AC
    // magnitude and phase in degrees make the complex value.
    void source(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 3, "um dos nós"_cp);
        nodesOf(e, frame, f, 2);
        Real magnitude = 0, phase = 0;
        const auto& p = f.positional;
        for (std::size_t k = 3; k < p.size(); ++k) {
            std::string word = p[k].expression ? "" : lower(p[k].text);
            if (word == "dc") {
                if (k + 1 < p.size() && looksLikeValue(p[k + 1])) ++k;
            } else if (word == "ac") {
                magnitude = 1;
                if (k + 1 < p.size() && looksLikeValue(p[k + 1])) magnitude = valueOf(p[++k], frame.scope, card, notes);
                if (k + 1 < p.size() && looksLikeValue(p[k + 1])) phase = valueOf(p[++k], frame.scope, card, notes);
            } else if (word == "sin" || word == "pulse" || word == "exp" || word == "pwl" || word == "sffm" ||
                       word == "am") {
                while (k + 1 < p.size() && looksLikeValue(p[k + 1])) ++k;
            } else if (k == 3 && looksLikeValue(p[k])) {
                valueOf(p[k], frame.scope, card, notes);  // the DC value, checked and left
            } else {
                unknownKey(card, p[k].text);
            }
        }
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "ac") magnitude = v;
            else if (key != "dc") unknownKey(card, key);
        }
        // Quarter turns exactly, so that AC 1 90 has no real part at all.
        Real turns = phase / 90;
        if (turns == std::floor(turns) && std::fabs(turns) < 1e15L) {
            long q = static_cast<long>(std::fmod(turns, 4.0L));
            if (q < 0) q += 4;
            const Real re[] = {1, 0, -1, 0}, im[] = {0, 1, 0, -1};
            e.value[1] = magnitude * re[q];
            e.value[2] = magnitude * im[q];
        } else {
            Real radians = phase * 3.14159265358979323846264338327950288L / 180;
            e.value[1] = magnitude * std::cos(radians);
            e.value[2] = magnitude * std::sin(radians);
        }
    }

    static bool nonlinearForm(const std::string& w) {
        return w == "poly" || w == "value" || w == "table" || w == "laplace" || w == "vol" || w == "cur";
    }

    // E and G: a linear gain between two pairs of nodes; m= multiplies G's output.
    void voltageControlled(const Card& card, const Frame& frame, const Fields& f) {
        for (std::size_t k = 1; k < f.positional.size() && !f.positional[k].expression; ++k)
            if (nonlinearForm(lower(f.positional[k].text))) stopAt(card, "fonte controlada näo linear näo lida"_cp);
        for (const auto& keyed : f.keyed)
            if (nonlinearForm(keyed.first)) stopAt(card, "fonte controlada näo linear näo lida"_cp);
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 5, "um dos nós"_cp);
        nodesOf(e, frame, f, 4);
        Real m = 1;
        std::optional<Real> gain;
        if (f.positional.size() == 6) gain = valueOf(f.positional[5], frame.scope, card, notes);
        if (f.positional.size() > 6) unknownKey(card, f.positional[6].text);
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "m" && e.letter == 'G') m = v;
            else if (key == "gain" && e.letter == 'E') gain = v;
            else unknownKey(card, key);
        }
        if (!gain) stopAt(card, "falta o ganho");
        e.value[1] = *gain * m;
        if (e.letter == 'G') e.value[2] = e.value[3] = 1;  // pole and zero together: a plain VCCS
    }

    // F and H: controlled by the current through a named voltage source.
    void currentControlled(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 5, "a fonte de controle e o ganho");
        if (f.positional.size() > 5) unknownKey(card, f.positional[5].text);
        nodesOf(e, frame, f, 2);
        e.ref[0] = upper(frame.prefix + f.positional[3].text);
        Real m = 1;
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "m" && e.letter == 'F') m = v;
            else unknownKey(card, key);
        }
        e.value[1] = valueOf(f.positional[4], frame.scope, card, notes) * m;
    }

    void coupling(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 4, "os dois indutores e o acoplamento");
        if (f.positional.size() > 4 || !f.keyed.empty()) stopAt(card, "sobram campos");
        e.ref[0] = upper(frame.prefix + f.positional[1].text);
        e.ref[1] = upper(frame.prefix + f.positional[2].text);
        e.value[3] = valueOf(f.positional[3], frame.scope, card, notes);
        if (!(std::fabs(e.value[3]) < 1))
            stopAt(card, "acoplamento de módulo 1 ou mais näo lido (o transformador seria singular)"_cp);
    }

    // T: Zo and the delay, given as TD or as a normalized length NL at a frequency F.
    void lossless(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 5, "um dos nós"_cp);
        if (f.positional.size() > 5) unknownKey(card, f.positional[5].text);
        nodesOf(e, frame, f, 4);
        std::optional<Real> z0, td, freq;
        Real nl = 0.25L;
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "z0" || key == "zo") z0 = v;
            else if (key == "td") td = v;
            else if (key == "f") freq = v;
            else if (key == "nl") nl = v;
            else unknownKey(card, key);
        }
        if (!z0 || *z0 <= 0) stopAt(card, "falta Z0 positivo");
        if (!td && !freq) stopAt(card, "falta TD ou F");
        if (!td && *freq <= 0) stopAt(card, "F deve ser positiva");
        e.value[1] = *z0;
        e.value[2] = td ? *td : nl / *freq;
        if (e.value[2] <= 0) stopAt(card, "o atraso da linha deve ser positivo");
    }

    void lossy(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 6, "os nós ou o modelo"_cp);
        if (f.positional.size() > 6 || !f.keyed.empty()) stopAt(card, "sobram campos");
        nodesOf(e, frame, f, 4);
        const Card* modelCard = frame.model(lower(f.positional[5].text));
        if (!modelCard) stopAt(card, "modelo " + named(f.positional[5].text) + " desconhecido");
        Model m = model(*modelCard, frame);
        e.value[1] = m.r * m.length;
        e.value[2] = m.c * m.length;
    }

    void call(const Card& card, const Frame& frame, const Fields& f, int depth) {
        needFields(card, f, 2, "o nome do subcircuito");
        const std::string& subName = f.positional.back().text;
        const Definition* d = frame.definition->find(lower(subName));
        if (!d) stopAt(card, "subcircuito " + named(subName) + " desconhecido");
        std::size_t given = f.positional.size() - 2;
        if (given != d->ports.size())
            stopAt(card, "o subcircuito " + named(subName) + " tem " + shell::intToText(int(d->ports.size())) +
                             std::string(" terminais, a chamada dá "_cp) + shell::intToText(int(given)));
        if (depth >= deepestNesting) stopAt(card, "subcircuitos chamados uns nos outros a mais de 10 níveis"_cp);
        Flat& e = newFlat(card, frame, f);
        e.note = "subcircuito " + quoted(d->name);
        std::vector<int> ports;
        for (std::size_t k = 1; k + 1 < f.positional.size(); ++k) ports.push_back(node(frame, f.positional[k].text));
        Frame inner;
        inner.caller = &frame;
        inner.definition = d;
        inner.prefix = frame.prefix + f.positional[0].text + ".";
        inner.ports = &ports;
        inner.scope.parent = &frame.scope;
        for (const auto& [key, token] : d->defaults) inner.scope.values[key] = valueOf(token, inner.scope, *d->card, notes);
        for (const auto& [key, token] : f.keyed) {
            if (!inner.scope.values.count(key)) unknownKey(card, key);
            inner.scope.values[key] = valueOf(token, frame.scope, card, notes);
        }
        expand(inner, depth + 1);
    }

    void visit(const Card& card) {
        if (++visits > mostVisits) stopAt(card, "subcircuitos grandes demais");
    }

    void expand(Frame& frame, int depth) {
        // Parameters and models first, so that a line may use one defined below it.
        for (const Card* card : frame.definition->body) {
            visit(*card);
            std::string word = firstWord(card->text);
            if (word == ".param") param(*card, frame);
            else if (word == ".model") frame.models[modelName(*card)] = card;
        }
        for (const Card* card : frame.definition->body) {
            visit(*card);
            std::string word = firstWord(card->text);
            if (word == ".param") continue;
            if (word == ".model") {
                model(*card, frame);
            } else if (word == ".ac") {
                ac(*card, frame);
            } else if (word == ".options" || word == ".option" || word == ".opt") {
                optionsPassed = true;
            } else if (word == ".title") {
                title = std::string(trimmed(std::string_view(card->text).substr(6)));
            } else if (word[0] == '.') {
                stopAt(*card, std::string("comando ") + named(word) +
                                  std::string(" näo lido (só .ac, .param, .subckt, .model LTRA e .options)"_cp));
            } else {
                element(*card, frame, depth);
            }
        }
    }

    void element(const Card& card, const Frame& frame, int depth) {
        Fields f = fieldsOf(card);
        if (f.positional.empty() || f.positional[0].expression) stopAt(card, "linha sem elemento");
        switch (std::toupper(static_cast<unsigned char>(f.positional[0].text[0]))) {
            case 'R': case 'C': case 'L': return passive(card, frame, f);
            case 'V': case 'I': return source(card, frame, f);
            case 'E': case 'G': return voltageControlled(card, frame, f);
            case 'F': case 'H': return currentControlled(card, frame, f);
            case 'K': return coupling(card, frame, f);
            case 'T': return lossless(card, frame, f);
            case 'O': return lossy(card, frame, f);
            case 'X': return call(card, frame, f, depth);
            case 'D': stopAt(card, "diodo näo lido (só o subconjunto linear)"_cp);
            case 'Q': stopAt(card, "transistor bipolar näo lido: escreva o seu modelo linear com E, F, G e H"_cp);
            case 'M': stopAt(card, "transistor MOS näo lido: escreva o seu modelo linear com G e R"_cp);
            case 'J': case 'Z': stopAt(card, "transistor näo lido (só o subconjunto linear)"_cp);
            case 'B': stopAt(card, "fonte comportamental näo lida (só o subconjunto linear)"_cp);
            default: stopAt(card, "elemento " + named(f.positional[0].text) + std::string(" näo lido"_cp));
        }
    }
};

// ---------------------------------------------------------------------------------
// The flat list into element records.

struct Listing {
    bool on;
    int lines = 1;
    void line(const std::string& highlighted, const std::string& plain) {
        if (!on) return;
        shell::highlightWrite(highlighted);
        shell::plainWrite(plain);
        shell::lineEnd();
        shell::pagingPrompt(++lines);
    }
};

struct Record {
    Kind kind;
    std::string name;
    std::array<int, 5> node{};  // [1..4]
    std::array<Real, 5> value{};
};

struct Conversion {
    Expansion& x;
    Circuit& c;
    Listing& out;
    std::vector<std::vector<std::size_t>> controllers;  // by flat index of a V: its F and H
    std::vector<std::size_t> coupledBy;                 // by flat index of an L: its K, or npos
    std::vector<std::pair<int, int>> ends;              // by flat index: the nodes a V, F or H uses in the chain
    std::vector<std::array<int, 2>> extraNodes;         // by flat index of T or O: the floating port's nodes

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    std::size_t byName(const std::unordered_map<std::string, std::size_t>& names, const std::string& name,
                       char letter, const Flat& user, std::string_view what) {
        auto it = names.find(name);
        if (it == names.end() || x.flats[it->second].letter != letter)
            stopAt(*user.card, std::string(what) + " " + named(name) + std::string(" näo encontrado"_cp));
        return it->second;
    }

    void resolve() {
        const std::size_t n = x.flats.size();
        controllers.assign(n, {});
        coupledBy.assign(n, none);
        ends.resize(n);
        extraNodes.assign(n, {0, 0});
        std::unordered_map<std::string, std::size_t> names;
        for (std::size_t i = 0; i < n; ++i) {
            const Flat& e = x.flats[i];
            if (e.letter != 'V' && e.letter != 'L') continue;
            if (!names.emplace(e.name, i).second) stopAt(*e.card, "nome repetido " + named(e.name));
        }
        for (std::size_t i = 0; i < n; ++i) {
            Flat& e = x.flats[i];
            if (e.letter == 'K') {
                for (int k = 0; k < 2; ++k) {
                    std::size_t l = byName(names, e.ref[k], 'L', e, "indutor");
                    if (coupledBy[l] != none)
                        stopAt(*e.card, "indutor " + named(e.ref[k]) +
                                            std::string(" já acoplado: só pares de indutores säo lidos"_cp));
                    coupledBy[l] = i;
                }
            } else if (e.letter == 'F' || e.letter == 'H') {
                controllers[byName(names, e.ref[0], 'V', e, "fonte de tensäo"_cp)].push_back(i);
            }
        }
        // The current through a voltage source a-b flows through a chain: the source
        // (unless it is 0 V), then the short circuit of each F and H it controls, each
        // with the same current.  The points between them are new nodes.
        for (std::size_t i = 0; i < n; ++i) ends[i] = {x.flats[i].node[0], x.flats[i].node[1]};
        for (std::size_t i = 0; i < n; ++i) {
            const Flat& v = x.flats[i];
            if (controllers[i].empty()) continue;
            std::vector<std::size_t> chain;
            if (!zeroSource(v)) chain.push_back(i);
            chain.insert(chain.end(), controllers[i].begin(), controllers[i].end());
            int from = v.node[0];
            for (std::size_t k = 0; k < chain.size(); ++k) {
                int to = k + 1 == chain.size() ? v.node[1] : x.nodes.internal(x.flats[chain[k + 1]].name);
                ends[chain[k]] = {from, to};
                from = to;
            }
        }
        // A line whose two ports have their own references: its second port reaches
        // the circuit through an ideal 1:1 transformer (an E and an F).
        for (std::size_t i = 0; i < n; ++i) {
            const Flat& e = x.flats[i];
            if ((e.letter == 'T' || e.letter == 'O') && e.node[1] != e.node[3])
                extraNodes[i] = {x.nodes.internal(e.name + ".c"), x.nodes.internal(e.name + ".e")};
        }
    }

    static bool zeroSource(const Flat& v) { return v.value[1] == 0 && v.value[2] == 0; }

    std::string terminal(int n, const char* name) const {
        const std::string& own = c.nodeNames[n];
        return (own == shell::intToText(n) ? "" : "=" + own) + "(" + name + ") ";
    }

    // Slot, merges and listing of one record, as the native reader does for a line.
    void emit(const Record& r, const Flat& from) {
        if (c.elementCount > maxElements)
            stopAt(*from.card, std::string("O máximo número de elementos efetivos é "_cp) + "[" +
                                   shell::intToText(maxElements) + "]");
        for (Real v : r.value)
            if (!std::isfinite(v)) stopAt(*from.card, "valor fora do alcance");
        ElementRecord& e = c.elements[c.elementCount];
        e = ElementRecord{};
        e.kind = r.kind;
        e.name = quoted(r.name);
        for (int k = 1; k <= 4; ++k) e.node[k] = static_cast<std::uint8_t>(r.node[k]);
        e.value = r.value;
        const bool rows = r.kind == Kind::V || r.kind == Kind::E || r.kind == Kind::H;
        const bool columns = r.kind == Kind::F || r.kind == Kind::H;
        if ((rows && c.rowMap[e.node[1]] == c.rowMap[e.node[2]]) ||
            (columns && c.columnMap[e.node[3]] == c.columnMap[e.node[4]]))
            stopAt(*from.card, std::string("Circuito inválido: fontes de tensäo em laço, em paralelo ou em curto"_cp));
        applyKindMerges(c, e);
        while (static_cast<int>(c.nodeNames.size()) <= c.extendedNodeCount) {
            c.nodeNames.push_back(e.name);
            c.nodeNamesWritten.push_back(r.name);
        }
        ++c.elementCount;
        if (!out.on) return;
        const CatalogueEntry& entry = entryOf(e.kind);
        std::string high = "[" + e.name + "]: ", plain;
        if (entry.listsControlCurrent) high += "[" + shell::intToText(e.node[5]) + "](jctrl) ";
        shell::highlightWrite(high);
        for (int k = 1; k <= entry.terminalCount; ++k) {
            shell::highlightWrite("[" + shell::intToText(e.node[k]) + "]");
            shell::plainWrite(terminal(e.node[k], entry.terminalName[k]));
        }
        for (int k = 1; k <= entry.parameterCount; ++k)
            plain += std::string(entry.parameterName[k]) + ":" + shell::numberText(e.value[k]) + " ";
        out.line("", plain);
    }

    // A line that became no record of its own; text may hold highlight markers.
    void note(const Flat& e, const std::string& text) { out.line("[" + quoted(e.name) + "]: " + text, ""); }

    void run() {
        for (std::size_t i = 0; i < x.flats.size(); ++i) {
            const Flat& e = x.flats[i];
            const auto& n = e.node;
            const auto& v = e.value;
            auto [a, b] = ends[i];
            switch (e.letter) {
                case 'R': emit({Kind::R, e.name, {0, n[0], n[1]}, v}, e); break;
                case 'C': emit({Kind::C, e.name, {0, n[0], n[1]}, v}, e); break;
                case 'L':
                    if (coupledBy[i] != none) note(e, "no transformador " + named(x.flats[coupledBy[i]].name));
                    else emit({Kind::L, e.name, {0, n[0], n[1]}, v}, e);
                    break;
                case 'K': {
                    std::size_t l1 = none, l2 = none;
                    for (std::size_t k = 0; k < x.flats.size(); ++k)
                        if (coupledBy[k] == i) (l1 == none ? l1 : l2) = k;
                    if (x.flats[l1].name != e.ref[0]) std::swap(l1, l2);
                    const Flat &p = x.flats[l1], &s = x.flats[l2];
                    emit({Kind::N, e.name, {0, p.node[0], p.node[1], s.node[0], s.node[1]}, {0, p.value[1], s.value[1], v[3]}}, e);
                    break;
                }
                case 'V':
                    if (!controllers[i].empty() && zeroSource(e))
                        note(e, std::string("0 V: o ramo de controle de "_cp) + named(x.flats[controllers[i][0]].name));
                    else emit({Kind::V, e.name, {0, a, b}, v}, e);
                    break;
                case 'I': emit({Kind::I, e.name, {0, n[0], n[1]}, v}, e); break;
                case 'E': emit({Kind::E, e.name, {0, n[0], n[1], n[2], n[3]}, v}, e); break;
                case 'G': emit({Kind::G, e.name, {0, n[0], n[1], n[2], n[3]}, v}, e); break;
                case 'F': emit({Kind::F, e.name, {0, n[0], n[1], a, b}, v}, e); break;
                case 'H': emit({Kind::H, e.name, {0, n[0], n[1], a, b}, v}, e); break;
                case 'T':
                case 'O': line(e, i); break;
                case 'X': note(e, e.note); break;
                default: break;
            }
        }
    }

    void line(const Flat& e, std::size_t i) {
        const Kind kind = e.letter == 'T' ? Kind::T : Kind::U;
        const auto& n = e.node;
        auto [c2, mid] = extraNodes[i];
        if (c2 == 0) {
            emit({kind, e.name, {0, n[0], n[1], n[2]}, e.value}, e);
            return;
        }
        // Port 2 of the line is (c2, n1); the E copies its voltage onto (n2, n3) and the F
        // returns the current that flows there, n2 through the E to mid and the short to n3.
        emit({kind, e.name, {0, n[0], n[1], c2}, e.value}, e);
        emit({Kind::E, e.name + ".E", {0, n[2], mid, c2, n[1]}, {0, 1}}, e);
        emit({Kind::F, e.name + ".F", {0, n[1], c2, mid, n[3]}, {0, 1}}, e);
    }
};

}  // namespace

bool isSpiceDeckName(std::string_view path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
    std::string ext = lower(path.substr(dot));
    return ext == ".cir" || ext == ".sp" || ext == ".spi" || ext == ".spice" || ext == ".ckt";
}

void readSpiceDeck(std::FILE* file, Circuit& c, const ReadOptions& options) {
    Deck deck = readDeck(file);
    Definition top;
    gatherDefinitions(deck.cards, top);
    Expansion x;
    x.title = deck.title;
    Frame frame;
    frame.definition = &top;
    x.expand(frame, 0);

    Listing out{options.listing};
    Conversion conversion{x, c, out, {}, {}, {}, {}};
    conversion.resolve();

    c.nodeCount = static_cast<int>(x.nodes.names.size()) - 1;
    c.extendedNodeCount = c.variableCount = c.nodeCount;
    c.nodeNames = x.nodes.names;
    c.nodeNamesWritten = x.nodes.written;
    c.deckSweep = x.sweep;
    resetMaps(c);
    if (out.on) {
        shell::highlightWrite("\n");
        shell::highlightWrite("Netlist SPICE: [");
        shell::plainWrite(shown(x.title));
        shell::highlightLine("]");
    }
    listNodeCount(c, options.listing);
    c.elementCount = 1;
    conversion.run();
    --c.elementCount;
    // The native format has at least one element; nothing downstream expects none.
    if (c.elementCount == 0) shell::errorStop(std::string("O netlist SPICE näo tem elementos"_cp));
    if (out.on) {
        for (const std::string& line : x.notes.lines) out.line(line, "");
        if (deck.controlPassed) out.line("[*] Bloco .control passado por alto", "");
        if (x.optionsPassed) out.line("[*] .options passado por alto", "");
    }
    finishListing(c, options.listing);
}

void readCircuitFile(std::FILE* file, std::string_view path, Circuit& c, const OtaParameters& ota,
                     const ReadOptions& options) {
    if (isSpiceDeckName(path)) readSpiceDeck(file, c, options);
    else readNetlist(file, c, ota, options);
}

}  // namespace circuit
