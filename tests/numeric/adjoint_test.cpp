#include "numeric/adjoint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/circuit_fixture.hpp"
#include "numeric/engine.hpp"
#include "numeric/kind_circuits.hpp"
#include "numeric/plain_solver.hpp"
#include "numeric/system_fixture.hpp"

using namespace numeric;
using numeric::testing::CircuitRun;
using numeric::testing::relativeError;
using numeric::testing::sameBits;

namespace {

using Dense = std::vector<std::vector<Complex>>;

Complex mul(Complex a, Complex b) { return complexMul(a, b); }
Complex sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Real size(Complex a) { return std::hypot(a.re, a.im); }

// The plain reference: Gaussian elimination with partial pivoting of a dense copy, written
// apart from the program's elimination.
std::vector<Complex> denseSolve(Dense a, std::vector<Complex> b) {
    const int n = static_cast<int>(b.size());
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (size(a[i][k]) > size(a[p][k])) p = i;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (int i = k + 1; i < n; ++i) {
            Complex f = complexDiv(a[i][k], a[k][k]);
            for (int j = k; j < n; ++j) a[i][j] = sub(a[i][j], mul(f, a[k][j]));
            b[i] = sub(b[i], mul(f, b[k]));
        }
    }
    std::vector<Complex> x(n);
    for (int k = n - 1; k >= 0; --k) {
        Complex t = b[k];
        for (int j = k + 1; j < n; ++j) t = sub(t, mul(a[k][j], x[j]));
        x[k] = complexDiv(t, a[k][k]);
    }
    return x;
}

// The forward system as the build leaves it: A (rows and columns 1..n) and b.
struct Forward {
    Dense a;
    std::vector<Complex> b;
};
Forward forward(CircuitRun& run, ComplexFrequency s) {
    run.build(s);
    const int n = run.circuit->variableCount;
    Forward f{Dense(n, std::vector<Complex>(n)), std::vector<Complex>(n)};
    for (int i = 1; i <= n; ++i) {
        for (int k = 1; k <= n; ++k) f.a[i - 1][k - 1] = entry(run.storage(), i, k);
        f.b[i - 1] = entry(run.storage(), i, n + 1);
    }
    return f;
}

std::vector<Complex> adjoint(CircuitRun& run, ComplexFrequency s, int variable) {
    const int n = run.circuit->variableCount;
    std::vector<Complex> d(n), y(n);
    d[variable - 1] = {1, 0};
    if (!solveAdjoint(*run.circuit, run.ota, s, run.storage(), d.data(), y.data()))
        throw std::runtime_error("singular system");
    return y;
}

}  // namespace

// On one circuit per kind (every stamp transposed) and at points off and on the jω axis:
// the adjoint of each variable against the dense reference on Aᵀ, and yᵀ·b against the
// forward solution of that variable.
TEST(Adjoint, AgreesWithTheTransposedReferenceAndTheForwardSolve) {
    circuit::OtaParameters ota;
    ota.otaGin = 0.1L, ota.otaGo = 0.2L, ota.otaCin = 0.3L, ota.otaCo = 0.4L;
    for (const auto& k : numeric::testing::kindCases) {
        CircuitRun run(k.netlist, ota);
        const int n = run.circuit->variableCount;
        for (ComplexFrequency s : {ComplexFrequency{0.3L, 1.1L}, ComplexFrequency{0, 0.8L}}) {
            Forward f = forward(run, s);
            Dense t(n, std::vector<Complex>(n));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) t[i][j] = f.a[j][i];
            run.build(s);
            ASSERT_TRUE(solveSystem(run.storage()));
            std::vector<Complex> x(n);
            for (int v = 1; v <= n; ++v) x[v - 1] = solutionValue(run.storage(), v);
            for (int v = 1; v <= n; ++v) {
                std::vector<Complex> e(n);
                e[v - 1] = {1, 0};
                const std::vector<Complex> want = denseSolve(t, e), got = adjoint(run, s, v);
                Real scale = 0;
                for (const Complex& w : want) scale = std::max(scale, size(w));
                for (int r = 0; r < n; ++r)
                    EXPECT_LE(size(sub(got[r], want[r])), 1e-17L * scale) << k.kind << " variable " << v << " row " << r + 1;
                Complex output{};
                for (int r = 0; r < n; ++r) output = {output.re + mul(got[r], f.b[r]).re, output.im + mul(got[r], f.b[r]).im};
                EXPECT_LE(relativeError(output, x[v - 1]), 1e-17L) << k.kind << " variable " << v;
            }
        }
    }
}

