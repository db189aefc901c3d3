#include "numeric/derivative.hpp"

#include "numeric/refinement.hpp"

#include <cmath>
#include <vector>

#include "numeric/engine.hpp"
#include "numeric/refinement.hpp"
#include "platform/program_end.hpp"

namespace numeric {

using namespace circuit;

namespace {

constexpr int ground = 0;

Complex operator*(Complex a, Complex b) { return complexMul(a, b); }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex scaled(Complex a, Real k) { return {a.re * k, a.im * k}; }

// Where a stamp's derivative lands: the transconductance g' between the same nodes as
// the stamp's g, applied to the solution, moves to the right-hand side as the current
// -g'·(x(q1) - x(q2)) from p1 into p2.
struct SlopeStamper {
    const Circuit& c;
    const Complex* x;
    Complex* side;

    Complex at(int n) const { return nodeValue(c, x, n); }
    void transconductance(Complex g, int p1, int p2, int q1, int q2) const {
        if (g.re == 0 && g.im == 0) return;
        Complex d = g * (at(q1) - at(q2));
        if (const int r1 = c.rowMap[p1]) side[r1 - 1] = side[r1 - 1] - d;
        if (const int r2 = c.rowMap[p2]) side[r2 - 1] = {side[r2 - 1].re + d.re, side[r2 - 1].im + d.im};
    }
    void admittance(Complex y, int a, int b) const { transconductance(y, a, b, a, b); }
    // A source current's derivative i' from p1 into p2 lands on the side as the stamp
    // puts the current on the right-hand side.
    void current(Complex i, int p1, int p2) const {
        if (const int r1 = c.rowMap[p1]) side[r1 - 1] = side[r1 - 1] - i;
        if (const int r2 = c.rowMap[p2]) side[r2 - 1] = {side[r2 - 1].re + i.re, side[r2 - 1].im + i.im};
    }
    void gyrator(Real g, int a, int b, int cc, int d) const {
        transconductance({g, 0}, a, b, cc, d);
        transconductance({g, 0}, d, cc, a, b);
    }
    // The line's two-port between (a, b) and (c, b), as the stamp places it.
    void line(Complex y11, Complex y12, int a, int b, int cc) const {
        transconductance(y12, cc, b, a, b);
        transconductance(y12, a, b, cc, b);
        admittance(y11, a, b);
        admittance(y11, b, cc);
    }
};

// d/ds of every kind's stamp, kind by kind as the stamps place them.  Kinds whose stamp
// does not depend on s (R, I, Z, Y, Q, M, X and the sources with extra variables) add
// nothing; a stamp proportional to 1/s has the derivative -y/s.
void slopeOf(const SlopeStamper& t, const ElementRecord& e, const OtaParameters& ota, ComplexFrequency s) {
    const Real sigma = s.sigma, omega = s.omega;
    const Real s2 = sigma * sigma + omega * omega;
    const auto& n = e.node;
    const auto& v = e.value;
    auto overS = [&](Complex y) { return scaled(y * Complex{sigma / s2, -omega / s2}, -1); };
    switch (e.kind) {
        case Kind::C:
            t.admittance({v[1], 0}, n[1], n[2]);
            break;
        case Kind::L: {
            Real d = s2 * v[1];
            t.admittance(overS({sigma / d, -omega / d}), n[1], n[2]);
            break;
        }
        case Kind::A: {
            Real k = (v[1] / v[2]) / s2;
            t.transconductance(overS({k * sigma, -k * omega}), ground, n[3], n[2], n[1]);
            break;
        }
        case Kind::G: {  // K·(s + Wz)/(s + Wp) has the derivative K·(Wp - Wz)/(s + Wp)²
            Real k = v[1] * v[2] / v[3];
            Complex p{v[2] + sigma, omega};
            t.transconductance(complexDiv({k * (v[2] - v[3]), 0}, p * p), n[1], n[2], n[3], n[4]);
            t.admittance({ota.otaCin, 0}, n[3], n[4]);
            t.admittance({ota.otaCo, 0}, n[1], n[2]);
            break;
        }
        case Kind::N: {
            Real d = v[1] * v[2] * (1 - v[3] * v[3]) * s2;
            Real f1 = v[2] / d, f2 = v[1] / d, f3 = -v[3] * sqrtl(v[1] * v[2]) / d;
            t.admittance(overS({f1 * sigma, -f1 * omega}), n[1], n[2]);
            t.admittance(overS({f2 * sigma, -f2 * omega}), n[3], n[4]);
            Complex m = overS({f3 * sigma, -f3 * omega});
            t.transconductance(m, n[1], n[2], n[3], n[4]);
            t.transconductance(m, n[3], n[4], n[1], n[2]);
            break;
        }
        case Kind::K: {
            Real d = s2 * v[1];
            Complex m = overS({sigma / d, -omega / d});
            t.transconductance(m, n[1], n[2], n[3], n[4]);
            t.transconductance(m, n[3], n[4], n[1], n[2]);
            break;
        }
        case Kind::U: {  // γ = √(sRC), dγ/ds = RC/(2γ): Y11 = (γ/R)·coth γ, Y12 = -γ/(R·sinh γ)
            Real p = v[1] * v[2];
            Complex gamma = complexSqrt({p * sigma, p * omega});
            Hyperbolic h = hyperbolic(gamma.re, gamma.im);
            Complex invSinh = complexDiv({2, 0}, h.twoSinh), coth = complexDiv(h.twoCosh, h.twoSinh);
            Complex u = complexDiv({v[2] / 2, 0}, gamma);  // (1/R)·dγ/ds = C/(2γ)
            Complex y11 = u * (coth - gamma * invSinh * invSinh);
            Complex y12 = scaled(u * invSinh * (Complex{1, 0} - gamma * coth), -1);
            t.line(y11, y12, n[1], n[2], n[3]);
            break;
        }
        case Kind::T: {  // Y11 = coth(sT)/Zo, Y12 = -1/(Zo·sinh sT)
            Hyperbolic h = hyperbolic(sigma * v[2], omega * v[2]);
            Complex invSinh = complexDiv({2, 0}, h.twoSinh), coth = complexDiv(h.twoCosh, h.twoSinh);
            Real k = v[2] / v[1];
            t.line(scaled(invSinh * invSinh, -k), scaled(coth * invSinh, k), n[1], n[2], n[3]);
            break;
        }
        case Kind::R: case Kind::I: case Kind::Z: case Kind::Y: case Kind::Q: case Kind::M: case Kind::X:
        case Kind::V: case Kind::E: case Kind::F: case Kind::H:
            break;  // independent of s
        case Kind::O:
            break;  // a noisy one's row is independent of s (see the stamps)
    }
}

}  // namespace

void frequencySlopeSide(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, const Complex* x,
                        Complex* side) {
    for (int row = 1; row <= c.variableCount; ++row) side[row - 1] = {};
    const SlopeStamper t{c, x, side};
    platform::withFpTraps([&] {
        for (int e = 1; e <= c.elementCount; ++e) slopeOf(t, c.elements[e], ota, s);
    });
}

namespace {

void copySolution(const SystemStorage& storage, int count, Complex* to) {
    for (int k = 1; k <= count; ++k) to[k - 1] = solutionValue(storage, k);
}

}  // namespace

namespace {

// d/dv[p] of element e's stamp.  Each case differentiates the stamp's own expressions
// (stamps.cpp) with respect to one of its values, the others held.
void valueSlopeOf(const SlopeStamper& t, const ElementRecord& e, int p, ComplexFrequency s) {
    const Real sigma = s.sigma, omega = s.omega;
    const Real s2 = sigma * sigma + omega * omega;
    const auto& n = e.node;
    const auto& v = e.value;
    const Complex sc{sigma, omega};
    switch (e.kind) {
        case Kind::R:  // 1/R
            t.admittance({-1 / (v[1] * v[1]), 0}, n[1], n[2]);
            break;
        case Kind::C:  // sC
            t.admittance(sc, n[1], n[2]);
            break;
        case Kind::L: {  // 1/(sL)
            Real d = -s2 * v[1] * v[1];
            t.admittance({sigma / d, -omega / d}, n[1], n[2]);
            break;
        }
        case Kind::I:
            t.current(p == 1 ? Complex{1, 0} : Complex{0, 1}, n[1], n[2]);
            break;
        case Kind::Z:  // (Vr + jVi)/Rs into V+, 1/Rs across
            if (p == 1) {
                Real r2 = v[1] * v[1];
                t.current({-v[2] / r2, -v[3] / r2}, n[1], n[2]);
                t.admittance({-1 / r2, 0}, n[1], n[2]);
            } else {
                t.current(p == 2 ? Complex{1 / v[1], 0} : Complex{0, 1 / v[1]}, n[1], n[2]);
            }
            break;
        case Kind::A: {  // GB/(s·Rs) into the output, 1/Rs to ground
            Real k = (p == 1 ? 1 / v[2] : -v[1] / (v[2] * v[2])) / s2;
            if (p == 2) t.admittance({-1 / (v[2] * v[2]), 0}, n[3], ground);
            t.transconductance({k * sigma, -k * omega}, ground, n[3], n[2], n[1]);
            break;
        }
        case Kind::Y:
            t.gyrator(-1 / (v[1] * v[1]), n[1], n[2], n[3], n[4]);
            break;
        case Kind::G: {  // g = Gm·(Wp/Wz)·(s + Wz)/(s + Wp)
            Real k = v[1] * v[2] / v[3];
            Complex sp{v[2] + sigma, omega}, sz{v[3] + sigma, omega};
            Complex g = scaled(complexDiv(sz, sp), k);
            Complex d;
            if (p == 1) d = scaled(g, 1 / v[1]);
            else if (p == 2) d = scaled(g, 1 / v[2]) - complexDiv(g, sp);  // g·(1/Wp - 1/(s + Wp))
            else d = complexDiv({k, 0}, sp) - scaled(g, 1 / v[3]);           // K/(s + Wp) - g/Wz
            t.transconductance(d, n[1], n[2], n[3], n[4]);
            break;
        }
        case Kind::N: {  // Y11 = 1/(s·L11·(1 - k²)), Y22 = 1/(s·L22·(1 - k²)), Y12 = -k/(s·√(L11·L22)·(1 - k²))
            const Real l1 = v[1], l2 = v[2], k = v[3], q = 1 - k * k, root = sqrtl(l1 * l2);
            Real f1, f2, f3;  // the derivatives of Y11, Y22 and Y12, times s
            if (p == 1) f1 = -1 / (l1 * l1 * q), f2 = 0, f3 = k / (2 * l1 * root * q);
            else if (p == 2) f1 = 0, f2 = -1 / (l2 * l2 * q), f3 = k / (2 * l2 * root * q);
            else f1 = 2 * k / (l1 * q * q), f2 = 2 * k / (l2 * q * q), f3 = -(1 + k * k) / (root * q * q);
            auto overS = [&](Real f) { return Complex{f * sigma / s2, -f * omega / s2}; };
            t.admittance(overS(f1), n[1], n[2]);
            t.admittance(overS(f2), n[3], n[4]);
            t.transconductance(overS(f3), n[1], n[2], n[3], n[4]);
            t.transconductance(overS(f3), n[3], n[4], n[1], n[2]);
            break;
        }
        case Kind::K: {  // 1/(s·Lw) both ways
            Real d = -s2 * v[1] * v[1];
            t.transconductance({sigma / d, -omega / d}, n[1], n[2], n[3], n[4]);
            t.transconductance({sigma / d, -omega / d}, n[3], n[4], n[1], n[2]);
            break;
        }
        case Kind::Q: {  // 1/hie b-e, hoe c-e, hfe/hie c-e from b-e, hre/hie e-b from c-e, hfe·hre/hie c-e from e-c
            const int c = n[1], b = n[2], em = n[3];
            const Real hfe = v[1], hie = v[2], hre = v[3];
            if (p == 1) {
                t.transconductance({1 / hie, 0}, c, em, b, em);
                t.transconductance({hre / hie, 0}, c, em, em, c);
            } else if (p == 2) {
                Real h2 = hie * hie;
                t.admittance({-1 / h2, 0}, b, em);
                t.transconductance({-hfe / h2, 0}, c, em, b, em);
                t.transconductance({-hre / h2, 0}, em, b, c, em);
                t.transconductance({-hfe * hre / h2, 0}, c, em, em, c);
            } else if (p == 3) {
                t.transconductance({1 / hie, 0}, em, b, c, em);
                t.transconductance({hfe / hie, 0}, c, em, em, c);
            } else {
                t.admittance({1, 0}, c, em);
            }
            break;
        }
        case Kind::M:
            if (p == 1) t.transconductance({1, 0}, n[1], n[3], n[2], n[3]);
            else t.admittance({1, 0}, n[1], n[3]);
            break;
        case Kind::U: {  // Y11 = f(γ)/R, Y12 = -g(γ)/R with γ = √(sRC), f = γ·coth γ, g = γ/sinh γ
            const Real r = v[1], cap = v[2], rc = r * cap;
            Complex gamma = complexSqrt({rc * sigma, rc * omega});
            Hyperbolic h = hyperbolic(gamma.re, gamma.im);
            Complex invSinh = complexDiv({2, 0}, h.twoSinh), coth = complexDiv(h.twoCosh, h.twoSinh);
            Complex f = gamma * coth, g = gamma * invSinh;
            Complex df = coth - gamma * invSinh * invSinh, dg = invSinh * (Complex{1, 0} - gamma * coth);
            // dγ/dR = γ/(2R), dγ/dC = γ/(2C); R also divides both.
            Complex u = scaled(gamma, 1 / (2 * (p == 1 ? r : cap) * r));
            Complex y11 = u * df, y12 = scaled(u * dg, -1);
            if (p == 1) {
                y11 = y11 - scaled(f, 1 / (r * r));
                y12 = {y12.re + g.re / (r * r), y12.im + g.im / (r * r)};
            }
            t.line(y11, y12, n[1], n[2], n[3]);
            break;
        }
        case Kind::T: {  // Y11 = coth(sT)/Zo, Y12 = -1/(Zo·sinh sT)
            const Real zo = v[1];
            Hyperbolic h = hyperbolic(sigma * v[2], omega * v[2]);
            Complex invSinh = complexDiv({2, 0}, h.twoSinh), coth = complexDiv(h.twoCosh, h.twoSinh);
            if (p == 1) {
                t.line(scaled(coth, -1 / (zo * zo)), scaled(invSinh, 1 / (zo * zo)), n[1], n[2], n[3]);
            } else {
                Complex k = scaled(sc, 1 / zo);
                t.line(scaled(k * invSinh * invSinh, -1), k * coth * invSinh, n[1], n[2], n[3]);
            }
            break;
        }
        case Kind::X:  // -j/X
            t.admittance({0, 1 / (v[1] * v[1])}, n[1], n[2]);
            break;
        case Kind::V:
            t.current(p == 1 ? Complex{1, 0} : Complex{0, 1}, n[5], ground);
            break;
        case Kind::E:
            t.transconductance({1, 0}, n[5], ground, n[3], n[4]);
            break;
        case Kind::F:
            t.transconductance({1, 0}, n[1], n[2], n[5], ground);
            break;
        case Kind::H:
            t.transconductance({1, 0}, n[6], ground, n[5], ground);
            break;
        case Kind::O:  // no value: the op amp lives in the maps (and a noisy one's row)
            break;
    }
}

}  // namespace

void valueSlopeSide(const Circuit& c, ComplexFrequency s, int element, int parameter, const Complex* x, Complex* side) {
    for (int row = 1; row <= c.variableCount; ++row) side[row - 1] = {};
    const SlopeStamper t{c, x, side};
    platform::withFpTraps([&] { valueSlopeOf(t, c.elements[element], parameter, s); });
}

bool solveValueSlope(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, SystemStorage& storage,
                     const Complex* values, int element, int parameter, Complex* slopes) {
    valueSlopeSide(c, s, element, parameter, values, slopes);
    buildSystem(c, ota, s, slopes, storage);
    if (!solveBuilt(storage)) return false;
    refineSolution(c, ota, s, slopes, storage, solveBuiltAgain);
    copySolution(storage, c.variableCount, slopes);
    return true;
}

bool solveWithSlope(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, SystemStorage& storage,
                    Complex* values, Complex* slopes) {
    buildSystem(c, ota, s, storage);
    if (!solveBuilt(storage)) return false;
    refineSolution(c, ota, s, nullptr, storage, solveBuiltAgain);
    copySolution(storage, c.variableCount, values);
    frequencySlopeSide(c, ota, s, values, slopes);
    buildSystem(c, ota, s, slopes, storage);
    // the same matrix: only a fault of its own
    if (!solveBuiltAgain(storage)) return false;
    refineSolution(c, ota, s, slopes, storage, solveBuiltAgain);
    copySolution(storage, c.variableCount, slopes);
    return true;
}

std::optional<NodeSlope> solveNodeWithSlope(const Circuit& c, const OtaParameters& ota, ComplexFrequency s,
                                            SystemStorage& storage, int node) {
    std::vector<Complex> values(c.variableCount), slopes(c.variableCount);
    if (!solveWithSlope(c, ota, s, storage, values.data(), slopes.data())) return std::nullopt;
    return NodeSlope{nodeValue(c, values.data(), node), nodeValue(c, slopes.data(), node)};
}

}  // namespace numeric
