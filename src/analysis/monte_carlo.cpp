#include "analysis/monte_carlo.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "circuit/catalogue.hpp"
#include "numeric/engine.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"
#include "platform/cp437.hpp"
#include "platform/helper_threads.hpp"
#include "platform/program_end.hpp"
#include "platform/progress.hpp"
#include "response/solve_at.hpp"
#include "shell/number_parse.hpp"
#include "platform/messages.hpp"

namespace analysis {

std::optional<Tolerances> parseTolerances(std::string_view text, const circuit::Circuit& c, std::string& problem) {
    Tolerances t;
    while (!text.empty()) {
        std::size_t comma = std::min(text.find(','), text.size());
        std::string_view part = text.substr(0, comma);
        text.remove_prefix(std::min(comma + 1, text.size()));
        std::size_t eq = part.find('=');
        std::string name(part.substr(0, eq == std::string_view::npos ? 0 : eq));
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        std::optional<Real> percent;
        if (eq != std::string_view::npos) percent = shell::parseReal(std::string(part.substr(eq + 1)));
        auto refuse = [&](std::string_view why) {
            problem = std::string(why) + ": " + std::string(part);
            return std::nullopt;
        };
        if (name.empty() || !percent || *percent < 0 || !std::isfinite(*percent))
            return refuse(_("tolerância inválida"));
        // At 100 % a value drawn at the edge is 0, beyond it the sign turns: no circuit
        // meant.
        if (*percent >= 100) return refuse(_("tolerância de 100 % ou mais"));
        std::optional<circuit::Kind> kind;
        if (name.size() == 1) kind = circuit::kindOfLetter(name[0]);
        // A name that nothing in the circuit answers to is a typo, not "no spread".
        bool found = false;
        for (int e = 1; e <= c.elementCount && !found; ++e)
            found = kind ? c.elements[e].kind == *kind : c.elements[e].name == name;
        if (!found) return refuse(kind ? _("nenhum elemento deste tipo no circuito") : _("nenhum elemento com este nome"));
        if (kind) t.byKind[static_cast<int>(*kind)] = *percent;
        else t.byElement.emplace_back(name, *percent);
    }
    return t;
}

std::optional<std::uint64_t> parseSeed(std::string_view text) {
    std::size_t i = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    if (i == text.size() || text.size() > 11) return std::nullopt;
    long long v = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
        v = v * 10 + (text[k] - '0');
    }
    if (text[0] == '-') v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
}

Real toleranceOf(const Tolerances& t, const circuit::ElementRecord& e) {
    // Searched backwards so that the last entry wins when a name is given twice.
    for (auto it = t.byElement.rbegin(); it != t.byElement.rend(); ++it)
        if (it->first == e.name) return it->second;
    return t.byKind[static_cast<int>(e.kind)];
}

namespace {

constexpr Real nan = std::numeric_limits<Real>::quiet_NaN();

// Each run's values: factor 1 + t·u with u uniform in [-1, 1], or 1 + (t/3)·z with z
// standard normal within ±3, drawn value by value in the element table's order.
void drawRun(const circuit::Circuit& nominal, circuit::Circuit& run, const Tolerances& t, int r) {
    std::mt19937_64 random(t.seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(r));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int e = 1; e <= nominal.elementCount; ++e) {
        const circuit::ElementRecord& n = nominal.elements[e];
        const Real tolerance = toleranceOf(t, n) / 100;
        for (int p = 1; p <= circuit::entryOf(n.kind).parameterCount; ++p) {
            Real factor = 1;
            if (tolerance > 0 && t.gaussian) {
                // Cut at 3σ, as parts sorted within their tolerance are: below 100 % no
                // value ever reaches 0 or turns its sign.
                double z;
                do z = normal(random);
                while (std::fabs(z) > 3);
                factor = 1 + tolerance / 3 * z;
            } else if (tolerance > 0) {
                factor = 1 + tolerance * uniform(random);
            }
            run.elements[e].value[p] = n.value[p] * factor;
        }
    }
}

struct Job {
    const circuit::Circuit& nominal;
    const circuit::OtaParameters& ota;
    const std::vector<Real>& omegas;
    int variable;
    const Tolerances& t;
    std::vector<Real>& db;  // [run][point]
    const numeric::SystemStorage& engine;  // the nominal circuit's engine, shared by every run
    std::atomic<int> next{0};
    std::atomic<int> faulted{-1};  // the lowest run that ended in an arithmetic fault
};

void solveRun(Job& job, circuit::Circuit& run, numeric::SystemStorage& storage, int r) {
    const std::size_t points = job.omegas.size();
    drawRun(job.nominal, run, job.t, r);
    for (std::size_t k = 0; k < points; ++k) {
        if (!platform::advanceWork(0)) return;  // stopped: this run is thrown away with the rest
        Real& out = job.db[static_cast<std::size_t>(r) * points + k];
        platform::withFpTraps([&] {
            if (!response::solveAt(run, job.ota, storage, {0, job.omegas[k]}, true)) return;
            numeric::Complex v = numeric::solutionValue(storage, job.variable);
            Real m = v.re * v.re + v.im * v.im;
            out = m > 0 ? 10 * std::log10(m) : -std::numeric_limits<Real>::infinity();
        });
    }
}

