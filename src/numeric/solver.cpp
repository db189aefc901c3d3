#include "numeric/solver.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/program_end.hpp"

// Gauss-Jordan elimination, the same arithmetic as the plain loop (for every step i,
// every column k > i of every row j ≠ i: A[j][k] -= A[j][i]·x[k], x the pivot row over
// the pivot), with the work on exact zeros left out.
//
// Why the result is the same to the bit.  Within one step every entry changes once, from
// its own old value, the multiplier A[j][i] (column i, which the step does not change)
// and its column's x[k]: the entries of a step are independent, so rows and columns may
// be visited in any order.  When the multiplier or x[k] is 0 + j0, the product is a
// signed zero and the subtraction leaves every non-zero entry as it was; what it can
// change is a zero: -0 - (-0) is +0.  So a skipped entry differs from the plain loop
// only when it holds -0 and the skipped product part is -0.  The signs of those products
// follow from the signs of the operands (a product of zeros has the sign of the exclusive
// or, a - b of two zeros is -0 only for -0 - (+0), a + b only for -0 + (-0)); the solver
// keeps, per row, bit sets of the entries that are -0 and turns exactly those into +0
// that the plain loop would.  A -0 is never made by a subtraction of the elimination
// (a - b is -0 only when a is), only by the pivot row's division, where the solver takes
// the signs as they come.  Skipping never hides a fault: a product with a zero factor
// and finite operands neither overflows nor is invalid, and with the traps on every
// value is finite.  The whole matrix thus ends as the plain loop leaves it.

