#include "analysis/noise.hpp"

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
            case Kind::C: case Kind::L: case Kind::I: case Kind::O: case Kind::Y: case Kind::G: case Kind::N:
            case Kind::Q: case Kind::M: case Kind::T: case Kind::X: case Kind::V: case Kind::F: case Kind::H:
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
            Real p = source.line ? lineNoise(c, y, source, s)
                                 : source.density * squaredSize(numeric::currentTransfer(c, y, source.p1, source.p2));
            if (source.weight != 1) p *= source.weight * source.weight;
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
    numeric::releaseSystem(chosen);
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

Real integratedNoisePower(const std::vector<Real>& hertz, const std::vector<Real>& density, bool linear) {
    return platform::withFpTraps([&] {
        Real sum = 0;
        for (std::size_t i = 0; i + 1 < hertz.size(); ++i) {
            const Real f0 = hertz[i], f1 = hertz[i + 1], s0 = density[i], s1 = density[i + 1];
            if (linear || !(s0 > 0 && s1 > 0 && f0 > 0)) {
                sum += (f1 - f0) * (s0 + s1) / 2;
                continue;
            }
            // S = s0·(f/f0)^a: ∫ from f0 to f1 is s0·f0·(r^(a+1) - 1)/(a + 1), r = f1/f0,
            // written as s0·f0·ln r·expm1(u)/u with u = (a + 1)·ln r, which holds at a = -1.
            const Real lnR = std::log(f1 / f0);
            const Real u = std::log(s1 / s0) + lnR;
            const Real factor = std::fabs(u) < 1e-9L ? 1 + u / 2 : std::expm1(u) / u;
            sum += s0 * f0 * lnR * factor;
        }
        return sum;
    });
}

}  // namespace analysis
