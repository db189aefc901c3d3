#include "numeric/complex.hpp"

#include <cmath>

namespace numeric {

// No scaling against overflow and no test of the divisor: a zero divisor is a fault.
Complex complexDiv(Complex a, Complex b) {
    Real n = b.re * b.re + b.im * b.im;
    Complex q = complexMul(a, {b.re, -b.im});
    return {q.re / n, q.im / n};
}

// The principal root, through half the argument; 0 gives 0 (θ = π/4, ρ = 0).
Complex complexSqrt(Complex z) {
    Real theta;
    if (z.re == 0) {
        theta = z.im >= 0 ? piOver4 : -piOver4;
    } else if (z.re > 0) {
        theta = atanl(z.im / z.re) / 2;
    } else {
        theta = z.im >= 0 ? (atanl(z.im / z.re) + pi) / 2 : (atanl(z.im / z.re) - pi) / 2;
    }
    Real rho = sqrtl(sqrtl(z.re * z.re + z.im * z.im));
    return {rho * cosl(theta), rho * sinl(theta)};
}

Hyperbolic hyperbolic(Real x, Real y) {
    Real ex = expl(x);
    Real inv = 1 / ex;
    Real c = cosl(y), s = sinl(y);
    return {{(ex - inv) * c, (ex + inv) * s}, {(ex + inv) * c, (ex - inv) * s}};
}

}  // namespace numeric
