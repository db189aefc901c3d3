#include "numeric/solver.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/program_end.hpp"

// Gauss-Jordan elimination with the arithmetic of the plain loop (plain_solver.cpp): for
// every step i, for every column k > i of every row j != i, A[j][k] -= A[j][i]·x[k], x[k]
// being the pivot row's entry over the pivot.  The solution column ends bit for bit as
// that loop leaves it, signed zeros included, while the work on exact zeros is left out.
//
// The order of a solve (run):
//   1. start: the rows' bits of entries that may be non-zero (the build's, or a scan);
//   2. followPlan: the steps of the last solve's shape, while this matrix fits it;
//   3. generalStep for every step from where the plan stopped: findPivot, exchange,
//      divideRow, updateRows (updateRow for each row not waiting), letDoneRowsWait;
//   4. makePlan where the shape changed; pairUpSteps: the strings' quotients as pairs;
//   5. catchUpAll: each waiting row through the steps it skipped, in order (catchUp:
//      runStrings through the strings, rowStep for every other step);
//   6. replayFollowedRows: the signs of zeros of the followed pivot rows that held a -0.
//
// Why skipping is exact:
// - Within a step every entry changes once, from its old value, its row's multiplier
//   A[j][i] (column i, unchanged by the step) and its column's x[k].  The entries of a
//   step are independent, so rows and columns can be visited in any order.
// - When the multiplier or x[k] is 0 + j0 the product is a signed zero: a non-zero entry
//   stays as it is, and so does a +0.  Only -0 can change: -0 - (-0) is +0.  The signs of
//   such products follow from the operand signs (a product of zeros has the exclusive or
//   of the signs, a - b of zeros is -0 only for -0 - (+0), a + b only for -0 + (-0)).  The
//   bookkeeping keeps, per row, the parts that are -0, and those rows go through every
//   step with exactly the changes the plain loop makes to them.  A -0 is never made by
//   the elimination's subtraction (a - b is -0 only when a is), only by the pivot row's
//   quotients.
// - Skipping never hides a fault: with the traps on every value is finite, and a product
//   with a zero factor neither overflows nor is invalid.  The one fault the elimination
//   can raise is an overflow, whichever order finds it first, and every operation of the
//   plain loop before its answer is still made before ours.
// - Solved, the columns up to each step hold whatever this order left there (the plain
//   loop stores values nobody reads again).  Singular, the waiting rows are first brought
//   up to the failing step in full, and the whole matrix is the plain loop's.
//
// The shortcuts (solver.hpp), each of which can be switched off on its own:
// - build pattern: a freshly built matrix comes with the build's bits and holds no -0, so
//   nothing is scanned (a cleared storage of N variables is N² entries a scan reads).
// - waiting rows: a row that has been a pivot row is read by nothing but itself, so its
//   updates can wait and be made at the end, row by row, in step order: each entry still
//   sees the same operations in the same order.  Applies to done rows without -0 (those
//   never get one).  Buys the catch-up below, with its values in registers.
// - follow shape: a solve of a built matrix records its shape (pivot blocks, entries that
//   may become non-zero); the next follows it step by step without bookkeeping while the
//   pivots are the same blocks, whatever their signs.  A -0 in a pivot row's quotients
//   (a pivot with a negative real part, a real row) stays in that row and changes only
//   signs of zeros there; such a row is replayed exactly at the end, only where its
//   solution has a zero part, and only until the rest of it is known (replayRow): on a
//   ladder fed by a voltage source that is its first step.  Needs both above.
// - held multiplier: in the catch-up, the entry that becomes the next step's multiplier
//   and the right-hand side stay in x87 registers; columns up to the step are never read
//   again, so the multiplier need not be stored.
// - register strings: runs of steps whose quotients are just the next column and the
//   right-hand side (or the next two columns, where a row came up from below) go through
//   with everything in registers, the quotients read as pairs of doubles that add up to
//   them exactly (x87 loads and stores of 80-bit values are slow).  Needs the above.
// Conditions that only gain speed are marked "(speed only)": taking them always false
// gives the same bits.

namespace numeric {

namespace {

bool isZero(const Real& v) {
    std::uint64_t mantissa;
    std::uint16_t signExponent;
    std::memcpy(&mantissa, &v, sizeof mantissa);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&v) + 8, sizeof signExponent);
    return mantissa == 0 && (signExponent & 0x7fff) == 0;
}

bool isNegative(const Real& v) {
    std::uint16_t signExponent;
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&v) + 8, sizeof signExponent);
    return (signExponent & 0x8000) != 0;
}

bool isNegativeZero(const Real& v) { return isZero(v) && isNegative(v); }

// The double with the given sign whose value is k·2^q, for 0 < k < 2^11 and q >= -1074:
// always exact, from the bits alone.
double scaledDouble(std::uint64_t sign, std::uint64_t k, int q) {
    const int top = 63 - __builtin_clzll(k);
    std::uint64_t bits;
    if (q + top >= -1022)
        bits = static_cast<std::uint64_t>(q + top + 1023) << 52 | ((k << (52 - top)) & ((std::uint64_t{1} << 52) - 1));
    else
        bits = k << (q + 1074);
    bits |= sign;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// v as hi + lo, two doubles whose sum in extended precision is v exactly: within the
// double range hi holds the top 53 bits of v's 64 and lo the 11 below them (their
// exponent reaches 2^-1074 from v's 2^-1011).  False outside it.  (-0 comes back as +0,
// negated +0 as -0, which only flips the sign of zero products: see the catch-up.)  The
// parts come from v's bits: no x87 value is converted, stored and read back.
bool splitPair(const Real& v, bool negate, double& hi, double& lo) {
    std::uint64_t mantissa;
    std::uint16_t signExponent;
    std::memcpy(&mantissa, &v, sizeof mantissa);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&v) + 8, sizeof signExponent);
    const int e = (signExponent & 0x7fff) - 16383;
    const std::uint64_t sign = static_cast<std::uint64_t>((signExponent >> 15) ^ negate) << 63;
    const std::uint64_t negated = static_cast<std::uint64_t>(negate) << 63;
    std::uint64_t hiBits, lowBits = mantissa & 0x7ff;
    if (mantissa == 0 && (signExponent & 0x7fff) == 0) {
        hiBits = sign;
    } else {
        if (e < -1011 || e > 1022) return false;
        hiBits = sign | static_cast<std::uint64_t>(e + 1023) << 52 | ((mantissa >> 11) & ((std::uint64_t{1} << 52) - 1));
    }
    std::memcpy(&hi, &hiBits, sizeof hi);
    if (lowBits == 0) {
        std::memcpy(&lo, &negated, sizeof lo);
    } else {
        lo = scaledDouble(sign, lowBits, e - 63);
    }
    return true;
}

