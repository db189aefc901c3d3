#include "numeric/derivative.hpp"

#include <cmath>
#include <vector>

#include "numeric/solver.hpp"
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
            break;  // never in the element table (see the stamps)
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

bool solveWithSlope(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, SystemStorage& storage,
                    Complex* values, Complex* slopes) {
    buildSystem(c, ota, s, storage);
    if (!solveSystem(storage)) return false;
    copySolution(storage, c.variableCount, values);
    frequencySlopeSide(c, ota, s, values, slopes);
    buildSystem(c, ota, s, slopes, storage);
    if (!solveSystem(storage)) return false;  // the same matrix: only a fault of its own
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
