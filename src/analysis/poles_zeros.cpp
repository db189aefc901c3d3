#include "analysis/poles_zeros.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <limits>
#include <map>
#include <optional>

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include "circuit/catalogue.hpp"
#include "numeric/stamps.hpp"
#include "platform/cp437.hpp"
#include "numeric/system_storage.hpp"
#include "platform/program_end.hpp"
#include "platform/progress.hpp"
#include "platform/messages.hpp"

// The recipe.  Every element but U and T is rational in s, so the system matrix is
//     Y(s) = Y0 + s·Y1 + Y₋₁/s + Σᵢ Rᵢ/(s + pᵢ)
// (capacitors in Y1; inductors, the op amp's GB/s and the transformer in Y₋₁; the OTA's
// pole at -Wp in the Rᵢ).  The stamps stay the one place that knows the elements: the
// matrices are fitted from the circuit built at a few real s.  Each s-dependent matrix,
// factored by rank as U·Vᵀ, becomes a block of extra unknowns, which turns det Y(s) into
// the determinant of a linear pencil A + sB (up to sʳ and (s + pᵢ)ʳ).  Its eigenvalues,
// by shift and invert about a point s0, are the candidates; each is polished by Newton's
// method on the circuit's own matrix and kept only when it makes that matrix singular.
// The argument principle on a circle around all of them then counts the roots of the
// same determinant, on the circuit, and must agree.
namespace analysis {
namespace {

using Scalar = std::complex<long double>;
using Matrix = Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<Scalar, Eigen::Dynamic, 1>;
using RealMatrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Sparse = Eigen::SparseMatrix<Scalar>;

constexpr long double eps = std::numeric_limits<long double>::epsilon();
// Above this order a real circuit's candidates come from double precision, whose
// products the processor does in vectors; every root is polished in 80 bits anyway, and
// only the centre of a multiple root keeps the candidates' precision.
constexpr int wideOrder = 64;

// A determinant as value·e^exponent: far out the product of the pivots leaves the
// range, and only there is its size moved into the exponent.
struct Det {
    Scalar value;
    long double exponent = 0;
    void rescale() {
        if (const long double size = std::abs(value); size > 1e2000L || (size > 0 && size < 1e-2000L))
            value /= size, exponent += std::log(size);
    }
    void times(Scalar factor) { rescale(), value *= factor; }
    void over(Scalar divisor) { rescale(), value /= divisor; }
    long double logSize() const { return std::log(std::abs(value)) + exponent; }
};

// The turn from a to b, arg(b / a).
long double turnBetween(const Det& a, const Det& b) {
    if (a.exponent == 0 && b.exponent == 0) return std::arg(b.value / a.value);
    return std::remainder(std::arg(b.value) - std::arg(a.value), 2 * numeric::pi);
}

// The circuit's system at s: the coefficient block, and for the zeros of an output the
// block with the output's column replaced by the right-hand side (Cramer's numerator).
struct Sampler {
    const circuit::Circuit& circuit;
    const circuit::OtaParameters& ota;
    int replacedColumn;  // 0: none
    numeric::SystemStorage storage;
    int n;

    Sampler(const circuit::Circuit& c, const circuit::OtaParameters& o, int column)
        : circuit(c), ota(o), replacedColumn(column), n(c.variableCount) {
        numeric::initSystemStorage(storage);
        allocated = numeric::allocateSystem(storage, n, 1);
    }
    ~Sampler() { numeric::releaseSystem(storage); }
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;
    bool allocated = false;

    // Far out, where a stamp's value may leave the arithmetic's range, a build that
    // overflows marks its point as out of reach instead of ending the program.
    bool quiet = false;
    bool faulted = false;  // the last build, quiet, overflowed

