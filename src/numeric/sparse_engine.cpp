#include "numeric/sparse_engine.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>

#include <suitesparse/amd.h>
#include <suitesparse/colamd.h>
#include <suitesparse/cs.h>

#include "platform/program_end.hpp"

// The factorisation, for the matrix A of the built system (rows and columns 1..n):
//
//     A(p, q) = L·U      L unit lower, U upper, both by columns in step order
//
// Step k takes the column q[k] and the row p[k].  Left-looking, one column at a time:
//   Step 1: x = A(:, q[k]) scattered by step (the row p[j] to position j);
//   Step 2: for each j of U(:, k) in ascending order, U(j, k) = x[j] and
//           x[i] -= L(i, j)·x[j] for every i of L(:, j);
//   Step 3: the pivot U(k, k) = x[k]; L(i, k) = x[i] / x[k] for every i of L(:, k).
// The solve: y = b(p); L·z = y forward; U·w = z backward; the solution x(q) = w.
//
// The pattern of L and U is the analysis's (CXSparse's LU at one point): every entry the
// steps can make lies in it, so nothing but its entries is ever read or written.

namespace numeric {

namespace {

bool hasBit(const Word* bits, int k) { return (bits[k / wordBits] & bitOf(k)) != 0; }

// The matrix's pattern (rows and columns 1..n, 0-based in the result) by columns.
struct ColumnPattern {
    std::vector<int> start, row;
};

ColumnPattern columnsOf(const std::vector<Word>& pattern, int n, int columnWords) {
    ColumnPattern a;
    a.start.assign(n + 1, 0);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            if (hasBit(&pattern[static_cast<std::size_t>(r) * columnWords], c)) ++a.start[c];
    for (int c = 0, sum = 0; c <= n; ++c) {
        const int count = c < n ? a.start[c + 1] : 0;
        a.start[c] = sum;
        sum += count;
    }
    a.row.resize(a.start[n]);
    std::vector<int> next(a.start.begin(), a.start.end() - 1);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            if (hasBit(&pattern[static_cast<std::size_t>(r) * columnWords], c)) a.row[next[c - 1]++] = r - 1;
    return a;
}

// The column order of a strategy, from SuiteSparse: AMD on the pattern of A + Aᵀ, or
// COLAMD on A.  Empty when the library fails.
std::vector<int> columnOrder(const ColumnPattern& a, int n, SparseStrategy strategy) {
    std::vector<int> order(n);
    if (strategy == SparseStrategy::symmetric) {
        double control[AMD_CONTROL], info[AMD_INFO];
        amd_defaults(control);
        const int status = amd_order(n, a.start.data(), a.row.data(), order.data(), control, info);
        if (status != AMD_OK && status != AMD_OK_BUT_JUMBLED) return {};
        return order;
    }
    const int entries = a.start[n];
    const std::size_t length = colamd_recommended(entries, n, n);
    if (length == 0) return {};
    std::vector<int> rows(length), starts(a.start);
    std::copy(a.row.begin(), a.row.end(), rows.begin());
    double knobs[COLAMD_KNOBS];
    int stats[COLAMD_STATS];
    colamd_set_defaults(knobs);
    if (!colamd(n, n, static_cast<int>(length), rows.data(), starts.data(), knobs, stats)) return {};
    std::copy(starts.begin(), starts.begin() + n, order.begin());
    return order;
}

// A value as CXSparse takes it, false beyond double's range.
bool asDouble(Real re, Real im, std::complex<double>& z) {
    if (!(fabsl(re) <= DBL_MAX && fabsl(im) <= DBL_MAX)) return false;
    z = {static_cast<double>(re), static_cast<double>(im)};
    return true;
}

// CXSparse's pivot tolerance: the diagonal is taken when it is at least this share of
// the column's largest entry; 1 takes the largest.
double pivotShare(SparseStrategy strategy) { return strategy == SparseStrategy::symmetric ? 1e-3 : 1.0; }

// Each column's targets and their products, from the shapes of L and U: for j of U(:, k)
// ascending, every i of L(:, j) gets the product L(i, j)·U(j, k), so each target's list
// comes in ascending j, the order the left-looking loop applies them in.
void makeSchedule(SparsePlan& plan) {
    const int n = plan.n;
    std::vector<std::vector<std::pair<int, int>>> pairs(n);  // by step: (L index, U index)
    std::vector<int> aAt(n, -1);
    plan.targetStart.assign(1, 0);
    plan.pairStart.assign(1, 0);
    for (int k = 0; k < n; ++k) {
        for (int e = plan.aStart[k]; e < plan.aStart[k + 1]; ++e) aAt[plan.aStep[e]] = e;
        for (int e = plan.uStart[k]; e < plan.uStart[k + 1]; ++e) {
            const int j = plan.uStep[e];
            for (int t = plan.lStart[j]; t < plan.lStart[j + 1]; ++t) pairs[plan.lStep[t]].push_back({t, e});
        }
        auto target = [&](int i) {
            plan.targetA.push_back(aAt[i]);
            for (auto [t, e] : pairs[i]) {
                plan.pairL.push_back(t);
                plan.pairU.push_back(e);
            }
            plan.pairStart.push_back(static_cast<int>(plan.pairL.size()));
            pairs[i].clear();
            aAt[i] = -1;
        };
        for (int e = plan.uStart[k]; e < plan.uStart[k + 1]; ++e) target(plan.uStep[e]);
        target(k);
        for (int t = plan.lStart[k]; t < plan.lStart[k + 1]; ++t) target(plan.lStep[t]);
        plan.targetStart.push_back(static_cast<int>(plan.targetA.size()));
    }
    // The rows: L's columns visited ascending, U's descending.
    std::vector<std::vector<std::pair<int, int>>> lRows(n), uRows(n), aRows(n);
    for (int k = 0; k < n; ++k)
        for (int e = plan.aStart[k]; e < plan.aStart[k + 1]; ++e) aRows[plan.aStep[e]].push_back({e, k});
    for (int j = 0; j < n; ++j)
        for (int t = plan.lStart[j]; t < plan.lStart[j + 1]; ++t) lRows[plan.lStep[t]].push_back({t, j});
    for (int k = n - 1; k >= 0; --k)
        for (int e = plan.uStart[k]; e < plan.uStart[k + 1]; ++e) uRows[plan.uStep[e]].push_back({e, k});
    auto flatten = [n](const std::vector<std::vector<std::pair<int, int>>>& rows, std::vector<int>& start,
                       std::vector<int>& entry, std::vector<int>& column) {
        start.assign(1, 0);
        for (int i = 0; i < n; ++i) {
            for (auto [e, c] : rows[i]) {
                entry.push_back(e);
                column.push_back(c);
            }
            start.push_back(static_cast<int>(entry.size()));
        }
    };
    flatten(lRows, plan.lRowStart, plan.lRowEntry, plan.lRowColumn);
    flatten(uRows, plan.uRowStart, plan.uRowEntry, plan.uRowColumn);
    flatten(aRows, plan.aRowStart, plan.aRowEntry, plan.aRowColumn);
}

}  // namespace

std::shared_ptr<const SparsePlan> planSparse(const SystemStorage& s, const std::vector<Word>& extra,
                                             SparseStrategy strategy) {
    const int n = s.lastRow;
    const Bookkeeping& w = s.book;
    if (n < 1) return nullptr;
    auto plan = std::make_shared<SparsePlan>();
    plan->n = n;
    plan->strategy = strategy;
    plan->columnWords = w.columnWords;
    plan->pattern.assign(static_cast<std::size_t>(n + 1) * w.columnWords, 0);
    // The analysis reads the rows as the build left them: by block.
    for (int r = 0; r <= n; ++r) {
        const Word* built = rowBits(w.maybe, w, w.blockAt[r]);
        Word* mine = &plan->pattern[static_cast<std::size_t>(r) * w.columnWords];
        for (int t = 0; t < w.columnWords; ++t) mine[t] = built[t] | (extra.empty() ? 0 : extra[static_cast<std::size_t>(r) * w.columnWords + t]);
    }
    const ColumnPattern a = columnsOf(plan->pattern, n, w.columnWords);
    const std::vector<int> q = columnOrder(a, n, strategy);
    if (q.empty()) return nullptr;

    // The point's values, for the choice of pivots alone.
    cs_ci* matrix = cs_ci_spalloc(n, n, std::max(1, a.start[n]), 1, 0);
    if (!matrix) return nullptr;
    for (int c = 0; c <= n; ++c) matrix->p[c] = a.start[c];
    bool inRange = true;
    for (int c = 0; c < n && inRange; ++c)
        for (int e = a.start[c]; e < a.start[c + 1]; ++e) {
            matrix->i[e] = a.row[e];
            const Complex v = entry(s, a.row[e] + 1, c + 1);
            if (!asDouble(v.re, v.im, matrix->x[e])) inRange = false;
        }
    cs_cis* symbolic = inRange ? cs_ci_sqr(0, matrix, 0) : nullptr;
    cs_cin* numeric = nullptr;
    if (symbolic) {
        // The natural order's analysis, with the order of the strategy put in its place.
        symbolic->q = static_cast<int*>(cs_ci_malloc(n, sizeof(int)));
        if (symbolic->q) {
            std::copy(q.begin(), q.end(), symbolic->q);
            // Without the traps: CXSparse is a library, and a value near double's limits
            // may overflow there (the point then simply has no plan).
            const bool faulted = platform::faultsQuietly([&] { numeric = cs_ci_lu(matrix, symbolic, pivotShare(strategy)); });
            if (faulted && numeric) numeric = cs_ci_nfree(numeric);
        }
    }
    if (numeric) {
        const cs_ci* L = numeric->L;
        const cs_ci* U = numeric->U;
        plan->q.resize(n);
        plan->p.resize(n);
        for (int k = 0; k < n; ++k) plan->q[k] = q[k] + 1;
        for (int r = 0; r < n; ++r) plan->p[numeric->pinv[r]] = r + 1;
        // U: column k holds its steps above the diagonal, then the diagonal (last).
        plan->uStart.assign(1, 0);
        plan->lStart.assign(1, 0);
        for (int k = 0; k < n; ++k) {
            const int from = static_cast<int>(plan->uStep.size());
            for (int e = U->p[k]; e < U->p[k + 1]; ++e)
                if (U->i[e] != k) plan->uStep.push_back(U->i[e]);
            std::sort(plan->uStep.begin() + from, plan->uStep.end());
            plan->uStart.push_back(static_cast<int>(plan->uStep.size()));
            for (int e = L->p[k]; e < L->p[k + 1]; ++e)
                if (L->i[e] != k) plan->lStep.push_back(L->i[e]);
            plan->lStart.push_back(static_cast<int>(plan->lStep.size()));
        }
        plan->aStart.assign(1, 0);
        for (int k = 0; k < n; ++k) {
            const int c = q[k];
            for (int e = a.start[c]; e < a.start[c + 1]; ++e) {
                plan->aRow.push_back(a.row[e] + 1);
                plan->aStep.push_back(numeric->pinv[a.row[e]]);
            }
            plan->aStart.push_back(static_cast<int>(plan->aRow.size()));
        }
        std::uint64_t products = 0;
        for (int k = 0; k < n; ++k) {
            for (int e = plan->uStart[k]; e < plan->uStart[k + 1]; ++e) {
                const int j = plan->uStep[e];
                products += plan->lStart[j + 1] - plan->lStart[j];
            }
            products += plan->lStart[k + 1] - plan->lStart[k];  // the quotients
        }
        plan->products = products + plan->lStep.size() + plan->uStep.size() + n;  // and a solve
        makeSchedule(*plan);
    }
    if (numeric) cs_ci_nfree(numeric);
    if (symbolic) cs_ci_sfree(symbolic);
    cs_ci_spfree(matrix);
    if (plan->q.empty()) return nullptr;
    return plan;
}

namespace {

// The matrix is as a build left it (rows in their own order, the bits true) and every
// entry of it (rows and columns 1..n) lies in the plan's pattern.
bool withinPattern(const SystemStorage& s, const SparsePlan& plan) {
    const Bookkeeping& w = s.book;
    if (!s.patternFresh || w.columnWords != plan.columnWords || s.lastRow != plan.n) return false;
    const int n = plan.n;
    for (int r = 0; r <= n; ++r)
        if (w.blockAt[r] != r) return false;
    for (int r = 1; r <= n; ++r) {
        const Word* built = rowBits(w.maybe, w, r);
        const Word* mine = &plan.pattern[static_cast<std::size_t>(r) * w.columnWords];
        for (int t = 0; t <= n / wordBits; ++t) {
            // Column 0 (the ground) and the right-hand sides are no part of A.
            Word columns = ~Word{0};
            if (t == 0) columns &= ~Word{1};
            if (t == n / wordBits) columns &= (n + 1) % wordBits == 0 ? ~Word{0} : bitOf(n + 1) - 1;
            if (built[t] & ~mine[t] & columns) return false;
        }
    }
    return true;
}

void reserve(SparseFactors& f, const SparsePlan& plan) {
    const std::size_t l = plan.lStep.size(), u = plan.uStep.size(), n = plan.n;
    if (f.lRe.size() != l) {
        f.lRe.assign(l, 0);
        f.lIm.assign(l, 0);
    }
    if (f.uRe.size() != u) {
        f.uRe.assign(u, 0);
        f.uIm.assign(u, 0);
    }
    if (f.xRe.size() != n) {
        f.inverseRe.assign(n, 0);
        f.inverseIm.assign(n, 0);
        f.xRe.assign(n, 0);
        f.xIm.assign(n, 0);
    }
}

// Steps 1-3 for every column.  False when a pivot is zero, cancelled or too small for
// its column.
bool factor(const SystemStorage& s, const SparsePlan& plan, SparseFactors& f) {
    const int n = plan.n;
    Real** re = MatrixRows::of(const_cast<MatrixPart&>(s.systemRe));
    Real** im = MatrixRows::of(const_cast<MatrixPart&>(s.systemIm));
    Real* xr = f.xRe.data();
    Real* xi = f.xIm.data();
    const int* lStep = plan.lStep.data();
    const int* lStart = plan.lStart.data();
    Real* lRe = f.lRe.data();
    Real* lIm = f.lIm.data();
    for (int k = 0; k < n; ++k) {
        const int column = plan.q[k];
        // Step 1.  x holds zeros outside the column's pattern from the last step.
        Real original = 0;
        for (int e = plan.aStart[k]; e < plan.aStart[k + 1]; ++e) {
            const int row = plan.aRow[e], j = plan.aStep[e];
            const Real a = re[row][column], b = im[row][column];
            xr[j] = a;
            xi[j] = b;
            original = std::max(original, fabsl(a) + fabsl(b));
        }
        // Step 2.
        for (int e = plan.uStart[k]; e < plan.uStart[k + 1]; ++e) {
            const int j = plan.uStep[e];
            const Real yr = xr[j], yi = xi[j];
            f.uRe[e] = yr;
            f.uIm[e] = yi;
            xr[j] = 0;
            xi[j] = 0;
            if (yr == 0 && yi == 0) continue;  // (speed only)
            for (int t = lStart[j]; t < lStart[j + 1]; ++t) {
                const int i = lStep[t];
                const Real mr = lRe[t], mi = lIm[t];
                xr[i] -= mr * yr - mi * yi;
                xi[i] -= mr * yi + mi * yr;
            }
        }
        // Step 3, the pivot checked against where its column started and each quotient
        // against the growth limit.
        const Real pr = xr[k], pi = xi[k];
        xr[k] = 0;
        xi[k] = 0;
        const Real size = fabsl(pr) + fabsl(pi);
        bool fit = size > 0 && size >= cancellationLimit * original;
        if (fit) {
            const Real inverse = 1 / (pr * pr + pi * pi);
            const Real vr = pr * inverse, vi = -pi * inverse;
            f.inverseRe[k] = vr;
            f.inverseIm[k] = vi;
            for (int t = lStart[k]; t < lStart[k + 1]; ++t) {
                const int i = lStep[t];
                const Real ar = xr[i], ai = xi[i];
                const Real qr = ar * vr - ai * vi, qi = ar * vi + ai * vr;
                lRe[t] = qr;
                lIm[t] = qi;
                xr[i] = 0;
                xi[i] = 0;
                fit &= fabsl(qr) + fabsl(qi) <= growthLimit;
            }
        }
        if (!fit) {
            for (int t = lStart[k]; t < lStart[k + 1]; ++t) xr[lStep[t]] = xi[lStep[t]] = 0;
            return false;
        }
    }
    return true;
}

// The same factors in Crout's order (the shortcut sparseSchedule): each entry's sum of
// products is made in registers from its entry of A, in the left-looking loop's order
// (so the same values), and stored once; no work vector.  Step 1 and 2 of a column are
// its targets up to the pivot, step 3 the rest.
bool factorScheduled(const SystemStorage& s, const SparsePlan& plan, SparseFactors& f) {
    const int n = plan.n;
    Real** re = MatrixRows::of(const_cast<MatrixPart&>(s.systemRe));
    Real** im = MatrixRows::of(const_cast<MatrixPart&>(s.systemIm));
    const int* targetA = plan.targetA.data();
    const int* pairStart = plan.pairStart.data();
    const int* pairL = plan.pairL.data();
    const int* pairU = plan.pairU.data();
    const int* aRow = plan.aRow.data();
    Real* lRe = f.lRe.data();
    Real* lIm = f.lIm.data();
    Real* uRe = f.uRe.data();
    Real* uIm = f.uIm.data();
    for (int k = 0; k < n; ++k) {
        const int column = plan.q[k];
        int target = plan.targetStart[k];
        Real original = 0;
        // One entry: its A value less its products, the pairs of the target.
        auto sum = [&](Real& toRe, Real& toIm) [[gnu::always_inline]] {
            const int e = targetA[target];
            Real sr = 0, si = 0;
            if (e >= 0) {
                sr = re[aRow[e]][column];
                si = im[aRow[e]][column];
            }
            for (int p = pairStart[target]; p < pairStart[target + 1]; ++p) {
                const int t = pairL[p], u = pairU[p];
                const Real mr = lRe[t], mi = lIm[t], yr = uRe[u], yi = uIm[u];
                sr -= mr * yr - mi * yi;
                si -= mr * yi + mi * yr;
            }
            toRe = sr;
            toIm = si;
            ++target;
        };
        for (int e = plan.uStart[k]; e < plan.uStart[k + 1]; ++e) sum(uRe[e], uIm[e]);
        Real pr, pi;
        sum(pr, pi);
        const Real size = fabsl(pr) + fabsl(pi);
        // Entries of A below the pivot count for the cancellation test too.
        for (int e = plan.aStart[k]; e < plan.aStart[k + 1]; ++e)
            original = std::max(original, fabsl(re[aRow[e]][column]) + fabsl(im[aRow[e]][column]));
        if (!(size > 0 && size >= cancellationLimit * original)) return false;
        const Real inverse = 1 / (pr * pr + pi * pi);
        const Real vr = pr * inverse, vi = -pi * inverse;
        f.inverseRe[k] = vr;
        f.inverseIm[k] = vi;
        for (int t = plan.lStart[k]; t < plan.lStart[k + 1]; ++t) {
            Real ar, ai;
            sum(ar, ai);
            const Real qr = ar * vr - ai * vi, qi = ar * vi + ai * vr;
            lRe[t] = qr;
            lIm[t] = qi;
            if (!(fabsl(qr) + fabsl(qi) <= growthLimit)) return false;
        }
    }
    return true;
}

// The solve for every right-hand side into the work (column after column), then, all
// of it sound, into the matrix (row 0 zero): a fault leaves the matrix as built.
// y = U⁻¹·L⁻¹·y, in place, by step.
void lowerUpper(const SparsePlan& plan, const SparseFactors& f, Real* yr, Real* yi) {
    const int n = plan.n;
    for (int j = 0; j < n; ++j) {
        const Real zr = yr[j], zi = yi[j];
        if (zr == 0 && zi == 0) continue;  // (speed only)
        for (int t = plan.lStart[j]; t < plan.lStart[j + 1]; ++t) {
            const int i = plan.lStep[t];
            yr[i] -= f.lRe[t] * zr - f.lIm[t] * zi;
            yi[i] -= f.lRe[t] * zi + f.lIm[t] * zr;
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        const Real ar = yr[k], ai = yi[k];
        const Real wr = ar * f.inverseRe[k] - ai * f.inverseIm[k];
        const Real wi = ar * f.inverseIm[k] + ai * f.inverseRe[k];
        yr[k] = wr;
        yi[k] = wi;
        if (wr == 0 && wi == 0) continue;  // (speed only)
        for (int e = plan.uStart[k]; e < plan.uStart[k + 1]; ++e) {
            const int j = plan.uStep[e];
            yr[j] -= f.uRe[e] * wr - f.uIm[e] * wi;
            yi[j] -= f.uRe[e] * wi + f.uIm[e] * wr;
        }
    }
}

// The same by rows (the shortcut sparseSchedule): each part's sum in registers, stored once.
// A row's last term, where it is the row just solved (L's column i - 1, U's column j + 1:
// the chain of a ladder), takes that row's value from the registers: an 80-bit value
// stored and read straight back costs more than the rest of the term (the processor
// does not forward it from the store).  The same terms in the same order.
void lowerUpperByRows(const SparsePlan& plan, const SparseFactors& f, Real* yr, Real* yi) {
    const int n = plan.n;
    const int* start = plan.lRowStart.data();
    const int* entry = plan.lRowEntry.data();
    const int* column = plan.lRowColumn.data();
    Real lastRe = 0, lastIm = 0;  // the row just solved
    for (int i = 0; i < n; ++i) {
        Real sr = yr[i], si = yi[i];
        int end = start[i + 1];
        const bool chained = end > start[i] && column[end - 1] == i - 1;
        end -= chained;
        for (int p = start[i]; p < end; ++p) {
            const int t = entry[p], j = column[p];
            const Real mr = f.lRe[t], mi = f.lIm[t], zr = yr[j], zi = yi[j];
            sr -= mr * zr - mi * zi;
            si -= mr * zi + mi * zr;
        }
        if (chained) {
            const int t = entry[end];
            const Real mr = f.lRe[t], mi = f.lIm[t];
            sr -= mr * lastRe - mi * lastIm;
            si -= mr * lastIm + mi * lastRe;
        }
        yr[i] = lastRe = sr;
        yi[i] = lastIm = si;
    }
    start = plan.uRowStart.data();
    entry = plan.uRowEntry.data();
    column = plan.uRowColumn.data();
    for (int j = n - 1; j >= 0; --j) {
        Real sr = yr[j], si = yi[j];
        int end = start[j + 1];
        const bool chained = end > start[j] && column[end - 1] == j + 1;
        end -= chained;
        for (int p = start[j]; p < end; ++p) {
            const int e = entry[p], k = column[p];
            const Real ur = f.uRe[e], ui = f.uIm[e], wr = yr[k], wi = yi[k];
            sr -= ur * wr - ui * wi;
            si -= ur * wi + ui * wr;
        }
        if (chained) {
            const int e = entry[end];
            const Real ur = f.uRe[e], ui = f.uIm[e];
            sr -= ur * lastRe - ui * lastIm;
            si -= ur * lastIm + ui * lastRe;
        }
        yr[j] = lastRe = sr * f.inverseRe[j] - si * f.inverseIm[j];
        yi[j] = lastIm = sr * f.inverseIm[j] + si * f.inverseRe[j];
    }
}

// r = P·(b − A·Q·y), by step: the residual of the right-hand side in column.
void residual(const SystemStorage& s, const SparsePlan& plan, int column, const Real* yr, const Real* yi, Real* rr,
              Real* ri) {
    const int n = plan.n;
    Real** re = MatrixRows::of(const_cast<MatrixPart&>(s.systemRe));
    Real** im = MatrixRows::of(const_cast<MatrixPart&>(s.systemIm));
    for (int k = 0; k < n; ++k) {
        rr[k] = re[plan.p[k]][column];
        ri[k] = im[plan.p[k]][column];
    }
    for (int k = 0; k < n; ++k) {
        const int q = plan.q[k];
        const Real xr = yr[k], xi = yi[k];
        for (int e = plan.aStart[k]; e < plan.aStart[k + 1]; ++e) {
            const int row = plan.aRow[e], j = plan.aStep[e];
            const Real ar = re[row][q], ai = im[row][q];
            rr[j] -= ar * xr - ai * xi;
            ri[j] -= ar * xi + ai * xr;
        }
    }
}

// The same by rows (the shortcut sparseSchedule): each row's sum in registers from its
// entry of b, the columns ascending as the column-wise loop applies them, stored once.
void residualByRows(const SystemStorage& s, const SparsePlan& plan, int column, const Real* yr, const Real* yi,
                    Real* rr, Real* ri) {
    const int n = plan.n;
    Real** re = MatrixRows::of(const_cast<MatrixPart&>(s.systemRe));
    Real** im = MatrixRows::of(const_cast<MatrixPart&>(s.systemIm));
    const int* start = plan.aRowStart.data();
    const int* step = plan.aRowColumn.data();
    const int* q = plan.q.data();
    for (int j = 0; j < n; ++j) {
        const Real* rowRe = re[plan.p[j]];
        const Real* rowIm = im[plan.p[j]];
        Real sr = rowRe[column], si = rowIm[column];
        for (int e = start[j]; e < start[j + 1]; ++e) {
            const int k = step[e];
            const Real ar = rowRe[q[k]], ai = rowIm[q[k]], xr = yr[k], xi = yi[k];
            sr -= ar * xr - ai * xi;
            si -= ar * xi + ai * xr;
        }
        rr[j] = sr;
        ri[j] = si;
    }
}

// Every right-hand side solved, by step, into the work, and refined once: the fixed
// pivots of a sweep may be poor ones at this point (within the growth limit), which
// costs the small parts of a solution digits that a solve of the residual with the
// same factors gives back (a pole's node 1e-8 of the input: 1e-11 relative before, 1e-18 after).
void substitute(const SystemStorage& s, const SparsePlan& plan, SparseFactors& f, unsigned shortcuts) {
    auto lowerUpper = shortcuts & sparseSchedule ? lowerUpperByRows : numeric::lowerUpper;
    auto residual = shortcuts & sparseSchedule ? residualByRows : numeric::residual;
    const int n = plan.n;
    const std::size_t columns = s.lastColumn - n;
    if (f.solvedRe.size() != columns * n) {
        f.solvedRe.assign(columns * n, 0);
        f.solvedIm.assign(columns * n, 0);
    }
    for (std::size_t c = 0; c < columns; ++c) {
        Real* yr = f.solvedRe.data() + c * n;
        Real* yi = f.solvedIm.data() + c * n;
        const int column = n + 1 + static_cast<int>(c);
        for (int k = 0; k < n; ++k) {
            const Complex b = entry(s, plan.p[k], column);
            yr[k] = b.re;
            yi[k] = b.im;
        }
        lowerUpper(plan, f, yr, yi);
        Real* rr = f.xRe.data();
        Real* ri = f.xIm.data();
        residual(s, plan, column, yr, yi, rr, ri);
        lowerUpper(plan, f, rr, ri);
        for (int k = 0; k < n; ++k) {
            yr[k] += rr[k];
            yi[k] += ri[k];
            rr[k] = ri[k] = 0;
        }
    }
}

void writeSolved(SystemStorage& s, const SparsePlan& plan, const SparseFactors& f) {
    const int n = plan.n;
    for (int column = n + 1; column <= s.lastColumn; ++column) {
        const std::size_t c = column - n - 1;
        for (int k = 0; k < n; ++k) setEntry(s, plan.q[k], column, {f.solvedRe[c * n + k], f.solvedIm[c * n + k]});
        setEntry(s, 0, column, {});
    }
    s.patternFresh = false;
}

}  // namespace

bool sparseSolve(SystemStorage& s, const SparsePlan& plan, SparseFactors& f, unsigned shortcuts) {
    f.valid = false;
    if (!withinPattern(s, plan)) return false;
    reserve(f, plan);
    bool fit = false;
    // The arithmetic runs without traps: a fault here is the classic elimination's to
    // report (or not), at this point, as it would have without this engine.
    const bool faulted = platform::faultsQuietly([&] {
        fit = shortcuts & sparseSchedule ? factorScheduled(s, plan, f) : factor(s, plan, f);
        if (fit) substitute(s, plan, f, shortcuts);
    });
    if (faulted || !fit) {
        std::fill(f.xRe.begin(), f.xRe.end(), 0);
        std::fill(f.xIm.begin(), f.xIm.end(), 0);
        return false;
    }
    f.valid = true;
    writeSolved(s, plan, f);
    return true;
}

bool sparseSolveAgain(SystemStorage& s, const SparsePlan& plan, SparseFactors& f) {
    if (!f.valid || s.lastRow != plan.n) return false;
    if (platform::faultsQuietly([&] { substitute(s, plan, f, allSparseShortcuts); })) return false;
    writeSolved(s, plan, f);
    return true;
}

// Aᵀ = Q·Uᵀ·Lᵀ·P: z = d(q); Uᵀ·w = z forward (U's columns are Uᵀ's rows); Lᵀ·v = w
// backward (L's columns are Lᵀ's rows); y(p) = v.
bool sparseSolveTransposed(const SparsePlan& plan, SparseFactors& f, const Complex* d, Complex* y) {
    if (!f.valid) return false;
    const int n = plan.n;
    Real* wr = f.xRe.data();
    Real* wi = f.xIm.data();
    const bool faulted = platform::faultsQuietly([&] {
        for (int k = 0; k < n; ++k) {
            Real sr = d[plan.q[k] - 1].re, si = d[plan.q[k] - 1].im;
            for (int e = plan.uStart[k]; e < plan.uStart[k + 1]; ++e) {
                const int j = plan.uStep[e];
                sr -= f.uRe[e] * wr[j] - f.uIm[e] * wi[j];
                si -= f.uRe[e] * wi[j] + f.uIm[e] * wr[j];
            }
            wr[k] = sr * f.inverseRe[k] - si * f.inverseIm[k];
            wi[k] = sr * f.inverseIm[k] + si * f.inverseRe[k];
        }
        for (int j = n - 1; j >= 0; --j) {
            Real sr = wr[j], si = wi[j];
            for (int t = plan.lStart[j]; t < plan.lStart[j + 1]; ++t) {
                const int i = plan.lStep[t];
                sr -= f.lRe[t] * wr[i] - f.lIm[t] * wi[i];
                si -= f.lRe[t] * wi[i] + f.lIm[t] * wr[i];
            }
            wr[j] = sr;
            wi[j] = si;
        }
    });
    if (!faulted)
        for (int k = 0; k < n; ++k) y[plan.p[k] - 1] = {wr[k], wi[k]};
    std::fill(f.xRe.begin(), f.xRe.end(), 0);
    std::fill(f.xIm.begin(), f.xIm.end(), 0);
    return !faulted;
}

bool plainSparseSolve(SystemStorage& s, const SparsePlan& plan) {
    const int n = plan.n, m = s.lastColumn;
    // Dense rows in step order: a[k][j] is the entry of row p[k], column q[j].
    std::vector<std::vector<Complex>> a(n, std::vector<Complex>(n));
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j) a[k][j] = entry(s, plan.p[k], plan.q[j]);
    const std::vector<std::vector<Complex>> original = a;
    std::vector<std::vector<Complex>> b(m - n, std::vector<Complex>(n));
    for (int c = n + 1; c <= m; ++c)
        for (int k = 0; k < n; ++k) b[c - n - 1][k] = entry(s, plan.p[k], c);
    bool ok = true;
    const bool faulted = platform::faultsQuietly([&] {
        // Left-looking, every column, every earlier step in order.
        for (int k = 0; k < n && ok; ++k) {
            for (int j = 0; j < k; ++j) {
                const Complex y = a[j][k];
                for (int i = j + 1; i < n; ++i) {
                    const Complex t = complexMul(a[i][j], y);
                    a[i][k].re -= t.re;
                    a[i][k].im -= t.im;
                }
            }
            const Complex pivot = a[k][k];
            if (pivot.re == 0 && pivot.im == 0) {
                ok = false;
                break;
            }
            const Real d = 1 / (pivot.re * pivot.re + pivot.im * pivot.im);
            const Complex inverse{pivot.re * d, -pivot.im * d};
            for (int i = k + 1; i < n; ++i) a[i][k] = complexMul(a[i][k], inverse);
        }
        if (!ok) return;
        auto lowerUpper = [&](std::vector<Complex>& y) {
            for (int j = 0; j < n; ++j)
                for (int i = j + 1; i < n; ++i) {
                    const Complex t = complexMul(a[i][j], y[j]);
                    y[i].re -= t.re;
                    y[i].im -= t.im;
                }
            for (int k = n - 1; k >= 0; --k) {
                const Real d = 1 / (a[k][k].re * a[k][k].re + a[k][k].im * a[k][k].im);
                y[k] = complexMul(y[k], {a[k][k].re * d, -a[k][k].im * d});
                for (int j = 0; j < k; ++j) {
                    const Complex t = complexMul(a[j][k], y[k]);
                    y[j].re -= t.re;
                    y[j].im -= t.im;
                }
            }
        };
        for (auto& y : b) {
            const std::vector<Complex> side = y;
            lowerUpper(y);
            // One refinement: the residual of the matrix as built, solved again.
            std::vector<Complex> r = side;
            for (int k = 0; k < n; ++k)
                for (int j = 0; j < n; ++j) {
                    const Complex t = complexMul(original[j][k], y[k]);
                    r[j].re -= t.re;
                    r[j].im -= t.im;
                }
            lowerUpper(r);
            for (int k = 0; k < n; ++k) {
                y[k].re += r[k].re;
                y[k].im += r[k].im;
            }
        }
    });
    if (faulted || !ok) return false;
    for (int c = n + 1; c <= m; ++c) {
        for (int k = 0; k < n; ++k) setEntry(s, plan.q[k], c, b[c - n - 1][k]);
        setEntry(s, 0, c, {});
    }
    s.patternFresh = false;
    return true;
}

}  // namespace numeric
