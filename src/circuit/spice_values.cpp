/*
 * Turns the numbers and expressions of a deck into Real values. spiceNumber() reads a plain number
 * by rebuilding it as one decimal string; Expression computes while it parses, with no tree in
 * between. Each precedence level calls the next tighter one down to primary(), which returns to
 * spiceNumber() for literals and to ternary() for parentheses. The levels share the position i,
 * and the depth counter is shared with the bodies of .func functions too. Errors leave through
 * stopAt() with the card, while remarks go to Notes and the reading goes on.
 */
#include "circuit/spice_values.hpp"

#include <cctype>
#include <cmath>

#include "platform/cp437.hpp"
#include "shell/number_parse.hpp"
#include "platform/messages.hpp"

namespace circuit::spice {

namespace {

// Bytes from 0x80 up count as letters, so a unit such as an ohm sign passes in UTF-8 or in a
// single-byte code page.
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
std::optional<Real> spiceNumber(std::string_view s, bool* capitalM, bool* rkm) {
    // "4.7uF" is cut into mantissa "4.7", scale -6 and the unit "F", then parsed as "4.7e-6".
    // "2mil" has no power of ten to use, so 2 is parsed and multiplied by 25.4e-6, giving 5.08e-5.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // At least one digit is needed on either side of the point: ".5" and "5." pass, while "." and
    // a bare name give nullopt.
    if (digits == 0) return std::nullopt;
    std::string mantissa(s.substr(0, i));
    const bool whole = mantissa.find('.') == std::string::npos;
    long exponent = 0;
    bool exponentGiven = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = j < s.size() && s[j] == '-';
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // Without a digit after it the "e" is no exponent; it stays in the rest and passes as a
        // unit letter.
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            // Digits past the sixth significant one are consumed but dropped, so a long run cannot
            // overflow the exponent.
            for (; j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])); ++j)
                if (exponent < 100000) exponent = exponent * 10 + (s[j] - '0');
            if (negative) exponent = -exponent;
            i = j;
            exponentGiven = true;
        }
    }
    std::string_view rest = s.substr(i);
    std::string low = lower(rest.substr(0, 3));
    long scale = 0;
    Real factor = 1;
    // "meg" and "mil" must be tried before the single letters, or "m" would take them as milli and
    // leave "eg" or "il" as a unit. The micro sign also needs its test here, since its bytes would
    // otherwise pass as unit letters and the scale be lost.
    if (low == "meg") scale = 6, rest.remove_prefix(3);
    else if (low == "mil") factor = 25.4e-6L, rest.remove_prefix(3);
    else if (std::size_t m = microLength(rest)) scale = -6, rest.remove_prefix(m);
    else if (!rest.empty()) {
        // An "R" counts only with a digit after it, as in 1R5; in "10R" it stays in the rest as a
        // plain unit.
        const bool unity = (rest[0] == 'r' || rest[0] == 'R') && rest.size() > 1 &&
                           std::isdigit(static_cast<unsigned char>(rest[1]));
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
        if (scale != 0 || unity) {
            if (capitalM && rest[0] == 'M') *capitalM = true;
            rest.remove_prefix(1);
            // RKM notation: the letter stands for the decimal point (4k7, 2m5, 1R5).
            if (whole && !exponentGiven && !rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) {
                // For "4k7" the mantissa "4" becomes "4.7" and the scale is 3, so "4.7e3" gives
                // 4700. A mantissa with its own point or an exponent does not come here, and the
                // digits left over make the number fail below.
                std::size_t n = 0;
                while (n < rest.size() && std::isdigit(static_cast<unsigned char>(rest[n]))) ++n;
                mantissa += "." + std::string(rest.substr(0, n));
                rest.remove_prefix(n);
                if (rkm) *rkm = true;
            }
        }
    }
    // Only unit letters may follow: "10kOhm" passes, "4.7k5" does not.
    for (char ch : rest)
        if (!unitLetter(ch)) return std::nullopt;
    std::optional<Real> value = shell::parseReal(mantissa + "e" + std::to_string(exponent + scale));
    if (!value) return std::nullopt;
    return *value * factor;
}

namespace {

// The expressions of {...} and '...': numbers, parameter names, the operators by their
// precedence (?: || && comparisons + - * / unary ^), the functions of SPICE and the
// deck's own .func, by recursive descent with its depth bounded.
struct Expression {
    std::string_view s;
    const Scope& scope;
    const Card& card;
    Notes& notes;
    // A reference, so that a function's body counts on from its caller's depth instead of starting
    // at zero.
    int& depth;
    // While this is null, V() and I() stop the reading.
    const Probe* probe = nullptr;
    std::size_t i = 0;