    // Every build is a step of the search, and where it may stop.
    void build(Scalar s) {
        platform::advanceWork();
        platform::throwIfStopped();
        if (quiet) {
            faulted = platform::faultsQuietly([&] { numeric::buildSystem(circuit, ota, {s.real(), s.imag()}, storage); });
            return;
        }
        platform::withFpTraps([&] { numeric::buildSystem(circuit, ota, {s.real(), s.imag()}, storage); });
    }
    // Powers of two on the rows and columns (none: as built), fixed for the search: the
    // roots of det Y stay where they are.
    std::vector<int> rowShift, columnShift;
    // Entry (r, c) of the coefficient block as last built, counted from 0.
    Scalar entry(int r, int c) const {
        numeric::Complex v = numeric::entry(storage, r + 1, c + 1 == replacedColumn ? n + 1 : c + 1);
        if (!rowShift.empty()) {
            const int shift = rowShift[r] + columnShift[c];
            return {std::ldexp(v.re, shift), std::ldexp(v.im, shift)};
        }
        return {v.re, v.im};
    }
    Matrix at(Scalar s) {
        build(s);
        Matrix m(n, n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) m(r, c) = entry(r, c);
        return m;
    }
    Vector rightHandSide(Scalar s) {
        at(s);
        Vector b(n);
        for (int i = 1; i <= n; ++i) b(i - 1) = {numeric::entry(storage, i, n + 1).re, numeric::entry(storage, i, n + 1).im};
        return b;
    }
};

// Beyond this |s| (rad/s) the stamps' |s·L|² leaves the arithmetic's range.
constexpr long double farthestRadius = 1e2400L;
// Where roots are missing, they are counted out to at least this many times the
// circuit's scale, or the search says where it stopped.
constexpr long double promisedReach = 1e300L;

// For its life, the sampler's builds overflow quietly.
struct QuietBuilds {
    Sampler& sampler;
    explicit QuietBuilds(Sampler& s, bool on = true) : sampler(s) { sampler.quiet = on; }
    ~QuietBuilds() { sampler.quiet = false, sampler.faulted = false; }
    QuietBuilds(const QuietBuilds&) = delete;
    QuietBuilds& operator=(const QuietBuilds&) = delete;
};

// What the elements tell of the shape of Y(s): which terms exist, and the OTA poles.
struct Shape {
    bool proportional = false;  // a term in s
    bool inverse = false;       // a term in 1/s
    std::vector<long double> poles;  // p of each term 1/(s + p), distinct
    // Where a stamp divides by zero and the matrix cannot be built: s = 0 under a term in
    // 1/s, and every OTA's -Wp.  Of an OTA with Wz = Wp the ratio (s + Wz)/(s + Wp) is 1
    // everywhere but 0/0 at -Wp: the matrix there is the one just beside it.
    std::vector<long double> unbuildable, removable;
    bool buildsAt(std::complex<long double> s) const {
        for (const auto* list : {&unbuildable, &removable})
            for (long double u : *list)
                if (s == std::complex<long double>(u, 0)) return false;
        return true;
    }
    // s itself, or beside a removable point; nothing at an element's own point.
    std::optional<std::complex<long double>> buildPoint(std::complex<long double> s) const {
        for (long double u : unbuildable)
            if (s == std::complex<long double>(u, 0)) return std::nullopt;
        for (long double u : removable)
            if (s == std::complex<long double>(u, 0))
                return u == 0 ? std::complex<long double>(0, 1e-1000L)
                              : s * (1 + std::numeric_limits<long double>::epsilon());
        return s;
    }
};

Shape shapeOf(const circuit::Circuit& c, const circuit::OtaParameters& ota) {
    Shape sh;
    for (int e = 1; e <= c.elementCount; ++e) {
        const circuit::ElementRecord& el = c.elements[e];
        switch (circuit::entryOf(el.kind).sShape) {
        case circuit::SShape::proportional: sh.proportional = true; break;
        case circuit::SShape::inverse: sh.inverse = true; break;
        case circuit::SShape::ota: {
            if (ota.otaCin != 0 || ota.otaCo != 0) sh.proportional = true;
            long double wp = el.value[2], wz = el.value[3];
            if (wp == wz) {
                sh.removable.push_back(-wp);
                break;
            }
            sh.unbuildable.push_back(-wp);
            if (wp == 0) {
                sh.inverse = true;
                break;
            }
            if (std::find(sh.poles.begin(), sh.poles.end(), wp) == sh.poles.end()) sh.poles.push_back(wp);
            break;
        }
        // X is -j/X at every frequency; the lines were refused before.
        case circuit::SShape::constant:
        case circuit::SShape::notRational: break;
        }
    }
    if (sh.inverse) sh.unbuildable.push_back(0);
    return sh;
}

// Y(s) = Σⱼ φⱼ(s)·Mⱼ with φ = 1, s, 1/s, 1/(s + pᵢ) as the shape has them.
struct Fit {
    Matrix y0, y1, yInverse;
    std::vector<Matrix> residues;  // one per pole
    RealMatrix size;               // of the samples at the fit's own scale
};

long double basisValue(int term, long double s, const Shape& sh) {
    if (term == 0) return 1;
    --term;
    if (sh.proportional && term-- == 0) return s;
    if (sh.inverse && term-- == 0) return 1 / s;
    return 1 / (s + sh.poles[term]);
}

bool clearOf(long double s, const Shape& sh, const std::vector<long double>& taken) {
    if (s == 0 || !sh.buildsAt(s)) return false;
    for (long double p : sh.poles)
        if (std::fabs(s + p) < 0.05L * std::max(std::fabs(s), std::fabs(p))) return false;
    for (long double t : taken)
        if (std::fabs(s - t) < 0.05L * std::max(std::fabs(s), std::fabs(t))) return false;
    return true;
}

// The terms from samples about one scale, with each term's error gain per unit of the
// samples' size.
struct Sampled {
    std::vector<Matrix> terms;
    std::vector<long double> gain;
    RealMatrix size;
    bool wellPosed = false;  // the basis is far from dependent at the points
    std::vector<long double> points;
};

// pattern: where given, the sizes are had only where it is not zero.
Sampled sampleAt(Sampler& sampler, const Shape& sh, long double rho, const RealMatrix* pattern = nullptr) {
    const int terms = 1 + sh.proportional + sh.inverse + static_cast<int>(sh.poles.size());
    // Real sample points, so that a circuit of real values gives real matrices: a few
    // around rho, and one at each pole's own scale.
    std::vector<long double> points;
    for (long double p : sh.poles)
        if (static_cast<int>(points.size()) < terms - 1 && clearOf(-0.5L * p, sh, points)) points.push_back(-0.5L * p);
    static constexpr long double spread[] = {0.71L, -1.13L, 1.57L, -2.09L, 2.83L, -3.7L, 0.43L, -0.31L, 4.9L, -6.1L};
    for (int k = 0; static_cast<int>(points.size()) < terms; ++k) {
        long double s = k < 10 ? rho * spread[k] : rho * (k % 2 ? -1 : 1) * std::pow(1.37L, k);
        if (clearOf(s, sh, points)) points.push_back(s);
    }
    RealMatrix phi(terms, terms);
    for (int k = 0; k < terms; ++k)
        for (int j = 0; j < terms; ++j) phi(k, j) = basisValue(j, points[k], sh);
    // The basis functions differ by many decades at the points (s against 1/(s + p) for
    // a p far above them): each column is scaled to 1 first, or the factorization's rank
    // test takes the small ones for zero and that term's matrix is lost.
    std::vector<long double> columnSize(terms);
    for (int j = 0; j < terms; ++j) {
        columnSize[j] = phi.col(j).cwiseAbs().maxCoeff();
        phi.col(j) /= columnSize[j];
    }
    Eigen::FullPivLU<RealMatrix> lu(phi);
    RealMatrix weights = lu.inverse();  // Mⱼ = Σₖ weights(j, k)·Y(sₖ)
    for (int j = 0; j < terms; ++j) weights.row(j) /= columnSize[j];

    const int n = sampler.n;
    std::vector<Matrix> m(terms, Matrix::Zero(n, n));
    RealMatrix size = RealMatrix::Zero(n, n);
    bool faulted = false;
    if (pattern) {
        // Entry by entry, on the circuit's pattern alone.
        std::vector<std::pair<int, int>> used;
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r)
                if ((*pattern)(r, c) != 0) used.emplace_back(r, c);
        for (int k = 0; k < terms; ++k) {
            sampler.build(Scalar(points[k], 0));
            faulted = faulted || sampler.faulted;
            for (auto [r, c] : used) {
                const Scalar y = sampler.entry(r, c);
                for (int j = 0; j < terms; ++j) m[j](r, c) += weights(j, k) * y;
                size(r, c) = std::max(size(r, c), std::abs(y));
            }
        }
    } else {
        std::vector<Matrix> samples;
        for (long double s : points) samples.push_back(sampler.at(Scalar(s, 0))), faulted = faulted || sampler.faulted;
        for (int j = 0; j < terms; ++j)
            for (int k = 0; k < terms; ++k) m[j] += weights(j, k) * samples[k];
        for (const Matrix& y : samples) size = size.cwiseMax(y.cwiseAbs());
    }
    // Each term's error at each entry, from the rounding of the samples.
    std::vector<long double> gain(terms, 0);
    for (int j = 0; j < terms; ++j) gain[j] = 64 * eps * weights.row(j).cwiseAbs().sum();
    return {m, gain, size, !faulted && lu.rcond() > 1e-9L, points};
}

// The terms fitted at scales decades apart, each entry of each term taken from the scale
// that knows it best: a capacitor's sC beside a conductance is lost in the rounding at
// the circuit's scale when its pole lies twenty decades above it.  An entry that no
// element gives a term is exactly zero, not rounding left over from the fit: what lies
// within the best scale's error is cleared.
Fit fitWide(Sampler& sampler, const Shape& sh, long double rho, bool wide) {
    const int terms = 1 + sh.proportional + sh.inverse + static_cast<int>(sh.poles.size());
    const int n = sampler.n;
    std::vector<Matrix> best;
    std::vector<RealMatrix> error;
    std::vector<long double> reach;
    Sampled base;
    // A term's error falls steadily away from the circuit's scale (a capacitor's the
    // higher s is, an inductor's the lower), so scales far out on both sides suffice,
    // and nearer ones where the far ones overflow or leave the basis dependent.
    // A term lost at all of those (a capacitor forty decades below its neighbours) shows
    // at scales ever twice as many decades out, to the end of the stamps' range, where a
    // build that overflows only drops its scale.
    std::vector<long double> scales{1, 1e12L, 1e-12L, 1e24L, 1e-24L};
    for (long double decades = 48; decades < 5000; decades *= 2)
        for (long double side : {decades, -decades}) {
            const long double s = std::clamp(rho * std::pow(10.0L, side), 10 / farthestRadius, farthestRadius / 10);
            if (std::find(scales.begin(), scales.end(), s / rho) == scales.end()) scales.push_back(s / rho);
        }
    for (int k = 0; k < (wide ? static_cast<int>(scales.size()) : 1); ++k) {
        const long double scale = rho * scales[k];
        QuietBuilds quiet(sampler, k >= 5);
        // (far out only where the circuit's own scale saw an entry at all)
        Sampled here = sampleAt(sampler, sh, scale, k >= 5 ? &base.size : nullptr);
        if (k == 0) {
            best = here.terms;
            for (int j = 0; j < terms; ++j) error.push_back(here.gain[j] * here.size);
            // each basis function's largest size at the circuit's own points
            for (int j = 0; j < terms; ++j) {
                long double most = 0;
                for (long double x : here.points) most = std::max(most, std::fabs(basisValue(j, x, sh)));
                reach.push_back(most);
            }
            base = std::move(here);
            continue;
        }
        if (!here.wellPosed) continue;
        // Only an entry lost in the rounding at the circuit's own scale is taken from
        // another, where that one knows it for certain and where it leaves the samples at
        // the circuit's scale as they were, within their rounding.
        for (int j = 0; j < terms; ++j)
            for (int c = 0; c < n; ++c)
                for (int r = 0; r < n; ++r) {
                    const long double e = here.gain[j] * here.size(r, c);
                    if (!(e < error[j](r, c)) || base.size(r, c) == 0) continue;
                    const long double v = std::abs(here.terms[j](r, c));
                    if (std::abs(best[j](r, c)) <= error[j](r, c) && v > 1e3L * e && std::isfinite(v) &&
                        std::abs(here.terms[j](r, c) - best[j](r, c)) * reach[j] <= 64 * eps * base.size(r, c))
                        error[j](r, c) = e, best[j](r, c) = here.terms[j](r, c);
                }
    }
    std::vector<Matrix>& m = best;
    for (int j = 0; j < terms; ++j)
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                Scalar& v = m[j](r, c);
                if (std::fabs(v.real()) <= error[j](r, c)) v.real(0);
                if (std::fabs(v.imag()) <= error[j](r, c)) v.imag(0);
            }
    Fit f;
    f.size = base.size;
    int j = 0;
    f.y0 = m[j++];
    f.y1 = sh.proportional ? m[j++] : Matrix::Zero(n, n);
    f.yInverse = sh.inverse ? m[j++] : Matrix::Zero(n, n);
    for (std::size_t i = 0; i < sh.poles.size(); ++i) f.residues.push_back(m[j++]);
    return f;
}

