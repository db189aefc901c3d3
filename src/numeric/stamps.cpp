#include "numeric/stamps.hpp"

#include <cmath>
#include <cstring>

#include "platform/program_end.hpp"

namespace numeric {

using namespace circuit;

void stampTransconductance(const StampTarget& t, Complex g, int p1, int p2, int q1, int q2) {
    const int r1 = t.circuit.rowMap[p1], r2 = t.circuit.rowMap[p2];
    const int c1 = t.circuit.columnMap[q1], c2 = t.circuit.columnMap[q2];
    if (g.re != 0 || g.im != 0) {
        WorkSpace& w = t.storage.work;
        markMaybe(w, r1, c1);
        markMaybe(w, r2, c2);
        markMaybe(w, r1, c2);
        markMaybe(w, r2, c1);
    }
    // A resistor never touches the imaginary part, a capacitor on the jω axis never the
    // real one.
    if (g.re != 0) {
        Real** a = t.storage.systemRe.rows;
        a[r1][c1] += g.re;
        a[r2][c2] += g.re;
        a[r1][c2] -= g.re;
        a[r2][c1] -= g.re;
    }
    if (g.im != 0) {
        Real** a = t.storage.systemIm.rows;
        a[r1][c1] += g.im;
        a[r2][c2] += g.im;
        a[r1][c2] -= g.im;
        a[r2][c1] -= g.im;
    }
}

void stampAdmittance(const StampTarget& t, Complex y, int a, int b) { stampTransconductance(t, y, a, b, a, b); }

void stampCurrent(const StampTarget& t, Complex i, int p1, int p2) {
    const int h = t.circuit.variableCount + 1;
    const int r1 = t.circuit.rowMap[p1], r2 = t.circuit.rowMap[p2];
    Real** re = t.storage.systemRe.rows;
    Real** im = t.storage.systemIm.rows;
    markMaybe(t.storage.work, r1, h);
    markMaybe(t.storage.work, r2, h);
    re[r1][h] -= i.re;
    im[r1][h] -= i.im;
    re[r2][h] += i.re;
    im[r2][h] += i.im;
}

void stampGyrator(const StampTarget& t, Real g, int a, int b, int c, int d) {
    stampTransconductance(t, {g, 0}, a, b, c, d);
    stampTransconductance(t, {g, 0}, d, c, a, b);
}

namespace {

constexpr int ground = 0;

struct Hyperbolic {
    Complex twoSinh, twoCosh;
};

// 2·sinh and 2·cosh of x + jy from e^x and 1/e^x.
Hyperbolic hyperbolic(Real x, Real y) {
    Real ex = expl(x);
    Real inv = 1 / ex;
    Real c = cosl(y), s = sinl(y);
    return {{(ex - inv) * c, (ex + inv) * s}, {(ex + inv) * c, (ex - inv) * s}};
}

// A two-port line between (a, b) and (c, b): Y12 across, Y11 at each port.  The RC line
// gives its second admittance as (b, c), the LC line as (c, b); the entries are the same.
void stampLine(const StampTarget& t, Complex w, Complex twoCosh, int a, int b, int c, bool rcLine) {
    Complex y12{-2 * w.re, -2 * w.im};
    stampTransconductance(t, y12, c, b, a, b);
    stampTransconductance(t, y12, a, b, c, b);
    Complex y11 = complexMul(w, twoCosh);
    stampAdmittance(t, y11, a, b);
    if (rcLine)
        stampAdmittance(t, y11, b, c);
    else
        stampAdmittance(t, y11, c, b);
}

}  // namespace

void stampElement(const StampTarget& t, const ElementRecord& e, const OtaParameters& ota, ComplexFrequency s) {
    const Real sigma = s.sigma, omega = s.omega;
    const auto& n = e.node;
    const auto& v = e.value;
    switch (e.kind) {
        case kindR:
            stampAdmittance(t, {1 / v[1], 0}, n[1], n[2]);
            break;
        case kindC:
            stampAdmittance(t, {sigma * v[1], omega * v[1]}, n[1], n[2]);
            break;
        case kindL: {
            Real d = (sigma * sigma + omega * omega) * v[1];
            stampAdmittance(t, {sigma / d, -omega / d}, n[1], n[2]);
            break;
        }
        case kindI:
            stampCurrent(t, {v[1], v[2]}, n[1], n[2]);
            break;
        case kindZ:  // Norton form: Vr + jVi behind Rs, from V- to V+
            stampCurrent(t, {v[2] / v[1], v[3] / v[1]}, n[1], n[2]);
            stampAdmittance(t, {1 / v[1], 0}, n[1], n[2]);
            break;
        case kindA: {  // GB/(s·Rs) into the output, with Rs from the output to ground
            stampAdmittance(t, {1 / v[2], 0}, n[3], ground);
            Real k = (v[1] / v[2]) / (sigma * sigma + omega * omega);
            stampTransconductance(t, {k * sigma, -k * omega}, ground, n[3], n[2], n[1]);
            break;
        }
        case kindY:
            stampGyrator(t, 1 / v[1], n[1], n[2], n[3], n[4]);
            break;
        case kindG: {  // Gm·(Wp/Wz)·(s + Wz)/(s + Wp), and the OTA's parasitics
            Real k = v[1] * v[2] / v[3];
            Complex ratio = complexDiv({v[3] + sigma, omega}, {v[2] + sigma, omega});
            stampTransconductance(t, {k * ratio.re, k * ratio.im}, n[1], n[2], n[3], n[4]);
            stampAdmittance(t, {ota.otaGin, 0}, n[3], n[4]);
            stampAdmittance(t, {ota.otaGo, 0}, n[1], n[2]);
            stampAdmittance(t, {sigma * ota.otaCin, omega * ota.otaCin}, n[3], n[4]);
            stampAdmittance(t, {sigma * ota.otaCo, omega * ota.otaCo}, n[1], n[2]);
            break;
        }
        case kindN: {  // the inverse of s·[[L11, M], [M, L22]], M = k12·√(L11·L22)
            Real d = v[1] * v[2] * (1 - v[3] * v[3]) * (sigma * sigma + omega * omega);
            Real f1 = v[2] / d;
            stampAdmittance(t, {f1 * sigma, -f1 * omega}, n[1], n[2]);
            Real f2 = v[1] / d;
            stampAdmittance(t, {f2 * sigma, -f2 * omega}, n[3], n[4]);
            Real f3 = -v[3] * sqrtl(v[1] * v[2]) / d;
            Complex m{f3 * sigma, -f3 * omega};
            stampTransconductance(t, m, n[1], n[2], n[3], n[4]);
            stampTransconductance(t, m, n[3], n[4], n[1], n[2]);
            break;
        }
        case kindQ: {  // hybrid h model, common emitter: c, b, e; hfe, hie, hre, hoe
            const int c = n[1], b = n[2], em = n[3];
            stampAdmittance(t, {1 / v[2], 0}, b, em);
            stampAdmittance(t, {v[4], 0}, c, em);
            stampTransconductance(t, {v[1] / v[2], 0}, c, em, b, em);
            stampTransconductance(t, {v[3] / v[2], 0}, em, b, c, em);
            stampTransconductance(t, {v[1] * v[3] / v[2], 0}, c, em, em, c);
            break;
        }
        case kindM:
            stampTransconductance(t, {v[1], 0}, n[1], n[3], n[2], n[3]);
            stampAdmittance(t, {v[2], 0}, n[1], n[3]);
            break;
        case kindU: {  // γ = √(sRC); Y12 = -γ/(R·sinh γ), Y11 = (γ/R)·coth γ
            Real p = v[1] * v[2];
            Complex gamma = complexSqrt({p * sigma, p * omega});
            Hyperbolic h = hyperbolic(gamma.re, gamma.im);
            Complex w = complexDiv(gamma, h.twoSinh);
            w = {w.re / v[1], w.im / v[1]};
            stampLine(t, w, h.twoCosh, n[1], n[2], n[3], true);
            break;
        }
        case kindT: {  // Y12 = -1/(Zo·sinh sT), Y11 = coth(sT)/Zo
            Hyperbolic h = hyperbolic(sigma * v[2], omega * v[2]);
            Complex w = complexDiv({1 / v[1], 0}, h.twoSinh);
            stampLine(t, w, h.twoCosh, n[1], n[2], n[3], false);
            break;
        }
        case kindX:
            stampAdmittance(t, {0, -(1 / v[1])}, n[1], n[2]);
            break;
        case kindV:  // row x: v(b) - v(a) = -(Vr + jVi)
            stampTransconductance(t, {1, 0}, ground, n[5], n[1], n[2]);
            stampCurrent(t, {v[1], v[2]}, n[5], ground);
            break;
        case kindE:  // row x: v(V+) - v(V-) = Av·(v(v+) - v(v-))
            stampTransconductance(t, {1, 0}, ground, n[5], n[1], n[2]);
            stampTransconductance(t, {v[1], 0}, n[5], ground, n[3], n[4]);
            break;
        case kindF:  // column x: the current from i+ through the short into i-
            stampTransconductance(t, {v[1], 0}, n[1], n[2], n[5], ground);
            stampTransconductance(t, {1, 0}, n[3], n[4], n[5], ground);
            break;
        case kindH:  // column x1 the controlling current, row x2: v(V+) - v(V-) = Rm·x1
            stampTransconductance(t, {1, 0}, ground, n[6], n[1], n[2]);
            stampTransconductance(t, {v[1], 0}, n[6], ground, n[5], ground);
            stampTransconductance(t, {1, 0}, n[3], n[4], n[5], ground);
            break;
        default:
            break;
    }
}

namespace {

// Every entry back to +0.  After a build or a solve the work space knows which entries
// may hold anything else, so a sparse matrix is cleared entry by entry; otherwise whole rows.
void clearSystem(SystemStorage& storage, bool covers) {
    WorkSpace& w = storage.work;
    const int rows = storage.lastRow, columns = storage.lastColumn;
    const std::size_t rowBytes = (static_cast<std::size_t>(columns) + 1) * sizeof(Real);
    for (int b = 0; b <= rows; ++b) {
        storage.systemRe.rows[b] = w.blockRe[b];
        storage.systemIm.rows[b] = w.blockIm[b];
    }
    for (int b = 0; b <= rows; ++b) {
        Real* re = w.blockRe[b];
        Real* im = w.blockIm[b];
        const Word* m = rowBits(w.maybe, w, b);
        const Word* nr = rowBits(w.negRe, w, b);
        const Word* ni = rowBits(w.negIm, w, b);
        int count = 0;
        if (covers)
            for (int t = 0; t < w.columnWords; ++t) count += __builtin_popcountll(m[t] | nr[t] | ni[t]);
        if (!covers || 4 * count > columns) {
            std::memset(re, 0, rowBytes);
            std::memset(im, 0, rowBytes);
            continue;
        }
        for (int t = 0; t < w.columnWords; ++t)
            for (Word word = m[t] | nr[t] | ni[t]; word; word &= word - 1) {
                int k = t * wordBits + __builtin_ctzll(word);
                std::memset(re + k, 0, sizeof(Real));
                std::memset(im + k, 0, sizeof(Real));
            }
    }
    const std::size_t words = static_cast<std::size_t>(rows + 1) * w.columnWords;
    std::memset(w.maybe, 0, words * sizeof(Word));
    std::memset(w.negRe, 0, words * sizeof(Word));
    std::memset(w.negIm, 0, words * sizeof(Word));
}

}  // namespace

void buildSystem(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, SystemStorage& storage) {
    const bool covers = storage.patternCovers;
    storage.patternFresh = storage.patternCovers = false;  // until the stamps are all in
    clearSystem(storage, covers);
    StampTarget t{storage, c};
    platform::withFpTraps([&] {
        for (int e = 1; e <= c.elementCount; ++e) stampElement(t, c.elements[e], ota, s);
    });
    storage.patternFresh = storage.patternCovers = true;
}

}  // namespace numeric
