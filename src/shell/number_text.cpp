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
// Written backwards so that they end just before end: at least p + 1 digits, so there is
// always an integer digit, at most 39.  Returns their count; 0: too large here.
int truncatedDigits(Real magnitude, int places, char* end) {
    if (places > 19) return 0;  // 10^p must fit in 64 bits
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
        if (e >= 64 || (scaled >> (128 - e - 1)) != 0) return 0;  // room for the shift
        scaled <<= e;
    } else {
        scaled = -e >= 128 ? 0 : scaled >> -e;
    }
    // In two 64-bit halves (the high one below 2^64 whatever m and p), two digits at a
    // time: one 128-bit division instead of one per digit.
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    constexpr std::uint64_t tenToThe19 = 10'000'000'000'000'000'000u;
    std::uint64_t high = static_cast<std::uint64_t>(scaled / tenToThe19);
    std::uint64_t low = static_cast<std::uint64_t>(scaled % tenToThe19);
    char* p = end;
    auto pair = [&](std::uint64_t& v) {
        const std::size_t k = static_cast<std::size_t>(v % 100) * 2;
        v /= 100;
        *--p = pairs[k + 1];
        *--p = pairs[k];
    };
    if (high != 0) {
        for (int k = 0; k < 9; ++k) pair(low);  // all 19 places of the low half
        *--p = static_cast<char>('0' + low);
        low = high;
    }
    while (low >= 10) pair(low);
    if (low != 0) *--p = static_cast<char>('0' + low);
    while (end - p < places + 1) *--p = '0';
    return static_cast<int>(end - p);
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

void appendFixed(std::string& out, Real value, int width, int decimals) {
    if (!std::isfinite(value)) {
        out += nonFinite(value, width);
        return;
    }
    if (decimals < 0) decimals = 0;
    // The digits of |value| cut toward zero one place beyond the decimals, with room
    // before them for the carry of rounding.
    char buffer[48];
    char* end = buffer + sizeof buffer;
    std::string slow;
    int count = truncatedDigits(std::fabs(value), decimals + 1, end);
    if (count == 0) {
        slow = "0";
        for (char c : truncatedText("%.*Lf", decimals + 1, std::fabs(value)))
            if (isDigit(c)) slow += c;
        end = slow.data() + slow.size();
        count = static_cast<int>(slow.size()) - 1;
    }
    char* first = end - count;
    const char next = *--end;
    if (next >= '5') {
        char* d = end;
        while (d != first && *(d - 1) == '9') *--d = '0';
        if (d == first) *--first = '1';
        else ++*(d - 1);
    }
    const std::size_t digits = static_cast<std::size_t>(end - first);
    const std::size_t integerDigits = digits - static_cast<std::size_t>(decimals);
    const std::size_t size = (value < 0 ? 1 : 0) + digits + (decimals > 0 ? 1 : 0);
    if (static_cast<int>(size) < width) out.append(static_cast<std::size_t>(width) - size, ' ');
    if (value < 0) out += '-';
    out.append(first, integerDigits);
    if (decimals > 0) {
        out += '.';
        out.append(first + integerDigits, static_cast<std::size_t>(decimals));
    }
}

std::string fixedText(Real value, int width, int decimals) {
    std::string out;
    appendFixed(out, value, width, decimals);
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