// Rows and columns whose entries lie decades apart (a source's unit entries beside
// conductances of 1e-30 S) are scaled by powers of two until each row and column has its
// largest entry near 1: otherwise the circuit's scale is taken from the wrong entries and
// the eigenvalues and the polish drown the small ones in the rounding.  Only where the
// scales would span more than twelve decades (or all lie 24 from 1); elsewhere the
// search runs as built, and so does a circuit with an OTA's pole, whose 1/(s + Wp) the
// samples about 1 see at its size there alone.  True
// when the sampler is scaled.
bool balance(Sampler& sampler, const Fit& fit) {
    const int n = sampler.n;
    RealMatrix size = fit.size;
    if (n == 0 || !size.allFinite()) return false;
    // Ruiz's equilibration: each row and column by the square root of its largest entry.
    std::vector<long double> row(n, 0), column(n, 0);
    for (int sweep = 0; sweep < 30; ++sweep) {
        bool settled = true;
        for (int i = 0; i < n; ++i) {
            const long double top = size.row(i).maxCoeff();
            if (top <= 0) continue;
            const long double step = -0.5L * std::log2(top);
            size.row(i) *= std::exp2(step), row[i] += step, settled = settled && std::fabs(step) < 0.5L;
        }
        for (int j = 0; j < n; ++j) {
            const long double top = size.col(j).maxCoeff();
            if (top <= 0) continue;
            const long double step = -0.5L * std::log2(top);
            size.col(j) *= std::exp2(step), column[j] += step, settled = settled && std::fabs(step) < 0.5L;
        }
        if (settled) break;
    }
    const auto [rowLow, rowHigh] = std::minmax_element(row.begin(), row.end());
    const auto [columnLow, columnHigh] = std::minmax_element(column.begin(), column.end());
    const long double decade = std::log2(10.0L);
    if (*rowHigh - *rowLow + *columnHigh - *columnLow < 12 * decade && std::fabs(*rowLow + *columnLow) < 24 * decade) return false;
    sampler.rowShift.resize(n), sampler.columnShift.resize(n);
    for (int i = 0; i < n; ++i) sampler.rowShift[i] = static_cast<int>(std::lround(row[i]));
    for (int j = 0; j < n; ++j) sampler.columnShift[j] = static_cast<int>(std::lround(column[j]));
    return true;
}

// The frequency where the s and 1/s terms weigh alike: the circuit's own scale.
long double scaleOf(const Fit& f, const Shape& sh) {
    long double a0 = f.y0.cwiseAbs().maxCoeff(), a1 = f.y1.cwiseAbs().maxCoeff(), am = f.yInverse.cwiseAbs().maxCoeff();
    if (a1 > 0 && am > 0) return std::sqrt(am / a1);
    if (a1 > 0 && a0 > 0) return a0 / a1;
    if (am > 0 && a0 > 0) return am / a0;
    if (!sh.poles.empty()) return std::fabs(sh.poles[0]);
    return 1;
}

// M = U·Vᵀ with the rank of M.
struct Factor {
    Matrix u, vt;
    int rank() const { return static_cast<int>(u.cols()); }
};

Factor factorOf(const Matrix& m) {
    Factor f;
    if (m.cwiseAbs().maxCoeff() == 0) {
        f.u.resize(m.rows(), 0);
        f.vt.resize(0, m.cols());
        return f;
    }
    // Rows, then columns, scaled to 1 first: a capacitor of 1e-14 F beside one of 1 F is
    // no rounding of the other, and keeps its rank.
    const int rows = static_cast<int>(m.rows()), cols = static_cast<int>(m.cols());
    std::vector<long double> rowSize(rows, 1), colSize(cols, 1);
    Matrix scaled = m;
    for (int i = 0; i < rows; ++i)
        if (long double top = scaled.row(i).cwiseAbs().maxCoeff(); top > 0) rowSize[i] = top, scaled.row(i) /= top;
    for (int j = 0; j < cols; ++j)
        if (long double top = scaled.col(j).cwiseAbs().maxCoeff(); top > 0) colSize[j] = top, scaled.col(j) /= top;
    Eigen::FullPivLU<Matrix> lu(scaled);
    lu.setThreshold(1e-13L);
    const int r = static_cast<int>(lu.rank());
    Matrix l = lu.matrixLU().triangularView<Eigen::UnitLower>();
    Matrix up = lu.matrixLU().triangularView<Eigen::Upper>();
    f.u = lu.permutationP().inverse() * l.leftCols(r);
    f.vt = up.topRows(r) * lu.permutationQ().inverse();
    for (int i = 0; i < rows; ++i) f.u.row(i) *= rowSize[i];
    for (int j = 0; j < cols; ++j) f.vt.col(j) *= colSize[j];
    return f;
}

// The circuit's matrix at s on a fixed pattern (the entries the fit saw non-zero),
// factored by a sparse LU whose ordering is found once.
struct CircuitLu {
    Sampler& sampler;
    Sparse matrix;
    Eigen::SparseLU<Sparse> lu;

    CircuitLu(Sampler& s, const Fit& fit) : sampler(s) {
        const int n = s.n;
        std::vector<Eigen::Triplet<Scalar>> entries;
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                bool used = fit.y0(r, c) != Scalar(0) || fit.y1(r, c) != Scalar(0) || fit.yInverse(r, c) != Scalar(0);
                for (const Matrix& m : fit.residues) used = used || m(r, c) != Scalar(0);
                if (used) entries.emplace_back(r, c, Scalar(1));
            }
        matrix.resize(n, n);
        matrix.setFromTriplets(entries.begin(), entries.end());
        matrix.makeCompressed();
        lu.analyzePattern(matrix);
    }
    // False when a pivot is exactly zero: s is then a root itself.
    bool factor(Scalar s) {
        sampler.build(s);
        for (int c = 0; c < matrix.outerSize(); ++c)
            for (Sparse::InnerIterator it(matrix, c); it; ++it) it.valueRef() = sampler.entry(it.row(), it.col());
        lu.factorize(matrix);
        return lu.info() == Eigen::Success;
    }
    // Of the matrix as last factored: the product of the pivots, or where that leaves the
    // range, their phases and the sum of their logs.
    Det determinant() {
        const Scalar d = lu.determinant();
        if (std::isfinite(d.real()) && std::isfinite(d.imag()) && d != Scalar(0)) return {d};
        Det r{Scalar(static_cast<long double>(lu.rowsPermutation().determinant() * lu.colsPermutation().determinant()))};
        const auto& l = lu.matrixL().m_mapL;
        for (Eigen::Index j = 0; j < l.cols(); ++j)
            for (typename std::decay_t<decltype(l)>::InnerIterator it(l, j); it; ++it)
                if (it.index() == j) {
                    const long double size = std::abs(it.value());
                    if (size == 0 || !std::isfinite(size)) return {Scalar(size == 0 ? 0 : NAN)};
                    r.value *= it.value() / size;
                    r.exponent += std::log(size);
                    break;
                }
        return r;
    }
};

struct Finder {
    Sampler& sampler;
    const Shape& shape;
    Fit fit{};
    long double rho = 1;
    Factor f1{}, fInverse{};
    std::vector<Factor> fResidues{};
    bool real = true;  // every matrix real: roots come in conjugate pairs
    Vector probeIn{}, probeOut{};
    std::optional<CircuitLu> circuitLu{};
    Sparse y1{}, yInverse{};
    std::vector<Sparse> residues{};

    void prepare() {
        circuitLu.emplace(sampler, fit);
        y1 = fit.y1.sparseView();
        yInverse = fit.yInverse.sparseView();
        for (const Matrix& m : fit.residues) residues.push_back(m.sparseView());
    }

    // Y'(s)·x from the fitted terms.
    Vector derivativeTimes(Scalar s, const Vector& x) const {
        Vector d = y1 * x - (yInverse * x) / (s * s);
        for (std::size_t i = 0; i < shape.poles.size(); ++i) {
            Scalar q = s + shape.poles[i];
            d -= (residues[i] * x) / (q * q);
        }
        return d;
    }

