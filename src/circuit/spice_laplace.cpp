/*
 * Turns the text of a transfer function in s into two lists of coefficients. laplaceFunction runs
 * a recursive descent parser whose levels go from sums down to single values, each returning a
 * ratio of polynomials, so that the operators become polynomial arithmetic. The levels share one
 * read position and one nesting count. Polynomials are kept trimmed, so the size less one is the
 * degree and zero has a single form. Errors leave through fail, which does not return.
 */
#include "circuit/spice_laplace.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "circuit/spice_text.hpp"
#include "platform/messages.hpp"

namespace circuit::spice {

namespace {

using Poly = std::vector<Real>;  // s^0 first

// Starts as 1/1, the neutral value power() multiplies up from. Common factors are not cancelled:
// s/s stays {0,1} over {0,1}.
struct Ratio {
    Poly num{1}, den{1};
};

// Drops zero coefficients from the top but keeps the last one left, so zero is {0} and never an
// empty list; times() relies on that for its size.
void trim(Poly& p) {
    while (p.size() > 1 && p.back() == 0) p.pop_back();
}

Poly times(const Poly& a, const Poly& b) {
    Poly out(a.size() + b.size() - 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    // A zero factor leaves only zeros: {0} times {1,1} gives {0,0}, trimmed to {0}.
    trim(out);
    return out;
}

Poly plus(const Poly& a, const Poly& b, Real sign) {
    Poly out(std::max(a.size(), b.size()), 0);
    for (std::size_t i = 0; i < a.size(); ++i) out[i] += a[i];
    for (std::size_t i = 0; i < b.size(); ++i) out[i] += sign * b[i];
    // Leading terms may cancel: (1+s)-s gives {1,0}, trimmed to the constant {1}.
    trim(out);
    return out;
}

// Holds only for a trimmed polynomial; {0,0} would not pass for zero.
bool isZero(const Poly& p) { return p.size() == 1 && p[0] == 0; }

// Recursive descent over the text, SPICE's precedence: + -, then * /, then unary minus,
// then ^ (left to right, so 2^3^2 is 64 and -2^2 is -4).  What holds no s is handed to
// the deck's own expression evaluator.
struct Parser {
    std::string_view text;
    const Scope& scope;
    const Card& card;
    Notes& notes;
    std::size_t at = 0;
    int depth = 0;

    [[noreturn]] void fail(std::string_view why) {
        const std::string shown = text.size() > 40 ? std::string(text.substr(0, 37)) + "..." : std::string(text);
        stopAt(card, platform::fill(_("LAPLACE: %1 em %2"), {why, shown}));
    }
    void blanks() {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    }
    // Skips blanks even when it does not match; otherwise the position moves only on a match. At
    // the end of the text substr is empty, so the answer is false.
    bool take(std::string_view what) {
        blanks();
        if (text.substr(at, what.size()) != what) return false;
        at += what.size();
        return true;
    }
    // An order of 20 means 21 coefficients. Checking after each operation keeps the next product
    // small, but it also stops s^20*s/s at the multiplication, since nothing is cancelled.
    void bounded(const Ratio& r) {
        if (static_cast<int>(std::max(r.num.size(), r.den.size())) > maxLaplaceOrder + 1)
            fail(platform::fill(_("grau acima de %1"), {std::to_string(maxLaplaceOrder)}));
    }

    Ratio expression() {
        Ratio r = product();
        for (;;) {
            const Real sign = take("+") ? 1 : take("-") ? -1 : 0;
            if (sign == 0) return r;
            const Ratio b = product();
            // Equal denominators are kept, not multiplied: 1/(1+s)+s/(1+s) stays at degree 1
            // below, where cross-multiplying would give degree 2 and reach the limit sooner.
            if (r.den == b.den) {
                r.num = plus(r.num, b.num, sign);
            } else {
                r.num = plus(times(r.num, b.den), times(b.num, r.den), sign);
                r.den = times(r.den, b.den);
            }
            bounded(r);
        }
    }
    Ratio product() {
        Ratio r = unary();
        for (;;) {
            blanks();
            if (text.substr(at, 2) == "**") return r;  // a power, taken below
            const bool over = take("/");
            if (!over && !take("*")) return r;
            const Ratio b = unary();
            // Dividing multiplies crosswise, so a zero numerator in the divisor, as in 1/(s-s),
            // would become a zero denominator.
            if (over) {
                if (isZero(b.num)) fail(_("divisäo por zero"));
                r = {times(r.num, b.den), times(r.den, b.num)};
            } else {
                r = {times(r.num, b.num), times(r.den, b.den)};
            }
            bounded(r);
        }
    }
    Ratio unary() {
        if (take("-")) {
            // Signs recurse as parentheses do, so both count towards the same limit on the call
            // stack.
            if (++depth > deepestExpression) fail(_("expressäo funda demais"));
            Ratio r = unary();
            --depth;
            for (Real& c : r.num) c = -c;
            return r;
        }
        if (take("+")) {
            if (++depth > deepestExpression) fail(_("expressäo funda demais"));
            Ratio r = unary();
            --depth;
            return r;
        }
        return power();
    }
    Ratio power() {
        Ratio r = primary();
        while (take("^") || take("**")) {
            const std::size_t from = at;
            const bool negative = take("-");
            Ratio e = primary();
            // Negating the constant term is enough: an exponent with more terms is refused on the
            // next line.
            if (negative) e.num[0] = -e.num[0];
            if (e.num.size() != 1 || e.den.size() != 1) fail(_("potência de s"));
            const Real k = e.num[0] / e.den[0];
            // Only a constant base may take a fractional exponent, as 4^0.5 = 2; a base with s
            // goes on to repeated multiplication.
            if (r.num.size() == 1 && r.den.size() == 1) {  // a constant: SPICE's own power
                r.num = {std::pow(r.num[0] / r.den[0], k)};
                r.den = {1};
                continue;
            }
            // A NaN exponent fails the first test and an infinite one the second, so the loop
            // below runs at most maxLaplaceOrder times.
            if (k != std::floor(k) || std::fabs(k) > maxLaplaceOrder)
                fail(platform::fill(_("expoente %1 de s que näo é inteiro até %2"),
                                    {std::string(text.substr(from, at - from)), std::to_string(maxLaplaceOrder)}));
            Ratio p;
            for (int i = 0; i < std::fabs(k); ++i) {
                p = {times(p.num, r.num), times(p.den, r.den)};
                bounded(p);
            }
            // A negative power swaps the two polynomials: s^-2 is {1} over {0,0,1}. An exponent of
            // 0 leaves p at 1.
            r = k < 0 ? Ratio{p.den, p.num} : p;
            // Reached by a zero that still has s below it, as (0/(1+s))^-1.
            if (isZero(r.den)) fail(_("divisäo por zero"));
        }
        return r;
    }
    Ratio primary() {
        blanks();
        if (at >= text.size()) fail(_("falta um valor"));
        if (take("(")) {
            if (++depth > deepestExpression) fail(_("expressäo funda demais"));
            Ratio r = expression();
            if (!take(")")) fail(_("'(' sem ')'"));
            --depth;
            return r;
        }
        const std::size_t from = at;
        const char c = text[at];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
            const std::string name(text.substr(from, at - from));
            blanks();
            const bool call = at < text.size() && text[at] == '(';
            // A bare s is the variable even if the scope has a parameter of that name; s followed
            // by "(" is read as a function call.
            if (!call && (name == "s" || name == "S")) return {{0, 1}, {1}};
            if (call) {  // a function of constants, whole
                // Counts the call's own parentheses, apart from the parser's nesting count, to
                // find where the call ends; the evaluator gets name and arguments as one piece.
                int depth = 0;
                for (; at < text.size(); ++at) {
                    if (text[at] == '(') ++depth;
                    if (text[at] == ')' && --depth == 0) break;
                }
                if (at >= text.size()) fail(_("'(' sem ')'"));
                ++at;
            }
        } else {
            // A number with its scale factor and unit letters, an exponent's sign included.
            while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '.' ||
                                        ((text[at] == '+' || text[at] == '-') && at > from &&
                                         (text[at - 1] == 'e' || text[at - 1] == 'E') &&
                                         std::isdigit(static_cast<unsigned char>(text[from])))))
                ++at;
            // An operator or a stray ")" where a value belongs consumes nothing and ends here.
            if (at == from) fail(_("falta um valor"));
        }
        const std::string_view piece = text.substr(from, at - from);
        // Only an s with no letter or digit beside it counts: sin(s) is refused for its argument,
        // while the s that begins sin and the one in 5s pass.
        for (std::size_t k = 0; k < piece.size(); ++k) {  // s under a function is no rational function
            const bool alone = (k == 0 || !std::isalnum(static_cast<unsigned char>(piece[k - 1]))) &&
                               (k + 1 == piece.size() || !std::isalnum(static_cast<unsigned char>(piece[k + 1])));
            if ((piece[k] == 's' || piece[k] == 'S') && alone && k > 0) fail(_("s dentro de uma funçäo"));
        }
        return {{expressionValue(piece, scope, card, notes)}, {1}};
    }
};

}  // namespace

RationalFunction laplaceFunction(std::string_view text, const Scope& scope, const Card& card, Notes& notes) {
    Parser p{text, scope, card, notes};
    Ratio r = p.expression();
    p.blanks();
    // The levels return at the first character they cannot use, so a surplus ")" as in 1+s) shows
    // up only here.
    if (p.at != text.size()) p.fail(_("sobra texto"));
    // Divisors were checked as they came, but a product of very small coefficients can still
    // underflow to zero.
    if (isZero(r.den)) p.fail(_("divisäo por zero"));
    // The numerator may have the higher degree: a plain s returns {0,1} over {1}.
    return {r.num, r.den};
}

}  // namespace circuit::spice
