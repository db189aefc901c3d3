/*
 * Keeps the works in progress as a chain behind one atomic pointer: a constructor puts its work on
 * top and the destructor puts the outer one back, so lifetimes must nest. Steps are counted from
 * any thread, but after construction only the owner thread calls the view, whose true answer sets
 * the stop flag.
 */
#include "platform/progress.hpp"

namespace platform {

namespace {

std::atomic<WatchedWork*> watched{nullptr};
constexpr auto showEvery = std::chrono::milliseconds(50);

}  // namespace

WatchedWork::WatchedWork(long total_, const ProgressView& view_)
    : total(total_), view(view_), owner(std::this_thread::get_id()),
      lastShown(std::chrono::steady_clock::now() - showEvery), outer(watched.load()) {
    watched.store(this);
    if (view.update(0, total, view.context)) stop.store(true);
}

WatchedWork::~WatchedWork() { watched.store(outer); }

bool advanceWork(long steps) {
    WatchedWork* w = watched.load(std::memory_order_acquire);
    if (!w) return true;
    // A step of 0 only looks: no shared counter is touched at every point of a run.
    const long done = steps ? w->done.fetch_add(steps, std::memory_order_relaxed) + steps
                            : w->done.load(std::memory_order_relaxed);
    // The owner test comes first because lastShown is not atomic: other threads must never reach
    // it.
    if (std::this_thread::get_id() == w->owner && !w->stopped()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - w->lastShown >= showEvery) {
            w->lastShown = now;
            if (w->view.update(done, w->total, w->view.context)) w->stop.store(true);
        }
    }
    return !w->stopped();
}

void throwIfStopped() {
    WatchedWork* w = watched.load();
    if (w && w->stopped() && std::this_thread::get_id() == w->owner) throw WorkStopped{};
}

}  // namespace platform
