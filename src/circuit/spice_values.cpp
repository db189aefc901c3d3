#include "circuit/spice_values.hpp"

#include <cctype>
#include <cmath>

#include "platform/cp437.hpp"
#include "shell/number_parse.hpp"

namespace circuit::spice {

namespace {

bool unitLetter(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80; }

// The byte forms of the micro sign: UTF-8 µ and μ, Latin-1 and CP437.
std::size_t microLength(std::string_view s) {
    for (std::string_view micro : {"\xC2\xB5", "\xCE\xBC", "\xB5", "\xE6"})
        if (s.substr(0, micro.size()) == micro) return micro.size();
    return 0;
}

}  // namespace

// A number with an optional scale factor and unit letters after it (10kOhm, 4.7uF, 1e3,
// 2mil).  The scale goes into the exponent, so that "4.7u" is the same real as 4.7e-6.
// capitalM tells of a scale written "M", which SPICE reads as milli.
std::optional<Real> spiceNumber(std::string_view s, bool* capitalM) {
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

namespace {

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

}  // namespace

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

}  // namespace circuit::spice