// Takes run after run until none is left, into a circuit and a system of its own.  A
// fault stops every thread; the caller meets it again afterwards, alone.
void take(Job& job, const circuit::Circuit& nominal) {
    auto owned = std::make_unique<circuit::Circuit>(nominal);
    circuit::Circuit& run = *owned;
    numeric::SystemStorage storage;
    numeric::initSystemStorage(storage);
    if (numeric::allocateSystem(storage, nominal.variableCount, 1)) {
        numeric::shareSolver(job.engine, storage);
        int r = -1;
        try {
            while ((r = job.next.fetch_add(1, std::memory_order_relaxed)) < job.t.runs) {
                solveRun(job, run, storage, r);
                if (!platform::advanceWork()) break;  // stopped: the others stop at their next run too
            }
        } catch (const platform::ProgramEnd&) {
            for (int seen = job.faulted.load(); (seen < 0 || r < seen) && !job.faulted.compare_exchange_weak(seen, r);) {
            }
            job.next.store(job.t.runs, std::memory_order_relaxed);
        }
    }
    numeric::releaseSystem(storage);
}

// The value at fraction q of the sorted runs, between the two nearest order statistics.
Real quantile(const std::vector<Real>& sorted, Real q) {
    // Needs a non-empty vector. For 100 values and q = 0.05 the place is 4.95, so the result lies
    // 95 % of the way from sorted[4] to sorted[5].
    const Real place = q * (sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(place);
    if (below + 1 >= sorted.size()) return sorted.back();
    return sorted[below] + (place - below) * (sorted[below + 1] - sorted[below]);
}

}  // namespace

Spread monteCarlo(const circuit::Circuit& nominal, const circuit::OtaParameters& ota, const std::vector<Real>& omegas,
                  int node, const Tolerances& tolerances, int threads, numeric::SolverChoice solver) {
    const std::size_t points = omegas.size();
    Spread out;
    out.runs = std::max(tolerances.runs, 0);
    std::vector<Real> db(static_cast<std::size_t>(out.runs) * points, nan);
    // The engine chosen for the nominal circuit at the sweep's middle, ends and quarters;
    // a run's values move its pivots a little, and a point whose pivot has grown goes to
    // the classic elimination there.
    numeric::SystemStorage engine;
    numeric::initSystemStorage(engine);
    struct Release {
        numeric::SystemStorage& s;
        ~Release() { numeric::releaseSystem(s); }
    } release{engine};
    if (!omegas.empty() && numeric::allocateSystem(engine, nominal.variableCount, 1)) {
        std::vector<numeric::ComplexFrequency> at;
        const std::size_t last = points - 1;
        for (std::size_t k : {last / 2, std::size_t{0}, last / 4, 3 * last / 4, last}) at.push_back({0, omegas[k]});
        numeric::chooseSolver(engine, nominal, ota, at, solver);
    }
    Job job{nominal, ota, omegas, circuit::variableOfNode(nominal, node), tolerances, db, engine};
    if (job.variable != circuit::noVariable && out.runs > 0) {
        const double variables = nominal.variableCount + 1;
        if (threads <= 0) threads = platform::threadsFor(out.runs * points * variables * variables, 50000, 16);
        const platform::HelperWork work{
            [](void* context, int, char*, std::size_t) {
                auto& job = *static_cast<Job*>(context);
                take(job, job.nominal);
            },
            [](void* context) {
                auto& job = *static_cast<Job*>(context);
                take(job, job.nominal);
            },
            &job};
        platform::runWithHelpers(threads, 0, work);
        platform::throwIfStopped();
        if (const int r = job.faulted.load(); r >= 0) {
            // Solved again on this thread, the fault ends the program as a sweep's does.
            auto run = std::make_unique<circuit::Circuit>(nominal);
            numeric::SystemStorage storage;
            numeric::initSystemStorage(storage);
            if (numeric::allocateSystem(storage, nominal.variableCount, 1)) {
                numeric::shareSolver(engine, storage);
                solveRun(job, *run, storage, r);
            }
            numeric::releaseSystem(storage);
        }
    }
    out.minDb.assign(points, nan);
    out.maxDb = out.p05Db = out.p95Db = out.minDb;
    std::vector<Real> column;
    for (std::size_t k = 0; k < points; ++k) {
        column.clear();
        for (int r = 0; r < out.runs; ++r)
            if (Real v = db[static_cast<std::size_t>(r) * points + k]; !std::isnan(v)) column.push_back(v);
        if (column.empty()) continue;
        std::sort(column.begin(), column.end());
        out.minDb[k] = column.front();
        out.maxDb[k] = column.back();
        out.p05Db[k] = quantile(column, 0.05L);
        out.p95Db[k] = quantile(column, 0.95L);
    }
    return out;
}

}  // namespace analysis
