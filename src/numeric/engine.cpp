#include "numeric/engine.hpp"

#include "numeric/solver.hpp"
#include "numeric/sparse_engine.hpp"
#include "platform/program_end.hpp"

namespace numeric {

namespace {

// Two more points for the pattern, away from the reference and from each other, so that
// no entry vanishes at all three by chance (a capacitor's at 0 Hz, an LC pair's at its
// resonance).
ComplexFrequency aside(ComplexFrequency f, Real factor) {
    const Real omega = f.omega != 0 ? f.omega * factor : factor;
    return {f.sigma, omega};
}

std::vector<Word> builtPattern(const SystemStorage& s) {
    const Bookkeeping& w = s.book;
    std::vector<Word> bits(static_cast<std::size_t>(s.lastRow + 1) * w.columnWords);
    for (int r = 0; r <= s.lastRow; ++r) {
        const Word* row = rowBits(w.maybe, w, w.blockAt[r]);
        for (int t = 0; t < w.columnWords; ++t) bits[static_cast<std::size_t>(r) * w.columnWords + t] = row[t];
    }
    return bits;
}

}  // namespace

namespace {

// The points whose builds make the pattern: the points after the first, and two beside it.
std::vector<ComplexFrequency> widening(const std::vector<ComplexFrequency>& points) {
    std::vector<ComplexFrequency> widen(points.begin() + 1, points.end());
    for (Real factor : {0.3819660112501051518L, 2.6180339887498948482L}) widen.push_back(aside(points[0], factor));
    return widen;
}

// The union of the patterns built at the points of widen, into extra.
template <class Build>
void widenPattern(SystemStorage& s, const std::vector<ComplexFrequency>& widen, const Build& buildSystem,
                  std::vector<Word>& extra, std::vector<Word>& bits) {
    for (ComplexFrequency f : widen) {
        buildSystem(f);
        bits = builtPattern(s);
        if (extra.empty()) extra = bits;
        for (std::size_t t = 0; t < bits.size(); ++t) extra[t] |= bits[t];
    }
}

// build(f) fills s at f with the system whose engine is chosen.  kept, when given, gets
// the choice to keep: the pattern, and the plan or the classic elimination where its cost
// decided (nothing where no plan was found).
template <class Build>
SolverReport chooseFor(SystemStorage& s, const circuit::Circuit& c, const std::vector<ComplexFrequency>& points,
                       SolverChoice choice, const Build& buildSystem, KeptSolver* kept = nullptr) {
    s.sparsePlan.reset();
    s.sparseFactors.reset();
    s.sparseTransposed = false;
    SolverReport report;
    if (choice == SolverChoice::classic || c.variableCount < 1 || points.empty()) return report;
    const ComplexFrequency reference = points[0];
    std::shared_ptr<const SparsePlan> plan;
    // Whatever owns memory lives out here: a fault leaves the work below by a jump that
    // runs no destructor.
    std::vector<Word> extra, bits;
    const std::vector<ComplexFrequency> widen = widening(points);
    SparseFactors trial;
    std::shared_ptr<const SparsePlan> candidate;
    bool byCost = false;
    const bool faulted = platform::faultsQuietly([&] {
        widenPattern(s, widen, buildSystem, extra, bits);
        // Each strategy's order, tried at every point: the fewest declines, then the
        // fewest products (the symmetric order unless the other is clearly cheaper: its
        // diagonal pivots keep more digits on grids).
        for (SparseStrategy strategy : {SparseStrategy::symmetric, SparseStrategy::unsymmetric}) {
            buildSystem(reference);
            if (kept && kept->pattern.empty()) {
                kept->pattern = builtPattern(s);
                for (std::size_t t = 0; t < extra.size(); ++t) kept->pattern[t] |= extra[t];
            }
            candidate = planSparse(s, extra, strategy);
            if (!candidate) continue;
            int declined = 0;
            for (ComplexFrequency f : points) {
                buildSystem(f);
                if (!sparseSolve(s, *candidate, trial)) ++declined;
            }
            const bool better = !plan || declined < report.declined ||
                                (declined == report.declined && candidate->products * 3 < plan->products * 2);
            if (better) {
                plan = candidate;
                report.declined = declined;
            }
        }
        if (!plan) return;
        report.sparseProducts = plan->products;
        if (choice == SolverChoice::automatic) {
            // The classic elimination's own shape at the reference point, counted.
            buildSystem(reference);
            if (!solveSystem(s)) return;
            report.classicProducts = classicProducts(s);
            const double n = c.variableCount;
            const double classicNs = classicNsPerVariable * n + classicNsPerProduct * static_cast<double>(report.classicProducts);
            const double sparseNs = sparseNsPerVariable * n + sparseNsPerProduct * static_cast<double>(report.sparseProducts);
            if (classicNs <= classicShare * sparseNs) {
                plan.reset();
                byCost = true;
            }
        }
    });
    if (kept) {
        kept->choice = choice;
        kept->plan = plan;
        kept->report = report;
        if (faulted || (!plan && !byCost)) kept->pattern.clear();
    }
    if (faulted || !plan) return report;
    s.sparsePlan = plan;
    s.sparseFactors = std::make_shared<SparseFactors>();
    report.sparse = true;
    if (kept) kept->report = report;
    return report;
}

}  // namespace

SolverReport chooseSolver(SystemStorage& s, const circuit::Circuit& c, const circuit::OtaParameters& ota,
                          const std::vector<ComplexFrequency>& points, SolverChoice choice) {
    return chooseFor(s, c, points, choice, [&](ComplexFrequency f) { buildSystem(c, ota, f, s); });
}

SolverReport chooseSolverKept(SystemStorage& s, const circuit::Circuit& c, const circuit::OtaParameters& ota,
                              const std::vector<ComplexFrequency>& points, SolverChoice choice) {
    auto build = [&](ComplexFrequency f) { buildSystem(c, ota, f, s); };
    if (choice == SolverChoice::classic || points.empty()) {
        s.keptSolver.reset();
        return chooseSolver(s, c, ota, points, choice);
    }
    if (const std::shared_ptr<const KeptSolver> kept = s.keptSolver;
        kept && kept->choice == choice && !kept->pattern.empty() && s.lastRow == c.variableCount) {
        std::vector<Word> pattern, bits;
        const std::vector<ComplexFrequency> widen = widening(points);
        SparseFactors trial;
        int declined = 0;
        bool same = false;
        const bool faulted = platform::faultsQuietly([&] {
            widenPattern(s, widen, build, pattern, bits);
            build(points[0]);
            bits = builtPattern(s);
            for (std::size_t t = 0; t < bits.size() && t < pattern.size(); ++t) pattern[t] |= bits[t];
            same = pattern == kept->pattern;
            if (!same || !kept->plan) return;
            for (ComplexFrequency f : points) {
                build(f);
                if (!sparseSolve(s, *kept->plan, trial)) ++declined;
            }
        });
        if (!faulted && same && declined <= kept->report.declined) {
            s.sparsePlan = kept->plan;
            s.sparseFactors = kept->plan ? std::make_shared<SparseFactors>() : nullptr;
            s.sparseTransposed = false;
            SolverReport report = kept->report;
            report.declined = declined;
            report.reused = true;
            return report;
        }
    }
    auto kept = std::make_shared<KeptSolver>();
    const SolverReport report = chooseFor(s, c, points, choice, build, kept.get());
    if (kept->pattern.empty())
        s.keptSolver.reset();
    else
        s.keptSolver = std::move(kept);
    return report;
}

// The classic elimination's counted products on the transposed shape do not tell its
// time (the 100-variable ladder's adjoint: half the forward system's count, 1.5 times its
// time), so the forward system's choice, whose count does, decides between the engines.
SolverReport chooseAdjointSolver(SystemStorage& s, const circuit::Circuit& c, const circuit::OtaParameters& ota,
                                 const std::vector<ComplexFrequency>& points, const Complex* d, SolverChoice choice) {
    if (choice == SolverChoice::automatic && !chooseSolver(s, c, ota, points, choice).sparse) {
        s.sparsePlan.reset();
        s.sparseFactors.reset();
        return {};
    }
    SolverReport report = chooseFor(s, c, points, SolverChoice::sparse,
                                    [&](ComplexFrequency f) { buildTransposedSystem(c, ota, f, d, s); });
    s.sparseTransposed = report.sparse;
    return report;
}

void shareSolver(const SystemStorage& from, SystemStorage& to) {
    to.sparsePlan = from.sparsePlan;
    to.sparseFactors = from.sparsePlan ? std::make_shared<SparseFactors>() : nullptr;
    to.sparseTransposed = from.sparseTransposed;
}

// A plan serves the system it was made for: the forward one, or the adjoint one.
bool solveBuilt(SystemStorage& s) {
    if (s.sparsePlan && !s.sparseTransposed && sparseSolve(s, *s.sparsePlan, *s.sparseFactors)) return true;
    return solveSystem(s);
}

bool solveBuiltAdjoint(SystemStorage& s) {
    if (s.sparsePlan && s.sparseTransposed && sparseSolve(s, *s.sparsePlan, *s.sparseFactors)) return true;
    return solveSystem(s);
}

bool solveBuiltTransposed(SystemStorage& s, const Complex* d, Complex* y) {
    return s.sparsePlan && s.sparseFactors && sparseSolveTransposed(*s.sparsePlan, *s.sparseFactors, d, y);
}

bool solveBuiltAgain(SystemStorage& s) {
    if (s.sparsePlan && !s.sparseTransposed && sparseSolveAgain(s, *s.sparsePlan, *s.sparseFactors)) return true;
    return solveBuilt(s);
}

}  // namespace numeric
