#include "graph/sweep.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <latch>
#include <pthread.h>
#include <vector>

#include "graph/curve_store.hpp"
#include "graph/graph_screen.hpp"
#include "numeric/system_storage.hpp"
#include "platform/files.hpp"
#include "platform/program_end.hpp"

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

constexpr std::size_t pageBytes = 4096;
constexpr std::size_t stackBytes = 256 * 1024;  // the guard page included

// Each helper's room: a guard page, its stack, then its system.  One mapping for all,
// made before any helper exists and kept for the next sweep: mapping memory, or giving
// it back, makes every thread of the process wait, and the end of the process frees it
// in one go anyway.
struct HelperRooms {
    char* base = nullptr;
    std::size_t roomBytes = 0;
    int rooms = 0;

    char* room(int k) const { return base + roomBytes * static_cast<std::size_t>(k); }

    bool atLeast(std::size_t bytes, int count) {
        if (bytes == roomBytes && count <= rooms) return true;
        platform::givePages(base, roomBytes * static_cast<std::size_t>(rooms));
        *this = {};
        const std::size_t total = bytes * static_cast<std::size_t>(count);
        if (!(platform::freeMemoryBytes() > total)) return false;
        char* block = static_cast<char*>(platform::takePages(total));
        if (!block) return false;
        for (int k = 0; k < count; ++k)
            if (!platform::guardPages(block + bytes * static_cast<std::size_t>(k), pageBytes)) {
                platform::givePages(block, total);
                return false;
            }
        *this = {block, bytes, count};
        return true;
    }
};

}  // namespace

void computeSweep(Workspace& ws) {
    const int last = ws.settings.segmentCount;
    allocateCurveBlocks(ws.store, last, ws.circuit.variableCount);
    const int threads = std::clamp(platform::usableProcessors(), 1, std::min(16, (last + 1) / 16 + 1));
    std::atomic<int> next{0};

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
    const std::size_t systemRoom =
        (numeric::systemBytes(ws.circuit.variableCount, 1) + pageBytes - 1) / pageBytes * pageBytes;
    static HelperRooms rooms;
    const bool roomy = threads > 1 && rooms.atLeast(stackBytes + systemRoom, threads - 1);
    auto helper = [&](int t) {
        Piece piece{rooms.room(t - 1) + stackBytes, systemRoom};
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
    };

    // The helpers start together once all exist: a helper that starts while the next
    // ones are still being made slows their making down more than it gains.  They are
    // POSIX threads on stacks of their rooms with their start in this frame: a
    // std::thread maps a stack of its own, and frees its start on the new thread, whose
    // first free makes it a heap of its own, again by mapping memory.  Nothing may throw
    // once a helper waits on the latch: the table of starts is made first.
    std::latch go(1);
    struct Start {
        decltype(helper)* work;
        std::latch* go;
        int t;
        pthread_t id;
    };
    std::vector<Start> starts(static_cast<std::size_t>(threads));
    int made = 1;
    for (; made < threads && roomy; ++made) {
        Start& start = starts[made];
        start = {&helper, &go, made, {}};
        auto run = [](void* p) -> void* {
            auto* start = static_cast<Start*>(p);
            start->go->wait();
            (*start->work)(start->t);
            return nullptr;
        };
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) break;
        const bool created =
            pthread_attr_setstack(&attributes, rooms.room(made - 1) + pageBytes, stackBytes - pageBytes) == 0 &&
            pthread_create(&start.id, &attributes, run, &start) == 0;
        pthread_attr_destroy(&attributes);
        if (!created) break;
    }
    go.count_down();
    share(ws);
    for (int t = 1; t < made; ++t) pthread_join(starts[t].id, nullptr);

    for (int i = 0; i <= last; ++i)
        if (!ws.store.pointComputed[i]) solvePoint(ws, i);
}

}  // namespace graph
