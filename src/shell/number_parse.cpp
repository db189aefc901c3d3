/*
 * Turns text into numbers by walking one index along it, so that a refusal can name the place
 * where the walk ended. The real parser checks the grammar itself and only then asks the C library
 * for the value, while the integer parser builds its value digit by digit. Both refuse through a
 * local lambda that turns the index into the 1-based stop; on success stop is left untouched.
 */
#include "shell/number_parse.hpp"

#include <cerrno>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace shell {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view t, std::size_t i) {
    while (i < t.size() && isDigit(t[i])) ++i;
    return i;
}

// The number's own decimal point whatever locale the program runs in.
Real cNumber(const std::string& number, bool& overflow) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    std::fenv_t saved;
    std::feholdexcept(&saved);  // no trap may fire inside the library
    errno = 0;
    Real value = strtold_l(number.c_str(), nullptr, c);
    // ERANGE can also mean a value too small for the type, so the infinity test keeps 1E-6000 from
    // counting as an overflow.
    overflow = errno == ERANGE && std::isinf(value);
    std::fesetenv(&saved);
    return value;
}

}  // namespace

std::optional<Real> parseReal(std::string_view text, int* stop, bool* overflowed) {
    if (overflowed) *overflowed = false;
    auto fail = [&](std::size_t at) -> std::optional<Real> {
        if (stop) *stop = static_cast<int>(at) + 1;
        return std::nullopt;
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t intEnd = skipDigits(text, i);
    bool digits = intEnd > i;
    i = intEnd;
    if (i < text.size() && text[i] == '.') {
        std::size_t fracEnd = skipDigits(text, i + 1);
        // Digits on one side of the point are enough: "5." and ".5" pass, while a lone "." fails
        // with stop 2.
        digits = digits || fracEnd > i + 1;
        i = fracEnd;
    }
    if (!digits) return fail(i);
    std::size_t exponent = i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t expEnd = skipDigits(text, i);
        if (expEnd == i) return fail(i);
        i = expEnd;
    }
    if (i < text.size()) return fail(i);
    bool overflow = false;
    // Only text that passed the checks above gets here, so strtold_l never meets the "inf", "nan"
    // or hexadecimal forms it would also accept.
    Real value = cNumber(std::string(text.substr(start)), overflow);
    // Too large for 80 bits: the cursor goes to the exponent that made it so.
    if (overflow) {
        if (overflowed) *overflowed = true;
        return fail(exponent);
    }
    return value;
}

std::optional<int> parseInteger(std::string_view text, int* stop, int largest) {
    auto fail = [&](std::size_t at) -> std::optional<int> {
        if (stop) *stop = static_cast<int>(at) + 1;
        return std::nullopt;
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !isDigit(text[i])) return fail(i);
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) return fail(i);
        // The range is tested after each digit, so value cannot run far past the limit: "32768"
        // fails at its fifth digit with stop 5, while "-32768" passes.
        value = value * 10 + (text[i] - '0');
        // 16-bit signed unless more is asked for: the digit that leaves the range is where it stops
        if (value > (negative ? 32768 : largest)) return fail(i);
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace shell
