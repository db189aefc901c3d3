/*
 * Gauss-Jordan elimination that pivots by swapping row pointers and updates the rows above the
 * pivot as well as those below, so no back substitution follows and the solutions stay in the
 * columns past lastRow.
 */
#include "numeric/plain_solver.hpp"

#include <cmath>
#include <utility>

#include "numeric/complex.hpp"
#include "platform/program_end.hpp"

namespace numeric {

namespace {

bool eliminate(SystemStorage& s, std::uint64_t* products, std::uint64_t* quotients) {
    const int n = s.lastRow;
    const int m = s.lastColumn;
    Real** re = MatrixRows::of(s.systemRe);
    Real** im = MatrixRows::of(s.systemIm);
    for (int i = 1; i <= n; ++i) {
        int p = i;
        Real pr = 0, pi = 0;
        for (int j = i; j <= n; ++j) {
            // The strict comparison keeps the earliest row on ties; an all-zero column leaves the
            // pivot at 0.
            if (fabsl(re[j][i]) + fabsl(im[j][i]) > fabsl(pr) + fabsl(pi)) {
                p = j;
                pr = re[j][i];
                pi = im[j][i];
            }
        }
        if (p != i) {
            std::swap(re[i], re[p]);
            std::swap(im[i], im[p]);
        }
        Real d = pr * pr + pi * pi;
        for (int k = m; k >= i + 1; --k) {
            // d is the pivot's squared modulus, hence the squared tolerance.
            if (!(d > s.pivotTolerance * s.pivotTolerance)) return false;
            Real ar = re[i][k], ai = im[i][k];
            if (quotients && (ar != 0 || ai != 0)) ++*quotients;
            // Multiplies by the pivot's conjugate: 1 over 0 + j2 has d = 4 and gives 0 - j0.5.
            Real xr = (ar * pr + ai * pi) / d;
            Real xi = (ai * pr - ar * pi) / d;
            re[i][k] = xr;
            im[i][k] = xi;
            const bool xZero = xr == 0 && xi == 0;
            for (int j = 1; j <= n; ++j) {
                if (j == i) continue;
                if (products && !xZero && (re[j][i] != 0 || im[j][i] != 0)) ++*products;
                // Step i never writes column i, so row j's multiplier is the same for every k.
                Complex t = complexMul({re[j][i], im[j][i]}, {xr, xi});
                re[j][k] = re[j][k] - t.re;
                im[j][k] = im[j][k] - t.im;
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

bool solvePlain(SystemStorage& s, std::uint64_t* products, std::uint64_t* quotients) {
    // Cleared first, so both stay false on a singular matrix too.
    s.patternFresh = s.patternCovers = false;
    return platform::withFpTraps([&] { return eliminate(s, products, quotients); });
}

}  // namespace numeric
