// The 21-digit text against printf's "%.20Le" itself, digit for digit, on millions of
// values: random bit patterns over the whole exponent range, random values where
// circuits live, and the ties (a small integer times a power of two has a decimal
// expansion that ends in 5).
#include "shell/exact_decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

// The first value whose two texts differ, or 0 differences.
struct Check {
    long long differ = 0;
    char ours[64] = {}, theirs[64] = {};
    void operator()(Real v) {
        char a[64], b[64];
        const std::size_t n = shell::scientific21(v, a);
        std::snprintf(b, sizeof b, "%.20Le", v);
        if (n != std::strlen(b) || std::strcmp(a, b) != 0) {
            if (differ++ == 0) {
                std::strcpy(ours, a);
                std::strcpy(theirs, b);
            }
        }
    }
};

Real fromBits(std::uint64_t mantissa, std::uint16_t signExponent) {
    Real v = 0;
    std::memcpy(&v, &mantissa, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &signExponent, 2);
    return v;
}

TEST(Scientific21, RandomBitPatternsOverEveryExponent) {
    std::mt19937_64 random(31);
    Check check;
    for (int i = 0; i < 250000; ++i) {
        std::uint64_t m = random();
        const std::uint16_t se = static_cast<std::uint16_t>(random() % 0xffff);  // never the NaN exponent
        if ((se & 0x7fff) == 0x7fff) continue;
        if ((se & 0x7fff) != 0) m |= std::uint64_t{1} << 63;  // a normal value has its integer bit
        else m &= ~(std::uint64_t{1} << 63);                  // a subnormal one has none
        check(fromBits(m, se));
    }
    EXPECT_EQ(check.differ, 0) << check.ours << " against " << check.theirs;
}

TEST(Scientific21, ValuesWhereCircuitsLive) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-40, 40), unit(0, 1);
    Check check;
    for (int i = 0; i < 1000000; ++i) {
        const Real v = powl(10.0L, static_cast<Real>(exponent(random))) * (1 + static_cast<Real>(unit(random)) * 1e-3L);
        check(i % 2 ? v : -v);
    }
    EXPECT_EQ(check.differ, 0) << check.ours << " against " << check.theirs;
}

TEST(Scientific21, TiesAndEdges) {
    Check check;
    for (int m = 1; m <= 2000; ++m)
        for (int k = -300; k <= 300; ++k) check(ldexpl(static_cast<Real>(m), k));
    const Real edges[] = {0.0L, -0.0L, 1, -1, 10, 0.1L, 9.999999999999999999995e20L, 1e21L, 1e20L,
                          std::numeric_limits<Real>::max(), std::numeric_limits<Real>::min(),
                          std::numeric_limits<Real>::denorm_min(), -std::numeric_limits<Real>::denorm_min(),
                          std::numeric_limits<Real>::infinity(), -std::numeric_limits<Real>::infinity(),
                          std::numeric_limits<Real>::epsilon(), 1 - std::numeric_limits<Real>::epsilon() / 2};
    for (Real v : edges) check(v);
    // Every power of ten and its neighbours, where the exponent estimate is one off.
    for (int e = -4950; e <= 4930; ++e) {
        const Real v = powl(10.0L, static_cast<Real>(e));
        if (v == 0 || std::isinf(v)) continue;
        check(v);
        check(nextafterl(v, 0));
        check(nextafterl(v, INFINITY));
    }
    EXPECT_EQ(check.differ, 0) << check.ours << " against " << check.theirs;
}

}  // namespace
