#include "response/sweep.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "response/curve_store.hpp"
#include "numeric/sparse_engine.hpp"
#include "numeric/system_storage.hpp"
#include "platform/files.hpp"
#include "platform/helper_threads.hpp"
#include "platform/program_end.hpp"
#include "platform/progress.hpp"
#include "shell/runtime_report.hpp"

// The points are independent, so each thread takes the next unsolved one, with a
// system of its own, and solves them as a pass on one thread would.  A helper stops at its
// first point that fails, and a helper the system refuses (no room for its stack or its
// system) does nothing; then the calling thread goes through the sweep in order and
// solves what is left, so the first failing point, in sweep order, ends the run as it
// would end a pass.

namespace response {

namespace {

// A helper's whole system cut from one piece of pages: the helpers make their systems
// side by side, and heaps grown block by block would have them queue on the address
// space's lock at every block.
struct Piece {
    char* base = nullptr;
    std::size_t size = 0, used = 0;
};

numeric::BlockHeap pieceHeap(Piece& piece) {
    return {[](void* p) -> std::uint64_t {
                auto* piece = static_cast<Piece*>(p);
                return piece->size - piece->used + 1;  // the last block fits exactly
            },
            [](std::size_t bytes, void* p) -> void* {
                auto* piece = static_cast<Piece*>(p);
                const std::size_t rounded = (bytes + 15) / 16 * 16;
                if (rounded > piece->size - piece->used) return nullptr;
                void* block = piece->base + piece->used;
                piece->used += rounded;
                return block;
            },
            [](void*, void*) {},  // the piece goes back whole
            &piece};
}

// Building and solving a point costs the classic elimination some 20 ns per entry of its
// system here (a 5-node circuit about 1 µs), the sparse engine what its estimate says
// (engine.hpp); a helper is worth its start from about 1 ms of work on, and more where
// its system is large: its thread and the first touch of its system's pages, some 1 ns a
// byte here (the kernel's page faults: 41 ms of system time for the 32 MB system of a
// 1001-variable deck, where the sparse engine's point takes 250 µs).  So a 641-point
// sweep of a few nodes runs on this thread alone, one of 100 variables on every
// processor, the 1000-section ladder on a few.
constexpr double nsPerEntry = 20, nsPerHelper = 1e6, nsPerSystemByte = 1;

int threadsForPoints(const Sweep& sweep, int points) {
    const int n = sweep.circuit.variableCount;
    const double variables = n + 1, solves = slopesKept(sweep) ? 2 : 1;
    const numeric::SparsePlan* plan = sweep.storage.sparsePlan.get();
    const double pointNs = plan ? numeric::sparseNsPerVariable * n + numeric::sparseNsPerProduct * static_cast<double>(plan->products)
                                : nsPerEntry * variables * variables;
    const double helperNs = nsPerHelper + nsPerSystemByte * static_cast<double>(numeric::systemBytes(n, 1));
    return platform::threadsFor(points * pointNs * solves, helperNs, 16);
}

// help(own) on threads - 1 helpers, each with a sweep of its own whose system is cut
// from its room, beside mine() on this thread.  Neither may throw.
template <class Help, class Mine>
void shareOut(Sweep& sweep, int threads, Help& help, Mine& mine) {
    struct Shared {
        Sweep& sweep;
        Help& help;
        Mine& mine;
    } shared{sweep, help, mine};
    const platform::HelperWork work{
        [](void* context, int, char* room, std::size_t roomBytes) {
            auto& s = *static_cast<Shared*>(context);
            Piece piece{room, roomBytes};
            numeric::SystemStorage storage;
            numeric::initSystemStorage(storage);
            storage.heap = pieceHeap(piece);
            numeric::ComplexFrequency frequency;
            if (numeric::allocateSystem(storage, s.sweep.circuit.variableCount, 1)) {
                numeric::shareSolver(s.sweep.storage, storage);
                Sweep own{s.sweep.circuit, s.sweep.ota, storage, s.sweep.store, s.sweep.grid, s.sweep.slopesWanted, frequency,
                          s.sweep.solver};
                s.help(own);
            }
            numeric::releaseSystem(storage);
        },
        [](void* context) { static_cast<Shared*>(context)->mine(); }, &shared};
    platform::runWithHelpers(threads, numeric::systemBytes(sweep.circuit.variableCount, 1), work);
}

}  // namespace

void computeSweep(Sweep& sweep, int threads, const std::vector<int>& kept) {
    const int last = sweep.grid.segmentCount;
    if (allocateCurveStore(sweep.store, last, sweep.circuit.variableCount, kept) != last ||
        (sweep.slopesWanted && !allocateSlopeBlocks(sweep.store)))
        shell::runtimeError(platform::codeHeapOverflow);
    chooseSweepSolver(sweep);
    if (threads <= 0) threads = threadsForPoints(sweep, last + 1);
    std::atomic<int> next{0};

    // Each thread takes the next unsolved point; the first failure hands the rest over
    // to the ordered pass below.  The floating-point status is asked once for all of a
    // thread's points rather than guarded at each (its switches cost a small circuit's
    // point a third of its time): where a flag was raised, nothing of the sweep is kept
    // and the ordered pass solves every point again under the traps, so that the first
    // fault in sweep order ends the run as it always has.
    std::atomic<bool> raised{false};
    auto share = [&](Sweep& own) {
        try {
            const bool faulted = platform::faultsQuietly([&] {
                for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) <= last;) {
                    if (!trySolvePoint(own, i)) {
                        next.store(last + 1, std::memory_order_relaxed);  // the ordered pass takes over
                        return;
                    }
                    platform::advanceWork();
                }
            });
            if (faulted) {
                raised.store(true, std::memory_order_relaxed);
                next.store(last + 1, std::memory_order_relaxed);
            }
        } catch (const platform::ProgramEnd&) {
            next.store(last + 1, std::memory_order_relaxed);  // the ordered pass meets the fault again
        }
    };
    auto mine = [&] { share(sweep); };
    shareOut(sweep, threads, share, mine);
    if (raised.load())
        for (int i = 0; i <= last; ++i) sweep.store.pointComputed[i] = sweep.store.slopeComputed[i] = false;

    for (int i = 0; i <= last; ++i)
        if (!pointReady(sweep, i)) solvePoint(sweep, i);
}

