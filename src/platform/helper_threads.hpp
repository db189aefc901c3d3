#pragma once
// Helper threads for work shared among the processors.  Each helper runs on a stack cut,
// with a guard page and a room of its own for its data, from one mapping made before
// any helper exists and kept for the next call: on this kind of machine every mapping
// change stops all threads of the process, and a std::thread maps a stack of its own
// and frees its start on the new thread, whose first free makes it a heap of its own.
#include <cstddef>

namespace platform {

struct HelperWork {
    // Helper k (1..count - 1) with its room of roomBytes, on its own thread.
    void (*helper)(void* context, int k, char* room, std::size_t roomBytes);
    // The calling thread's share, run once every helper has started.
    void (*caller)(void* context);
    void* context;
};

// Runs work.caller on this thread beside up to count - 1 helpers, and returns once all
// are done.  Helpers the system refuses (no room for their stacks, no thread) are left
// out: the work must be such that the caller's share can finish it alone.  Returns the
// number of helpers that ran.
int runWithHelpers(int count, std::size_t roomBytes, const HelperWork& work);

// How many threads a piece of work is worth: one per share of at least unitsPerThread,
// at most the usable processors and at most the limit given.
int threadsFor(double units, double unitsPerThread, int limit);

}  // namespace platform