    // det Y(s) times the powers that make it a polynomial: the pencil's determinant.
    // Nothing where it cannot be had (an element's own point, or far out a build that
    // overflowed).
    bool outOfRange = false;  // a determinant was not had: a build overflowed, or its value
    std::optional<Det> pencilDeterminant(Scalar s) {
        auto at = shape.buildPoint(s);
        if (!at) return std::nullopt;
        const bool factored = circuitLu->factor(*at);
        if (sampler.faulted) {
            outOfRange = true;
            return std::nullopt;
        }
        Det d = factored ? circuitLu->determinant() : Det{Scalar(0)};
        for (int k = 0; k < fInverse.rank(); ++k) d.times(s / rho);
        for (std::size_t i = 0; i < shape.poles.size(); ++i)
            for (int k = 0; k < fResidues[i].rank(); ++k) d.times((s + shape.poles[i]) / rho);
        for (const Known& l : lifts)
            for (int k = 0; k < l.order; ++k) d.times((s - l.s) / rho);
        if (!std::isfinite(d.value.real()) || !std::isfinite(d.value.imag())) {
            outOfRange = true;
            return std::nullopt;
        }
        return d;
    }

    // Newton's method on g(s) = 1 / (cᵀ·Y(s)⁻¹·b), whose zeros are the roots of det Y
    // (a root whose null space has two dimensions stays a simple zero of g).  The step is
    // -g/g' = -(cᵀx)/(cᵀY⁻¹Y'x) with Yx = b.  Settled: it converged as Newton does on a
    // simple zero.  Unsettled: it crept, as on a multiple root.  Nothing: it wandered off,
    // as from a candidate that stands for no root.
    struct Polished {
        Scalar s;
        bool settled;
    };
    // Newton's step -g/g' at s, nothing where it is not finite, and 0 on an exact zero
    // pivot (s is the root itself).
    std::optional<Scalar> newtonStep(Scalar s) {
        auto at = shape.buildPoint(s);
        if (!at) return std::nullopt;  // Newton's steps landed on an element's own point
        s = *at;
        if (!circuitLu->factor(s)) return Scalar(0);
        Vector x = circuitLu->lu.solve(probeIn);
        Vector y = circuitLu->lu.solve(derivativeTimes(s, x));
        Scalar den = probeOut.dot(y);
        if (den == Scalar(0)) return std::nullopt;
        Scalar step = -probeOut.dot(x) / den;
        if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) return std::nullopt;
        return step;
    }
    // A root polished to below the polish's own floor about s = 0 is 0 itself when the
    // circuit is singular there (a node reached by capacitors alone): left as found, its
    // sign would be the rounding's, and a stable circuit would list an unstable pole.
    // Where an element's own term is 1/s, s = 0 is counted apart and never solved at.
    Scalar atOrigin(Scalar s) {
        if (shape.inverse || std::abs(s) > 1e-30L * rho) return s;
        auto step = newtonStep(Scalar(0));
        return step && std::abs(*step) <= 1e-30L * rho ? Scalar(0) : s;
    }

    // A root of a real circuit polished to a real part far below its size is on the jω
    // axis when the circuit says so: Newton's step taken from the axis point itself is
    // within the rounding of the circuit's solve there (an LC trap's zero).  Left as
    // found, the rounding's sign would make it a right-half-plane root.
    Scalar onAxis(Scalar s) {
        if (!real || s.imag() == 0 || s.real() == 0 || std::fabs(s.real()) > 1e-9L * std::abs(s)) return s;
        const Scalar axis(0, s.imag());
        auto step = newtonStep(axis);
        return step && std::abs(*step) <= 64 * eps * std::abs(s) ? axis : s;
    }

    // known: roots already proved near start, each with the order of its zero of g,
    // divided out of g so that Newton's method sees the root beside them alone.
    struct Known {
        Scalar s;
        int order;
    };
    std::vector<Known> lifts{};  // factors (s - point)^order the pencil's determinant takes on
    std::optional<Polished> polish(Scalar start, const std::vector<Known>& known = {}) {
        Scalar s = start;
        if (real && std::fabs(s.imag()) <= 1e-9L * std::abs(s)) s.imag(0);
        const long double floor = 1e-30L * rho;
        long double previous = std::numeric_limits<long double>::infinity();
        for (int iteration = 0; iteration < 12; ++iteration) {
            auto newton = newtonStep(s);
            if (!newton) return std::nullopt;
            if (*newton == Scalar(0)) return Polished{s, true};
            Scalar step = *newton;
            if (!known.empty()) {
                Scalar inverse = Scalar(1) / step;
                for (const Known& k : known) inverse += static_cast<long double>(k.order) / (s - k.s);
                step = Scalar(1) / inverse;
            }
            s += step;
            if (std::abs(s - start) > 0.05L * std::abs(start) + 1e-9L * rho) return std::nullopt;
            // Done at full precision, or where the steps stop shrinking: the rounding of
            // the circuit's own solve is then all that moves s.
            long double size = std::abs(step);
            bool creeping = iteration > 0 && size > 0.2L * previous;
            if (size <= 8 * eps * std::abs(s) + floor) return Polished{s, true};
            if (creeping && size <= 1e-12L * std::abs(s)) return Polished{s, true};
            if (creeping && iteration >= 3) return Polished{start, false};
            previous = size;
        }
        return Polished{start, false};
    }

    // A root of multiplicity m is a zero of g of some order q ≤ m (less when its null
    // space has more than one dimension): Newton's step times q converges on it as on a
    // simple zero, and only the right q does.  From the mean of a cluster, each order is
    // tried; the one whose steps shrink to the rounding gives the root.
    std::optional<Known> polishMultiple(Scalar start, int m, long double reachOut) {
        std::optional<Known> best;
        long double bestStep = 1e-9L * std::abs(start) + 1e-15L * rho;
        for (int q = m; q >= 2; --q) {
            Scalar s = start;
            long double previous = std::numeric_limits<long double>::infinity();
            for (int iteration = 0; iteration < 30; ++iteration) {
                auto newton = newtonStep(s);
                if (!newton) break;
                if (*newton == Scalar(0)) return Known{s, q};
                Scalar step = static_cast<long double>(q) * *newton;
                long double size = std::abs(step);
                if (size >= previous) break;  // the rounding of the solve moves s now
                s += step;
                if (std::abs(s - start) > reachOut) break;
                if (size < bestStep) bestStep = size, best = Known{s, q};
                // A wrong order converges too, but only linearly, by |1 - q/m| a step.
                const bool fast = size < 0.05L * previous;
                if (size <= 8 * eps * std::abs(s)) {
                    if (fast) return Known{s, q};
                    break;
                }
                if (!fast && iteration >= 6) break;  // linear: not this order
                previous = size;
            }
        }
        return best;
    }

    // The roots of the pencil's determinant inside |s| = radius, counted and given by
    // their power sums Σ zᵏ (k = 1..count, divided by radiusᵏ): on the circle,
    // log det(s) - count·log s is periodic, and its Fourier coefficient of e^(-ikθ) is
    // -Σ (z/radius)ᵏ / k.  The samples are doubled until half of them agree.
    struct Ring {
        long double radius = 0;
        int inside = 0;
        std::vector<Scalar> sums;  // sums[k - 1] = Σ (z/radius)ᵏ
    };
    std::optional<Ring> ring(long double radius, int powers, int most) {
        std::vector<Det> values;  // det at e^(2πim/count), the previous count's reused
        for (int count = 64; count <= most; count *= 2) {
            std::vector<Det> now(count);
            for (int m = 0; m < count; ++m) {
                if (m % 2 == 0 && !values.empty()) {
                    now[m] = values[m / 2];
                    continue;
                }
                auto d = pencilDeterminant(std::polar(radius, 2 * numeric::pi * m / count));
                if (!d || d->value == Scalar(0)) return std::nullopt;
                now[m] = *d;
            }
            values = std::move(now);
            std::vector<Scalar> logs(count);
            long double phase = std::arg(values[0].value);
            bool smooth = true;
            for (int m = 0; m < count; ++m) {
                logs[m] = Scalar(values[m].logSize(), phase);
                long double step = turnBetween(values[m], values[(m + 1) % count]);
                smooth = smooth && std::fabs(step) < numeric::pi / 4;
                phase += step;
            }
            const long double turns = (phase - std::arg(values[0].value)) / (2 * numeric::pi);
            const int inside = static_cast<int>(std::lround(turns));
            if (!smooth || std::fabs(turns - inside) > 1e-3L) continue;
            Ring r{radius, inside, std::vector<Scalar>(powers)};
            std::vector<Scalar> half(powers);
            for (int m = 0; m < count; ++m) {
                const long double theta = 2 * numeric::pi * m / count;
                const Scalar g = logs[m] - Scalar(0, inside * theta), turn = std::polar(1.0L, theta);
                Scalar term = g;
                for (int k = 1; k <= powers; ++k) {
                    term *= turn;
                    r.sums[k - 1] += term;
                    if (m % 2 == 0) half[k - 1] += term;
                }
            }
            bool agree = true;
            for (int k = 1; k <= powers; ++k) {
                r.sums[k - 1] *= -static_cast<long double>(k) / count;
                half[k - 1] *= -static_cast<long double>(k) / (count / 2);
                agree = agree && std::abs(r.sums[k - 1] - half[k - 1]) <= 1e-12L * std::max(1, inside);
            }
            if (agree) return r;
        }
        return std::nullopt;
    }

    // Candidates from the circuit's determinant alone, for a pencil whose eigenvalues
    // drown in its infinite ones (a numerator of high relative degree): circles a
    // quarter decade apart from 1e-6 to 1e6 of the circuit's scale, halved where their
    // counts differ, until each ring holds its roots within half a decade; the roots
    // of a ring are those of the polynomial of its power sums.
    // top: the outermost circle, in quarter decades of the circuit's scale.
    std::optional<std::vector<Scalar>> contourCandidates(int total, int top = 24) {
        std::map<int, Ring> rings;
        // A ring that counts fewer than none or more than the far circle's roots holds
        // no power sums to use (and fewer than it counts): the count fails there.
        auto at = [&](int j) -> const Ring* {
            auto found = rings.find(j);
            if (found != rings.end()) return &found->second;
            auto keep = [&](const Ring& r) { return r.inside >= 0 && r.inside <= total ? &rings.emplace(j, r).first->second : nullptr; };
            // A circle close to a root needs many samples: a few others nearby first.
            const long double radius = rho * std::pow(10.0L, j / 4.0L);
            for (long double nudge : {1.0L, 1.09L, 0.92L, 1.19L, 0.84L})
                if (auto r = ring(radius * nudge, total, 512)) return keep(*r);
            if (auto r = ring(radius, total, 8192)) return keep(*r);
            return nullptr;
        };
        std::vector<Scalar> out;
        // The roots between two circles: the power sums' difference, scaled to the
        // outer one, turned by Newton's identities into a polynomial's coefficients.
        auto between = [&](const Ring* inner, const Ring& outer) -> bool {
            const int k = outer.inside - (inner ? inner->inside : 0);
            std::vector<Scalar> p(k + 1), e(k + 1);
            for (int i = 1; i <= k; ++i) {
                p[i] = outer.sums[i - 1];
                if (inner) p[i] -= inner->sums[i - 1] * std::pow(inner->radius / outer.radius, i);
            }
            e[0] = 1;
            for (int j = 1; j <= k; ++j) {
                Scalar sum(0);
                for (int i = 1; i <= j; ++i) sum += (i % 2 ? 1.0L : -1.0L) * e[j - i] * p[i];
                e[j] = sum / static_cast<long double>(j);
            }
            Matrix companion = Matrix::Zero(k, k);
            for (int j = 1; j <= k; ++j) companion(0, j - 1) = (j % 2 ? 1.0L : -1.0L) * e[j];
            for (int j = 1; j < k; ++j) companion(j, j - 1) = 1;
            if (!companion.allFinite()) return false;
            Vector w = Eigen::ComplexEigenSolver<Matrix>(companion, false).eigenvalues();
            for (int i = 0; i < k; ++i) out.push_back(w(i) * outer.radius);
            return true;
        };
        const Ring* low = at(-24);
        const Ring* high = at(top);
        if (!low || !high) return std::nullopt;
        if (low->inside > 0 && !between(nullptr, *low)) return std::nullopt;
        std::vector<std::pair<int, int>> work{{-24, top}};
        while (!work.empty()) {
            auto [a, b] = work.back();
            work.pop_back();
            const Ring* ra = at(a);
            const Ring* rb = at(b);
            if (!ra || !rb || rb->inside < ra->inside) return std::nullopt;
            if (rb->inside == ra->inside) continue;
            // k roots between radii a decade apart: the polynomial's coefficients lose
            // about k decades to the inner roots; eight are left for Newton's start.
            if (b - a <= 2 || (rb->inside - ra->inside) * (b - a) <= 32) {
                if (!between(ra, *rb)) return std::nullopt;
                continue;
            }
            work.push_back({a, (a + b) / 2});
            work.push_back({(a + b) / 2, b});
        }
        return out;
    }

    // The pencil A + sB of det Y(s)·sʳ·Π(s + pᵢ)ʳ, reduced by shift and invert about s0 to
    // the r × r matrix K = Qᵀ(A + s0B)⁻¹P (B = PQᵀ), whose eigenvalues λ give s = s0 - 1/λ.
    // rootsExist: the far circle counted roots, so the determinant is not zero at every s
    // and a badly scaled shift is still no singular one.
    std::optional<std::vector<Scalar>> candidates(bool rootsExist) {
        const int n = sampler.n;
        int extra = fInverse.rank();
        for (const Factor& f : fResidues) extra += f.rank();
        const int size = n + extra, r = f1.rank() + extra;
        Matrix a = Matrix::Zero(size, size), p = Matrix::Zero(size, r), qt = Matrix::Zero(r, size);
        a.topLeftCorner(n, n) = fit.y0;
        p.topLeftCorner(n, f1.rank()) = f1.u;
        qt.topLeftCorner(f1.rank(), n) = f1.vt;
        int at = n, col = f1.rank();
        auto block = [&](const Factor& f, long double pole) {
            int k = f.rank();
            if (k == 0) return;  // no block (and no offset into matrices that may be empty)
            a.block(0, at, n, k) = f.u;
            a.block(at, 0, k, n) = -f.vt;
            a.block(at, at, k, k) = Matrix::Identity(k, k) * Scalar(pole);
            p.block(at, col, k, k) = Matrix::Identity(k, k);
            qt.block(col, at, k, k) = Matrix::Identity(k, k);
            at += k, col += k;
        };
        block(fInverse, 0);
        for (std::size_t i = 0; i < fResidues.size(); ++i) block(fResidues[i], shape.poles[i]);
        if (r == 0) return std::vector<Scalar>{};
        Matrix b = Matrix::Zero(size, size);
        b.topLeftCorner(n, n) = fit.y1;
        b.bottomRightCorner(extra, extra) = Matrix::Identity(extra, extra);
        // s0 off the real axis would make a real circuit's K complex; a few real shifts
        // are tried until one is no root.  A real circuit is worked in real arithmetic.
        for (long double shift : {0.77L, 1.31L, -0.59L, 2.17L, 0.23L}) {
            long double s0 = shift * rho;
            Vector lambda;
            if (real && r > wideOrder) {
                Eigen::MatrixXd shifted = (a.real() + s0 * b.real()).cast<double>();
                Eigen::PartialPivLU<Eigen::MatrixXd> lu(shifted);
                if (!(lu.rcond() > (rootsExist ? 1e-300 : 1e3 * std::numeric_limits<double>::epsilon()))) continue;
                Eigen::MatrixXd k = qt.real().cast<double>() * lu.solve(Eigen::MatrixXd(p.real().cast<double>()));
                if (!k.allFinite()) continue;  // the eigensolvers read past their arrays on NaN
                lambda = Eigen::EigenSolver<Eigen::MatrixXd>(k, false).eigenvalues().cast<Scalar>();
            } else if (real) {
                Eigen::PartialPivLU<RealMatrix> lu(RealMatrix(a.real() + s0 * b.real()));
                if (!(lu.rcond() > (rootsExist ? 1e-60L : 1e3L * eps))) continue;
                RealMatrix k = qt.real() * lu.solve(RealMatrix(p.real()));
                if (!k.allFinite()) continue;
                lambda = Eigen::EigenSolver<RealMatrix>(k, false).eigenvalues().cast<Scalar>();
            } else {
                Eigen::PartialPivLU<Matrix> lu(Matrix(a + Scalar(s0) * b));
                if (!(lu.rcond() > (rootsExist ? 1e-60L : 1e3L * eps))) continue;
                Matrix k = qt * lu.solve(p);
                if (!k.allFinite()) continue;
                lambda = Eigen::ComplexEigenSolver<Matrix>(k, false).eigenvalues();
            }
            long double largest = lambda.cwiseAbs().maxCoeff();
            std::vector<Scalar> out;
            for (int i = 0; i < lambda.size(); ++i)
                if (std::abs(lambda(i)) > 1e-14L * largest) out.push_back(Scalar(s0) - Scalar(1) / lambda(i));
            return out;
        }
        return std::nullopt;
    }

    // det Y(s) itself, without the multipliers.
    std::optional<Scalar> circuitDeterminant(Scalar s) {
        auto at = shape.buildPoint(s);
        if (!at) return std::nullopt;
        Scalar d = circuitLu->factor(*at) ? circuitLu->lu.determinant() : Scalar(0);
        if (!std::isfinite(d.real()) || !std::isfinite(d.imag())) return std::nullopt;
        return d;
    }

    // Winding number of the pencil's determinant on |s - centre| = radius, sampled on the circuit
    // finely enough that no step turns by more than an eighth of a turn.
    // removed: a power of s divided out of the determinant first.
    std::optional<long double> winding(Scalar centre, long double radius, int expected, int removed = 0) {
        const int start = std::max(64, 8 * (expected + 2));
        outOfRange = false;
        auto point = [&](long double t) { return centre + std::polar(radius, 2 * numeric::pi * t); };
        auto pencilDeterminant = [&](Scalar s) {
            auto d = this->pencilDeterminant(s);
            for (int k = 0; d && k < removed; ++k) d->over(s / radius);
            return d;
        };
        std::vector<std::pair<long double, Det>> ring;
        for (int k = 0; k <= start; ++k) {
            long double t = static_cast<long double>(k) / start;
            auto d = k < start ? pencilDeterminant(point(t)) : std::optional<Det>(ring[0].second);
            if (!d || d->value == Scalar(0)) return std::nullopt;
            ring.push_back({t, *d});
        }
        long double turns = 0;
        int budget = 20 * start;
        for (std::size_t k = 0; k + 1 < ring.size();) {
            long double step = turnBetween(ring[k].second, ring[k + 1].second);
            if (std::fabs(step) > numeric::pi / 4 && ring[k + 1].first - ring[k].first > 1e-9L && budget-- > 0) {
                long double t = (ring[k].first + ring[k + 1].first) / 2;
                auto d = pencilDeterminant(point(t));
                if (!d || d->value == Scalar(0)) return std::nullopt;
                ring.insert(ring.begin() + k + 1, {t, *d});
                continue;
            }
            turns += step;
            ++k;
        }
        return turns / (2 * numeric::pi);
    }
};