Word allIf(bool b) { return b ? ~Word{0} : Word{0}; }

// The bits of word t for the columns from..to.
Word span(int t, int from, int to) {
    const int lo = t * wordBits, hi = lo + wordBits - 1;
    if (from > hi || to < lo) return 0;
    Word word = ~Word{0};
    if (from > lo) word <<= from - lo;
    if (to < hi) word &= ~Word{0} >> (hi - to);
    return word;
}

template <class F>
void forEachBit(Word word, int base, F f) {
    for (; word; word &= word - 1) f(base + __builtin_ctzll(word));
}

// The lowest set bit from..to, or to + 1.  Inlined: a call would push the values the
// elimination keeps in x87 registers out to memory.
[[gnu::always_inline]] inline int nextBit(const Word* bits, int from, int to) {
    if (from > to) return to + 1;
    int t = from / wordBits;
    Word word = bits[t] & (~Word{0} << (from % wordBits));
    for (;;) {
        if (word) {
            int k = t * wordBits + __builtin_ctzll(word);
            return k <= to ? k : to + 1;
        }
        if (++t > to / wordBits) return to + 1;
        word = bits[t];
    }
}

[[gnu::always_inline]] inline void setBit(Word* bits, int k) { bits[k / wordBits] |= bitOf(k); }
void clearBit(Word* bits, int k) { bits[k / wordBits] &= ~bitOf(k); }
bool hasBit(const Word* bits, int k) { return (bits[k / wordBits] & bitOf(k)) != 0; }
void setBitTo(Word* bits, int k, bool on) { bits[k / wordBits] = (bits[k / wordBits] & ~bitOf(k)) | (Word{on} << (k % wordBits)); }

struct Elimination {
    SystemStorage& s;
    Bookkeeping& w;
    const int n, m;
    Real** re;
    Real** im;
    int packed = 0;  // quotients recorded so far
    bool fresh = false;  // the matrix is as the build left it
    bool shapeChanged = false;  // the plan did not fit this solve's pivots or entries
    int followed = 1;           // the first step not taken from the plan
    const bool buildPattern, waiting, follow, holdMultiplier, strings;

    Elimination(SystemStorage& storage, unsigned shortcuts)
        : s(storage), w(storage.book), n(storage.lastRow), m(storage.lastColumn),
          re(MatrixRows::of(storage.systemRe)), im(MatrixRows::of(storage.systemIm)),
          buildPattern(shortcuts & shortcutBuildPattern), waiting(shortcuts & shortcutWaitingRows),
          follow(buildPattern && waiting && (shortcuts & shortcutFollowShape)),
          holdMultiplier(shortcuts & shortcutHeldMultiplier),
          strings(holdMultiplier && (shortcuts & shortcutRegisterStrings)) {}

    Word* maybe(int b) { return rowBits(w.maybe, w, b); }
    Word* negRe(int b) { return rowBits(w.negRe, w, b); }
    Word* negIm(int b) { return rowBits(w.negIm, w, b); }
    Word* columnBlocks(int k) { return w.columnBlocks + static_cast<std::size_t>(k) * w.rowWords; }

    // Columns i + 1..m; the steps then clear one bit each.
    void setLive(int i) {
        for (int t = 0; t < w.columnWords; ++t) w.live[t] = span(t, i + 1, m);
    }

    bool hasNegativeZeros(int b) {
        const Word* nr = negRe(b);
        const Word* ni = negIm(b);
        for (int t = 0; t < w.columnWords; ++t)
            if ((nr[t] | ni[t]) & w.live[t]) return true;
        return false;
    }

    void start() {
        for (int b = 0; b <= n; ++b) {
            w.blockRe[b] = re[b];
            w.blockIm[b] = im[b];
            w.positionOf[b] = w.blockAt[b] = b;
            w.waitsFrom[b] = 0;
        }
        fresh = s.patternFresh && buildPattern;
        if (!fresh) {
            // A matrix filled some other way: find its non-zero entries and its -0 parts.
            const std::size_t words = static_cast<std::size_t>(n + 1) * w.columnWords;
            std::memset(w.maybe, 0, words * sizeof(Word));
            std::memset(w.negRe, 0, words * sizeof(Word));
            std::memset(w.negIm, 0, words * sizeof(Word));
            for (int b = 0; b <= n; ++b)
                for (int k = 0; k <= m; ++k) {
                    if (!isZero(re[b][k]) || !isZero(im[b][k])) setBit(maybe(b), k);
                    if (isNegativeZero(re[b][k])) setBit(negRe(b), k);
                    if (isNegativeZero(im[b][k])) setBit(negIm(b), k);
                }
        } else {
            std::memcpy(w.startBits, w.maybe, static_cast<std::size_t>(n + 1) * w.columnWords * sizeof(Word));
        }
        s.patternFresh = s.patternCovers = false;  // until the solve is through
        packed = 0;
        w.stepStart[1] = 0;
    }

    // The bookkeeping of the steps from i on, from the rows' bits: the blocks not yet
    // pivot rows are those that do not wait.
    void startSteps(int i) {
        std::memset(w.columnBlocks, 0, static_cast<std::size_t>(m + 1) * w.rowWords * sizeof(Word));
        std::memset(w.active, 0, w.rowWords * sizeof(Word));
        for (int b = 1; b <= n; ++b) {
            if (w.waitsFrom[b] == 0) setBit(w.active, b);
            const Word* mb = maybe(b);
            for (int t = 0; t < w.columnWords; ++t)
                forEachBit(mb[t], t * wordBits, [&](int k) { setBit(columnBlocks(k), b); });
        }
        std::memcpy(w.eager, w.active, w.rowWords * sizeof(Word));
        std::memset(w.touched, 0, w.rowWords * sizeof(Word));
        std::memset(w.negBlocks, 0, w.rowWords * sizeof(Word));
        setLive(i - 1);
        for (int b = 1; b <= n; ++b)
            if (hasBit(w.active, b) && hasNegativeZeros(b)) setBit(w.negBlocks, b);
    }

