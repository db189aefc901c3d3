#include "analysis/noise.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "circuit/catalogue.hpp"
#include "numeric/adjoint.hpp"
#include "numeric/engine.hpp"
#include "platform/helper_threads.hpp"
#include "platform/program_end.hpp"

namespace analysis {

using circuit::Kind;
using numeric::Complex;

namespace {

constexpr int ground = 0;

Real squaredSize(Complex z) { return z.re * z.re + z.im * z.im; }

// The output noise of an RC line from a to c over the common b at s = jω: Norton currents
// i₁ into a and i₂ into c whose correlation is 4kT·Re Y, Y its two-port admittance
// (Y11 = Y22 = (γ/R)·coth γ, Y12 = -γ/(R·sinh γ), γ = √(sRC), as its stamp), through the
// transfers t₁ and t₂: 4kT·(Re Y11·(|t₁|² + |t₂|²) + 2·Re Y12·Re(t₁·t₂*)).
Real lineNoise(const circuit::Circuit& c, const Complex* y, const NoiseSource& source, numeric::ComplexFrequency s) {
    const circuit::ElementRecord& e = c.elements[source.element];
    const auto& n = e.node;
    const Real r = e.value[1], p = e.value[1] * e.value[2];
    const Complex gamma = numeric::complexSqrt({p * s.sigma, p * s.omega});
    const numeric::Hyperbolic h = numeric::hyperbolic(gamma.re, gamma.im);
    // In the order of the stamp's own operations, so that a line the stamp can build is
    // one this can too.
    Complex w = numeric::complexDiv(gamma, h.twoSinh);
    w = {w.re / r, w.im / r};
    const Complex y11 = numeric::complexMul(w, h.twoCosh), y12{-2 * w.re, -2 * w.im};
    const Complex t1 = numeric::currentTransfer(c, y, n[2], n[1]), t2 = numeric::currentTransfer(c, y, n[2], n[3]);
    return source.density *
           (y11.re * (squaredSize(t1) + squaredSize(t2)) + 2 * y12.re * (t1.re * t2.re + t1.im * t2.im));
}

// An op amp's in: from each input to the ground.
void inputCurrents(std::vector<NoiseSource>& out, int k, const circuit::ElementRecord& e) {
    if (e.currentNoise > 0) {
        out.push_back({k, e.node[1], ground, e.currentNoise * e.currentNoise});
        out.push_back({k, e.node[2], ground, e.currentNoise * e.currentNoise});
    }
}

}  // namespace

std::vector<NoiseSource> noiseSources(const circuit::Circuit& c, Real celsius) {
    const Real fourKT = 4 * boltzmann * (celsius + zeroCelsius);
    std::vector<NoiseSource> out;
    for (int k = 1; k <= c.elementCount; ++k) {
        const circuit::ElementRecord& e = c.elements[k];
        const auto& n = e.node;
        const auto& v = e.value;
        switch (e.kind) {
            case Kind::R:
                if (!e.noiseless) out.push_back({k, n[1], n[2], fourKT / std::fabs(v[1])});
                break;
            case Kind::Z:
                out.push_back({k, n[1], n[2], fourKT / std::fabs(v[1])});
                break;
            case Kind::A:  // Rs from the output to the ground
                out.push_back({k, n[3], ground, fourKT / std::fabs(v[2])});
                // en in series with + is the current (GB/(s·Rs))·en into the output.
                if (e.voltageNoise > 0) {
                    NoiseSource en{k, ground, n[3], e.voltageNoise * e.voltageNoise, v[1] / v[2]};
                    en.perOmega = true;
                    out.push_back(en);
                }
                inputCurrents(out, k, e);
                break;
            case Kind::O:  // en on the right of its row x: v(e1) - v(e2) = en
                if (e.voltageNoise > 0) out.push_back({k, ground, n[5], e.voltageNoise * e.voltageNoise});
                inputCurrents(out, k, e);
                break;
            case Kind::Q: {
                // en in series with the base moves v(b) - v(e) for the whole model: the
                // currents en/hie from b into e and hfe·en/hie from c into e, together.
                if (e.voltageNoise > 0) {
                    NoiseSource en{k, n[2], n[3], e.voltageNoise * e.voltageNoise, 1 / v[2]};
                    en.p3 = n[1];
                    en.p4 = n[3];
                    en.weight2 = v[1] / v[2];
                    out.push_back(en);
                }
                if (e.currentNoise > 0) out.push_back({k, n[2], n[3], e.currentNoise * e.currentNoise});
                break;
            }
            case Kind::M:  // en in series with the gate: Gm·en from d into s
                if (e.voltageNoise > 0) out.push_back({k, n[1], n[3], e.voltageNoise * e.voltageNoise, v[1]});
                if (e.currentNoise > 0) out.push_back({k, n[2], n[3], e.currentNoise * e.currentNoise});
                break;
            case Kind::U:
                out.push_back({k, n[1], n[2], fourKT, 1, true});
                break;
            case Kind::E:
                // en in series with v+ is Av·en on the right of the E's own equation.
                if (e.voltageNoise > 0) out.push_back({k, ground, n[5], e.voltageNoise * e.voltageNoise, v[1]});
                if (e.currentNoise > 0) {
                    out.push_back({k, n[3], ground, e.currentNoise * e.currentNoise});
                    out.push_back({k, n[4], ground, e.currentNoise * e.currentNoise});
                }
                break;
            // Noiseless (see the header); a new kind has to say which it is.
            case Kind::C: case Kind::L: case Kind::I: case Kind::Y: case Kind::G: case Kind::N:
            case Kind::T: case Kind::X: case Kind::V: case Kind::F: case Kind::H: case Kind::K:
                break;
        }
    }
    return out;
}

bool isIndependentSource(Kind kind) { return kind == Kind::I || kind == Kind::V || kind == Kind::Z; }

int firstIndependentSource(const circuit::Circuit& c) {
    for (int k = 1; k <= c.elementCount; ++k)
        if (isIndependentSource(c.elements[k].kind)) return k;
    return 0;
}

namespace {

// The output per unit of the source's value, as its stamp puts it on the right-hand side.
Complex inputGain(const circuit::Circuit& c, const Complex* y, int element) {
    const circuit::ElementRecord& e = c.elements[element];
    switch (e.kind) {
        case Kind::I:
            return numeric::currentTransfer(c, y, e.node[1], e.node[2]);
        case Kind::Z: {  // Vr/Rs from V- into V+
            Complex t = numeric::currentTransfer(c, y, e.node[1], e.node[2]);
            return {t.re / e.value[1], t.im / e.value[1]};
        }
        case Kind::V:
            return numeric::currentTransfer(c, y, e.node[5], ground);
        default:
            return {};
    }
}

}  // namespace

namespace {

// The adjoint's right-hand side: the output's weights on the variables.
std::vector<Complex> outputWeights(const circuit::Circuit& c, const NoiseSetup& setup) {
    std::vector<Complex> d(c.variableCount);
    if (int k = circuit::variableOfNode(c, setup.output)) d[k - 1].re += 1;
    if (int k = circuit::variableOfNode(c, setup.reference)) d[k - 1].re -= 1;
    return d;
}

}  // namespace

bool noiseAt(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
             const NoiseSetup& setup, numeric::ComplexFrequency s, NoisePoint& out) {
    out.adjoint.assign(c.variableCount, {});
    const std::vector<Complex> d = outputWeights(c, setup);
    if (!numeric::solveAdjoint(c, ota, s, storage, d.data(), out.adjoint.data())) return false;
    const Complex* y = out.adjoint.data();
    out.byElement.assign(static_cast<std::size_t>(c.elementCount) + 1, 0);
    platform::withFpTraps([&] {
        Real total = 0;
        for (const NoiseSource& source : setup.sources) {
            Real p;
            if (source.line) {
                p = lineNoise(c, y, source, s);
            } else if (source.weight2 == 0) {
                p = source.density * squaredSize(numeric::currentTransfer(c, y, source.p1, source.p2));
                if (source.weight != 1) p *= source.weight * source.weight;
            } else {
                const Complex a = numeric::currentTransfer(c, y, source.p1, source.p2);
                const Complex b = numeric::currentTransfer(c, y, source.p3, source.p4);
                p = source.density * squaredSize({source.weight * a.re + source.weight2 * b.re,
                                                  source.weight * a.im + source.weight2 * b.im});
            }
            if (source.perOmega) p /= s.sigma * s.sigma + s.omega * s.omega;
            out.byElement[source.element] += p;
            total += p;
        }
        out.output = std::sqrt(total);
        out.gain = setup.input ? inputGain(c, y, setup.input) : Complex{};
        const Real g = std::hypot(out.gain.re, out.gain.im);
        out.input = g > 0 ? out.output / g : std::numeric_limits<Real>::quiet_NaN();
    });
    return true;
}

namespace {

// A point's results into the sweep's rows; NaN everywhere where the system is singular.
void solveNoisePoint(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
                     const NoiseSetup& setup, Real omega, NoisePoint& p, NoiseSweep& out, std::size_t k) {
    if (!noiseAt(c, ota, storage, setup, {0, omega}, p)) {
        const Real nan = std::numeric_limits<Real>::quiet_NaN();
        out.output[k] = out.input[k] = nan;
        out.byElement[k].assign(static_cast<std::size_t>(c.elementCount) + 1, nan);
        return;
    }
    platform::withFpTraps([&] {
        out.output[k] = p.output * p.output;
        out.input[k] = p.input * p.input;
    });
    out.byElement[k] = p.byElement;
}

struct NoiseJob {
    const circuit::Circuit& c;
    const circuit::OtaParameters& ota;
    const NoiseSetup& setup;
    const std::vector<Real>& omegas;
    NoiseSweep& out;
    std::vector<std::atomic<bool>> done;
    const numeric::SystemStorage& plan;  // whose engine the helpers share
    std::atomic<std::size_t> next{0};
};

// Each thread takes the next point with a system of its own; a fault stops the takers,
// and the caller then solves in sweep order every point left, meeting the fault there.
void takePoints(NoiseJob& job, numeric::SystemStorage& storage) {
    NoisePoint p;
    try {
        for (std::size_t k; (k = job.next.fetch_add(1, std::memory_order_relaxed)) < job.omegas.size();) {
            solveNoisePoint(job.c, job.ota, storage, job.setup, job.omegas[k], p, job.out, k);
            job.done[k].store(true, std::memory_order_release);
        }
    } catch (const platform::ProgramEnd&) {
        job.next.store(job.omegas.size(), std::memory_order_relaxed);
    }
}

}  // namespace

NoiseSweep noiseSweep(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
                      const NoiseSetup& setup, const std::vector<Real>& omegas, int threads) {
    const std::size_t points = omegas.size();
    NoiseSweep out;
    out.hertz.resize(points);
    platform::withFpTraps([&] {
        for (std::size_t k = 0; k < points; ++k) out.hertz[k] = omegas[k] / numeric::twoPi;
    });
    out.output.resize(points);
    out.input.resize(points);
    out.byElement.resize(points);
    // The engine of the transposed system, chosen on a system of the sweep's own, so that
    // the caller's keeps the plan of its forward sweep.
    numeric::SystemStorage chosen;
    numeric::initSystemStorage(chosen);
    // Freed on every way out: a run-time error at a point leaves by an exception.
    struct Release {
        numeric::SystemStorage& s;
        ~Release() { numeric::releaseSystem(s); }
    } release{chosen};
    numeric::SystemStorage* mine = &storage;
    if (setup.solver != numeric::SolverChoice::classic && points > 0 &&
        numeric::allocateSystem(chosen, c.variableCount, 1)) {
        std::vector<numeric::ComplexFrequency> at;
        for (std::size_t k : {points / 2, std::size_t{0}, points / 4, 3 * points / 4, points - 1}) at.push_back({0, omegas[k]});
        numeric::chooseAdjointSolver(chosen, c, ota, at, outputWeights(c, setup).data(), setup.solver);
        mine = &chosen;
    }
    NoiseJob job{c, ota, setup, omegas, out, std::vector<std::atomic<bool>>(points), *mine};
    const double variables = c.variableCount + 1;
    if (threads <= 0) threads = platform::threadsFor(points * variables * variables, 50000, 16);
    if (threads > 1) {
        const platform::HelperWork work{
            [](void* context, int, char*, std::size_t) {
                auto& job = *static_cast<NoiseJob*>(context);
                numeric::SystemStorage own;
                numeric::initSystemStorage(own);
                if (numeric::allocateSystem(own, job.c.variableCount, 1)) {
                    numeric::shareSolver(job.plan, own);
                    takePoints(job, own);
                }
                numeric::releaseSystem(own);
            },
            [](void*) {}, &job};
        platform::runWithHelpers(threads, 0, work);
    }
    NoisePoint p;
    for (std::size_t k = 0; k < points; ++k)
        if (!job.done[k].load(std::memory_order_acquire)) solveNoisePoint(c, ota, *mine, setup, omegas[k], p, out, k);
    for (const Real v : out.output) out.singularPoints += std::isnan(v) ? 1 : 0;
    return out;
}

NoiseSweep noiseSweep(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
                      const NoiseSetup& setup, const response::PointGrid& grid, int threads) {
    std::vector<Real> omegas;
    platform::withFpTraps([&] {
        for (int i = 0; i <= grid.segmentCount; ++i) {
            const Real f = response::pointFrequency(grid, i);
            omegas.push_back(grid.hertz ? f * numeric::twoPi : f);
        }
    });
    return noiseSweep(c, ota, storage, setup, omegas, threads);
}

namespace {

// Gauss–Kronrod 7/15 on [-1, 1]: the Kronrod nodes ±kronrodNode[0..6] and 0, the Gauss
// rule's nodes the odd ones of them (±kronrodNode[1], [3], [5]) and 0.
constexpr Real kronrodNode[8] = {
    0.991455371120812639206854697526329L, 0.949107912342758524526189684047851L,
    0.864864423359769072789712788640926L, 0.741531185599394439863864773280788L,
    0.586087235467691130294144845693013L, 0.405845151377397166906606412076961L,
    0.207784955007898467600689403773245L, 0};
constexpr Real kronrodWeight[8] = {
    0.022935322010529224963732008058970L, 0.063092092629978553290700663189204L,
    0.104790010322250183839876322541518L, 0.140653259715525918745189590510238L,
    0.169004726639267902826583426598550L, 0.190350578064785409913256402421014L,
    0.204432940075298892414161999234649L, 0.209482141084727828012999174891714L};
constexpr Real gaussWeight[4] = {  // at kronrodNode[1], [3], [5], [7]
    0.129484966168869693270611432679082L, 0.279705391489276667901467771423780L,
    0.381830050505118944950369775488975L, 0.417959183673469387755102040816327L};
constexpr int nodesPerStep = 15;
constexpr Real stepTolerance = 1e-13L;
constexpr int deepestHalving = 10;
// Halves beyond the sweep's own steps: at most this many times their count, and a few
// thousand, so that a density whose rounding alone keeps the rules apart (its every step
// would halve to the deepest) costs a bounded multiple of the sweep's integral.
constexpr std::size_t halvesPerStep = 16, halvesBeside = 2048;
// Steps solved together: enough nodes for the threads, few enough that every node's
// shares (one row of elementCount) stay small in memory.
constexpr std::size_t stepsPerBatch = 64;

struct Step {
    Real a, b;  // in ln f (logarithmic axis) or f
    int depth;
};

// The node j of a step (0..14): -x₀ .. -x₆, 0, x₆ .. x₀ scaled onto [a, b].
Real nodeOf(const Step& step, int j) {
    const Real mid = (step.a + step.b) / 2, half = (step.b - step.a) / 2;
    return j < 7 ? mid - half * kronrodNode[j] : j == 7 ? mid : mid + half * kronrodNode[14 - j];
}
Real kronrodAt(int j) { return kronrodWeight[j < 8 ? j : 14 - j]; }
Real gaussAt(int j) {  // 0 at the nodes the Gauss rule leaves out
    const int k = j < 8 ? j : 14 - j;
    return k % 2 == 1 ? gaussWeight[k / 2] : 0;
}

// The Kronrod sum over a step of half-width `half` of the integrand's values g at its 15
// nodes, and its error as QUADPACK's qk15 estimates it from the Gauss sum: the difference
// of the two rules scaled down by how smooth the integrand is over the step
// (resasc·min(1, (200·|K - G|/resasc)^1.5)), and never below the rounding of the sum.
struct Rule {
    Real value = 0, error = 0;
};
Rule kronrodRule(const Real* g, Real half) {
    Real k = 0, gauss = 0, absolute = 0;
    // No input-referred density where there is no gain: no sum (and no comparison of NaN,
    // which the traps would take for a fault).
    for (int j = 0; j < nodesPerStep; ++j)
        if (std::isnan(g[j])) return {g[j], 0};
    for (int j = 0; j < nodesPerStep; ++j) {
        k += kronrodAt(j) * g[j];
        gauss += gaussAt(j) * g[j];
        absolute += kronrodAt(j) * std::fabs(g[j]);
    }
    const Real mean = k / 2;
    Real spread = 0;
    for (int j = 0; j < nodesPerStep; ++j) spread += kronrodAt(j) * std::fabs(g[j] - mean);
    Rule r{k * half, std::fabs((k - gauss) * half)};
    spread *= std::fabs(half);
    if (spread != 0 && r.error != 0) r.error = spread * std::min<Real>(1, std::pow(200 * r.error / spread, 1.5L));
    const Real rounding = 50 * std::numeric_limits<Real>::epsilon() * absolute * std::fabs(half);
    r.error = std::max(r.error, rounding);
    return r;
}

}  // namespace

NoiseIntegral integratedNoise(const circuit::Circuit& c, const circuit::OtaParameters& ota,
                              numeric::SystemStorage& storage, const NoiseSetup& setup,
                              const std::vector<Real>& hertz, bool linear, int threads) {
    NoiseIntegral out;
    out.byElement.assign(static_cast<std::size_t>(c.elementCount) + 1, 0);
    std::vector<Step> pending;
    platform::withFpTraps([&] {
        for (std::size_t i = 0; i + 1 < hertz.size(); ++i)
            pending.push_back(linear ? Step{hertz[i], hertz[i + 1], 0}
                                     : Step{std::log(hertz[i]), std::log(hertz[i + 1]), 0});
    });
    const std::size_t mostSteps = pending.size() * (1 + halvesPerStep) + halvesBeside;
    std::vector<Real> share(out.byElement.size());
    // Halves go to the back: every step is done, each once, in an order fixed by the
    // circuit alone.
    for (std::size_t first = 0, last; first < pending.size(); first = last) {
        last = std::min(pending.size(), first + stepsPerBatch);
        std::vector<Real> omegas, jacobian;
        platform::withFpTraps([&] {
            for (std::size_t i = first; i < last; ++i)
                for (int j = 0; j < nodesPerStep; ++j) {
                    const Real u = nodeOf(pending[i], j), f = linear ? u : std::exp(u);
                    omegas.push_back(f * numeric::twoPi);
                    jacobian.push_back(linear ? 1 : f);
                }
        });
        const NoiseSweep nodes = noiseSweep(c, ota, storage, setup, omegas, threads);
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t at = (i - first) * nodesPerStep;
            const Real half = (pending[i].b - pending[i].a) / 2;
            Real gOut[nodesPerStep], gIn[nodesPerStep];
            bool singular = false;
            for (int j = 0; j < nodesPerStep; ++j) singular = singular || std::isnan(nodes.output[at + j]);
            if (singular) {
                ++out.singularNodes;
                continue;
            }
            Rule rOut, rIn;
            platform::withFpTraps([&] {
                std::fill(share.begin(), share.end(), 0);
                for (int j = 0; j < nodesPerStep; ++j) {
                    gOut[j] = nodes.output[at + j] * jacobian[at + j];
                    gIn[j] = nodes.input[at + j] * jacobian[at + j];
                    const Real k = kronrodAt(j) * jacobian[at + j] * half;
                    for (std::size_t e = 1; e < share.size(); ++e) share[e] += k * nodes.byElement[at + j][e];
                }
                rOut = kronrodRule(gOut, half);
                rIn = kronrodRule(gIn, half);
            });
            const Real kOut = rOut.value, kIn = rIn.value;
            auto settled = [](const Rule& r) { return std::isnan(r.value) || r.error <= stepTolerance * std::fabs(r.value); };
            if (!(settled(rOut) && settled(rIn)) && pending[i].depth < deepestHalving && pending.size() + 2 <= mostSteps) {
                const Step s = pending[i];
                const Real mid = (s.a + s.b) / 2;
                pending.push_back({s.a, mid, s.depth + 1});
                pending.push_back({mid, s.b, s.depth + 1});
                continue;
            }
            if (!(settled(rOut) && settled(rIn))) ++out.unsettledSteps;
            platform::withFpTraps([&] {
                out.output += kOut;
                out.input += kIn;
                for (std::size_t e = 1; e < share.size(); ++e) out.byElement[e] += share[e];
            });
        }
    }
    if (out.singularNodes) {
        const Real nan = std::numeric_limits<Real>::quiet_NaN();
        out.output = out.input = nan;
        std::fill(out.byElement.begin() + 1, out.byElement.end(), nan);
    }
    return out;
}

}  // namespace analysis
