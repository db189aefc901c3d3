#include "numeric/stamps.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/program_end.hpp"

namespace numeric {

using namespace circuit;

namespace {

// The stamps' common work, inlined into every element's stamp so that the parts of a
// value travel in registers rather than through the stack.
struct Stamper {
    Real** re;
    Real** im;
    const int* rowMap;
    const int* columnMap;
    Bookkeeping& w;
    int h;

    explicit Stamper(const StampTarget& t)
        : re(MatrixRows::of(t.storage.systemRe)), im(MatrixRows::of(t.storage.systemIm)), rowMap(t.circuit.rowMap.data()),
          columnMap(t.circuit.columnMap.data()), w(t.storage.book), h(t.circuit.variableCount + 1) {}

    [[gnu::always_inline]] void transconductance(Complex g, int p1, int p2, int q1, int q2) const {
        const int r1 = rowMap[p1], r2 = rowMap[p2];
        const int c1 = columnMap[q1], c2 = columnMap[q2];
        if (g.re != 0 || g.im != 0) {
            markMaybe(w, r1, c1);
            markMaybe(w, r2, c2);
            markMaybe(w, r1, c2);
            markMaybe(w, r2, c1);
        }
        // A resistor never touches the imaginary part, a capacitor on the jω axis never the
        // real one.
        if (g.re != 0) {
            re[r1][c1] += g.re;
            re[r2][c2] += g.re;
            re[r1][c2] -= g.re;
            re[r2][c1] -= g.re;
        }
        if (g.im != 0) {
            im[r1][c1] += g.im;
            im[r2][c2] += g.im;
            im[r1][c2] -= g.im;
            im[r2][c1] -= g.im;
        }
    }
    [[gnu::always_inline]] void admittance(Complex y, int a, int b) const { transconductance(y, a, b, a, b); }
    [[gnu::always_inline]] void current(Complex i, int p1, int p2) const {
        const int r1 = rowMap[p1], r2 = rowMap[p2];
        markMaybe(w, r1, h);
        markMaybe(w, r2, h);
        re[r1][h] -= i.re;
        im[r1][h] -= i.im;
        re[r2][h] += i.re;
        im[r2][h] += i.im;
    }
    [[gnu::always_inline]] void gyrator(Real g, int a, int b, int c, int d) const {
        transconductance({g, 0}, a, b, c, d);
        transconductance({g, 0}, d, c, a, b);
    }
};

}  // namespace

void stampTransconductance(const StampTarget& t, Complex g, int p1, int p2, int q1, int q2) {
    Stamper(t).transconductance(g, p1, p2, q1, q2);
}

void stampAdmittance(const StampTarget& t, Complex y, int a, int b) { Stamper(t).admittance(y, a, b); }

void stampCurrent(const StampTarget& t, Complex i, int p1, int p2) { Stamper(t).current(i, p1, p2); }

void stampGyrator(const StampTarget& t, Real g, int a, int b, int c, int d) { Stamper(t).gyrator(g, a, b, c, d); }

namespace {

constexpr int ground = 0;

// A two-port line between (a, b) and (c, b): Y12 across, Y11 at each port.  The RC line
// gives its second admittance as (b, c), the LC line as (c, b); the entries are the same.
template <class Target>
void stampLine(const Target& t, Complex w, Complex twoCosh, int a, int b, int c, bool rcLine) {
    Complex y12{-2 * w.re, -2 * w.im};
    t.transconductance(y12, c, b, a, b);
    t.transconductance(y12, a, b, c, b);
    Complex y11 = complexMul(w, twoCosh);
    t.admittance(y11, a, b);
    if (rcLine)
        t.admittance(y11, b, c);
    else
        t.admittance(y11, c, b);
}

}  // namespace

namespace {

template <class Target>
[[gnu::always_inline]] inline void stampWith(const Target& t, const ElementRecord& e, const OtaParameters& ota,
                                             ComplexFrequency s) {
    const Real sigma = s.sigma, omega = s.omega;
    const auto& n = e.node;
    const auto& v = e.value;
    switch (e.kind) {
        case Kind::R:
            t.admittance({1 / v[1], 0}, n[1], n[2]);
            break;
        case Kind::C:
            t.admittance({sigma * v[1], omega * v[1]}, n[1], n[2]);
            break;
        case Kind::L: {
            Real d = (sigma * sigma + omega * omega) * v[1];
            t.admittance({sigma / d, -omega / d}, n[1], n[2]);
            break;
        }
        case Kind::I:
            t.current({v[1], v[2]}, n[1], n[2]);
            break;
        case Kind::Z:  // Norton form: Vr + jVi behind Rs, from V- to V+
            t.current({v[2] / v[1], v[3] / v[1]}, n[1], n[2]);
            t.admittance({1 / v[1], 0}, n[1], n[2]);
            break;
        case Kind::A: {  // GB/(s·Rs) into the output, with Rs from the output to ground
            t.admittance({1 / v[2], 0}, n[3], ground);
            Real k = (v[1] / v[2]) / (sigma * sigma + omega * omega);
            t.transconductance({k * sigma, -k * omega}, ground, n[3], n[2], n[1]);
            break;
        }
        case Kind::Y:
            t.gyrator(1 / v[1], n[1], n[2], n[3], n[4]);
            break;
        case Kind::G: {  // Gm·(Wp/Wz)·(s + Wz)/(s + Wp), and the OTA's parasitics
            Real k = v[1] * v[2] / v[3];
            Complex ratio = complexDiv({v[3] + sigma, omega}, {v[2] + sigma, omega});
            t.transconductance({k * ratio.re, k * ratio.im}, n[1], n[2], n[3], n[4]);
            t.admittance({ota.otaGin, 0}, n[3], n[4]);
            t.admittance({ota.otaGo, 0}, n[1], n[2]);
            t.admittance({sigma * ota.otaCin, omega * ota.otaCin}, n[3], n[4]);
            t.admittance({sigma * ota.otaCo, omega * ota.otaCo}, n[1], n[2]);
            break;
        }
        case Kind::N: {  // the inverse of s·[[L11, M], [M, L22]], M = k12·√(L11·L22)
            Real d = v[1] * v[2] * (1 - v[3] * v[3]) * (sigma * sigma + omega * omega);
            Real f1 = v[2] / d;
            t.admittance({f1 * sigma, -f1 * omega}, n[1], n[2]);
            Real f2 = v[1] / d;
            t.admittance({f2 * sigma, -f2 * omega}, n[3], n[4]);
            Real f3 = -v[3] * sqrtl(v[1] * v[2]) / d;
            Complex m{f3 * sigma, -f3 * omega};
            t.transconductance(m, n[1], n[2], n[3], n[4]);
            t.transconductance(m, n[3], n[4], n[1], n[2]);
            break;
        }
        case Kind::K: {  // 1/(s·Lw) from each winding's voltage into the other's current
            Real d = (sigma * sigma + omega * omega) * v[1];
            Complex m{sigma / d, -omega / d};
            t.transconductance(m, n[1], n[2], n[3], n[4]);
            t.transconductance(m, n[3], n[4], n[1], n[2]);
            break;
        }
        case Kind::Q: {  // hybrid h model, common emitter: c, b, e; hfe, hie, hre, hoe
            const int c = n[1], b = n[2], em = n[3];
            t.admittance({1 / v[2], 0}, b, em);
            t.admittance({v[4], 0}, c, em);
            t.transconductance({v[1] / v[2], 0}, c, em, b, em);
            t.transconductance({v[3] / v[2], 0}, em, b, c, em);
            t.transconductance({v[1] * v[3] / v[2], 0}, c, em, em, c);
            break;
        }
        case Kind::M:
            t.transconductance({v[1], 0}, n[1], n[3], n[2], n[3]);
            t.admittance({v[2], 0}, n[1], n[3]);
            break;
        case Kind::U: {  // γ = √(sRC); Y12 = -γ/(R·sinh γ), Y11 = (γ/R)·coth γ
            Real p = v[1] * v[2];
            Complex gamma = complexSqrt({p * sigma, p * omega});
            Hyperbolic h = hyperbolic(gamma.re, gamma.im);
            Complex w = complexDiv(gamma, h.twoSinh);
            w = {w.re / v[1], w.im / v[1]};
            stampLine(t, w, h.twoCosh, n[1], n[2], n[3], true);
            break;
        }
        case Kind::T: {  // Y12 = -1/(Zo·sinh sT), Y11 = coth(sT)/Zo
            Hyperbolic h = hyperbolic(sigma * v[2], omega * v[2]);
            Complex w = complexDiv({1 / v[1], 0}, h.twoSinh);
            stampLine(t, w, h.twoCosh, n[1], n[2], n[3], false);
            break;
        }
        case Kind::X:
            t.admittance({0, -(1 / v[1])}, n[1], n[2]);
            break;
        case Kind::V:  // row x: v(b) - v(a) = -(Vr + jVi)
            t.transconductance({1, 0}, ground, n[5], n[1], n[2]);
            t.current({v[1], v[2]}, n[5], ground);
            break;
        case Kind::E:  // row x: v(V+) - v(V-) = Av·(v(v+) - v(v-))
            t.transconductance({1, 0}, ground, n[5], n[1], n[2]);
            t.transconductance({v[1], 0}, n[5], ground, n[3], n[4]);
            break;
        case Kind::F:  // column x: the current from i+ through the short into i-
            t.transconductance({v[1], 0}, n[1], n[2], n[5], ground);
            t.transconductance({1, 0}, n[3], n[4], n[5], ground);
            break;
        case Kind::H:  // column x1 the controlling current, row x2: v(V+) - v(V-) = Rm·x1
            t.transconductance({1, 0}, ground, n[6], n[1], n[2]);
            t.transconductance({v[1], 0}, n[6], ground, n[5], ground);
            t.transconductance({1, 0}, n[3], n[4], n[5], ground);
            break;
        case Kind::O:
            // An ideal op amp is in the row and column maps (its inputs share one column,
            // its output's equation is dropped) and the reader drops its record, but for
            // one with input noise, whose row x holds v(e1) - v(e2) = 0.
            t.transconductance({1, 0}, ground, n[5], n[1], n[2]);
            break;
    }
}

// The matrix alone: a source's entries on the right-hand side are only marked, so that
// the pattern of a system built with another right-hand side covers the classic one's
// and both solves follow one shape.
struct MatrixStamper : Stamper {
    using Stamper::Stamper;
    [[gnu::always_inline]] void current(Complex, int p1, int p2) const {
        markMaybe(w, rowMap[p1], h);
        markMaybe(w, rowMap[p2], h);
    }
};

// The transposed matrix Aᵀ, for the adjoint solve: every entry the stamps put at (row of
// p, column of q) lands at (row of q's variable, column of p's equation), and the sources'
// currents stay off, the right-hand side being the adjoint's own.
struct TransposedStamper : Stamper {
    explicit TransposedStamper(const StampTarget& t) : Stamper(t) { std::swap(rowMap, columnMap); }
    [[gnu::always_inline]] void transconductance(Complex g, int p1, int p2, int q1, int q2) const {
        Stamper::transconductance(g, q1, q2, p1, p2);
    }
    [[gnu::always_inline]] void admittance(Complex y, int a, int b) const { transconductance(y, a, b, a, b); }
    [[gnu::always_inline]] void current(Complex, int, int) const {}
    [[gnu::always_inline]] void gyrator(Real g, int a, int b, int c, int d) const {
        transconductance({g, 0}, a, b, c, d);
        transconductance({g, 0}, d, c, a, b);
    }
};

// The residual b - A·x summed element by element: each stamp's current from the
// difference of its own two column values, so that where two nodes nearly agree (a
// small series inductor, a tiny resistor) the element's current keeps the digits the
// assembled sum G + 1/(sL) has lost.  size gathers the magnitude of every term of a row,
// the scale of that row's rounding.  Sources add their currents unless another
// right-hand side is given.  The ground's row 0 is passed over: no solve reads it, and
// every element to ground would chain its sums there (each an 80-bit value stored and
// read straight back).
struct ResidualStamper {
    const int* rowMap;
    const int* columnMap;
    const Complex* x;  // by column, x[0] = 0 (the ground)
    Complex* r;        // by row, r[0] collecting the ground's
    Real* size;
    bool sources;