    // Pivot search among the rows not yet pivot rows: the largest |re| + |im| in column
    // i, the first in row order on ties.  Returns its row index, or i when all are zero.
    int findPivot(int i) {
        int bestBlock = -1, bestPosition = 0;
        Real best = 0;
        const Word* candidates = columnBlocks(i);
        for (int t = 0; t < w.rowWords; ++t)
            forEachBit(candidates[t] & w.active[t], t * wordBits, [&](int b) {
                const Real a = w.blockRe[b][i];
                const Real c = w.blockIm[b][i];
                if (a == 0 && c == 0) return;
                Real size = fabsl(a) + fabsl(c);
                int position = w.positionOf[b];
                if (size > best || (size == best && position < bestPosition)) {
                    best = size;
                    bestBlock = b;
                    bestPosition = position;
                }
            });
        return bestBlock < 0 ? i : bestPosition;
    }

    void exchange(int i, int p) {
        std::swap(re[i], re[p]);
        std::swap(im[i], im[p]);
        int bi = w.blockAt[i], bp = w.blockAt[p];
        w.blockAt[i] = bp;
        w.blockAt[p] = bi;
        w.positionOf[bp] = i;
        w.positionOf[bi] = p;
    }

    // The pivot row over the pivot, recorded as step i's quotients.  A zero entry gives a
    // zero quotient whose sign follows from the signs: (ar·pr + ai·pi)/d, (ai·pr - ar·pi)/d.
    // Zero tests and signs come from the registers; memory is read back (slow after an
    // x87 store) only for the sign of a zero.
    void divideRow(int i, Real pr, Real pi, Real d) {
        const int b = w.blockAt[i];
        Real* rowRe = re[i];
        Real* rowIm = im[i];
        Word* mb = maybe(b);
        Word* nr = negRe(b);
        Word* ni = negIm(b);
        const bool pNeg = pr < 0 || (pr == 0 && isNegative(rowRe[i]));
        const bool qNeg = pi < 0 || (pi == 0 && isNegative(rowIm[i]));
        const Word pMask = allIf(pNeg), qMask = allIf(qNeg);
        for (int t = 0; t < w.columnWords; ++t) {
            const Word zero = w.live[t] & ~mb[t];  // exact zeros, their signs in the bits
            const Word xrNeg = (nr[t] ^ pMask) & (ni[t] ^ qMask) & zero;
            const Word xiNeg = (ni[t] ^ pMask) & ~(nr[t] ^ qMask) & zero;
            forEachBit((xrNeg ^ nr[t]) & zero, t * wordBits, [&](int k) { rowRe[k] = (xrNeg & bitOf(k)) ? -0.0L : 0.0L; });
            forEachBit((xiNeg ^ ni[t]) & zero, t * wordBits, [&](int k) { rowIm[k] = (xiNeg & bitOf(k)) ? -0.0L : 0.0L; });
            Word newNr = (nr[t] & ~zero) | xrNeg, newNi = (ni[t] & ~zero) | xiNeg;
            Word signRe = xrNeg, signIm = xiNeg, zeroX = zero;
            forEachBit(w.live[t] & mb[t], t * wordBits, [&](int k) {
                const Word bit = bitOf(k);
                const Real ar = rowRe[k], ai = rowIm[k];
                bool reNeg, imNeg, reZero, imZero;
                if (ar == 0 && ai == 0) {
                    const bool arNeg = isNegative(rowRe[k]), aiNeg = isNegative(rowIm[k]);
                    reNeg = (arNeg != pNeg) && (aiNeg != qNeg);
                    imNeg = (aiNeg != pNeg) && (arNeg == qNeg);
                    if (reNeg != arNeg) rowRe[k] = reNeg ? -0.0L : 0.0L;
                    if (imNeg != aiNeg) rowIm[k] = imNeg ? -0.0L : 0.0L;
                    reZero = imZero = true;
                } else {
                    const Real xr = (ar * pr + ai * pi) / d;
                    const Real xi = (ai * pr - ar * pi) / d;
                    rowRe[k] = xr;
                    rowIm[k] = xi;
                    reZero = xr == 0;
                    imZero = xi == 0;
                    reNeg = reZero ? isNegative(rowRe[k]) : xr < 0;
                    imNeg = imZero ? isNegative(rowIm[k]) : xi < 0;
                    if (!(reZero && imZero)) {
                        w.xColumn[packed] = k;
                        w.xRe[packed] = xr;
                        w.xIm[packed] = xi;
                        ++packed;
                    }
                }
                // Without branches: the signs of quotients are as good as random.
                const int at = k % wordBits;
                signRe |= Word{reNeg} << at;
                signIm |= Word{imNeg} << at;
                newNr = (newNr & ~bit) | (Word{reZero && reNeg} << at);
                newNi = (newNi & ~bit) | (Word{imZero && imNeg} << at);
                zeroX |= Word{reZero && imZero} << at;
            });
            nr[t] = newNr;
            ni[t] = newNi;
            w.signRe[t] = signRe;
            w.signIm[t] = signIm;
            w.zeroX[t] = zeroX;
            w.nonZeroX[t] = w.live[t] & ~zeroX;
        }
        w.stepStart[i + 1] = packed;
    }

    // One row updated at step i, -0 parts included.
    void updateRow(int i, int b) {
        Real* aRe = w.blockRe[b];
        Real* aIm = w.blockIm[b];
        Word* mb = maybe(b);
        const Real mr = aRe[i], mi = aIm[i];
        const bool zeroMultiplier = !hasBit(mb, i) || (mr == 0 && mi == 0);
        if (!zeroMultiplier) {  // (speed only: the products would all be signed zeros)
            for (int c = w.stepStart[i]; c < w.stepStart[i + 1]; ++c) {
                const int k = w.xColumn[c];
                const Real xr = w.xRe[c], xi = w.xIm[c];
                aRe[k] = aRe[k] - (mr * xr - mi * xi);
                aIm[k] = aIm[k] - (mr * xi + mi * xr);
            }
            for (int t = 0; t < w.columnWords; ++t) mb[t] |= w.nonZeroX[t];
            setBit(w.touched, b);
        }
        if (!hasBit(w.negBlocks, b)) return;
        if (!hasNegativeZeros(b)) {
            clearBit(w.negBlocks, b);
            return;
        }
        Word* jr = negRe(b);
        Word* ji = negIm(b);
        const Word mrNeg = allIf(isNegative(aRe[i])), miNeg = allIf(isNegative(aIm[i]));
        for (int t = 0; t < w.columnWords; ++t) {
            if (((jr[t] | ji[t]) & w.live[t]) == 0) continue;
            const Word skipped = zeroMultiplier ? w.live[t] : w.zeroX[t];
            const Word productReNeg = (mrNeg ^ w.signRe[t]) & ~(miNeg ^ w.signIm[t]);
            const Word productImNeg = (mrNeg ^ w.signIm[t]) & (miNeg ^ w.signRe[t]);
            const Word toPlusRe = jr[t] & skipped & productReNeg;
            const Word toPlusIm = ji[t] & skipped & productImNeg;
            forEachBit(toPlusRe, t * wordBits, [&](int k) { aRe[k] = 0.0L; });
            forEachBit(toPlusIm, t * wordBits, [&](int k) { aIm[k] = 0.0L; });
            jr[t] &= ~toPlusRe;
            ji[t] &= ~toPlusIm;
            // Entries computed in full keep or lose their -0 as the arithmetic says.
            const Word computed = w.live[t] & ~skipped;
            forEachBit(jr[t] & computed, t * wordBits, [&](int k) {
                if (!isNegativeZero(aRe[k])) jr[t] &= ~bitOf(k);
            });
            forEachBit(ji[t] & computed, t * wordBits, [&](int k) {
                if (!isNegativeZero(aIm[k])) ji[t] &= ~bitOf(k);
            });
        }
    }

