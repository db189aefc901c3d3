#include "platform/helper_threads.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <latch>
#include <vector>

#include "platform/files.hpp"

namespace platform {

namespace {

constexpr std::size_t pageBytes = 4096;
constexpr std::size_t stackBytes = 256 * 1024;  // the guard page included

// Each helper's room: a guard page, its stack, then its own room.  The end of the
// process frees the mapping in one go.
struct HelperRooms {
    char* base = nullptr;
    std::size_t roomBytes = 0;
    int rooms = 0;

    char* room(int k) const { return base + roomBytes * static_cast<std::size_t>(k); }

    bool atLeast(std::size_t bytes, int count) {
        if (bytes == roomBytes && count <= rooms) return true;
        givePages(base, roomBytes * static_cast<std::size_t>(rooms));
        *this = {};
        const std::size_t total = bytes * static_cast<std::size_t>(count);
        if (!(freeMemoryBytes() > total)) return false;
        char* block = static_cast<char*>(takePages(total));
        if (!block) return false;
        for (int k = 0; k < count; ++k)
            if (!guardPages(block + bytes * static_cast<std::size_t>(k), pageBytes)) {
                givePages(block, total);
                return false;
            }
        *this = {block, bytes, count};
        return true;
    }
};

struct Start {
    const HelperWork* work;
    std::latch* go;
    int k;
    char* room;
    std::size_t roomBytes;
    pthread_t id;
};

void* startHelper(void* p) {
    auto* start = static_cast<Start*>(p);
    // The room's pages in one call, while the other helpers are still being made: a
    // first touch per page costs some microseconds, more when helpers fault side by side.
    // Only a gain; where the system has no such call, the pages come on first touch.
#ifdef MADV_POPULATE_WRITE
    madvise(start->room, start->roomBytes, MADV_POPULATE_WRITE);  // (speed only)
#endif
    start->go->wait();
    start->work->helper(start->work->context, start->k, start->room, start->roomBytes);
    return nullptr;
}

}  // namespace

int runWithHelpers(int count, std::size_t roomBytes, const HelperWork& work) {
    static HelperRooms rooms;
    roomBytes = (roomBytes + pageBytes - 1) / pageBytes * pageBytes;
    const bool roomy = count > 1 && rooms.atLeast(stackBytes + roomBytes, count - 1);
    // The helpers start together once all exist: a helper that starts while the next
    // ones are still being made slows their making down more than it gains.  Nothing may
    // throw once a helper waits on the latch: the table of starts is made first.
    std::latch go(1);
    std::vector<Start> starts(static_cast<std::size_t>(std::max(count, 1)));
    int made = 1;
    for (; made < count && roomy; ++made) {
        char* room = rooms.room(made - 1);
        Start& start = starts[made];
        start = {&work, &go, made, room + stackBytes, roomBytes, {}};
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) break;
        const bool created = pthread_attr_setstack(&attributes, room + pageBytes, stackBytes - pageBytes) == 0 &&
                             pthread_create(&start.id, &attributes, startHelper, &start) == 0;
        pthread_attr_destroy(&attributes);
        if (!created) break;
    }
    go.count_down();
    work.caller(work.context);
    for (int k = 1; k < made; ++k) pthread_join(starts[k].id, nullptr);
    return made - 1;
}

int threadsFor(double units, double unitsPerThread, int limit) {
    const double wanted = 1 + units / unitsPerThread;
    const int most = std::clamp(std::min(usableProcessors(), limit), 1, 1 << 16);
    return wanted >= most ? most : static_cast<int>(wanted);
}

}  // namespace platform
