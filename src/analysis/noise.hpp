#pragma once
// Noise: the density at one output of every noise source of the circuit, each through
// its own transfer, all transfers from one adjoint solve of the point's system
// (numeric/adjoint.hpp).  The elements' sources are uncorrelated with each other:
// - every resistor's thermal noise, a white current of 4kT/R A²/Hz across it (noisy=0 in
//   a deck silences one), and so the source resistance Rs of Z and of A;
// - the uniform RC line's distributed resistance: at each of its ports a current, the two
//   correlated, of densities 4kT·Re Y of its two-port (Nyquist's theorem for a passive
//   two-port at one temperature), which changes with the frequency;
// - input noise densities given on the element's line, white: en= (V/√Hz) in series with
//   an input and in= (A/√Hz) at it.  On a VCVS (E) and the op amps (A, O) en is in series
//   with the non-inverting input (E's v+, A's +, O's e2) and in flows from each input to
//   the ground; on a transistor (Q, M) en is in series with the base or gate and in flows
//   from it to the emitter or source.
// Without them the rest is noiseless: L, C, X, the lossless line, the transformer, the
// gyrator, the ideal and controlled sources, the op amps, and Q, M and G, whose physical
// noise (shot and channel noise) is not the thermal noise of their conductances and is
// not made up here.
#include <vector>

#include "circuit/circuit.hpp"
#include "numeric/complex.hpp"
#include "numeric/engine.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"
#include "response/point_solve.hpp"

namespace analysis {

constexpr Real boltzmann = 1.380649e-23L;   // J/K, exact in the SI since 2019
constexpr Real zeroCelsius = 273.15L;       // K
constexpr Real defaultCelsius = 27;         // a deck's temperature without .temp, as SPICE's

// A noise current from p1 into p2 (node indices) of one-sided density `density`, whose
// effect on the output is `weight` times that of a unit current there (the VCVS's gain
// for its en, whose density is then in V²/Hz), divided by ω where perOmega is set (the
// GB/(s·Rs) of an A op amp's en); plus weight2 times a unit current from p3 into p4, the
// same source (a transistor's en moves its input's and its output's currents together).
// An RC line's source (line set) has its ports from its element and 4kT as its density.
struct NoiseSource {
    int element;  // 1..elementCount
    int p1, p2;
    Real density;
    Real weight = 1;
    bool line = false;
    bool perOmega = false;
    int p3 = 0, p4 = 0;
    Real weight2 = 0;
};

// Every noise source of the circuit at `celsius`, in element order.
std::vector<NoiseSource> noiseSources(const circuit::Circuit& c, Real celsius);

// True for the kinds that may be the input of the input-referred noise: I, V, Z.
bool isIndependentSource(circuit::Kind kind);
// The first independent source in element order, or 0.
int firstIndependentSource(const circuit::Circuit& c);

struct NoiseSetup {
    int output = 0, reference = 0;  // node indices: the noise of v(output) - v(reference)
    int input = 0;                  // the input source's element, or 0
    std::vector<NoiseSource> sources;
    numeric::SolverChoice solver = numeric::SolverChoice::automatic;  // a sweep's engine
};

struct NoisePoint {
    Real output = 0;           // V/√Hz
    Real input = 0;            // per √Hz of the input's unit (V or A); NaN where the gain is 0
    numeric::Complex gain{};   // the output per unit of the input source's value
    std::vector<Real> byElement;          // V²/Hz at the output, [1..elementCount]
    std::vector<numeric::Complex> adjoint;  // the point's adjoint, by equation
};

// The noise at s (on the jω axis: s = jω), from one adjoint solve.  False when the system
// is singular there.  Arithmetic faults end the program through the run-time error report.
bool noiseAt(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
             const NoiseSetup& setup, numeric::ComplexFrequency s, NoisePoint& out);

// The noise at every point of a sweep on the jω axis (ω in rad/s), the densities squared:
// V²/Hz at the output, (input unit)²/Hz at the input.  A point where the system is
// singular has NaN everywhere.  The adjoint solves go to the engine setup.solver chooses
// for the transposed system (in a system of the sweep's own; storage serves when memory
// is short, with the classic elimination).  The points are shared among threads, as many
// as the work is worth or the count given, each with a system of its own; the results are
// the same to the bit whatever the count, and an arithmetic fault ends the program at the
// first point in sweep order that meets it, on the calling thread.
struct NoiseSweep {
    std::vector<Real> hertz;
    std::vector<Real> output, input;
    std::vector<std::vector<Real>> byElement;  // [point][1..elementCount]
    int singularPoints = 0;
};
NoiseSweep noiseSweep(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
                      const NoiseSetup& setup, const std::vector<Real>& omegas, int threads = 0);
// The same over the points 0..segmentCount of a sweep's grid.
NoiseSweep noiseSweep(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
                      const NoiseSetup& setup, const response::PointGrid& grid, int threads = 0);

// The noise integrated over a sweep's span: ∫ S df of the output's density (V²), of the
// input-referred one ((input unit)²) and of each element's share at the output, from the
// circuit itself.  Each step between neighbouring frequencies of `hertz` (increasing) is
// integrated by Gauss–Kronrod quadrature (the 7-point Gauss rule and its 15-point Kronrod
// extension), in ln f on a logarithmic axis (∫ S·f d ln f) and in f on a linear one, every
// node a point solve (noiseAt); a step whose error, as QUADPACK's qk15 estimates it from
// the two rules, is above 1e-13 of its integral in the output's or the input's density is
// halved, down to 2^-10 of it and to 16 halves a step of the sweep's in all (and 2048
// more): beyond, a step's Kronrod sum stands and counts as unsettled.  So a
// density that bends between the points (an RC low-pass's corner) is integrated as it is,
// not as the points would draw it.  The nodes are solved by noiseSweep (its threads, the
// same bits on any count).
struct NoiseIntegral {
    Real output = 0, input = 0;
    std::vector<Real> byElement;  // [1..elementCount]
    int singularNodes = 0;        // nodes where the system is singular: the sums are NaN
    int unsettledSteps = 0;       // steps left at the halving limit short of the tolerance
};
NoiseIntegral integratedNoise(const circuit::Circuit& c, const circuit::OtaParameters& ota,
                              numeric::SystemStorage& storage, const NoiseSetup& setup,
                              const std::vector<Real>& hertz, bool linear, int threads = 0);

}  // namespace analysis