    // The pivot row of a followed step has its quotients in the packed list only: the
    // right-hand side h and the first multiplier's column i go to registers, the rest to
    // the row (all of them when the solve failed: the matrix is then the plain loop's).
    [[gnu::always_inline]] inline void loadFollowedQuotients(int step, int h, int i, Real* aRe, Real* aIm, Real& hr,
                                                             Real& hi, bool& gotH, Real& mr, Real& mi, bool& gotM) {
        for (int c = w.stepStart[step]; c < w.stepStart[step + 1]; ++c) {
            const int k = w.xColumn[c];
            if (k == h) {
                hr = w.xRe[c];
                hi = w.xIm[c];
                gotH = true;
            } else if (k == i) {
                mr = w.xRe[c];
                mi = w.xIm[c];
                gotM = true;
            } else {
                aRe[k] = w.xRe[c];
                aIm[k] = w.xIm[c];
            }
        }
    }

    // The strings of steps from step i that touch nothing of the row but the multiplier
    // and the right-hand side, all in registers (the pair steps, the swapped ones, those
    // beyond the doubles' range); i is left at the first step of no string.
    [[gnu::always_inline]] inline void runStrings(int& i, Real& mr, Real& mi, Real& hr, Real& hi, Real* aRe, Real* aIm,
                                                  Word* mb) {
        const int* start = w.stepStart;
        const Real* xRe = w.xRe;
        const Real* xIm = w.xIm;
        // A step whose pivot row came from below (quotients in the next two columns, none
        // on the right-hand side) leaves an entry pending in the column after next, which
        // the step after takes as its multiplier's old value.
        bool pending = false;
        Real er = 0, ei = 0;
        for (;;) {
            const int kind = w.runKind[i];
            const int e = w.runEnd[i];
            if (kind == runPairs && !pending) {
                for (const PairStep* p = w.pairSteps + i; i < e; ++i, ++p) {
                    const Real yr = Real(p->yr) + p->yrLow, yi = Real(p->yi) + p->yiLow;
                    hr = hr - (mr * yr - mi * yi);
                    hi = hi - (mr * yi + mi * yr);
                    const Real xr = Real(p->nxr) + p->nxrLow, xi = Real(p->nxi) + p->nxiLow;
                    const Real nr = mr * xr - mi * xi;
                    mi = mr * xi + mi * xr;
                    mr = nr;
                }
            } else if (kind == runPairs) {  // one step, onto the pending entry
                const PairStep* p = w.pairSteps + i;
                const Real yr = Real(p->yr) + p->yrLow, yi = Real(p->yi) + p->yiLow;
                hr = hr - (mr * yr - mi * yi);
                hi = hi - (mr * yi + mi * yr);
                const Real xr = Real(p->nxr) + p->nxrLow, xi = Real(p->nxi) + p->nxiLow;
                const Real nr = er + (mr * xr - mi * xi);  // e - m·x, x negated
                mi = ei + (mr * xi + mi * xr);
                mr = nr;
                pending = false;
                ++i;
            } else if (kind == runSwap) {
                for (const PairStep* p = w.pairSteps + i; i < e; ++i, ++p) {
                    const Real xr = Real(p->nxr) + p->nxrLow, xi = Real(p->nxi) + p->nxiLow;
                    const Real ar = Real(p->yr) + p->yrLow, ai = Real(p->yi) + p->yiLow;
                    Real nr = mr * xr - mi * xi, ni = mr * xi + mi * xr;
                    if (pending) {
                        nr = er + nr;
                        ni = ei + ni;
                    }
                    er = mr * ar - mi * ai;
                    ei = mr * ai + mi * ar;
                    mr = nr;
                    mi = ni;
                    pending = true;
                }
            } else if (kind == runWide && !pending) {
                // Values beyond the doubles' range: the same from the quotients.
                for (int c = start[i]; i < e; ++i, c += 2) {
                    hr = hr - (mr * xRe[c + 1] - mi * xIm[c + 1]);
                    hi = hi - (mr * xIm[c + 1] + mi * xRe[c + 1]);
                    const Real nr = mi * xIm[c] - mr * xRe[c];
                    mi = -(mr * xIm[c]) - mi * xRe[c];
                    mr = nr;
                }
            } else {
                break;
            }
        }
        if (pending) {
            // The entry after the multiplier's column, with +0 for a zero: a
            // waiting row holds no -0.
            aRe[i + 1] = er == 0 ? 0.0L : er;
            aIm[i + 1] = ei == 0 ? 0.0L : ei;
            setBit(mb, i + 1);
        }
    }

    // Step i of a waiting row outside the strings, its multiplier (mr, mi) in registers:
    // the products into the row's columns and the held right-hand side h, with
    // forwarding the first column (the one that may be the next multiplier) last.
    // Returns the next step the row takes (to + 1 when none); forwarded when that step's
    // multiplier came back in (mr, mi) instead of the row, held when its column had no
    // value before (it then keeps no bit).
    [[gnu::always_inline]] inline int rowStep(int i, int to, int h, bool forwarding, Real* aRe, Real* aIm, Word* mb,
                                              Real& mr, Real& mi, Real& hr, Real& hi, bool& forwarded, bool& held) {
        if (mr == 0 && mi == 0) return nextBit(mb, i + 1, to);  // (speed only: no -0 here for a zero product to change)
        const int* column = w.xColumn;
        const Real* xRe = w.xRe;
        const Real* xIm = w.xIm;
        int c = w.stepStart[i];
        const int end = w.stepStart[i + 1];
        const int first = forwarding && c < end && column[c] <= n ? column[c] : -1;
        if (first >= 0) ++c;
        for (; c < end; ++c) {
            const int k = column[c];
            if (k == h) {
                hr = hr - (mr * xRe[c] - mi * xIm[c]);
                hi = hi - (mr * xIm[c] + mi * xRe[c]);
            } else {
                setBit(mb, k);
                aRe[k] = aRe[k] - (mr * xRe[c] - mi * xIm[c]);
                aIm[k] = aIm[k] - (mr * xIm[c] + mi * xRe[c]);
            }
        }
        if (first < 0) return nextBit(mb, i + 1, to);
        // A column not yet filled holds +0 (a waiting row has no -0).
        const bool filled = hasBit(mb, first);
        setBit(mb, first);
        const int next = nextBit(mb, i + 1, to);
        const int f = w.stepStart[i];
        const Real xr = xRe[f], xi = xIm[f];
        Real vr = mr * xr - mi * xi;
        Real vi = mr * xi + mi * xr;
        if (filled) {
            vr = aRe[first] - vr;
            vi = aIm[first] - vi;
        } else {
            vr = 0.0L - vr;
            vi = 0.0L - vi;
        }
        if (next == first) {
            mr = vr;
            mi = vi;
            forwarded = true;
            held = !filled;
            return next;
        }
        aRe[first] = vr;
        aIm[first] = vi;
        return next;
    }

