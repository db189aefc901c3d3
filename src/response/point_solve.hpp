#pragma once
// Room response/: the sweep, its points solved into the curve store, the solve at one
// frequency; uses numeric/ and below, and knows no screen.
// One point of a sweep solved into the curve store.
#include "circuit/circuit.hpp"
#include "numeric/engine.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"
#include "response/curve_store.hpp"

namespace response {

// The frequencies of the points 0..segmentCount: evenly spaced in the frequency, or in
// its logarithm, from the coefficients the graph's scales set up at each redraw.
struct PointGrid {
    int segmentCount = 320;
    Real startFrequency = 0.2L;
    bool linearScale = false;
    bool hertz = false;  // the axis is in hertz; the stamps always take rad/s
    Real pointsPerUnit = 0, pointAtZero = 0;  // 0 points per unit: a closed range
};

Real pointFrequency(const PointGrid& grid, int point);

// What solving the points of a sweep needs.
struct Sweep {
    const circuit::Circuit& circuit;
    const circuit::OtaParameters& ota;
    numeric::SystemStorage& storage;
    CurveStore& store;
    PointGrid grid;
    bool slopesWanted = false;  // the delay or the continuous phase is asked for
    numeric::ComplexFrequency& frequency;  // the complex frequency last solved at
    numeric::SolverChoice solver = numeric::SolverChoice::automatic;  // the engine (engine.hpp)
};

// Solves the circuit at the point's frequency and keeps the whole solution vector in the
// store; false, with the point left uncomputed, when the system is singular.  Touches
// no console: a scripted sweep runs it on threads.
bool trySolvePoint(Sweep& sweep, int point);
// The same into the blocks given (values 1..store.blockValues, and their slopes when
// slopes is not null), the store untouched.
bool solvePointInto(Sweep& sweep, int point, numeric::Complex* block, numeric::Complex* slopes);
// Chooses the engine of the sweep's solves (sweep.solver) on its storage, the order
// analysed at the middle point and tried at the ends and quarters; the helpers' storages
// share it; the choice is kept in the storage for the next pass while the circuit's
// pattern holds (chooseSolverKept).  The storage's matrix holds nothing usable afterwards.
void chooseSweepSolver(Sweep& sweep);
// The same, and a singular system ends the program through the error stop.
void solvePoint(Sweep& sweep, int point);
// While the slopes are wanted (and the store has room for them), every solve keeps the
// slopes of the point too; a point is ready when it holds all the pass needs.
bool slopesKept(const Sweep& sweep);
bool pointReady(const Sweep& sweep, int point);

}  // namespace response
