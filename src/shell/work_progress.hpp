#pragma once
// Long work as the user sees it: "Calculando..." and the count as it goes, on the screen
// (Esc and Ctrl-C stop it) or, for a scripted run, on standard error when that is a
// terminal.  Each lives as long as the work and watches it (platform/progress.hpp).
#include <chrono>
#include <string>
#include <string_view>

#include "platform/progress.hpp"

namespace shell {

// Writes "Calculando..." on a line of its own and the count after it.  At the end the
// line is "Calculando..." again when kept, else cleared, the cursor at its start, so
// that what follows stands where it would have stood without it.  total 0: the steps
// are counted without a total, as solutions of the circuit.
class ProgressOnScreen {
public:
    ProgressOnScreen(long total, std::string_view unit, bool keepLine);
    ~ProgressOnScreen();

private:
    static bool update(long done, long total, void* self);
    std::string unit;
    bool keepLine;
    int row;
    platform::WatchedWork work;
};

// "kirvan: calculando... 1234 de 10000 rodadas" on standard error, rewritten in place,
// once the work has taken half a second and only when standard error is a terminal;
// erased at the end.  Ctrl-C ends a scripted run as it always did.
class ProgressOnStandardError {
public:
    ProgressOnStandardError(long total, std::string_view unit);
    ~ProgressOnStandardError();

private:
    static bool update(long done, long total, void* self);
    std::string unit;
    bool terminal;
    std::size_t shownWidth = 0;
    std::chrono::steady_clock::time_point start;
    platform::WatchedWork work;
};

}  // namespace shell