    // Steps from..to for a row that waited, in order.  With forwarding, the entry that is
    // the next step's multiplier and a single right-hand side stay in registers: the loop
    // carries just those four reals, and a step's first column (the one that may be the
    // next multiplier) is done last, so that x87's eight registers hold everything.  A
    // multiplier held so is not stored: its column keeps its bit only if it held a value.
    // A row that was a followed step's pivot row takes its quotients of step from - 1 from
    // the packed list, unless they are in the row already (inRow).
    void catchUp(int b, int from, int to, bool forwarding, bool inRow = false) {
        Real* aRe = w.blockRe[b];
        Real* aIm = w.blockIm[b];
        Word* mb = maybe(b);
        const int h = forwarding && m == n + 1 ? m : -1;  // the right-hand side held
        int i = nextBit(mb, from, to);
        Real hr = 0, hi = 0, mr = 0, mi = 0;
        bool gotH = false, gotM = false;
        const int pivotStep = from - 1;
        if (pivotStep >= 1 && pivotStep < followed && !inRow)
            loadFollowedQuotients(pivotStep, h, forwarding ? i : -1, aRe, aIm, hr, hi, gotH, mr, mi, gotM);
        if (h > 0 && !gotH) {
            hr = aRe[h];
            hi = aIm[h];
        }
        if (i <= to && !gotM) {
            mr = aRe[i];
            mi = aIm[i];
        }
        if (i <= to) {
            bool held = false;  // column i's multiplier is in registers only, its entry +0
            for (;;) {
                if (h > 0 && w.runKind[i] != runNone && nextBit(mb, i + 1, n) > n) {
                    // Nothing but the multiplier and the right-hand side is left in the row,
                    // and so it stays through the string of steps.  The multiplier's parts
                    // are formed as -(a·b) - c·d rather than 0 - (a·b + c·d): the same value
                    // unless it is zero, when only its sign may differ.  The sign of a zero
                    // factor decides only the sign of a zero product, and that changes
                    // nothing in a row without -0: x - (±0) is x, and +0 - (±0) is +0.
                    if (held) clearBit(mb, i);
                    runStrings(i, mr, mi, hr, hi, aRe, aIm, mb);
                    held = true;
                }
                bool forwarded = false, forwardedHeld = false;
                const int next = rowStep(i, to, h, forwarding, aRe, aIm, mb, mr, mi, hr, hi, forwarded, forwardedHeld);
                if (held) clearBit(mb, i);
                held = forwardedHeld;
                if (!forwarded) {
                    if (next > to) break;
                    mr = aRe[next];
                    mi = aIm[next];
                }
                i = next;
            }
        }
        if (h > 0) {
            aRe[h] = hr;
            aIm[h] = hi;
            setBit(mb, h);
        }
    }

    // The steps whose quotients are the next column and the right-hand side alone, with
    // each part as a pair of doubles whose sum is it exactly where the doubles reach.
    void pairUpSteps() {
        if (m != n + 1) return;
        if (!strings) {
            for (int i = 1; i <= n; ++i) w.runKind[i] = runNone;
            return;
        }
        w.runKind[n] = runNone;
        w.runEnd[n] = n + 1;
        for (int i = n - 1; i >= 1; --i) {
            const int c = w.stepStart[i];
            int kind = runNone;
            PairStep& p = w.pairSteps[i];
            if (w.stepStart[i + 1] - c == 2 && w.xColumn[c] == i + 1 && w.xColumn[c + 1] == m) {
                kind = splitPair(w.xRe[c + 1], false, p.yr, p.yrLow) && splitPair(w.xIm[c + 1], false, p.yi, p.yiLow) &&
                               splitPair(w.xRe[c], true, p.nxr, p.nxrLow) && splitPair(w.xIm[c], true, p.nxi, p.nxiLow)
                           ? runPairs
                           : runWide;
            } else if (w.stepStart[i + 1] - c == 2 && w.xColumn[c] == i + 1 && w.xColumn[c + 1] == i + 2 && i + 2 <= n &&
                       splitPair(w.xRe[c + 1], true, p.yr, p.yrLow) && splitPair(w.xIm[c + 1], true, p.yi, p.yiLow) &&
                       splitPair(w.xRe[c], true, p.nxr, p.nxrLow) && splitPair(w.xIm[c], true, p.nxi, p.nxiLow)) {
                kind = runSwap;
            }
            w.runKind[i] = kind;
            w.runEnd[i] = kind == w.runKind[i + 1] ? w.runEnd[i + 1] : i + 1;
        }
    }

    void catchUpAll(int to, bool forwarding) {
        for (int b = 1; b <= n; ++b)
            if (w.waitsFrom[b] > 0) catchUp(b, w.waitsFrom[b], to, forwarding);
    }