namespace numeric {

namespace {

using Word = std::uint64_t;
constexpr int wordBits = 64;

int wordsPerRow(int lastColumn) { return lastColumn / wordBits + 1; }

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

Word allIf(bool b) { return b ? ~Word{0} : Word{0}; }
Word bit(int k) { return Word{1} << (k % wordBits); }

// The work space, carved out of the scratch block.
struct Work {
    Real* xRe;      // [0..count) the non-zero x of the pivot row, packed
    Real* xIm;
    int* xColumn;
    Word* negRe;    // per row, the columns whose real part is -0
    Word* negIm;
    Word* signRe;   // the sign bits of x over the step's columns
    Word* signIm;
    Word* zeroX;    // the step's columns whose x is 0 + j0
    Word* live;     // the step's columns i + 1..lastColumn
    int words;
};

template <class T>
T* carve(char*& p, std::size_t count) {
    auto* out = reinterpret_cast<T*>(p);
    p += (count * sizeof(T) + 15) / 16 * 16;
    return out;
}

Work carveWork(void* block, int lastRow, int lastColumn) {
    char* p = static_cast<char*>(block);
    Work w{};
    std::size_t columns = static_cast<std::size_t>(lastColumn) + 1;
    std::size_t rows = static_cast<std::size_t>(lastRow) + 1;
    w.words = wordsPerRow(lastColumn);
    w.xRe = carve<Real>(p, columns);
    w.xIm = carve<Real>(p, columns);
    w.xColumn = carve<int>(p, columns);
    w.negRe = carve<Word>(p, rows * w.words);
    w.negIm = carve<Word>(p, rows * w.words);
    w.signRe = carve<Word>(p, w.words);
    w.signIm = carve<Word>(p, w.words);
    w.zeroX = carve<Word>(p, w.words);
    w.live = carve<Word>(p, w.words);
    return w;
}

void noteNegativeZeros(Work& w, Real** re, Real** im, int row, int from, int to) {
    Word* nr = w.negRe + row * w.words;
    Word* ni = w.negIm + row * w.words;
    for (int k = from; k <= to; ++k) {
        if (isNegativeZero(re[row][k])) nr[k / wordBits] |= bit(k);
        if (isNegativeZero(im[row][k])) ni[k / wordBits] |= bit(k);
    }
}

template <class F>
void forEachBit(Word word, int base, F f) {
    while (word) {
        int b = __builtin_ctzll(word);
        f(base + b);
        word &= word - 1;
    }
}

bool eliminate(SystemStorage& s) {
    const int n = s.lastRow;
    const int m = s.lastColumn;
    Real** re = s.systemRe.rows;
    Real** im = s.systemIm.rows;
    Work w = carveWork(s.scratch.block, n, m);
    const int words = w.words;

    std::memset(w.negRe, 0, sizeof(Word) * words * (n + 1));
    std::memset(w.negIm, 0, sizeof(Word) * words * (n + 1));
    for (int j = 1; j <= n; ++j) noteNegativeZeros(w, re, im, j, 1, m);

    for (int i = 1; i <= n; ++i) {
        // Pivot: the largest |re| + |im| in column i from row i down, the first on ties.
        int p = i;
        Real pr = 0, pi = 0, best = 0;
        for (int j = i; j <= n; ++j) {
            Real size = fabsl(re[j][i]) + fabsl(im[j][i]);
            if (size > best) {
                p = j;
                pr = re[j][i];
                pi = im[j][i];
                best = fabsl(pr) + fabsl(pi);
            }
        }
        if (p != i) {
            std::swap(re[i], re[p]);
            std::swap(im[i], im[p]);
            for (int t = 0; t < words; ++t) {
                std::swap(w.negRe[i * words + t], w.negRe[p * words + t]);
                std::swap(w.negIm[i * words + t], w.negIm[p * words + t]);
            }
        }
        Real d = pr * pr + pi * pi;
        if (!(d > s.pivotTolerance * s.pivotTolerance)) return false;

        // The pivot row over the pivot.  A zero entry gives a zero x whose sign follows
        // from the signs alone: (ar·pr + ai·pi)/d and (ai·pr - ar·pi)/d with d > 0.
        for (int t = 0; t < words; ++t) w.signRe[t] = w.signIm[t] = w.zeroX[t] = w.live[t] = 0;
        const bool pNeg = isNegative(pr), qNeg = isNegative(pi);
        Real* rowRe = re[i];
        Real* rowIm = im[i];
        Word* nr = w.negRe + i * words;
        Word* ni = w.negIm + i * words;
        for (int t = 0; t < words; ++t) nr[t] = ni[t] = 0;
        int count = 0;
        for (int k = i + 1; k <= m; ++k) {
            const int t = k / wordBits;
            const Word b = bit(k);
            w.live[t] |= b;
            bool xrNeg, xiNeg;
            if (isZero(rowRe[k]) && isZero(rowIm[k])) {
                const bool arNeg = isNegative(rowRe[k]), aiNeg = isNegative(rowIm[k]);
                xrNeg = (arNeg != pNeg) && (aiNeg != qNeg);
                xiNeg = (aiNeg != pNeg) && !(arNeg != qNeg);
                if (xrNeg != arNeg) rowRe[k] = xrNeg ? -0.0L : 0.0L;
                if (xiNeg != aiNeg) rowIm[k] = xiNeg ? -0.0L : 0.0L;
                w.zeroX[t] |= b;
                if (xrNeg) nr[t] |= b;
                if (xiNeg) ni[t] |= b;
            } else {
                const Real ar = rowRe[k], ai = rowIm[k];
                Real xr = (ar * pr + ai * pi) / d;
                Real xi = (ai * pr - ar * pi) / d;
                rowRe[k] = xr;
                rowIm[k] = xi;
                xrNeg = isNegative(xr);
                xiNeg = isNegative(xi);
                const bool xrZero = isZero(xr), xiZero = isZero(xi);
                if (xrZero && xrNeg) nr[t] |= b;
                if (xiZero && xiNeg) ni[t] |= b;
                if (xrZero && xiZero) {
                    w.zeroX[t] |= b;
                } else {
                    w.xRe[count] = xr;
                    w.xIm[count] = xi;
                    w.xColumn[count] = k;
                    ++count;
                }
            }
            if (xrNeg) w.signRe[t] |= b;
            if (xiNeg) w.signIm[t] |= b;
        }

        // Every other row, row by row through the pivot row's non-zero columns.
        for (int j = 1; j <= n; ++j) {
            if (j == i) continue;
            Real* aRe = re[j];
            Real* aIm = im[j];
            const bool zeroMultiplier = isZero(aRe[i]) && isZero(aIm[i]);
            if (!zeroMultiplier) {
                const Real mr = aRe[i], mi = aIm[i];
                for (int c = 0; c < count; ++c) {
                    const int k = w.xColumn[c];
                    const Real xr = w.xRe[c], xi = w.xIm[c];
                    aRe[k] = aRe[k] - (mr * xr - mi * xi);
                    aIm[k] = aIm[k] - (mr * xi + mi * xr);
                }
            }
            // The -0 entries of this row that the skipped products would make +0.
            Word* jr = w.negRe + j * words;
            Word* ji = w.negIm + j * words;
            const Word mrNeg = allIf(isNegative(aRe[i])), miNeg = allIf(isNegative(aIm[i]));
            for (int t = 0; t < words; ++t) {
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
                    if (!isNegativeZero(aRe[k])) jr[t] &= ~bit(k);
                });
                forEachBit(ji[t] & computed, t * wordBits, [&](int k) {
                    if (!isNegativeZero(aIm[k])) ji[t] &= ~bit(k);
                });
            }
        }
    }
    for (int k = n + 1; k <= m; ++k) {
        re[0][k] = 0;
        im[0][k] = 0;
    }
    return true;
}

}  // namespace

std::size_t solverScratchBytes(int lastRow, int lastColumn) {
    std::size_t columns = static_cast<std::size_t>(lastColumn) + 1;
    std::size_t rows = static_cast<std::size_t>(lastRow) + 1;
    std::size_t words = wordsPerRow(lastColumn);
    auto rounded = [](std::size_t b) { return (b + 15) / 16 * 16; };
    return 2 * rounded(columns * sizeof(Real)) + rounded(columns * sizeof(int)) +
           2 * rounded(rows * words * sizeof(Word)) + 4 * rounded(words * sizeof(Word));
}

bool solveSystem(SystemStorage& s) {
    return platform::withFpTraps([&] { return eliminate(s); });
}

}  // namespace numeric