// Deterministic probes: every root of det Y is a pole of cᵀY⁻¹b for all but a thin set
// of b and c.
Vector probe(int n, unsigned seed) {
    Vector v(n);
    unsigned x = seed;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        v(i) = Scalar(0.5L + static_cast<long double>(x >> 8) / (1u << 24), 0);
    }
    return v;
}

bool near(Scalar a, Scalar b, long double tolerance, long double rho) {
    return std::abs(a - b) <= tolerance * std::max(std::abs(a), std::abs(b)) + 1e-15L * rho;
}

void order(std::vector<Root>& roots) {
    std::sort(roots.begin(), roots.end(), [](const Root& a, const Root& b) {
        long double ma = std::hypot(a.s.re, a.s.im), mb = std::hypot(b.s.re, b.s.im);
        if (ma != mb) return ma < mb;
        return a.s.im < b.s.im;
    });
}

// A real circuit's roots are real or come in exact conjugate pairs.
void mirror(std::vector<Root>& roots) {
    std::vector<bool> done(roots.size(), false);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (done[i] || roots[i].s.im <= 0) continue;
        std::size_t best = roots.size();
        long double bestDistance = 0;
        for (std::size_t j = 0; j < roots.size(); ++j) {
            if (done[j] || j == i || roots[j].s.im >= 0 || roots[j].multiplicity != roots[i].multiplicity) continue;
            long double d = std::hypot(roots[j].s.re - roots[i].s.re, roots[j].s.im + roots[i].s.im);
            if (best == roots.size() || d < bestDistance) best = j, bestDistance = d;
        }
        if (best == roots.size()) continue;
        roots[best].s = {roots[i].s.re, -roots[i].s.im};
        done[i] = done[best] = true;
    }
}