    // The steps of the plan, as long as this solve follows it: the same pivot blocks.  The
    // active rows hold no -0 (a built matrix has none, and a - b is -0 only when a is), so
    // a zero multiplier changes nothing in them.  Every condition is checked before the
    // step changes anything, so that the general steps can take over at the step
    // returned (n + 1 when the plan went through).
    int followPlan(Real tolerance2) {
        if (!fresh || !follow || !w.planValid) return 1;
        const std::size_t words = static_cast<std::size_t>(n + 1) * w.columnWords;
        for (std::size_t t = 0; t < words; ++t)
            if (w.startBits[t] & ~w.planStart[t]) {
                shapeChanged = true;
                return 1;
            }
        if (w.planTooBig) return 1;  // (speed only)
        for (int i = 1; i <= n; ++i) {
            const int pivotBlock = w.planPivot[i];
            const int* blocks = w.planBlocks + w.planBlockStart[i];
            const int blockCount = w.planBlockStart[i + 1] - w.planBlockStart[i];
            int bestBlock = -1, bestPosition = 0;
            Real best = 0, pr = 0, pi = 0;
            for (int c = 0; c < blockCount; ++c) {
                const int b = blocks[c];
                const Real a = w.blockRe[b][i], e = w.blockIm[b][i];
                const Real size = fabsl(a) + fabsl(e);  // 0 never wins
                const int position = w.positionOf[b];
                if (size > best || (size == best && position < bestPosition)) {
                    best = size;
                    bestBlock = b;
                    bestPosition = position;
                    pr = a;
                    pi = e;
                }
            }
            if (bestBlock != pivotBlock) {
                shapeChanged = bestBlock >= 0;
                return i;
            }
            if (bestPosition != i) exchange(i, bestPosition);
            Real* rowRe = re[i];
            Real* rowIm = im[i];
            const Real d = pr * pr + pi * pi;
            if (!(d > tolerance2)) return i;
            // The zero entries are left out; their quotients are signed zeros whose signs
            // follow from the pivot's alone (pr is never -0: the active rows hold none):
            // (+0, +0) for pr >= 0, else (+0, -0) or (-0, +0) as pi is >= 0 or not.
            const Word zeroReNeg = allIf(pr < 0 && pi < 0), zeroImNeg = allIf(pr < 0 && !(pi < 0));
            Word* signRe = rowBits(w.stepSignRe, w, i);
            Word* signIm = rowBits(w.stepSignIm, w, i);
            for (int t = 0; t < w.columnWords; ++t) {
                signRe[t] = zeroReNeg;
                signIm[t] = zeroImNeg;
            }
            // A -0 in the pivot row's quotients changes nothing but signs of zeros, in that
            // row alone (the active rows hold no -0, and x - (±0) is x, +0 - (±0) is +0):
            // the row is marked for the replay that gives its zero parts their signs.  A
            // zero part is read back for its sign (slow) only until the first -0.
            bool minusZero = pr < 0;
            const int first = packed;
            for (int c = w.planColumnStart[i]; c < w.planColumnStart[i + 1]; ++c) {
                const int k = w.planColumns[c];
                const Real ar = rowRe[k], ai = rowIm[k];
                if (ar == 0 && ai == 0) continue;
                const Real xr = (ar * pr + ai * pi) / d;
                const Real xi = (ai * pr - ar * pi) / d;
                w.xColumn[packed] = k;
                w.xRe[packed] = xr;
                w.xIm[packed] = xi;
                if (!minusZero && (xr == 0 || xi == 0))
                    minusZero = (xr == 0 && isNegative(w.xRe[packed])) || (xi == 0 && isNegative(w.xIm[packed]));
                ++packed;
            }
            w.minusZeroRow[pivotBlock] = minusZero;
            w.stepStart[i + 1] = packed;  // the pivot row takes them at its catch-up
            for (int c = 0; c < blockCount; ++c) {
                const int b = blocks[c];
                if (b == pivotBlock) continue;
                // A zero multiplier changes nothing here: an active row holds no -0.
                Real* aRe = w.blockRe[b];
                Real* aIm = w.blockIm[b];
                const Real mr = aRe[i], mi = aIm[i];
                for (int q = first; q < packed; ++q) {
                    const int k = w.xColumn[q];
                    const Real xr = w.xRe[q], xi = w.xIm[q];
                    aRe[k] = aRe[k] - (mr * xr - mi * xi);
                    aIm[k] = aIm[k] - (mr * xi + mi * xr);
                }
            }
            w.waitsFrom[pivotBlock] = i + 1;
        }
        std::memcpy(w.maybe, w.planFinal, words * sizeof(Word));
        return n + 1;
    }

    // Handing over at step i: the rows' bits as the plan's steps before it left them.
    void bitsUpTo(int i) {
        for (int step = 1; step < i; ++step) {
            const Word* bits = rowBits(w.planBits, w, step);
            for (int c = w.planBlockStart[step]; c < w.planBlockStart[step + 1]; ++c) {
                const int b = w.planBlocks[c];
                if (b == w.planPivot[step]) continue;
                Word* mb = maybe(b);
                for (int t = 0; t < w.columnWords; ++t) mb[t] |= bits[t];
            }
        }
    }

    // The plan of this solve's shape: its entries as built and its pivot blocks, with the
    // entries that may become non-zero worked out step by step from the bits alone.
    void makePlan() {
        w.planValid = w.planTooBig = false;
        const std::size_t words = static_cast<std::size_t>(n + 1) * w.columnWords;
        std::memcpy(w.planStart, w.startBits, words * sizeof(Word));
        std::memcpy(w.planFinal, w.startBits, words * sizeof(Word));
        std::memset(w.columnBlocks, 0, static_cast<std::size_t>(m + 1) * w.rowWords * sizeof(Word));
        std::memset(w.active, 0, w.rowWords * sizeof(Word));
        for (int b = 1; b <= n; ++b) {
            setBit(w.active, b);
            const Word* sb = rowBits(w.planFinal, w, b);
            for (int t = 0; t < w.columnWords; ++t)
                forEachBit(sb[t], t * wordBits, [&](int k) { setBit(columnBlocks(k), b); });
        }
        setLive(0);
        int blocks = 0, columns = 0;
        for (int i = 1; i <= n; ++i) {
            clearBit(w.live, i);
            const int pivotBlock = w.blockAt[i];
            w.planPivot[i] = pivotBlock;
            w.planBlockStart[i] = blocks;
            w.planColumnStart[i] = columns;
            Word* bits = rowBits(w.planBits, w, i);
            const Word* pivotBits = rowBits(w.planFinal, w, pivotBlock);
            for (int t = 0; t < w.columnWords; ++t) {
                bits[t] = pivotBits[t] & w.live[t];
                forEachBit(bits[t], t * wordBits, [&](int k) {
                    if (columns < w.planCapacity) w.planColumns[columns] = k;
                    ++columns;
                });
            }
            const Word* candidates = columnBlocks(i);
            for (int t = 0; t < w.rowWords; ++t)
                forEachBit(candidates[t] & w.active[t], t * wordBits, [&](int b) {
                    if (blocks < w.planCapacity) w.planBlocks[blocks] = b;
                    ++blocks;
                    if (b == pivotBlock) return;
                    Word* sb = rowBits(w.planFinal, w, b);
                    for (int u = 0; u < w.columnWords; ++u) {
                        forEachBit(bits[u] & ~sb[u], u * wordBits, [&](int k) { setBit(columnBlocks(k), b); });
                        sb[u] |= bits[u];
                    }
                });
            if (blocks > w.planCapacity || columns > w.planCapacity) {
                w.planTooBig = true;
                w.planValid = true;
                return;
            }
            clearBit(w.active, pivotBlock);
        }
        w.planBlockStart[n + 1] = blocks;
        w.planColumnStart[n + 1] = columns;
        w.planValid = true;
    }

