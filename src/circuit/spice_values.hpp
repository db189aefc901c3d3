#pragma once
// The third pass: numbers with their scale factors, and the expressions of {...} and
// '...' over .param names.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "circuit/spice_fields.hpp"
#include "circuit/spice_text.hpp"
#include "platform/cp437.hpp"
#include "platform/real.hpp"
#include "shell/number_text.hpp"
#include "platform/messages.hpp"

namespace circuit::spice {

// Remarks for the listing, made while values are read.
struct Notes {
    std::vector<std::string> lines;
    int lastWarned = 0;
    void milliWarning(const Card& card, std::string_view number) {
        if (card.line == lastWarned) return;  // once per line, however often it is expanded
        lastWarned = card.line;
        lines.push_back("[*] " + lineName(card) + ": " + quoted(number) +
                        std::string(_(" é mili no SPICE (mega é MEG)")));
    }
    int lastRkm = 0;
    void rkmNote(const Card& card, std::string_view number, Real value) {
        if (card.line == lastRkm) return;
        lastRkm = card.line;
        lines.push_back("[*] " + lineName(card) + ": " + quoted(number) + std::string(_(" lido como ")) + shell::numberText(value) +
                        std::string(_(" (notaçäo RKM)")));
    }
};

// A deck's .func: its parameters (lower case) and the expression of its body.
struct Function {
    std::vector<std::string> parameters;
    std::string body;
};

struct Scope {
    const Scope* parent = nullptr;
    std::unordered_map<std::string, Real> values;         // lower-case names
    std::unordered_map<std::string, Function> functions;  // lower-case names
    const Real* find(const std::string& name) const {
        for (const Scope* s = this; s; s = s->parent)
            if (auto it = s->values.find(name); it != s->values.end()) return &it->second;
        return nullptr;
    }
    const Function* function(const std::string& name) const {
        for (const Scope* s = this; s; s = s->parent)
            if (auto it = s->functions.find(name); it != s->functions.end()) return &it->second;
        return nullptr;
    }
};

// A number with an optional scale factor and unit letters after it (10kOhm, 4.7uF, 1e3,
// 2mil).  capitalM tells of a scale written "M", which SPICE reads as milli.
// rkm tells of a letter that stood for the decimal point (4k7 is 4.7k).
std::optional<Real> spiceNumber(std::string_view s, bool* capitalM = nullptr, bool* rkm = nullptr);

// A field's value: a number, or an expression in the scope; stops at the card otherwise.
Real valueOf(const Token& t, const Scope& scope, const Card& card, Notes& notes);
bool looksLikeValue(const Token& t);
// What V(a), V(a,b) ('v') and I(source) ('i') stand for in a controlled source's
// expression.
using Probe = std::function<Real(char what, const std::string& a, const std::string& b)>;

// An expression written without braces (a .if condition, a .func body), or a controlled
// source's with its probe.
Real expressionValue(std::string_view text, const Scope& scope, const Card& card, Notes& notes,
                     const Probe* probe = nullptr);

}  // namespace circuit::spice