    [[gnu::always_inline]] void transconductance(Complex g, int p1, int p2, int q1, int q2) const {
        if (g.re == 0 && g.im == 0) return;
        const int r1 = rowMap[p1], r2 = rowMap[p2];
        const Complex v = x[columnMap[q1]], w = x[columnMap[q2]];
        const Complex i = complexMul(g, {v.re - w.re, v.im - w.im});
        const Real m = std::fabs(i.re) + std::fabs(i.im);
        if (r1) r[r1].re -= i.re, r[r1].im -= i.im, size[r1] += m;
        if (r2) r[r2].re += i.re, r[r2].im += i.im, size[r2] += m;
    }
    [[gnu::always_inline]] void admittance(Complex y, int a, int b) const { transconductance(y, a, b, a, b); }
    [[gnu::always_inline]] void current(Complex i, int p1, int p2) const {
        if (!sources) return;
        const int r1 = rowMap[p1], r2 = rowMap[p2];
        const Real m = std::fabs(i.re) + std::fabs(i.im);
        if (r1) r[r1].re -= i.re, r[r1].im -= i.im, size[r1] += m;
        if (r2) r[r2].re += i.re, r[r2].im += i.im, size[r2] += m;
    }
    [[gnu::always_inline]] void gyrator(Real g, int a, int b, int c, int d) const {
        transconductance({g, 0}, a, b, c, d);
        transconductance({g, 0}, d, c, a, b);
    }
};

// The same for Aᵀ: every stamp's entry at (row of p, column of q) stands at (q, p), as in
// TransposedStamper, and the sources stay off.
struct TransposedResidualStamper : ResidualStamper {
    [[gnu::always_inline]] void transconductance(Complex g, int p1, int p2, int q1, int q2) const {
        ResidualStamper::transconductance(g, q1, q2, p1, p2);
    }
    [[gnu::always_inline]] void admittance(Complex y, int a, int b) const { transconductance(y, a, b, a, b); }
    [[gnu::always_inline]] void current(Complex, int, int) const {}
    [[gnu::always_inline]] void gyrator(Real g, int a, int b, int c, int d) const {
        transconductance({g, 0}, a, b, c, d);
        transconductance({g, 0}, d, c, a, b);
    }
};

}  // namespace

void elementResidual(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, const Complex* rhs,
                     const Complex* x, Complex* r, Real* size, bool transposed) {
    const int n = c.variableCount;
    for (int row = 0; row <= n; ++row) {
        const Complex b = rhs && row ? rhs[row - 1] : Complex{};
        r[row] = b;
        size[row] = std::fabs(b.re) + std::fabs(b.im);
    }
    if (transposed) {
        const TransposedResidualStamper t{{c.columnMap.data(), c.rowMap.data(), x, r, size, false}};
        for (int e = 1; e <= c.elementCount; ++e) stampWith(t, c.elements[e], ota, s);
        return;
    }
    const ResidualStamper t{c.rowMap.data(), c.columnMap.data(), x, r, size, rhs == nullptr};
    for (int e = 1; e <= c.elementCount; ++e) stampWith(t, c.elements[e], ota, s);
}

namespace {

// Every entry back to +0.  After a build or a solve the bookkeeping knows which entries
// may hold anything else, so a sparse matrix is cleared entry by entry; otherwise whole rows.
void clearSystem(SystemStorage& storage, bool covers) {
    Bookkeeping& w = storage.book;
    const int rows = storage.lastRow, columns = storage.lastColumn;
    const std::size_t rowBytes = (static_cast<std::size_t>(columns) + 1) * sizeof(Real);
    Real** rowsRe = MatrixRows::of(storage.systemRe);
    Real** rowsIm = MatrixRows::of(storage.systemIm);
    for (int b = 0; b <= rows; ++b) {
        rowsRe[b] = w.blockRe[b];
        rowsIm[b] = w.blockIm[b];
        w.positionOf[b] = w.blockAt[b] = b;
    }
    for (int b = 0; b <= rows; ++b) {
        Real* re = w.blockRe[b];
        Real* im = w.blockIm[b];
        if (!covers) {
            std::memset(re, 0, rowBytes);
            std::memset(im, 0, rowBytes);
            continue;
        }
        const Word* m = rowBits(w.maybe, w, b);
        const Word* nr = rowBits(w.negRe, w, b);
        const Word* ni = rowBits(w.negIm, w, b);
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

namespace {

template <class Target>
Target stampAll(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, SystemStorage& storage) {
    const bool covers = storage.patternCovers;
    storage.patternFresh = storage.patternCovers = false;  // until the stamps are all in
    clearSystem(storage, covers);
    const Target t(StampTarget{storage, c});
    platform::withFpTraps([&] {
        for (int e = 1; e <= c.elementCount; ++e) stampWith(t, c.elements[e], ota, s);
    });
    return t;
}

}  // namespace

void buildSystem(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, SystemStorage& storage) {
    stampAll<Stamper>(c, ota, s, storage);
    storage.patternFresh = storage.patternCovers = true;
}

namespace {

// Added to the cleared +0, a -0 of the given side becomes +0: a built matrix holds none.
void addSide(const Circuit& c, const Complex* rhs, int h, SystemStorage& storage) {
    for (int row = 1; row <= c.variableCount; ++row) {
        const Complex r = rhs[row - 1];
        if (r.re == 0 && r.im == 0) continue;
        markMaybe(storage.book, row, h);
        MatrixRows::of(storage.systemRe)[row][h] += r.re;
        MatrixRows::of(storage.systemIm)[row][h] += r.im;
    }
    storage.patternFresh = storage.patternCovers = true;
}

}  // namespace

void buildSystem(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, const Complex* rhs,
                 SystemStorage& storage) {
    addSide(c, rhs, stampAll<MatrixStamper>(c, ota, s, storage).h, storage);
}

void buildTransposedSystem(const Circuit& c, const OtaParameters& ota, ComplexFrequency s, const Complex* rhs,
                           SystemStorage& storage) {
    addSide(c, rhs, stampAll<TransposedStamper>(c, ota, s, storage).h, storage);
}

}  // namespace numeric
