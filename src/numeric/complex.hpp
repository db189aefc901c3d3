#pragma once
// Complex values as a plain pair, with the program's own exact operations.
#include "platform/real.hpp"

namespace numeric {

struct Complex {
    Real re = 0;
    Real im = 0;
};

constexpr Real pi = 3.14159265358979323846264338327950288L;
constexpr Real piOver4 = 0.785398163397448309615660845819875721L;
constexpr Real twoPi = 6.28318530717958647692528676655900577L;

inline Complex complexMul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex complexDiv(Complex a, Complex b);
Complex complexSqrt(Complex z);

struct Hyperbolic {
    Complex twoSinh, twoCosh;
};
// 2·sinh and 2·cosh of x + jy from e^x and 1/e^x, as the line stamps take them.
Hyperbolic hyperbolic(Real x, Real y);

}  // namespace numeric