    // A followed pivot row that held a -0 went through its catch-up as if it held none:
    // every value came out right but the sign of a zero (the sign of a zero never
    // decides a value that is not zero).  Where its solution has a zero part, or with
    // every entry when the solve failed, the row goes once more through steps
    // i + 1..to exactly as the plain loop takes it, from its quotients of step i.
    void replayFollowedRows(int to, bool whole, bool forwarding) {
        for (int i = 1; i < followed && i <= to; ++i) {
            const int b = w.blockAt[i];
            if (!w.minusZeroRow[b]) continue;
            bool zeroPart = whole;
            for (int k = n + 1; k <= m && !zeroPart; ++k) zeroPart = w.blockRe[b][k] == 0 || w.blockIm[b][k] == 0;
            if (zeroPart) replayRow(i, b, to, whole, forwarding);
        }
    }

    // The replay works on a copy of the row and stops early where the rest is known
    // (speed only, and only solved: the columns before the step then count for nothing):
    // - once the copy holds no -0 beyond the step's multiplier (whose sign decides only
    //   signs of zero products, and those change only a -0), it never holds one again
    //   (a - b is -0 only when a is), so the products with a zero factor change
    //   nothing: the row takes the rest of its steps as a waiting row does;
    // - once its columns from the step's multiplier up to n are all zero, every later
    //   multiplier is zero and every product a signed zero, which changes only a -0:
    //   with none on the right-hand side, that is final.
    void replayRow(int i, int b, int to, bool whole, bool forwarding) {
        Real* aRe = w.replayRe;
        Real* aIm = w.replayIm;
        Word* nr = w.replayNegRe;
        Word* ni = w.replayNegIm;
        Word* nonZero = w.replayNonZero;
        // The row as step i left it: its quotients, signed zeros where it held nothing.
        const Word* signRe = rowBits(w.stepSignRe, w, i);
        const Word* signIm = rowBits(w.stepSignIm, w, i);
        for (int t = 0; t < w.columnWords; ++t) {
            nr[t] = signRe[t];
            ni[t] = signIm[t];
            nonZero[t] = 0;
        }
        for (int k = i + 1; k <= m; ++k) {
            aRe[k] = hasBit(signRe, k) ? -0.0L : 0.0L;
            aIm[k] = hasBit(signIm, k) ? -0.0L : 0.0L;
        }
        for (int c = w.stepStart[i]; c < w.stepStart[i + 1]; ++c) {
            const int k = w.xColumn[c];
            aRe[k] = w.xRe[c];
            aIm[k] = w.xIm[c];
            setBit(nonZero, k);
            setBitTo(nr, k, isNegativeZero(w.xRe[c]));
            setBitTo(ni, k, isNegativeZero(w.xIm[c]));
        }
        for (int t = 0; t < w.columnWords; ++t) {  // the sign sets span whole words
            nr[t] &= span(t, i + 1, m);
            ni[t] &= span(t, i + 1, m);
        }
        int l = i + 1;
        for (; l <= to; ++l) {
            if (!whole && !anyBitIn(nr, ni, l + 1, m)) break;
            if (!whole && !anyBitIn(nonZero, nonZero, l, n) && !anyBitIn(nr, ni, n + 1, m)) {
                copyColumns(b, aRe, aIm, n + 1);
                return;
            }
            replayStep(l, aRe, aIm, nr, ni, nonZero);
        }
        copyColumns(b, aRe, aIm, i + 1);
        Word* mb = maybe(b);
        for (int k = l; k <= m; ++k)
            if (!hasBit(nonZero, k)) clearBit(mb, k);  // a zero: +0 beyond l, its -0 bit at l
        std::memcpy(negRe(b), nr, w.columnWords * sizeof(Word));
        std::memcpy(negIm(b), ni, w.columnWords * sizeof(Word));
        if (l <= to) catchUp(b, l, to, forwarding, true);
    }

    // Columns from..m of the replayed copy into row block b.
    void copyColumns(int b, const Real* aRe, const Real* aIm, int from) {
        Real* rowRe = w.blockRe[b];
        Real* rowIm = w.blockIm[b];
        Word* mb = maybe(b);
        for (int k = from; k <= m; ++k) {
            rowRe[k] = aRe[k];
            rowIm[k] = aIm[k];
            if (hasBit(w.replayNonZero, k)) setBit(mb, k);
        }
    }

    // Whether either set has a bit in the columns from..to.
    bool anyBitIn(const Word* a, const Word* c, int from, int to) {
        return nextBit(a, from, to) <= to || nextBit(c, from, to) <= to;
    }

    // Step l on a replayed row, its -0 parts in nr and ni, as the plain loop makes it.
    void replayStep(int l, Real* aRe, Real* aIm, Word* nr, Word* ni, Word* nonZero) {
        const Real mr = aRe[l], mi = aIm[l];
        const Word mrNeg = allIf(isNegative(aRe[l])), miNeg = allIf(isNegative(aIm[l]));
        const int from = w.stepStart[l], end = w.stepStart[l + 1];
        Word* packedColumns = w.zeroX;  // scratch: the solve's steps are over
        std::memset(packedColumns, 0, w.columnWords * sizeof(Word));
        for (int c = from; c < end; ++c) setBit(packedColumns, w.xColumn[c]);
        // The quotients left out are signed zeros: their products only turn a -0 into
        // a +0, where the product's part is -0 (see the top of the file).
        const Word* sr = rowBits(w.stepSignRe, w, l);
        const Word* si = rowBits(w.stepSignIm, w, l);
        for (int t = 0; t < w.columnWords; ++t) {
            const int lo = t * wordBits;
            const Word zeroX = span(t, l + 1, m) & ~packedColumns[t];
            const Word toPlusRe = nr[t] & zeroX & (mrNeg ^ sr[t]) & ~(miNeg ^ si[t]);
            const Word toPlusIm = ni[t] & zeroX & (mrNeg ^ si[t]) & (miNeg ^ sr[t]);
            forEachBit(toPlusRe, lo, [&](int k) { aRe[k] = 0.0L; });
            forEachBit(toPlusIm, lo, [&](int k) { aIm[k] = 0.0L; });
            nr[t] &= ~toPlusRe;
            ni[t] &= ~toPlusIm;
        }
        for (int c = from; c < end; ++c) {
            const int k = w.xColumn[c];
            const Real xr = w.xRe[c], xi = w.xIm[c];
            const Real vr = aRe[k] - (mr * xr - mi * xi);
            const Real vi = aIm[k] - (mr * xi + mi * xr);
            aRe[k] = vr;
            aIm[k] = vi;
            setBitTo(nonZero, k, vr != 0 || vi != 0);
            setBitTo(nr, k, vr == 0 && isNegative(aRe[k]));
            setBitTo(ni, k, vi == 0 && isNegative(aIm[k]));
        }
    }

