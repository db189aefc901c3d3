#pragma once
// Long work's progress and its stop, through one interface: the work counts its steps
// from any thread and learns when to stop; the thread that started it shows the count
// (on the screen, or on standard error when that is a terminal) and looks for Esc and
// Ctrl-C between its own steps, at most twenty times a second.
#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

// Thrown on the starting thread when the work is to stop; the command that started it
// leaves the program's state as it was.
struct WorkStopped {};

struct ProgressView {
    // Shows the count; true when the work is to stop (Esc or Ctrl-C since the last call).
    bool (*update)(long done, long total, void* context);
    void* context;
};

// While it lives, the work started on this thread (and its helpers') is watched by view.
class WatchedWork {
public:
    WatchedWork(long total, const ProgressView& view);
    ~WatchedWork();
    WatchedWork(const WatchedWork&) = delete;
    WatchedWork& operator=(const WatchedWork&) = delete;
    bool stopped() const { return stop.load(std::memory_order_relaxed); }

private:
    friend bool advanceWork(long);
    friend void throwIfStopped();
    std::atomic<long> done{0};
    long total;
    std::atomic<bool> stop{false};
    ProgressView view;
    std::thread::id owner;
    std::chrono::steady_clock::time_point lastShown;
    WatchedWork* outer;
};

// Called by the work, on any thread: steps more are done (0: none, only a look, which
// a long step makes now and then so that a stop is not kept waiting).  False once the
// work is to stop; with no work watched, always true.
bool advanceWork(long steps = 1);
// On the starting thread (elsewhere nothing): throws WorkStopped when the work is to stop.
void throwIfStopped();

}  // namespace platform