    void blanks() {
        while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    }
    // Throwing skips the --depth of the levels being left; that does no harm, because the counter
    // is local to the one evaluation that ends here.
    [[noreturn]] void fail(std::string_view why) { stopAt(card, std::string(why) + std::string(_(" em {")) + quoted(s) + "}"); }
    // Literals, function results and the results of + - * / and ^ pass through here, so an
    // infinity or NaN stops the reading where it arises instead of spreading.
    Real checked(Real v) {
        if (!std::isfinite(v)) fail(std::string(_("valor fora do alcance")));
        return v;
    }
    // Matches a prefix, so callers must try a longer operator before a shorter one that begins it.
    // On a miss only blanks have been consumed.
    bool take(std::string_view op) {
        blanks();
        if (s.substr(i, op.size()) != op) return false;
        i += op.size();
        return true;
    }
    void deeper() {
        if (++depth > deepestExpression) fail(_("expressäo funda demais"));
    }
    // The entry point: a full expression must use up the text, so "1 2" stops at the leftover "2".
    Real whole() {
        Real v = ternary();
        blanks();
        if (i != s.size()) fail(std::string(_("sobra ")) + named(s.substr(i)));
        return v;
    }
    // Both branches are computed, as reading them is what moves the position on; an error in the
    // branch not chosen still ends the reading. The recursion for the last operand groups a ? b :
    // c ? d : e to the right.
    Real ternary() {
        Real c = either();
        if (!take("?")) return c;
        deeper();
        Real a = ternary();
        if (!take(":")) fail(std::string(_("falta ':'")));
        Real b = ternary();
        --depth;
        return c != 0 ? a : b;
    }
    Real either() {
        Real v = both();
        while (take("||")) {
            // The right side is read even when the left already decides, since it must be
            // consumed. The result is 1 or 0, so 2 || 0 gives 1.
            Real w = both();
            v = v != 0 || w != 0;
        }
        return v;
    }
    Real both() {
        Real v = comparison();
        while (take("&&")) {
            Real w = comparison();
            v = v != 0 && w != 0;
        }
        return v;
    }
    Real comparison() {
        Real v = sum();
        for (;;) {
            // The two-character operators come first, or "<" would take the head of "<=". Chains
            // run left to right on 1 and 0: 3 > 2 > 1 becomes 1 > 1, which is 0.
            if (take("==")) v = v == sum();
            else if (take("!=")) v = v != sum();
            else if (take("<=")) v = v <= sum();
            else if (take(">=")) v = v >= sum();
            else if (take("<")) v = v < sum();
            else if (take(">")) v = v > sum();
            else return v;
        }
    }
    Real sum() {
        Real v = product();
        for (;;) {
            if (take("+")) v = checked(v + product());
            else if (take("-")) v = checked(v - product());
            else return v;
        }
    }
    Real product() {
        Real v = unary();
        for (;;) {
            blanks();
            if (s.substr(i, 2) == "**") return v;  // a power, taken below
            if (take("*")) {
                v = checked(v * unary());
            } else if (take("/")) {
                Real w = unary();
                // Tested ahead of checked(), so that a zero divisor gets its own message rather
                // than the one about range.
                if (w == 0) fail(std::string(_("divisäo por zero")));
                v = checked(v / w);
            } else {
                return v;
            }
        }
    }
    // A sign applies to the power after it (-2^2 is -4), as in SPICE.
    Real unary() {
        blanks();
        // Each sign is a recursion and counts towards the depth, so a long run of signs is bounded
        // as well. "!" gives 1 for zero and 0 for anything else.
        if (i < s.size() && (s[i] == '+' || s[i] == '-' || (s[i] == '!' && s.substr(i, 2) != "!="))) {
            char op = s[i++];
            deeper();
            Real v = unary();
            --depth;
            return op == '-' ? -v : op == '!' ? Real(v == 0) : v;
        }
        return power();
    }
    // Left to right, as SPICE has it: 2^3^2 is 64.
    Real power() {
        Real v = primary();
        while (take("^") || take("**")) v = checked(std::pow(v, primary()));
        return v;
    }
    // V(a), V(a,b) or I(source): the circuit's own quantity, which only a controlled
    // source's expression may name.
    Real probed(const std::string& what) {
        // The opening parenthesis is already taken. What stands inside is read as names up to the
        // first ")", not as an expression: V(out, in) gives "out" and "in", and V(out) leaves the
        // second name empty.
        std::size_t close = s.find(')', i);
        if (close == std::string_view::npos) fail(_("falta ')'"));
        std::string_view inside = s.substr(i, close - i);
        i = close + 1;
        std::size_t comma = inside.find(',');
        std::string a(trimmed(inside.substr(0, comma)));
        std::string b(comma == std::string_view::npos ? std::string_view() : trimmed(inside.substr(comma + 1)));
        if (a.empty() || (what == "i" && comma != std::string_view::npos)) fail(what + "() malformado");
        if (!probe) fail(what + std::string(_("() só numa fonte controlada")));
        return (*probe)(what[0], a, b);
    }
    std::vector<Real> arguments() {
        std::vector<Real> args;
        // primary() has taken the "(", so a ")" at once means an empty list; a seventeenth
        // argument stops the reading.
        if (take(")")) return args;
        for (;;) {
            if (args.size() == 16) fail(_("argumentos demais"));
            args.push_back(ternary());
            if (take(")")) return args;
            if (!take(",")) fail(std::string(_("falta ')'")));
        }
    }
    Real call(const std::string& name) {
        // The level stays raised through the arguments and the body, so a .func that calls itself
        // ends at deepestExpression.
        deeper();
        std::vector<Real> a = arguments();
        Real v = apply(name, a);
        --depth;
        // The built-ins do not test their domain: sqrt(-1) gives NaN and ln(0) minus infinity, and
        // both stop here.
        return checked(v);
    }
    Real apply(const std::string& name, const std::vector<Real>& a) {
        // The deck's own functions are looked up first, so a .func replaces a built-in of the same
        // name.
        if (const Function* f = scope.function(name)) {
            if (a.size() != f->parameters.size())
                fail(std::string(_("funçäo ")) + named(name) + std::string(_(" pede ")) + std::to_string(f->parameters.size()) +
                     std::string(_(" argumentos")));
            // Arguments are already values, bound by position: with the body x*x, f(3) stores 3
            // under x and yields 9. The calling scope is the parent of this one.
            Scope inner;
            inner.parent = &scope;
            for (std::size_t k = 0; k < a.size(); ++k) inner.values[f->parameters[k]] = a[k];
            // The body gets a fresh position but the same card, notes and depth. It receives no
            // probe, so V() and I() are refused inside it.
            return Expression{f->body, inner, card, notes, depth}.whole();
        }
        // One signature serves both kinds of built-in; count says how many arguments the deck must
        // give.
        struct Builtin {
            const char* name;
            std::size_t count;
            Real (*f)(Real, Real);
        };
        // The roundings differ: for -2.7, floor gives -3 and int gives -2. nint follows the
        // current rounding mode, by default halves to even, so nint(2.5) is 2.
        static constexpr Builtin builtins[] = {
            {"sqrt", 1, [](Real x, Real) { return std::sqrt(x); }},
            {"abs", 1, [](Real x, Real) { return std::fabs(x); }},
            {"exp", 1, [](Real x, Real) { return std::exp(x); }},
            {"ln", 1, [](Real x, Real) { return std::log(x); }},
            {"log", 1, [](Real x, Real) { return std::log(x); }},  // natural, as in SPICE
            {"log10", 1, [](Real x, Real) { return std::log10(x); }},
            {"pow", 2, [](Real x, Real y) { return std::pow(x, y); }},
            {"pwr", 2, [](Real x, Real y) { return std::pow(std::fabs(x), y); }},
            {"min", 2, [](Real x, Real y) { return std::fmin(x, y); }},
            {"max", 2, [](Real x, Real y) { return std::fmax(x, y); }},
            {"sin", 1, [](Real x, Real) { return std::sin(x); }},
            {"cos", 1, [](Real x, Real) { return std::cos(x); }},
            {"tan", 1, [](Real x, Real) { return std::tan(x); }},
            {"atan", 1, [](Real x, Real) { return std::atan(x); }},
            {"sinh", 1, [](Real x, Real) { return std::sinh(x); }},
            {"cosh", 1, [](Real x, Real) { return std::cosh(x); }},
            {"tanh", 1, [](Real x, Real) { return std::tanh(x); }},
            {"floor", 1, [](Real x, Real) { return std::floor(x); }},
            {"ceil", 1, [](Real x, Real) { return std::ceil(x); }},
            {"int", 1, [](Real x, Real) { return std::trunc(x); }},
            {"nint", 1, [](Real x, Real) { return std::nearbyint(x); }},
            {"sgn", 1, [](Real x, Real) { return Real(x > 0) - Real(x < 0); }},
        };
        for (const Builtin& b : builtins)
            if (name == b.name) {
                if (a.size() != b.count)
                    fail(std::string(_("funçäo ")) + named(name) + std::string(_(" pede ")) + std::to_string(b.count) +
                         (b.count == 1 ? std::string(_(" argumento")) : std::string(_(" argumentos"))));
                // The count test above guarantees a[0], as every entry asks for at least one
                // argument; one-argument functions ignore the 0.
                return b.f(a[0], b.count > 1 ? a[1] : 0);
            }
        fail(std::string(_("funçäo ")) + named(name) + std::string(_(" näo lida")));
    }
    Real primary() {
        blanks();
        if (i == s.size()) fail(std::string(_("falta um valor")));
        char ch = s[i];
        if (ch == '(') {
            ++i;
            deeper();
            Real v = ternary();
            --depth;
            if (!take(")")) fail(std::string(_("falta ')'")));
            return v;
        }
        if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.') {
            // Points and digits are gathered loosely, so "1.2.3" reaches spiceNumber() as one text
            // and is reported whole as malformed.
            std::size_t start = i;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            // A sign joins the number only when a digit follows it: "2e+3" is 2000, but in "2e+x"
            // the "e" passes as a unit letter and "+" is left for sum().
            if (i + 1 < s.size() && (s[i] == 'e' || s[i] == 'E') &&
                (std::isdigit(static_cast<unsigned char>(s[i + 1])) ||
                 ((s[i + 1] == '+' || s[i + 1] == '-') && i + 2 < s.size() &&
                  std::isdigit(static_cast<unsigned char>(s[i + 2])))))
                for (i += 2; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));) ++i;
            while (i < s.size() && (unitLetter(s[i]) || std::isdigit(static_cast<unsigned char>(s[i])))) ++i;
            std::string_view text = s.substr(start, i - start);
            bool capitalM = false, rkm = false;
            std::optional<Real> v = spiceNumber(text, &capitalM, &rkm);
            if (!v) fail(std::string(_("número malformado ")) + named(text));
            if (capitalM) notes.milliWarning(card, text);
            if (rkm) notes.rkmNote(card, text, *v);
            return checked(*v);
        }
        if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
            std::size_t start = i;
            // A "!" may belong to a name except before "=", so that a!=b splits into a comparison.
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '#' ||
                                    s[i] == '$' || s[i] == '%' || (s[i] == '!' && s.substr(i, 2) != "!=")))
                ++i;
            std::string name = lower(s.substr(start, i - start));
            // Only a following "(" makes these probes; without one, v and i are ordinary parameter
            // names.
            if ((name == "v" || name == "i") && take("(")) return probed(name);
            if (take("(")) return call(name);
            const Real* v = scope.find(name);
            // Cut by the name's length because take() may have moved the position over blanks;
            // this shows the name in the deck's own case.
            if (!v) fail(std::string(_("parâmetro desconhecido ")) + named(s.substr(start, name.size())));
            return *v;
        }
        fail(std::string(_("caractere inesperado ")) + named(s.substr(i, 1)));
    }
};

}  // namespace

Real valueOf(const Token& t, const Scope& scope, const Card& card, Notes& notes) {
    // A token outside braces is tried as a plain number first; failing that it is evaluated as an
    // expression, which lets a bare parameter name serve as a value.
    if (!t.expression) {
        bool capitalM = false, rkm = false;
        if (std::optional<Real> v = spiceNumber(t.text, &capitalM, &rkm)) {
            if (capitalM) notes.milliWarning(card, t.text);
            if (rkm) notes.rkmNote(card, t.text, *v);
            return *v;
        }
    }
    int depth = 0;
    return Expression{t.text, scope, card, notes, depth}.whole();
}

// Unlike valueOf(), this can pass a probe on; with a null one, V() and I() are refused.
Real expressionValue(std::string_view text, const Scope& scope, const Card& card, Notes& notes, const Probe* probe) {
    int depth = 0;
    Expression e{text, scope, card, notes, depth};
    e.probe = probe;
    return e.whole();
}

// Evaluates nothing and leaves no notes: an expression token counts even if computing it would
// fail later, whereas a bare parameter name does not count, though valueOf() would look it up.
bool looksLikeValue(const Token& t) { return t.expression || spiceNumber(t.text).has_value(); }

}  // namespace circuit::spice