// outOfScale: the pencil could not be factored at any shift, its values too many
// decades apart for the arithmetic, so that no candidate came out.
// farMissed: more roots were counted beyond the circle out to which all were found.
// unreached: every root out to a circle was found, and beyond it the circuit's matrix
// cannot be built or its determinant had.
enum class Outcome { ok, singular, countMismatch, outOfScale, farMissed, unreached };


// The points where an element's own term is infinite: s = 0 for a term in 1/s, -p for
// each OTA pole.
std::vector<Scalar> ownPoints(const Shape& shape) {
    std::vector<Scalar> points;
    if (shape.inverse) points.push_back(Scalar(0));
    for (long double p : shape.poles) points.push_back(Scalar(-p));
    return points;
}

// The roots of det of the sampler's matrix, with their multiplicities.  ownStates: the
// roots where an element's own term is infinite (an OTA's -Wp, the 1/s of an op amp or
// inductor) are listed too, as the natural frequencies of those elements' states.
// own: the order of det Y itself at each of ownPoints (a zero positive, a pole negative),
// from the winding on a small circle; left empty where one is not clear.
struct OwnOrders {
    std::vector<int> orders;
    long double scale = 1;  // the circuit's own frequency scale
};

// searched: where the result is farMissed, the radius out to which every root was found.
Outcome rootsOf(Sampler& sampler, const Shape& shape, std::vector<Root>& roots, bool ownStates,
                std::optional<OwnOrders>& own, long double& searched) {
    roots.clear();
    const int n = sampler.n;
    if (n == 0) return Outcome::ok;
    Finder f{sampler, shape};
    f.probeIn = probe(n, 17), f.probeOut = probe(n, 91);
    // The scale from a fit at 1, the fit at that scale; a term that only the far scales
    // saw moves the scale once more.
    auto scaleFrom = [&](const Fit& fit) {
        long double r = scaleOf(fit, shape);
        return r > 0 && std::isfinite(r) ? r : 1.0L;
    };
    Fit first = fitWide(sampler, shape, 1, false);
    long double rho = scaleFrom(first);
    if (shape.poles.empty() && balance(sampler, first)) {
        first = fitWide(sampler, shape, 1, false);
        rho = scaleFrom(first);
    }
    f.fit = fitWide(sampler, shape, rho, true);
    if (long double again = scaleFrom(f.fit); again > 1e6L * rho || again < 1e-6L * rho) {
        rho = again;
        f.fit = fitWide(sampler, shape, rho, true);
    }
    f.rho = rho;
    f.f1 = factorOf(f.fit.y1);
    f.fInverse = factorOf(f.fit.yInverse);
    for (const Matrix& m : f.fit.residues) f.fResidues.push_back(factorOf(m));
    f.prepare();
    auto isReal = [](const Matrix& m) { return m.imag().cwiseAbs().maxCoeff() == 0; };
    f.real = isReal(f.fit.y0) && isReal(f.fit.y1) && isReal(f.fit.yInverse);
    for (const Matrix& m : f.fit.residues) f.real = f.real && isReal(m);
    // A matrix singular at every s (a node that nothing reaches) has no roots to count.
    bool singular = true;
    for (Scalar s : {Scalar(0.71L, 0.29L), Scalar(-1.37L, 2.11L), Scalar(0.23L, -0.91L)})
        singular = singular && f.circuitDeterminant(s * rho) == Scalar(0);
    if (singular) return Outcome::singular;

    // The elements' own points (s = 0, s = -p), where Y is infinite rather than singular,
    // so that no Newton step can be taken there: the pencil's roots at each are exact,
    // and a small circle counts them (the pencil's multiplier there is a root of its own
    // for each rank of the element's term; the rest is the order of det Y itself).
    const std::vector<Scalar> points = ownPoints(shape);
    std::vector<int> atPoint;  // -1: not clear
    own.emplace();
    own->scale = rho;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int rank = points[i] == Scalar(0) ? f.fInverse.rank() : f.fResidues[i - shape.inverse].rank();
        const long double radius = points[i] == Scalar(0) ? 1e-7L * rho : 1e-6L * std::abs(points[i]);
        auto turns = f.winding(points[i], radius, rank);
        const long double whole = turns ? std::round(*turns) : 0;
        const bool clear = turns && std::fabs(*turns - whole) <= 0.25L;
        // A term whose rank the fit saw too low leaves det Y's pole there in the pencil's
        // determinant: lifted by the missing factors, so that the counts are of roots.
        if (clear && whole < 0) f.lifts.push_back({points[i], static_cast<int>(-whole)});
        atPoint.push_back(clear ? static_cast<int>(std::max(whole, 0.0L)) : -1);
        if (clear && own) own->orders.push_back(static_cast<int>(whole) - rank);
        else own.reset();
    }

    // A determinant without finite roots (an all-pole output's numerator) leaves the
    // pencil nothing but infinite eigenvalues, on which the QR iteration crawls: asked
    // first, on a circle far beyond the circuit's scale.
    // Sampled for the pencil's degree, so that no step between samples turns by a whole
    // turn unseen.
    int degree = f.f1.rank() + f.fInverse.rank();
    for (const Factor& r : f.fResidues) degree += r.rank();
    const long double farRadius = 1e6L * rho;
    auto farTurns = f.winding(Scalar(0), farRadius, degree);
    // Fewer roots counted than the pencil's degree allows: the rest are at infinity, or
    // so far out that the eigenvalues lost them beside the infinite ones.  A circle twenty
    // decades further tells which; where it counts more, the search says how far it got.
    int farCount = 0;  // every root out to the circle beyond, where more were counted
    long double farTop = 0;  // that circle
    auto beyond = [&](long double radius, int counted) {
        if (counted >= degree) return Outcome::ok;
        // The roots found are as good as at 0 seen from there: divided out as s^counted,
        // what is left turns only for roots beyond, and a few samples follow it.  A circle
        // twenty decades out, then one as far as the stamps can be built and factored
        // (halfway back, in decades, where they cannot): what lies beyond is beyond the
        // arithmetic.  Short of the promised reach, the search says where it stopped.
        QuietBuilds quiet(sampler);
        long double inner = radius, outerRadius = 1e20L * radius;
        for (int circle = 0, backs = 0; inner < farthestRadius && backs < 5; ++circle) {
            auto outer = f.winding(Scalar(0), outerRadius, circle == 0 ? degree - counted : std::min(degree - counted, 14), counted);
            if (!outer) {
                if (circle == 0) break;
                outerRadius = std::sqrt(inner) * std::sqrt(outerRadius), ++backs;
                continue;
            }
            if (std::fabs(*outer) > 0.25L) {
                // More roots than the pencil's degree leaves, or fewer than none: no count.
                const long double more = std::round(*outer);
                if (std::fabs(*outer - more) > 0.25L || more < 0 || more > degree - counted) return Outcome::countMismatch;
                searched = radius;
                farTop = outerRadius;
                farCount = counted + static_cast<int>(more);
                return Outcome::farMissed;
            }
            inner = outerRadius;
            if (circle > 0) break;
            outerRadius = farthestRadius;
        }
        if (inner >= promisedReach * rho) return Outcome::ok;
        searched = inner;
        return Outcome::unreached;
    };
    // The candidates made roots on the circuit, or the reason they are not.
    auto settle = [&](std::vector<Scalar> candidates) {
        roots.clear();
        int counted = 0;
        long double reach = 0;
        std::vector<Scalar> unsettled;
        // The candidates nearest an own point stand for its roots, however far a
        // multiple one has scattered them; any taken wrongly fails a check below.
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (atPoint[i] <= 0) continue;
            std::sort(candidates.begin(), candidates.end(),
                      [&](Scalar x, Scalar y) { return std::abs(x - points[i]) > std::abs(y - points[i]); });
            candidates.resize(candidates.size() - std::min<std::size_t>(candidates.size(), atPoint[i]));
            counted += atPoint[i];
            reach = std::max(reach, std::abs(points[i]));
            if (ownStates) roots.push_back({{points[i].real(), points[i].imag()}, atPoint[i]});
        }
        for (Scalar s : candidates) {
            auto polished = f.polish(s);
            if (!polished) continue;
            polished->s = f.onAxis(f.atOrigin(polished->s));
            ++counted;
            reach = std::max(reach, std::abs(polished->s));
            if (polished->settled) roots.push_back({{polished->s.real(), polished->s.imag()}, 1});
            else unsettled.push_back(polished->s);
        }
        // A multiple root: the eigenvalues of a Jordan block scatter by the m-th root of
        // the rounding, about a mean nearly as exact as a simple root.  Candidates where
        // Newton only crept are gathered by nearness; each group's mean is polished as a
        // multiple root and proved on the circuit by the argument principle on a circle
        // around it, which gives the multiplicity.
        auto prove = [&](const std::vector<Scalar>& group) {
            Scalar centre(0);
            for (Scalar g : group) centre += g;
            centre /= static_cast<long double>(group.size());
            long double spread = 1e-9L * std::abs(centre);
            for (Scalar g : group) spread = std::max(spread, std::abs(g - centre));
            std::optional<Finder::Known> polished;
            if (group.size() > 1) polished = f.polishMultiple(centre, static_cast<int>(group.size()), 20 * spread + 1e-5L * std::abs(centre));
            if (polished) {
                centre = polished->s;
                for (Scalar g : group) spread = std::max(spread, std::abs(g - centre));
            }
            const long double radius = 3 * spread;
            int settledInside = 0;
            for (const Root& r : roots) settledInside += std::abs(Scalar(r.s.re, r.s.im) - centre) < radius;
            auto turns = f.winding(centre, radius, static_cast<int>(group.size()));
            if (!turns) return false;
            int multiplicity = static_cast<int>(std::lround(*turns)) - settledInside;
            if (std::fabs(*turns - std::round(*turns)) > 0.25L || multiplicity < 0) return false;
            counted += multiplicity - static_cast<int>(group.size());
            if (multiplicity == 0) return true;  // candidates of no root: the global count still checks
            // Distinct roots closer than the candidates' scatter share the circle: a much
            // smaller one round the polished root tells its own multiplicity, and the
            // candidates farthest from it are polished with it divided out.
            if (polished && multiplicity > 1) {
                auto tight = f.winding(centre, 1e-3L * radius, multiplicity);
                const int own = tight ? static_cast<int>(std::lround(*tight)) : 0;
                if (tight && std::fabs(*tight - own) <= 0.25L && own >= 1 && own < multiplicity) {
                    std::vector<Scalar> far = group;
                    std::sort(far.begin(), far.end(), [&](Scalar a, Scalar b) { return std::abs(a - centre) > std::abs(b - centre); });
                    for (int i = 0; i < multiplicity - own && i < static_cast<int>(far.size()); ++i) {
                        auto other = f.polish(far[i], {*polished});
                        if (!other || !other->settled) return false;
                        roots.push_back({{other->s.real(), other->s.imag()}, 1});
                    }
                    multiplicity = own;
                }
            }
            if (f.real && std::fabs(centre.imag()) <= spread) centre.imag(0);
            centre = f.onAxis(f.atOrigin(centre));
            roots.push_back({{centre.real(), centre.imag()}, multiplicity});
            return true;
        };
        std::vector<bool> used(unsettled.size(), false);
        for (std::size_t i = 0; i < unsettled.size(); ++i) {
            if (used[i]) continue;
            std::vector<Scalar> group{unsettled[i]};
            used[i] = true;
            for (std::size_t k = 0; k < group.size(); ++k)
                for (std::size_t j = 0; j < unsettled.size(); ++j)
                    if (!used[j] && near(group[k], unsettled[j], 5e-2L, rho)) used[j] = true, group.push_back(unsettled[j]);
            // A real circuit's conjugate clusters close to the axis, each well away from
            // it compared with its own spread, are two roots, not one on the axis.
            std::vector<Scalar> upper, lower;
            for (Scalar g : group) (g.imag() > 0 ? upper : lower).push_back(g);
            auto clearOfAxis = [](const std::vector<Scalar>& half) {
                if (half.empty()) return false;
                Scalar centre(0);
                for (Scalar g : half) centre += g;
                centre /= static_cast<long double>(half.size());
                long double spread = 1e-9L * std::abs(centre), closest = std::numeric_limits<long double>::infinity();
                for (Scalar g : half) spread = std::max(spread, std::abs(g - centre)), closest = std::min(closest, std::fabs(g.imag()));
                return closest > 4 * spread;
            };
            if (f.real && clearOfAxis(upper) && clearOfAxis(lower)) {
                const std::size_t before = roots.size();
                const int countedBefore = counted;
                if (!prove(upper) || !prove(lower)) return Outcome::countMismatch;
                // Neither half holds a root: the candidates of a real multiple root,
                // scattered off the axis as a pair wider than their spread.
                if (roots.size() == before) {
                    counted = countedBefore;
                    if (!prove(group)) return Outcome::countMismatch;
                }
            } else if (!prove(group)) return Outcome::countMismatch;
        }
        // Equal simple roots (a double root whose null space has two dimensions, or two
        // identical sections behind buffers) are one, wherever the order put them: a
        // conjugate of the same size sorts between the two copies of a root.
        order(roots);
        std::vector<Root> merged;
        for (const Root& r : roots) {
            auto same = std::find_if(merged.begin(), merged.end(), [&](const Root& m) {
                return near(Scalar(m.s.re, m.s.im), Scalar(r.s.re, r.s.im), 1e-12L, rho);
            });
            if (same != merged.end()) {
                same->multiplicity += r.multiplicity;
                continue;
            }
            merged.push_back(r);
        }
        roots = merged;
        if (f.real) mirror(roots);
        order(roots);
        // A real circuit's complex root without its conjugate: a count that agreed by
        // accident (a root too many elsewhere), never a result.
        if (f.real)
            for (const Root& r : roots)
                if (r.s.im != 0 && std::none_of(roots.begin(), roots.end(), [&](const Root& o) {
                        return o.s.re == r.s.re && o.s.im == -r.s.im && o.multiplicity == r.multiplicity;
                    }))
                    return Outcome::countMismatch;
        // The count: every root out to the far circle, so that one found nowhere is never
        // passed over; without that circle, every root inside one well beyond the farthest.
        // Roots found beyond that circle (a parasitic pole decades above the rest) move
        // the count out past them.
        std::optional<long double> turns = farTurns;
        long double radius = farRadius;
        if (!farTurns || 1.5L * reach > farRadius) {
            radius = reach > 0 ? std::max(1.5L * reach, farTurns ? farRadius : 0) : rho;
            turns = f.winding(Scalar(0), radius, counted);
        }
        if (!turns || std::fabs(*turns - counted) > 0.25L) return Outcome::countMismatch;
        return beyond(radius, counted);
    };
    // The roots so far out are found from circles out to the one that counted them.
    auto farther = [&](Outcome o) {
        if (o != Outcome::farMissed) return o;
        const long double decades = std::log10(farTop / rho);
        if (!(decades > 6 && decades < 10000)) return o;
        const int top = static_cast<int>(std::ceil(4 * decades));
        std::optional<std::vector<Scalar>> more;
        {
            QuietBuilds quiet(sampler);
            more = f.contourCandidates(farCount, top);
        }
        if (more) {
            const long double inner = searched;
            if (Outcome again = settle(*more); again != Outcome::farMissed || searched > inner) return again;
        }
        return o;
    };
    // No root inside the far circle: the pencil holds infinite eigenvalues alone there,
    // on which the QR iteration crawls; the circle beyond tells whether that is all.
    if (farTurns && std::fabs(*farTurns) < 0.25L) return farther(beyond(farRadius, 0));
    const bool rootsExist = farTurns && *farTurns > 0.75L;
    auto candidates = f.candidates(rootsExist);
    Outcome outcome = candidates ? farther(settle(*candidates)) : Outcome::outOfScale;
    // The pencil's eigenvalues can drown in its infinite ones; the circuit's own
    // determinant on circles then gives the candidates.
    if (outcome != Outcome::ok && rootsExist)
        if (auto more = f.contourCandidates(static_cast<int>(std::lround(*farTurns)))) {
            Outcome second = settle(*more);
            if (second == Outcome::ok || outcome == Outcome::outOfScale) outcome = second;
        }
    return outcome;
}

}  // namespace