namespace {

// The helpers' answers for a pass, point after point, kept for the next pass: its pages,
// once touched, stay.
std::vector<numeric::Complex> ahead;

enum PointState : int { unclaimed, claimed, solvedAhead, failedAhead };

constexpr std::uint64_t spareBytes = 64u << 20;

}  // namespace

void passInOrder(Sweep& sweep, int step, const std::function<bool(int)>& drawn, int threads) {
    const int last = sweep.grid.segmentCount;
    int count = 0;  // the points of the pass still to solve
    for (int i = 0; i <= last; i += step) count += pointReady(sweep, i) ? 0 : 1;
    if (count > 0) chooseSweepSolver(sweep);
    if (threads <= 0) threads = threadsForPoints(sweep, count);
    // A point's slot: its values, then its slopes when they are kept.
    const bool withSlopes = slopesKept(sweep);
    const std::size_t values = static_cast<std::size_t>(sweep.store.blockValues) + 1, slot = values * (withSlopes ? 2 : 1);
    // Helping is only worth taking memory that is plentiful: a pass must never run the
    // rest of the program short (the frame's presentation, the next command).
    std::vector<int> needed;
    std::unique_ptr<std::atomic<int>[]> state;
    if (threads > 1) {
        const std::size_t bytes = slot * count * sizeof(numeric::Complex) + count * (sizeof(int) + sizeof(std::atomic<int>));
        if (!(platform::freeMemoryBytes() > bytes + spareBytes)) threads = 1;
    }
    if (threads > 1) {
        try {
            if (ahead.size() < slot * count) ahead.resize(slot * count);
            needed.reserve(count);
            state.reset(new std::atomic<int>[count]());
        } catch (const std::bad_alloc&) {
            threads = 1;
        }
    }
    if (threads <= 1) {
        for (int i = 0; i <= last; i += step) {
            if (!pointReady(sweep, i)) solvePoint(sweep, i);
            if (!drawn(i)) break;
        }
        return;
    }
    for (int i = 0; i <= last; i += step)
        if (!pointReady(sweep, i)) needed.push_back(i);

    // Helpers claim the next unclaimed point and solve it into its slot; the drawing
    // takes the points in order, solving itself a point nobody has claimed yet and
    // waiting for one being solved.  A point that fails ahead is solved again here, so
    // that its report comes in sweep order and from this thread.
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    auto help = [&](Sweep& own) {
        for (int k; !stop.load(std::memory_order_relaxed) && (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            int expected = unclaimed;
            if (!state[k].compare_exchange_strong(expected, claimed, std::memory_order_acq_rel)) continue;
            bool solved = false;
            try {
                numeric::Complex* block = ahead.data() + slot * k;
                solved = solvePointInto(own, needed[k], block, withSlopes ? block + values : nullptr);
            } catch (const platform::ProgramEnd&) {
            }
            state[k].store(solved ? solvedAhead : failedAhead, std::memory_order_release);
            state[k].notify_one();
            if (!solved) return;
        }
    };
    std::exception_ptr thrown;
    auto mine = [&] {
        try {
            int k = 0;
            for (int i = 0; i <= last; i += step) {
                if (k < count && needed[k] == i) {
                    int got = unclaimed;
                    if (state[k].compare_exchange_strong(got, claimed, std::memory_order_acq_rel)) {
                        if (!trySolvePoint(sweep, i)) {
                            stop.store(true, std::memory_order_relaxed);
                            solvePoint(sweep, i);  // singular: the error stop
                        }
                    } else {
                        while ((got = state[k].load(std::memory_order_acquire)) == claimed)
                            state[k].wait(claimed, std::memory_order_acquire);
                        if (got == solvedAhead) {
                            const numeric::Complex* from = ahead.data() + slot * k;
                            CurveStore& store = sweep.store;
                            for (int v = 1; v <= store.blockValues; ++v) {
                                blockValue(store.curveStore[i], v) = blockValue(from, v);
                                if (withSlopes) blockValue(store.slopeStore[i], v) = blockValue(from + values, v);
                            }
                            store.pointComputed[i] = true;
                            store.slopeComputed[i] = withSlopes;
                        } else {
                            stop.store(true, std::memory_order_relaxed);
                            solvePoint(sweep, i);  // the same failure, reported here
                        }
                    }
                    ++k;
                }
                if (!drawn(i)) break;
            }
        } catch (...) {
            thrown = std::current_exception();
        }
        stop.store(true, std::memory_order_relaxed);
    };
    shareOut(sweep, threads, help, mine);
    if (thrown) std::rethrow_exception(thrown);
}

}  // namespace response
