#include "response/dc_point.hpp"

#include <cmath>
#include <vector>

#include "circuit/dc_limit.hpp"
#include "numeric/refinement.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "platform/messages.hpp"
#include "platform/program_end.hpp"
#include "shell/runtime_report.hpp"

namespace response {

using circuit::Circuit;
using circuit::Kind;
using numeric::Complex;

namespace {

struct Storage {
    numeric::SystemStorage s;
    Storage() { numeric::initSystemStorage(s); }
    ~Storage() { numeric::releaseSystem(s); }
};

bool solveClassic(numeric::SystemStorage& s) { return numeric::solveSystem(s); }

// Solves the limit circuit with the right-hand side given (or its sources) into x, by its
// own variables.
bool solveLimit(const Circuit& c, const circuit::OtaParameters& ota, const Complex* rhs, std::vector<Complex>& x) {
    Storage st;
    if (!numeric::allocateSystem(st.s, c.variableCount, 1)) shell::runtimeError(platform::codeHeapOverflow);
    const numeric::ComplexFrequency zero{0, 0};
    if (rhs)
        numeric::buildSystem(c, ota, zero, rhs, st.s);
    else
        numeric::buildSystem(c, ota, zero, st.s);
    if (!numeric::solveSystem(st.s)) return false;
    numeric::refineSolution(c, ota, zero, rhs, st.s, solveClassic);
    x.resize(c.variableCount);
    for (int k = 1; k <= c.variableCount; ++k) x[k - 1] = numeric::solutionValue(st.s, k);
    return true;
}

// The limit's values by the circuit's own variables: every index keeps its column.
void mapBack(const Circuit& c, const Circuit& limit, const std::vector<Complex>& x, Complex* block) {
    for (int i = 0; i <= c.extendedNodeCount; ++i)
        if (const int v = c.columnMap[i]) {
            const int w = limit.columnMap[i];
            block[v - 1] = w ? x[w - 1] : Complex{};
        }
}

Complex at(const Circuit& limit, const std::vector<Complex>& x, int index) {
    const int w = limit.columnMap[index];
    return w ? x[w - 1] : Complex{};
}

Complex times(Complex a, Real k) { return {a.re * k, a.im * k}; }
Complex plus(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }

// The right-hand side of the slope's solve: each element's d/ds at s = 0 applied to the
// limit's solution, as a current from p1 into p2 (the capacitors, the lines' shunt
// capacitance, an OTA's pole and capacitances), and each short's flux slope L·i as its
// voltage source's value.
struct SlopeSide {
    const Circuit& slope;
    std::vector<Complex>& side;
    void current(Complex d, int p1, int p2) const {
        if (const int r = slope.rowMap[p1]) side[r - 1] = plus(side[r - 1], times(d, -1));
        if (const int r = slope.rowMap[p2]) side[r - 1] = plus(side[r - 1], d);
    }
};

}  // namespace

bool solveDcPoint(const Circuit& c, const circuit::OtaParameters& ota, Complex* block, Complex* slopes,
                  std::string& reason) {
    return platform::withFpTraps([&] {
        circuit::DcLimit values;
        std::vector<Complex> x;
        if (!circuit::dcLimit(c, false, values, reason)) return false;
        if (!solveLimit(*values.circuit, ota, nullptr, x)) {
            reason = _("o circuito näo tem soluçäo DC");
            return false;
        }
        mapBack(c, *values.circuit, x, block);
        if (!slopes) return true;

        const Circuit& dc = *values.circuit;
        auto voltage = [&](int a, int b) {
            Complex va = at(dc, x, a), vb = at(dc, x, b);
            return Complex{va.re - vb.re, va.im - vb.im};
        };
        auto undecided = [&] {
            reason = _("a derivada depende da divisäo da corrente num laço de indutores ou num nulor");
            return false;
        };
        circuit::DcLimit slope;
        std::string ignored;
        if (!values.slopeKnown || !circuit::dcLimit(c, true, slope, ignored) || !slope.slopeKnown) return undecided();
        const Circuit& s = *slope.circuit;
        std::vector<Complex> side(s.variableCount);
        const SlopeSide out{s, side};
        auto shortCurrent = [&](int element, int winding) {
            for (const circuit::LimitShort& sh : values.shorts)
                if (sh.element == element && sh.winding == winding) return at(dc, x, sh.index);
            return Complex{};
        };
        for (const circuit::LimitShort& sh : slope.shorts) {
            const circuit::ElementRecord& e = c.elements[sh.element];
            const auto& v = e.value;
            Complex flux;
            switch (e.kind) {
                case Kind::N: {
                    const Real m = v[3] * std::sqrt(v[1] * v[2]);
                    const Complex i1 = shortCurrent(sh.element, 1), i2 = shortCurrent(sh.element, 2);
                    flux = sh.winding == 1 ? plus(times(i1, v[1]), times(i2, m)) : plus(times(i1, m), times(i2, v[2]));
                    break;
                }
                case Kind::T:  // the line's whole inductance Zo·T
                    flux = times(shortCurrent(sh.element, 1), v[1] * v[2]);
                    break;
                default:  // an inductor
                    flux = times(shortCurrent(sh.element, 1), v[1]);
                    break;
            }
            out.current(flux, sh.index, 0);  // as the source's stamp puts its value
        }
        for (int k = 1; k <= c.elementCount; ++k) {
            const circuit::ElementRecord& e = c.elements[k];
            const auto& n = e.node;
            const auto& v = e.value;
            switch (e.kind) {
                case Kind::C:
                    out.current(times(voltage(n[1], n[2]), v[1]), n[1], n[2]);
                    break;
                case Kind::T:  // its whole capacitance T/Zo, at one voltage along the line at DC
                    out.current(times(voltage(n[1], n[2]), v[2] / v[1]), n[1], n[2]);
                    break;
                case Kind::U: {  // Y11 = 1/R + sC/3, Y12 = -1/R + sC/6 near s = 0
                    const Complex v1 = voltage(n[1], n[2]), v2 = voltage(n[3], n[2]);
                    out.current(plus(times(v1, v[2] / 3), times(v2, v[2] / 6)), n[1], n[2]);
                    out.current(plus(times(v2, v[2] / 3), times(v1, v[2] / 6)), n[3], n[2]);
                    break;
                }
                case Kind::G: {  // K·(s + Wz)/(s + Wp) has the slope K·(Wp - Wz)/Wp² at 0
                    const Real gain = v[1] * v[2] / v[3] * (v[2] - v[3]) / (v[2] * v[2]);
                    out.current(times(voltage(n[3], n[4]), gain), n[1], n[2]);
                    out.current(times(voltage(n[3], n[4]), ota.otaCin), n[3], n[4]);
                    out.current(times(voltage(n[1], n[2]), ota.otaCo), n[1], n[2]);
                    break;
                }
                case Kind::R: case Kind::L: case Kind::I: case Kind::Z: case Kind::A: case Kind::O: case Kind::Y:
                case Kind::N: case Kind::Q: case Kind::M: case Kind::X: case Kind::V: case Kind::E: case Kind::F:
                case Kind::H: case Kind::K:
                    break;  // constant at 0, or a short whose flux is above
            }
        }
        std::vector<Complex> y;
        if (!solveLimit(s, ota, side.data(), y)) return undecided();
        mapBack(c, s, y, slopes);
        return true;
    });
}

}  // namespace response