    // General step i, from the pivot search on; false when the pivot is too small (the
    // matrix is then left as the plain loop leaves it at that step).
    bool generalStep(int i, Real tolerance2) {
        int p = findPivot(i);
        if (p != i) exchange(i, p);
        const Real pr = re[i][i], pi = im[i][i];
        const Real d = pr * pr + pi * pi;
        const int pivotBlock = w.blockAt[i];
        // With every candidate zero the pivot is 0 + j0 (whatever its signs).
        const bool none = pr == 0 && pi == 0;
        if (none || !(d > tolerance2)) {
            catchUpAll(i - 1, false);
            replayFollowedRows(i - 1, true, false);
            return false;
        }
        clearBit(w.live, i);  // columns i + 1..m
        divideRow(i, pr, pi, d);
        std::memcpy(rowBits(w.stepSignRe, w, i), w.signRe, w.columnWords * sizeof(Word));
        std::memcpy(rowBits(w.stepSignIm, w, i), w.signIm, w.columnWords * sizeof(Word));
        clearBit(w.active, pivotBlock);
        clearBit(w.eager, pivotBlock);
        updateRows(i);
        if (waiting) letDoneRowsWait(i, pivotBlock);
        else markEager(pivotBlock);
        return true;
    }

    // The rows updated at step i: those with a multiplier that may be non-zero, and those
    // holding -0 parts that a zero product may turn to +0; the columns the step filled in
    // then list the rows it touched.
    void updateRows(int i) {
        const Word* withMultiplier = columnBlocks(i);
        for (int t = 0; t < w.rowWords; ++t)
            forEachBit(w.eager[t] & (withMultiplier[t] | w.negBlocks[t]), t * wordBits, [&](int b) { updateRow(i, b); });
        for (int c = w.stepStart[i]; c < w.stepStart[i + 1]; ++c) {
            Word* cb = columnBlocks(w.xColumn[c]);
            for (int t = 0; t < w.rowWords; ++t) cb[t] |= w.touched[t];
        }
        std::memset(w.touched, 0, w.rowWords * sizeof(Word));
    }

    // Done rows without -0 parts wait from step i + 1 until the end; the new pivot row
    // and the others holding a -0 go on eagerly.
    void letDoneRowsWait(int i, int pivotBlock) {
        if (!hasNegativeZeros(pivotBlock)) {
            w.waitsFrom[pivotBlock] = i + 1;
        } else {
            markEager(pivotBlock);
        }
        for (int t = 0; t < w.rowWords; ++t)
            forEachBit(w.eager[t] & ~w.active[t], t * wordBits, [&](int b) {
                if (b != pivotBlock && !hasNegativeZeros(b)) {
                    clearBit(w.eager, b);
                    clearBit(w.negBlocks, b);
                    w.waitsFrom[b] = i + 1;
                }
            });
    }

    void markEager(int b) {
        setBit(w.eager, b);
        if (hasNegativeZeros(b)) setBit(w.negBlocks, b);
    }

    bool run() {
        start();
        const Real tolerance2 = s.pivotTolerance * s.pivotTolerance;
        followed = followPlan(tolerance2);
        if (followed <= n) {
            if (followed > 1) bitsUpTo(followed);
            startSteps(followed);
        }
        for (int i = followed; i <= n; ++i)
            if (!generalStep(i, tolerance2)) {
                s.patternCovers = true;
                return false;
            }
        if (fresh && follow && (shapeChanged || !w.planValid)) makePlan();
        pairUpSteps();
        catchUpAll(n, holdMultiplier);
        replayFollowedRows(n, false, holdMultiplier);
        for (int k = n + 1; k <= m; ++k) {
            re[0][k] = 0;
            im[0][k] = 0;
        }
        s.patternCovers = true;
        return true;
    }
};

}  // namespace

const char* shortcutName(unsigned shortcut) {
    switch (shortcut) {
        case shortcutBuildPattern: return "build pattern";
        case shortcutWaitingRows: return "waiting rows";
        case shortcutFollowShape: return "follow shape";
        case shortcutHeldMultiplier: return "held multiplier";
        case shortcutRegisterStrings: return "register strings";
    }
    return "?";
}

std::uint64_t classicProducts(const SystemStorage& s) {
    const Bookkeeping& w = s.book;
    if (!w.planValid) return 0;
    if (w.planTooBig) return UINT64_MAX;
    const int n = s.lastRow;
    auto columns = [&](int i) -> std::uint64_t { return w.planColumnStart[i + 1] - w.planColumnStart[i]; };
    std::uint64_t products = 0;
    // The active rows of each step: every one with an entry in its column but the pivot's.
    for (int i = 1; i <= n; ++i) products += (w.planBlockStart[i + 1] - w.planBlockStart[i] - 1) * columns(i);
    // Each pivot row's catch-up through the later steps, filling in as it goes.
    std::vector<Word> bits(w.columnWords);
    for (int step = 1; step <= n; ++step) {
        const Word* own = rowBits(w.planBits, w, step);
        bits.assign(own, own + w.columnWords);
        for (int i = step + 1; i <= n; ++i)
            if (hasBit(bits.data(), i)) {
                products += columns(i);
                const Word* pivot = rowBits(w.planBits, w, i);
                for (int t = 0; t < w.columnWords; ++t) bits[t] |= pivot[t];
            }
    }
    return products;
}

bool solveSystem(SystemStorage& s, unsigned shortcuts) {
#ifdef KIRVAN_CHECKS
    if (!patternAgrees(s)) {
        std::fputs("solveSystem: a matrix entry was written past setEntry, so the pattern bits miss it\n", stderr);
        std::abort();
    }
#endif
    return platform::withFpTraps([&] { return Elimination(s, shortcuts).run(); });
}

}  // namespace numeric
