/*
 * Checks complex multiplication, division and square root in extended precision. Results that must
 * be exact go through sameBits. Rounded ones go through near, which measures the distance from the
 * wanted value against that value's size. Faults are provoked through faultOf, which turns a
 * thrown ProgramEnd into its code so that a test can compare it like a number.
 */
#include "numeric/complex.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "numeric/system_fixture.hpp"
#include "platform/program_end.hpp"

using namespace numeric;
using numeric::testing::sameBits;

namespace {

::testing::AssertionResult near(Complex got, Complex want, Real relative) {
    Real scale = sqrtl(want.re * want.re + want.im * want.im);
    Real error = sqrtl((got.re - want.re) * (got.re - want.re) + (got.im - want.im) * (got.im - want.im));
    // A wanted value of 0 makes the bound absolute. With relative 0 the parts must be equal, yet
    // +0 and -0 both pass; a NaN error fails the comparison.
    if (error <= relative * (scale > 0 ? scale : 1)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << double(got.re) << " + j" << double(got.im) << ", want "
                                         << double(want.re) << " + j" << double(want.im);
}

int faultOf(Complex (*f)(Complex, Complex), Complex a, Complex b) {
    try {
        platform::withFpTraps([&] { return f(a, b); });
    } catch (const platform::ProgramEnd& e) {
        return e.code;
    }
    return 0;
}

}  // namespace

TEST(ComplexConstants, AreTheNearestExtendedValues) {
    // π rounded to a 64-bit mantissa; π/4 differs only in the exponent.
    EXPECT_TRUE(sameBits(pi, 0xc.90fdaa22168c235p-2L));
    EXPECT_TRUE(sameBits(piOver4, pi / 4));
    EXPECT_TRUE(sameBits(twoPi, pi * 2));
}

TEST(ComplexMul, ExactProducts) {
    // Small binary fractions keep each step exact: (-1.5 + j0.5)(4 - j2) = (-6 + 1) + j(3 + 2) =
    // -5 + j5.
    struct Case {
        Complex a, b, want;
    } cases[] = {
        {{1, 2}, {3, 4}, {-5, 10}},
        {{0, 1}, {0, 1}, {-1, 0}},
        {{2, 0}, {0, -3}, {0, -6}},
        {{-1.5L, 0.5L}, {4, -2}, {-5, 5}},
    };
    for (const Case& c : cases) {
        Complex got = complexMul(c.a, c.b);
        EXPECT_TRUE(sameBits(got.re, c.want.re) && sameBits(got.im, c.want.im))
            << double(got.re) << " " << double(got.im);
    }
}

TEST(ComplexDiv, FollowsTheConjugateFormula) {
    Complex q = complexDiv({1, 0}, {0, 1});
    EXPECT_TRUE(sameBits(q.re, 0.0L));  // +0: 1·0 - 0·(-1)
    EXPECT_TRUE(sameBits(q.im, -1.0L));
    // (-5 + j10)(3 - j4) = 25 + j50, and over 25 that is exactly 1 + j2.
    EXPECT_TRUE(near(complexDiv({-5, 10}, {3, 4}), {1, 2}, 0));
    EXPECT_TRUE(near(complexDiv({1, 1}, {1, -1}), {0, 1}, 0));
    // The one rounding of each part: (1 + j0)/3 is the extended-precision 1/3.
    EXPECT_TRUE(sameBits(complexDiv({1, 0}, {3, 0}).re, 1.0L / 3));
}

TEST(ComplexDiv, AZeroDivisorIsAFault) {
    // The conjugate product of anything with 0 is 0, so every quotient by 0 is 0/0.
    EXPECT_EQ(faultOf(complexDiv, {1, 0}, {0, 0}), platform::codeInvalidOperation);
    EXPECT_EQ(faultOf(complexDiv, {0, 0}, {0, 0}), platform::codeInvalidOperation);
    // A divisor whose squared modulus overflows.
    EXPECT_EQ(faultOf(complexDiv, {1, 0}, {1e3000L, 0}), platform::codeFloatOverflow);
}

TEST(ComplexSqrt, PrincipalRoots) {
    const Real r2 = sqrtl(2);
    struct Case {
        Complex z, want;
    } cases[] = {
        {{-4, 0}, {0, 2}},
        {{0, -4}, {r2, -r2}},
        {{-3, 4}, {1, 2}},
        {{-3, -4}, {1, -2}},
        {{4, 0}, {2, 0}},
        {{0, 2}, {1, 1}},
        {{3, 4}, {2, 1}},
        {{3, -4}, {2, -1}},
        {{-4, -0.0L}, {0, 2}},  // a zero imaginary part counts as y ≥ 0, whatever its sign
        {{1e-2000L, -1e-2000L}, {1.09868411346780996604e-1000L, -0.45508986056222734130e-1000L}},
    };
    for (const Case& c : cases) {
        Complex got = complexSqrt(c.z);
        EXPECT_TRUE(near(got, c.want, 1e-18L)) << double(c.z.re) << " + j" << double(c.z.im);
        // Both roots square to z, so the sign of the real part picks the principal one; the slack
        // admits rounding around 0 for negative real z.
        EXPECT_GT(got.re, -1e-18L * fabsl(got.im));
    }
    // Zero stays out of the table because the strict bound there would ask for 0 > -0.
    Complex zero = complexSqrt({0, 0});
    EXPECT_TRUE(sameBits(zero.re, 0.0L) && sameBits(zero.im, 0.0L));
}

TEST(ComplexSqrt, SquaresBackOnACircle) {
    for (int k = -180; k < 180; k += 7) {
        Real a = k * pi / 180;
        Complex z{5 * cosl(a), 5 * sinl(a)};
        Complex r = complexSqrt(z);
        EXPECT_TRUE(near(complexMul(r, r), z, 1e-18L)) << k;
        // Squaring back cannot tell r from -r, so this bound does. At k = -180 the real part is
        // nearly 0.
        EXPECT_GE(r.re, -1e-18L) << k;
    }
}
