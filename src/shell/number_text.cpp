#include "shell/number_text.hpp"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace shell {

namespace {

// printf of the C library, with the rounding mode toward zero, gives the exact leading
// digits of the 80-bit value; rounding half up is then a matter of the next digit.
// The floating-point environment (traps, flags, rounding) is put back afterwards, so a
// caller running with traps on sees no change.
std::string truncatedText(const char* format, int precision, Real magnitude) {
    std::fenv_t saved;
    std::feholdexcept(&saved);
    std::fesetround(FE_TOWARDZERO);
    // Once into a buffer that holds any ordinary number; a longer text is made again.
    char buffer[128];
    int size = std::snprintf(buffer, sizeof buffer, format, precision, magnitude);
    std::string text;
    if (size < static_cast<int>(sizeof buffer)) {
        text.assign(buffer, static_cast<std::size_t>(size));
    } else {
        text.assign(static_cast<std::size_t>(size) + 1, '\0');
        std::snprintf(text.data(), text.size(), format, precision, magnitude);
        text.resize(static_cast<std::size_t>(size));
    }
    std::fesetenv(&saved);
    return text;
}

// The same digits as truncatedText("%.*Lf") gives, without the C library's long division
// where the value allows: |v| is m·2^e with a 64-bit m, so its digits cut toward zero at
// p places are floor(m·10^p·2^e), exact in 128-bit integers while m·10^p·2^e fits.
// At least p + 1 digits, so there is always an integer digit.  False: too large here.
bool truncatedDigits(Real magnitude, int places, std::string& digits) {
    if (places > 19) return false;  // 10^p must fit in 64 bits
    std::uint64_t mantissa;
    std::uint16_t signExponent;
    std::memcpy(&mantissa, &magnitude, sizeof mantissa);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&magnitude) + 8, sizeof signExponent);
    const int biased = signExponent & 0x7fff;
    const int e = (biased == 0 ? 1 : biased) - 16383 - 63;  // subnormals have no integer bit
    unsigned __int128 scaled = 1;
    for (int k = 0; k < places; ++k) scaled *= 10;
    scaled *= mantissa;
    if (e >= 0) {
        if (e >= 64 || (scaled >> (128 - e - 1)) != 0) return false;  // room for the shift
        scaled <<= e;
    } else {
        scaled = -e >= 128 ? 0 : scaled >> -e;
    }
    // Written backwards in two 64-bit halves (the high one below 2^64 whatever m and p):
    // one 128-bit division instead of one per digit.
    constexpr std::uint64_t tenToThe19 = 10'000'000'000'000'000'000u;
    std::uint64_t high = static_cast<std::uint64_t>(scaled / tenToThe19);
    std::uint64_t low = static_cast<std::uint64_t>(scaled % tenToThe19);
    char buffer[48];
    int n = 0;
    for (int k = 0; k < 19 && (low != 0 || high != 0 || n < places + 1); ++k, low /= 10)
        buffer[n++] = static_cast<char>('0' + low % 10);
    for (; high != 0; high /= 10) buffer[n++] = static_cast<char>('0' + high % 10);
    while (n < places + 1) buffer[n++] = '0';
    digits.assign(buffer, buffer + n);
    std::reverse(digits.begin(), digits.end());
    return true;
}

// Adds one unit in the last place of a digit string; true when a carry leaves the
// front (the string is then all zeros and the caller puts a "1" before it).
bool incrementDigits(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Scientific {
    std::string digits;  // d1 d2 ... dn, the value is d1.d2...dn x 10^exponent
    int exponent = 0;
};

Scientific roundedScientific(Real magnitude, int significant) {
    Scientific s;
    if (magnitude == 0) {
        s.digits.assign(static_cast<std::size_t>(significant), '0');
        return s;
    }
    // One digit more than kept; the decimal point may be a locale's own character.
    std::string text = truncatedText("%.*Le", significant, magnitude);
    std::size_t e = text.find_first_of("eE");
    for (std::size_t i = 0; i < e; ++i)
        if (isDigit(text[i])) s.digits += text[i];
    s.exponent = std::stoi(text.substr(e + 1));
    char next = s.digits.back();
    s.digits.pop_back();
    if (next >= '5' && incrementDigits(s.digits)) {
        s.digits.insert(s.digits.begin(), '1');
        s.digits.pop_back();
        ++s.exponent;
    }
    return s;
}

// The program's arithmetic stops before such a value exists; a text that says what it
// is beats digits made up from nothing.
std::string nonFinite(Real value, int width) {
    std::string out = std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), ' ');
    return out;
}

}  // namespace

std::string scientificText(Real value, int width) {
    if (!std::isfinite(value)) return nonFinite(value, width);
    if (width < 10) width = 10;
    // Beyond 18 digits the 80-bit value has nothing more to say; the rest is padding.
    int significant = width - 8 > 18 ? 18 : width - 8;
    Scientific s = roundedScientific(std::fabs(value), significant);
    std::string out;
    out += value < 0 ? '-' : ' ';
    out += s.digits[0];
    out += '.';
    out.append(s.digits, 1);
    out += 'E';
    out += s.exponent < 0 ? '-' : '+';
    std::string exp = std::to_string(s.exponent < 0 ? -s.exponent : s.exponent);
    if (exp.size() < 4) exp.insert(0, 4 - exp.size(), '0');
    out += exp;
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), ' ');
    return out;
}

std::string numberText(Real value) {
    if (!std::isfinite(value)) return nonFinite(value, 0);
    std::string s = scientificText(value, 23);
    if (s.front() == ' ') s.erase(0, 1);
    std::size_t e = s.find('E');
    std::size_t firstExpDigit = e + 2;
    while (firstExpDigit < s.size() && s[firstExpDigit] == '0') ++firstExpDigit;
    std::size_t mantissaEnd = e;
    while (s[mantissaEnd - 1] == '0') --mantissaEnd;
    if (s[mantissaEnd - 1] == '.') --mantissaEnd;
    std::string out = s.substr(0, mantissaEnd);
    if (firstExpDigit < s.size()) {
        out += 'E';
        out += s[e + 1];
        out.append(s, firstExpDigit);
    }
    return out;
}

std::string fixedText(Real value, int width, int decimals) {
    if (!std::isfinite(value)) return nonFinite(value, width);
    if (decimals < 0) decimals = 0;
    std::string digits;  // of |value|, cut toward zero one place beyond the decimals
    if (!truncatedDigits(std::fabs(value), decimals + 1, digits)) {
        for (char c : truncatedText("%.*Lf", decimals + 1, std::fabs(value)))
            if (isDigit(c)) digits += c;
    }
    char next = digits.back();
    digits.pop_back();
    if (next >= '5' && incrementDigits(digits)) digits.insert(digits.begin(), '1');
    std::string out = value < 0 ? "-" : "";
    std::size_t integerDigits = digits.size() - static_cast<std::size_t>(decimals);
    out.append(digits, 0, integerDigits);
    if (decimals > 0) {
        out += '.';
        out.append(digits, integerDigits);
    }
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), ' ');
    return out;
}

std::string rightAligned(std::string_view text, std::size_t width) {
    std::string out;
    if (text.size() < width) out.assign(width - text.size(), ' ');
    out += text;
    return out;
}

std::string intText(long value, int width) {
    std::string out = std::to_string(value);
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), ' ');
    return out;
}

}  // namespace shell