std::string poleZeroProblem(const PoleZeroResult& r) {
    switch (r.status) {
    case PoleZeroStatus::ok: return {};
    case PoleZeroStatus::notRational:
        return platform::fill(_("O elemento [%1] näo é racional em s: sem pólos nem zeros"), {r.element});
    case PoleZeroStatus::singular: return std::string(_("Sistema singular em todos os pontos s que a busca tentou"));
    case PoleZeroStatus::outOfScale:
        return std::string(_("A busca de pólos näo alcança esta escala (valores distantes demais)"));
    case PoleZeroStatus::noMemory: return std::string(_("Memória insuficiente para a busca de pólos"));
    case PoleZeroStatus::countMismatch: return std::string(_("A contagem das raízes no circuito näo confere com as encontradas"));
    case PoleZeroStatus::farMissed: {
        char radius[32];
        std::snprintf(radius, sizeof radius, "%.3Le", r.searchedRadius);
        return platform::fill(_("Há raízes além de |s| = %1 rad/s que a busca näo encontrou"), {radius});
    }
    case PoleZeroStatus::unreached: {
        char radius[32];
        std::snprintf(radius, sizeof radius, "%.3Le", r.searchedRadius);
        return platform::fill(_("A busca näo alcança além de |s| = %1 rad/s: raízes além dela näo foram buscadas"), {radius});
    }
    }
    return {};
}

