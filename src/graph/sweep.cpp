#include "graph/sweep.hpp"

#include <atomic>
#include <cstdint>

#include "graph/curve_store.hpp"
#include "graph/graph_screen.hpp"
#include "numeric/system_storage.hpp"
#include "platform/helpers.hpp"
#include "platform/program_end.hpp"
#include "shell/runtime_report.hpp"

// The points are independent, so each thread takes the next unsolved one, with a
// system of its own, and solves them by the graph's own code.  A helper stops at its
// first point that fails, and a helper the system refuses (no room for its stack or its
// system) does nothing; then the calling thread goes through the sweep in order and
// solves what is left, so the first failing point, in sweep order, ends the run as it
// would end a pass.

namespace graph {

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

}  // namespace

// Building and solving a point costs some 20 ns per entry of its system here (a 5-node
// circuit about 1 µs); a helper is worth its start (its thread, the first touch of its
// system's pages) from about 1 ms of work on: a 641-point sweep of a few nodes runs on
// this thread alone, one of 100 variables on every processor.
constexpr double entriesPerHelper = 50000;

void computeSweep(Workspace& ws, int threads) {
    const int last = ws.settings.segmentCount;
    allocateCurveBlocks(ws.store, last, ws.circuit.variableCount);
    if (slopesWanted(ws.settings) && !allocateSlopeBlocks(ws.store)) shell::runtimeError(platform::codeHeapOverflow);
    const double variables = ws.circuit.variableCount + 1, solves = slopesKept(ws) ? 2 : 1;
    if (threads <= 0) threads = platform::threadsFor((last + 1) * variables * variables * solves, entriesPerHelper, 16);
    std::atomic<int> next{0};

    // Each thread takes the next unsolved point; the first failure hands the rest over
    // to the ordered pass below.  Nothing escapes: the caller's share runs beside helpers.
    auto share = [&](Workspace& own) {
        try {
            for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) <= last;)
                if (!trySolvePoint(own, i)) {
                    next.store(last + 1, std::memory_order_relaxed);  // the ordered pass takes over
                    return;
                }
        } catch (const platform::ProgramEnd&) {
            next.store(last + 1, std::memory_order_relaxed);  // the ordered pass meets the fault again
        }
    };
    using Share = decltype(share);
    struct Shared {
        Workspace& ws;
        Share& take;
    } shared{ws, share};
    const platform::HelperWork work{
        [](void* context, int, char* room, std::size_t roomBytes) {
            auto& [ws, take] = *static_cast<Shared*>(context);
            Piece piece{room, roomBytes};
            numeric::SystemStorage storage;
            numeric::initSystemStorage(storage);
            storage.heap = pieceHeap(piece);
            numeric::ComplexFrequency frequency;
            if (numeric::allocateSystem(storage, ws.circuit.variableCount, 1)) {
                Workspace own{ws.circuit, storage, ws.ota, ws.sweep, ws.settings, ws.reference, ws.store,
                              ws.plot, ws.layout, ws.netlist, frequency, ws.cursor};
                take(own);
            }
            numeric::releaseSystem(storage);
        },
        [](void* context) {
            auto& [ws, take] = *static_cast<Shared*>(context);
            take(ws);
        },
        &shared};
    platform::runWithHelpers(threads, numeric::systemBytes(ws.circuit.variableCount, 1), work);

    for (int i = 0; i <= last; ++i)
        if (!pointReady(ws, i)) solvePoint(ws, i);
}

}  // namespace graph
