/*
 * Solves the circuit at the frequency of a sweep's point and stores the result. The grid turns a
 * point into a frequency; the solve then goes to the numeric engine, or to solveDcPoint when a
 * deck's frequency is 0. solvePointInto fills blocks given by the caller, trySolvePoint puts them
 * in the store and sets the flags, and solvePoint adds the error stop. Each solve writes the
 * sweep's frequency, and the engine works in its storage, so threads solving side by side need
 * their own of both.
 */
#include "response/point_solve.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/derivative.hpp"
#include "numeric/refinement.hpp"
#include "numeric/solver.hpp"
#include "platform/console.hpp"
#include "platform/messages.hpp"
#include "platform/program_end.hpp"
#include "response/dc_point.hpp"
#include "shell/services.hpp"

namespace response {

// With 100 points per unit and pointAtZero 50, point 250 gives u = 2: frequency 2 on a linear
// scale, e² or about 7.39 on a logarithmic one. The early return also avoids dividing by zero.
Real pointFrequency(const PointGrid& grid, int point) {
    if (grid.pointsPerUnit == 0) return grid.startFrequency;
    Real u = (point - grid.pointAtZero) / grid.pointsPerUnit;
    return grid.linearScale ? u : std::exp(u);
}

namespace {

numeric::ComplexFrequency frequencyOfPoint(const Sweep& sweep, int point) {
    const Real f = pointFrequency(sweep.grid, point);
    // The stamps take rad/s: 1000 Hz goes in as about 6283.19.
    return {0, sweep.grid.hertz ? f * 2 * numeric::pi : f};
}

}  // namespace

void chooseSweepSolver(Sweep& sweep) {
    const int last = sweep.grid.segmentCount;
    std::vector<numeric::ComplexFrequency> points;
    // A point at 0 Hz is solved by the limit's own circuit, not by the engine.
    for (int point : {last / 2, 0, last / 4, 3 * last / 4, last})
        if (numeric::ComplexFrequency s = frequencyOfPoint(sweep, point); s.omega != 0 || s.sigma != 0 || !limitAtZero(sweep.circuit))
            points.push_back(s);
    numeric::chooseSolverKept(sweep.storage, sweep.circuit, sweep.ota, points, sweep.solver);
}

namespace {

// The whole solution vector (and its slopes when asked) at the sweep's frequency.
bool solveWhole(Sweep& sweep, numeric::Complex* values, numeric::Complex* slopes) {
    if (sweep.frequency.omega == 0 && sweep.frequency.sigma == 0 && limitAtZero(sweep.circuit)) {
        std::string reason;
        // The reason is dropped here, as trySolvePoint reports only success or failure; solvePoint
        // solves again to get it.
        return solveDcPoint(sweep.circuit, sweep.ota, values, slopes, reason);
    }
    if (slopes) return numeric::solveWithSlope(sweep.circuit, sweep.ota, sweep.frequency, sweep.storage, values, slopes);
    numeric::buildSystem(sweep.circuit, sweep.ota, sweep.frequency, sweep.storage);
    if (!numeric::solveBuilt(sweep.storage)) return false;
    // Refinement reuses the system just solved, so it must follow solveBuilt and come before the
    // values are read out.
    numeric::refineSolution(sweep.circuit, sweep.ota, sweep.frequency, nullptr, sweep.storage, numeric::solveBuiltAgain);
    for (int k = 1; k <= sweep.circuit.variableCount; ++k) blockValue(values, k) = numeric::solutionValue(sweep.storage, k);
    return true;
}

}  // namespace

bool solvePointInto(Sweep& sweep, int point, numeric::Complex* block, numeric::Complex* slopes) {
    const std::vector<int>& kept = sweep.store.keptVariables;
    return platform::withFpTraps([&] {
        sweep.frequency = frequencyOfPoint(sweep, point);
        if (kept.empty()) return solveWhole(sweep, block, slopes);
        // A store of the kept variables: the whole vectors in this thread's own room, of
        // which the kept slots are stored.
        thread_local std::vector<numeric::Complex> values, derivatives;
        values.resize(static_cast<std::size_t>(std::max(sweep.circuit.variableCount, 1)));
        derivatives.resize(slopes ? values.size() : 0);
        if (!solveWhole(sweep, values.data(), slopes ? derivatives.data() : nullptr)) return false;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            // With variables 2 and 5 kept, block[0] takes values[1] and block[1] takes values[4],
            // the same order as the store's slots.
            block[k] = values[kept[k] - 1];
            if (slopes) slopes[k] = derivatives[kept[k] - 1];
        }
        return true;
    });
}

bool trySolvePoint(Sweep& sweep, int point) {
    CurveStore& store = sweep.store;
    const bool withSlopes = slopesKept(sweep);
    const bool solved = solvePointInto(sweep, point, store.curveStore[point], withSlopes ? store.slopeStore[point] : nullptr);
    if (solved) {
        store.pointComputed[point] = true;
        // Cleared when the solve made no slopes, so that slopes left from an earlier solve are not
        // taken for those of the new values.
        store.slopeComputed[point] = withSlopes;
    }
    return solved;
}

// Both are asked because the blocks can outlast the wish for them; slopes no longer wanted cost no
// further solving.
bool slopesKept(const Sweep& sweep) { return sweep.store.slopesAllocated && sweep.slopesWanted; }

bool pointReady(const Sweep& sweep, int point) {
    // While slopes are kept, a point holding values alone is not ready: both have to come from the
    // same solve.
    return slopesKept(sweep) ? sweep.store.hasSlope(point) : sweep.store.pointComputed[point];
}

void solvePoint(Sweep& sweep, int point) {
    if (trySolvePoint(sweep, point)) return;
    platform::textMode();
    if (pointFrequency(sweep.grid, point) == 0 && limitAtZero(sweep.circuit)) {
        std::string reason;
        std::vector<numeric::Complex> values(sweep.circuit.variableCount), slopes(values.size());
        // Solved again just for the reason, with slopes if the first try had them, since the slope
        // alone may be what failed.
        solveDcPoint(sweep.circuit, sweep.ota, values.data(), slopesKept(sweep) ? slopes.data() : nullptr, reason);
        shell::errorStop(platform::fill(_("Em 0 Hz: %1"), {reason}));
    }
    shell::errorStop(_("Sistema singular"));
}

}  // namespace response
