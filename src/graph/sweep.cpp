#include "graph/sweep.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <latch>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "graph/curve_store.hpp"
#include "graph/graph_screen.hpp"
#include "numeric/system_storage.hpp"
#include "platform/files.hpp"
#include "platform/program_end.hpp"

// The points are independent, so each thread takes the next few unsolved ones, with a
// system of its own, and solves them by the graph's own code.  A helper stops at its
// first point that fails, and a helper the system refuses (no room for its stack or its
// system) does nothing; then the calling thread goes through the sweep in order and
// solves what is left, so the first failing point, in sweep order, ends the run as it
// would end a pass.

namespace graph {

namespace {

// The helpers' systems come out of one reading of free memory, counted down system by
// system, rather than a reading of the system's figures before every row.
struct Budget {
    std::mutex lock;
    std::uint64_t left;

    bool take(std::uint64_t bytes) {
        std::lock_guard<std::mutex> hold(lock);
        if (!(left > bytes)) return false;
        left -= bytes;
        return true;
    }
};

// A helper's whole system cut from one piece of pages: the helpers make their systems
// side by side, and a heap grown block by block would have them queue on the address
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

constexpr int chunk = 4;  // points taken at a time: neighbours, whose shapes agree

}  // namespace

void computeSweep(Workspace& ws) {
    const int last = ws.settings.segmentCount;
    allocateCurveBlocks(ws.store, last, ws.circuit.variableCount);
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                   std::min(16, (last + 1) / 16 + 1));
    Budget budget{{}, platform::freeMemoryBytes()};
    std::atomic<int> next{0};

    auto share = [&](Workspace& own) {
        try {
            for (;;) {
                const int from = next.fetch_add(chunk, std::memory_order_relaxed);
                if (from > last) return;
                for (int i = from; i < from + chunk && i <= last; ++i)
                    if (!trySolvePoint(own, i)) {
                        next.store(last + 1, std::memory_order_relaxed);  // the ordered pass takes over
                        return;
                    }
            }
        } catch (const platform::ProgramEnd&) {
            next.store(last + 1, std::memory_order_relaxed);  // the ordered pass meets the fault again
        }
    };
    // A helper's pages go back once every helper is through: given back while the others
    // run, they would interrupt every processor that runs one.
    const std::size_t bytes = numeric::systemBytes(ws.circuit.variableCount, 1);
    std::vector<Piece> pieces(static_cast<std::size_t>(threads));
    auto helper = [&](int t) {
        if (!budget.take(bytes)) return;
        Piece& piece = pieces[t];
        piece = {static_cast<char*>(platform::takePages(bytes)), bytes};
        if (piece.base) {
            numeric::SystemStorage storage;
            numeric::initSystemStorage(storage);
            storage.heap = pieceHeap(piece);
            numeric::ComplexFrequency frequency;
            if (numeric::allocateSystem(storage, ws.circuit.variableCount, 1)) {
                Workspace own{ws.circuit, storage, ws.ota, ws.sweep, ws.settings, ws.reference, ws.store,
                              ws.plot, ws.layout, ws.netlist, frequency, ws.cursor};
                share(own);
            }
            numeric::releaseSystem(storage);
        }
    };

    // The helpers start together once all exist: a helper that starts while the next
    // ones are still being made slows their making down more than it gains.
    // Once one helper waits on the latch nothing may throw past it: the table of helpers
    // is made first, and a helper refused its stack or its state is not made.
    std::latch go(1);
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back([&, t] {
                go.wait();
                helper(t);
            });
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    go.count_down();
    share(ws);
    for (auto& h : helpers) h.join();
    for (const Piece& piece : pieces) platform::givePages(piece.base, piece.size);

    for (int i = 0; i <= last; ++i)
        if (!ws.store.pointComputed[i]) solvePoint(ws, i);
}

}  // namespace graph