Real naturalFrequency(numeric::Complex s) { return std::hypot(s.re, s.im); }

Real qualityFactor(numeric::Complex s) {
    Real f0 = naturalFrequency(s);
    if (f0 == 0) return std::numeric_limits<Real>::quiet_NaN();
    if (s.re == 0) return std::numeric_limits<Real>::infinity();
    return f0 / (-2 * s.re);
}

PoleZeroResult polesAndZeros(const circuit::Circuit& c, const circuit::OtaParameters& ota, int outputVariable) {
    PoleZeroResult result;
    for (int e = 1; e <= c.elementCount; ++e)
        if (circuit::entryOf(c.elements[e].kind).sShape == circuit::SShape::notRational) {
            result.status = PoleZeroStatus::notRational;
            result.element = c.elements[e].name;
            return result;
        }
    const Shape shape = shapeOf(c, ota);
    std::optional<OwnOrders> denominatorOrders, numeratorOrders;
    {
        Sampler sampler(c, ota, 0);
        if (!sampler.allocated) {
            result.status = PoleZeroStatus::noMemory;
            return result;
        }
        Outcome o = rootsOf(sampler, shape, result.poles, true, denominatorOrders, result.searchedRadius);
        if (o == Outcome::singular) result.status = PoleZeroStatus::singular;
        if (o == Outcome::countMismatch) result.status = PoleZeroStatus::countMismatch;
        if (o == Outcome::outOfScale) result.status = PoleZeroStatus::outOfScale;
        if (o == Outcome::farMissed) result.status = PoleZeroStatus::farMissed;
        if (o == Outcome::unreached) result.status = PoleZeroStatus::unreached;
        if (o != Outcome::ok) return result;
    }
    if (outputVariable <= 0) return result;
    Sampler numerator(c, ota, outputVariable);
    Scalar anywhere(1);
    while (!shape.buildsAt(anywhere)) anywhere *= 1.37L;
    if (!numerator.allocated || numerator.rightHandSide(anywhere).cwiseAbs().maxCoeff() == 0) return result;
    std::vector<Root> zeros;
    long double searched = 0;
    Outcome o = rootsOf(numerator, shape, zeros, false, numeratorOrders, searched);
    if (o == Outcome::singular) return result;  // the output's voltage is 0 at every s
    if (o == Outcome::countMismatch || o == Outcome::outOfScale || o == Outcome::farMissed || o == Outcome::unreached ||
        !denominatorOrders || !numeratorOrders) {
        result.zerosMissed = true;  // the poles stand; the zeros are not guessed
        return result;
    }
    result.zerosDefined = true;
    // At an element's own point the voltage's order is that of Cramer's numerator less
    // that of det Y, both infinite or not there (a shunt inductor's 1/s makes det Y
    // infinite at s = 0 and the output of a high-pass 0).
    const std::vector<Scalar> points = ownPoints(shape);
    auto atOwnPoint = [&](const Root& z) {
        for (Scalar p : points)
            // (1e-9 of the circuit's scale from the origin)
            if (near(Scalar(z.s.re, z.s.im), p, 1e-9L, 1e6L * denominatorOrders->scale)) return true;
        return false;
    };
    zeros.erase(std::remove_if(zeros.begin(), zeros.end(), atOwnPoint), zeros.end());
    for (std::size_t i = 0; i < points.size(); ++i)
        if (int net = numeratorOrders->orders[i] - denominatorOrders->orders[i]; net > 0)
            result.zeros.push_back({{points[i].real(), points[i].imag()}, net});
    // Elsewhere a root of the numerator that is also a natural frequency cancels in the
    // voltage.
    for (Root& z : zeros) {
        for (const Root& p : result.poles) {
            Scalar a(z.s.re, z.s.im), b(p.s.re, p.s.im);
            if (std::abs(a - b) <= 1e-8L * std::max(std::abs(a), std::abs(b))) {
                z.multiplicity -= std::min(z.multiplicity, p.multiplicity);
                break;
            }
        }
        if (z.multiplicity > 0) result.zeros.push_back(z);
    }
    order(result.zeros);
    return result;
}

}  // namespace analysis