// The adjoint's elimination is the forward one's, shortcuts and all: to the bit what the
// plain loop gives on the same transposed build, on the ladders the shortcuts are for.
TEST(Adjoint, IsThePlainLoopToTheBit) {
    const char* root = std::getenv("KIRVAN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    for (const char* name : {"ladder100.net", "rc100.net", "active20.net", "bank97.net"}) {
        std::ifstream in(std::string(root) + "/bench/" + name);
        std::stringstream text;
        text << in.rdbuf();
        CircuitRun run(text.str());
        const int n = run.circuit->variableCount;
        std::vector<Complex> d(n), y(n);
        d[n / 2] = {1, 0};
        d[n - 1] = {-1, 0};
        for (int point = 0; point < 3; ++point) {  // the later solves follow the first one's shape
            ComplexFrequency s{0, 0.5L + point * 0.37L};
            ASSERT_TRUE(solveAdjoint(*run.circuit, run.ota, s, run.storage(), d.data(), y.data())) << name;
            buildTransposedSystem(*run.circuit, run.ota, s, d.data(), run.storage());
            ASSERT_TRUE(solvePlain(run.storage())) << name;
            for (int r = 1; r <= n; ++r) {
                Complex plain = solutionValue(run.storage(), r);
                ASSERT_TRUE(sameBits(plain.re, y[r - 1].re) && sameBits(plain.im, y[r - 1].im)) << name << " row " << r;
            }
        }
    }
}

// The transfer of a current between two nodes, read from the adjoint, is what the
// forward solve gives for that current: a current source put in, on an op-amp circuit
// whose output equation is gone from A (its rows and columns differ).
TEST(Adjoint, CurrentTransferIsTheForwardResponseToThatCurrent) {
    const char* base = "4\nZ1 0 1 1 1\nR1 1 2 1\nC1 2 3 0.5\nO1 2 0 3\nR3 3 4 2\nC4 4 0 0.3\nR4 3 0 1\n";
    CircuitRun run(base);
    const ComplexFrequency s{0.2L, 0.9L};
    const int out = circuit::variableOfNode(*run.circuit, 4);
    const std::vector<Complex> y = adjoint(run, s, out);
    for (auto [p1, p2] : {std::pair{2, 0}, std::pair{3, 4}, std::pair{0, 4}, std::pair{1, 3}}) {
        std::string netlist = "4\nI9 " + std::to_string(p1) + " " + std::to_string(p2) + " 1 0\nR1 1 2 1\nC1 2 3 0.5\n"
                              "O1 2 0 3\nR3 3 4 2\nC4 4 0 0.3\nR4 3 0 1\nR5 1 0 1\n";
        CircuitRun alone(netlist);
        Complex want = alone.values(s)[4];
        // The source Z1's resistance (1 Ω) is R5 in the circuit of the current alone.
        EXPECT_LE(relativeError(currentTransfer(*run.circuit, y.data(), p1, p2), want), 1e-17L) << p1 << "->" << p2;
    }
}

// With an adjoint plan the sparse engine solves the transposed system: the classic
// elimination's adjoint within the engine's refinement, at points of the sweep the plan
// was made at and between them; a forward solve of the same storage is still the
// classic one, to the bit, since the plan is not its system's.
TEST(Adjoint, TheSparseEngineSolvesItWithAnAdjointPlan) {
    const char* root = std::getenv("KIRVAN_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    for (const char* name : {"ladder100.net", "rc100.net", "bank97.net"}) {
        std::ifstream in(std::string(root) + "/bench/" + name);
        std::stringstream text;
        text << in.rdbuf();
        CircuitRun run(text.str());
        const int n = run.circuit->variableCount;
        std::vector<Complex> d(n), sparse(n), classic(n);
        d[n - 1] = {1, 0};
        numeric::testing::OwnedSystem planned(n, 1);
        std::vector<ComplexFrequency> at;
        for (Real w : {1.0L, 0.01L, 0.1L, 10.0L, 100.0L}) at.push_back({0, w});
        const SolverReport report = chooseAdjointSolver(planned.s, *run.circuit, run.ota, at, d.data(), SolverChoice::sparse);
        ASSERT_TRUE(report.sparse) << name;
        EXPECT_EQ(report.declined, 0) << name;  // the engine itself solved at every point of its plan
        for (Real w : {0.01L, 0.37L, 1.0L, 42.0L}) {
            ASSERT_TRUE(solveAdjoint(*run.circuit, run.ota, {0, w}, planned.s, d.data(), sparse.data())) << name;
            ASSERT_TRUE(solveAdjoint(*run.circuit, run.ota, {0, w}, run.storage(), d.data(), classic.data())) << name;
            Real scale = 0;
            for (const Complex& v : classic) scale = std::max(scale, size(v));
            for (int r = 0; r < n; ++r)
                ASSERT_LE(size(sub(sparse[r], classic[r])), 1e-15L * scale) << name << " at " << double(w) << " row " << r + 1;
        }
        buildSystem(*run.circuit, run.ota, {0, 0.37L}, planned.s);
        ASSERT_TRUE(solveBuilt(planned.s));
        run.build({0, 0.37L});
        ASSERT_TRUE(solveSystem(run.storage()));
        for (int k = 1; k <= n; ++k) {
            const Complex a = solutionValue(planned.s, k), b = solutionValue(run.storage(), k);
            ASSERT_TRUE(sameBits(a.re, b.re) && sameBits(a.im, b.im)) << name << " variable " << k;
        }
    }
}
