// The element-wise residual is b - A·x of the built matrix, for every element kind and for
// Aᵀ; the refinement leaves a well-conditioned solve as it was and corrects a stiff one.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "numeric/circuit_fixture.hpp"
#include "numeric/engine.hpp"
#include "numeric/kind_circuits.hpp"
#include "numeric/refinement.hpp"

namespace {

using numeric::Complex;
using numeric::ComplexFrequency;
using numeric::testing::CircuitRun;
using numeric::testing::kindCases;

// b - A·x from the built matrix in 80 bits, the plain way.
std::vector<Complex> matrixResidual(const numeric::SystemStorage& s, int n, const std::vector<Complex>& x) {
    // Rows and variables count from 1, as in the built matrix, so r[0] stays zero and is not
    // compared.
    std::vector<Complex> r(n + 1);
    for (int row = 1; row <= n; ++row) {
        // Column n + 1 holds the right-hand side: the sum starts at b, and each product a·x is
        // taken off it.
        Complex sum = numeric::entry(s, row, n + 1);
        for (int k = 1; k <= n; ++k) {
            const Complex a = numeric::entry(s, row, k);
            sum.re -= a.re * x[k].re - a.im * x[k].im;
            sum.im -= a.re * x[k].im + a.im * x[k].re;
        }
        r[row] = sum;
    }
    return r;
}

TEST(ElementResidual, IsTheBuiltSystemsResidualForEveryKindAndForTheTransposedSystem) {
    // Both parts of s are non-zero, so a frequency-dependent term contributes to the real and the
    // imaginary part of a row.
    const ComplexFrequency s{0.3L, 1.7L};
    for (const auto& k : kindCases) {
        CircuitRun run(k.netlist);
        const int n = run.circuit->variableCount;
        std::vector<Complex> x(n + 1), rhs(n);
        // x is an arbitrary vector, not a solution, so the residuals do not vanish and a wrong
        // term can show. x counts from 1 but rhs from 0: for i = 1, x[1] = -0.63 + j0.11 and
        // rhs[0] = 0.5 - j0.25 belongs to row 1.
        for (int i = 1; i <= n; ++i) x[i] = {0.37L * i - 1, 0.11L * i * i}, rhs[i - 1] = {0.5L * i, -0.25L};
        for (bool transposed : {false, true}) {
            // Both builds write the same storage, so the expected residual has to be taken after
            // the build of its own pass.
            if (transposed)
                numeric::buildTransposedSystem(*run.circuit, run.ota, s, rhs.data(), run.storage());
            else
                run.build(s);
            const std::vector<Complex> expected = matrixResidual(run.storage(), n, x);
            std::vector<Complex> r(n + 1);
            std::vector<Real> size(n + 1);
            // The null right-hand side goes with the forward build, which was given none either;
            // the transposed system takes rhs in both places.
            numeric::elementResidual(*run.circuit, run.ota, s, transposed ? rhs.data() : nullptr, x.data(), r.data(),
                                     size.data(), transposed);
            for (int i = 1; i <= n; ++i) {
                // The bound grows with the size reported for the row, and the 1 keeps it above
                // zero where that size is 0: a size of 1000 allows 1.001e-14.
                const Real tolerance = 1e-17L * (1 + size[i]);
                EXPECT_NEAR(r[i].re, expected[i].re, tolerance) << k.kind << " row " << i << " transposed " << transposed;
                EXPECT_NEAR(r[i].im, expected[i].im, tolerance) << k.kind << " row " << i << " transposed " << transposed;
            }
        }
    }
}

TEST(Refinement, LeavesAWellConditionedSolveToTheBitAndCorrectsAStiffOne) {
    const ComplexFrequency s{0, 1.3L};
    for (const auto& k : kindCases) {
        CircuitRun run(k.netlist);
        const std::vector<Complex> classic = run.values(s);
        numeric::RefinementReport report;
        numeric::refineSolution(*run.circuit, run.ota, s, nullptr, run.storage(), numeric::solveBuiltAgain, &report);
        EXPECT_EQ(report.steps, 0) << k.kind;
        for (int node = 0; node <= run.circuit->extendedNodeCount; ++node) {
            // Nodes and variables are numbered separately, so each node's value is read through
            // its variable.
            const Complex v = numeric::solutionValue(run.storage(), circuit::variableOfNode(*run.circuit, node));
            EXPECT_EQ(v.re, classic[node].re) << k.kind;
            EXPECT_EQ(v.im, classic[node].im) << k.kind;
        }
    }
    // 1 µH between two nodes loaded by 1 kΩ, at 1e-4 Hz: v(2) = (jωL + Z3)/(R1 + jωL + Z3).
    CircuitRun run("3\nV1 1 0 1\nR1 1 2 1000\nL1 2 3 1e-6\nR3 3 0 1000\nC3 3 0 1e-6\n");
    // ω is about 6.28e-4 rad/s, so the inductor's impedance is about 6.3e-10 Ω: an admittance of
    // 1.6e9 S beside loads of 1e-3 S, twelve orders apart.
    const Real w = 2 * numeric::pi * 1e-4L;
    const std::complex<long double> jw(0, w), z3 = 1.0L / (1e-3L + jw * 1e-6L), v2 = (jw * 1e-6L + z3) / (1000.0L + jw * 1e-6L + z3);
    // The returned values are not needed; the call leaves in the storage the solution that the
    // refinement starts from.
    run.values({0, w});
    numeric::RefinementReport report;
    numeric::refineSolution(*run.circuit, run.ota, {0, w}, nullptr, run.storage(), numeric::solveBuiltAgain, &report);
    // Without a step taken, the closeness checked below would say nothing about the refinement.
    EXPECT_GE(report.steps, 1);
    const Complex found = numeric::solutionValue(run.storage(), circuit::variableOfNode(*run.circuit, 2));
    EXPECT_NEAR(found.re, v2.real(), 1e-17L);
    EXPECT_NEAR(found.im, v2.imag(), 1e-17L);
}

// The adjoint the sparse engine takes from its own factors of a point: kept to the bit
// where the circuit is well conditioned, corrected beside a 1 µH series inductor, where
// y(2) of the output v(3) is its transfer from a unit current into node 2, Z3·R1/D.
TEST(Refinement, TheAdjointFromTheSparseFactorsIsKeptOrCorrected) {
    const ComplexFrequency s{0, 1.3L};
    auto adjoint = [](CircuitRun& run, ComplexFrequency at, int output, numeric::RefinementReport& report) {
        numeric::SystemStorage& st = run.storage();
        numeric::chooseSolver(st, *run.circuit, run.ota, at, numeric::SolverChoice::sparse);
        const int n = run.circuit->variableCount;
        std::vector<Complex> d(n), y(n), refined;
        // The unit entry selects the output; variables count from 1, the vector from 0.
        d[circuit::variableOfNode(*run.circuit, output) - 1] = {1, 0};
        run.build(at);
        if (!numeric::solveBuilt(st) || !numeric::solveBuiltTransposed(st, d.data(), y.data())) return std::make_pair(y, y);
        // The refinement works in place on a copy, so y keeps the unrefined adjoint for the
        // comparison.
        refined = y;
        numeric::refineAdjointFromFactors(*run.circuit, run.ota, at, d.data(), st, refined.data(), &report);
        return std::make_pair(y, refined);
    };
    int fromFactors = 0;
    for (const auto& k : kindCases) {
        CircuitRun run(k.netlist);
        numeric::RefinementReport report;
        const auto [y, refined] = adjoint(run, s, 1, report);
        fromFactors += run.storage().sparsePlan ? 1 : 0;
        EXPECT_EQ(report.steps, 0) << k.kind;
        for (std::size_t i = 0; i < y.size(); ++i) {
            EXPECT_EQ(refined[i].re, y[i].re) << k.kind;
            EXPECT_EQ(refined[i].im, y[i].im) << k.kind;
        }
    }
    // Asking for the sparse solver does not ensure a plan, so enough circuits must have had one
    // for the comparison to count.
    EXPECT_GE(fromFactors, 15);
    CircuitRun run("3\nV1 1 0 1\nR1 1 2 1000\nL1 2 3 1e-6\nR3 3 0 1000\nC3 3 0 1e-6\n");
    const Real w = 2 * numeric::pi * 1e-4L;
    const std::complex<long double> jw(0, w), z3 = 1.0L / (1e-3L + jw * 1e-6L), want = z3 * 1000.0L / (1000.0L + jw * 1e-6L + z3);
    numeric::RefinementReport report;
    const auto [y, refined] = adjoint(run, {0, w}, 3, report);
    ASSERT_TRUE(run.storage().sparsePlan);
    EXPECT_GE(report.steps, 1);
    // The injected current belongs to node 2's equation, so the adjoint is indexed by row, through
    // rowMap, while the output in d goes by variable.
    const Complex found = refined[run.circuit->rowMap[2] - 1];
    // The wanted value is about 1000·1000/2000 = 500, so the bound is relative, about 5e-15 here.
    EXPECT_NEAR(found.re, want.real(), 1e-17L * std::abs(want));
    EXPECT_NEAR(found.im, want.imag(), 1e-17L * std::abs(want));
}

}  // namespace
