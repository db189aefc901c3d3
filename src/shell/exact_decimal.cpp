#include "shell/exact_decimal.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// |v| = m·2^q with m the 64-bit significand.  With E the decimal exponent of the text
// and p = 20 − E, the 21 digits are N = round(|v|·10^p) = round(m·2^(q+p)·5^p), ties to
// even: the integer t = floor(2·m·2^(q+p)·5^p) is made exactly, every factor above 1
// multiplied in first and then every divisor taken out by floor division (nested floor
// divisions by whole numbers are one floor division by their product), with a sticky
// bit for what any of them left; then N = t / 2, plus one where t is odd and the rest
// is above the half or N odd.  An E one off (N ≥ 10^21 or N < 10^20) is mended and N
// made again.

namespace shell {

namespace {

using U64 = std::uint64_t;
using U128 = unsigned __int128;

// Enough for the extremes: 2·m·5^4971 for the smallest subnormal, 2·m·2^11400 for the
// largest value.
struct Big {
    static constexpr int capacity = 200;
    U64 limb[capacity];
    int size = 0;  // limbs in use; the top one is not zero
};

void multiply(Big& n, U64 factor) {
    U64 carry = 0;
    for (int i = 0; i < n.size; ++i) {
        const U128 product = static_cast<U128>(n.limb[i]) * factor + carry;
        n.limb[i] = static_cast<U64>(product);
        carry = static_cast<U64>(product >> 64);
    }
    if (carry) n.limb[n.size++] = carry;
}

void shiftLeft(Big& n, int bits) {
    const int words = bits / 64, rest = bits % 64;
    if (rest) {
        U64 carry = 0;
        for (int i = 0; i < n.size; ++i) {
            const U64 next = n.limb[i] >> (64 - rest);
            n.limb[i] = n.limb[i] << rest | carry;
            carry = next;
        }
        if (carry) n.limb[n.size++] = carry;
    }
    if (words) {
        std::memmove(n.limb + words, n.limb, n.size * sizeof(U64));
        std::memset(n.limb, 0, words * sizeof(U64));
        n.size += words;
    }
}

// n = floor(n / 2^bits); true when a 1 was shifted out.
bool shiftRight(Big& n, int bits) {
    const int words = bits / 64, rest = bits % 64;
    bool sticky = false;
    if (words >= n.size) {
        sticky = n.size > 0;
        n.size = 0;
        return sticky;
    }
    for (int i = 0; i < words; ++i) sticky |= n.limb[i] != 0;
    if (words) {
        std::memmove(n.limb, n.limb + words, (n.size - words) * sizeof(U64));
        n.size -= words;
    }
    if (rest) {
        sticky |= (n.limb[0] & ((U64{1} << rest) - 1)) != 0;
        for (int i = 0; i < n.size; ++i) {
            const U64 high = i + 1 < n.size ? n.limb[i + 1] << (64 - rest) : 0;
            n.limb[i] = n.limb[i] >> rest | high;
        }
    }
    while (n.size > 0 && n.limb[n.size - 1] == 0) --n.size;
    return sticky;
}

// n = floor(n / d); the remainder.
U64 divide(Big& n, U64 d) {
    U64 remainder = 0;
    for (int i = n.size - 1; i >= 0; --i) {
        const U128 part = static_cast<U128>(remainder) << 64 | n.limb[i];
        n.limb[i] = static_cast<U64>(part / d);
        remainder = static_cast<U64>(part % d);
    }
    while (n.size > 0 && n.limb[n.size - 1] == 0) --n.size;
    return remainder;
}

constexpr U64 fivePower27 = 7450580596923828125ull;  // the largest power of 5 below 2^63

U64 fivePower(int k) {
    U64 f = 1;
    while (k-- > 0) f *= 5;
    return f;
}

// round(m·2^q·10^p), ties to even; false when it does not fit 128 bits.
bool digitsAt(U64 m, int q, int p, U128& result) {
    Big n;
    n.limb[0] = m;
    n.size = 1;
    shiftLeft(n, 1);  // the half: t = floor(2·value)
    const int twos = q + p;
    for (int k = p; k > 0; k -= 27) multiply(n, k >= 27 ? fivePower27 : fivePower(k));
    if (twos > 0) shiftLeft(n, twos);
    bool sticky = twos < 0 && shiftRight(n, -twos);
    for (int k = -p; k > 0; k -= 27) sticky |= divide(n, k >= 27 ? fivePower27 : fivePower(k)) != 0;
    if (n.size > 2) return false;
    const U128 t = n.size == 0 ? 0 : n.size == 1 ? n.limb[0] : static_cast<U128>(n.limb[1]) << 64 | n.limb[0];
    U128 digits = t >> 1;
    if ((t & 1) && (sticky || (digits & 1))) ++digits;
    result = digits;
    return true;
}

constexpr U64 tenPower19 = 10000000000000000000ull;

}  // namespace

std::size_t scientific21(Real v, char* out) {
    if (std::isnan(v) || std::isinf(v)) return static_cast<std::size_t>(std::snprintf(out, 32, "%.20Le", v));
    U64 m;
    std::uint16_t signExponent;
    std::memcpy(&m, &v, sizeof m);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&v) + 8, sizeof signExponent);
    char* p = out;
    if (signExponent & 0x8000) *p++ = '-';
    int decimal = 0;
    U128 digits = 0;
    if (m == 0) {
        std::memcpy(p, "0.00000000000000000000e+00", 27);
        return static_cast<std::size_t>(p - out) + 26;
    }
    const int biased = signExponent & 0x7fff;
    const int q = (biased == 0 ? 1 : biased) - 16383 - 63;
    const int top = 63 - __builtin_clzll(m) + q;  // |v| is in [2^top, 2^(top + 1))
    decimal = static_cast<int>(std::floor(top * 0.30102999566398119521));
    const U128 low = static_cast<U128>(tenPower19) * 10, high = low * 10;  // 10^20, 10^21
    for (;;) {
        if (!digitsAt(m, q, 20 - decimal, digits) || digits >= high) {
            ++decimal;
        } else if (digits < low) {
            --decimal;
        } else {
            break;
        }
    }
    // 21 digits: the two above 10^19, then nineteen.
    const int lead = static_cast<int>(digits / tenPower19);
    U64 rest = static_cast<U64>(digits % tenPower19);
    *p++ = static_cast<char>('0' + lead / 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + lead % 10);
    for (int k = 18; k >= 0; --k) {
        p[k] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    p += 19;
    *p++ = 'e';
    *p++ = decimal < 0 ? '-' : '+';
    const int e = decimal < 0 ? -decimal : decimal;
    if (e >= 1000) *p++ = static_cast<char>('0' + e / 1000);
    if (e >= 100) *p++ = static_cast<char>('0' + e / 100 % 10);
    *p++ = static_cast<char>('0' + e / 10 % 10);
    *p++ = static_cast<char>('0' + e % 10);
    *p = '\0';
    return static_cast<std::size_t>(p - out);
}

}  // namespace shell
