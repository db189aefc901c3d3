#pragma once
// Ways out of the program.  Every end (terminate, error stop, run-time error, break)
// throws ProgramEnd up to main, which runs the exit report, gives the terminal back and
// returns the code.  Arithmetic faults come in through SIGFPE inside withFpTraps.
#include <cfenv>
#include <csetjmp>
#include <type_traits>
#include <utility>

namespace platform {

struct ProgramEnd {
    int code;
    bool reported = false;  // its message is out already: the exit report adds nothing
};

[[noreturn]] void endProgram(int code);

// Exit codes of the run-time error report.
enum RuntimeCode : int {
    codeErrorStop = 1,
    codeBadNumber = 106,
    codeDivisionByZero = 200,
    codeStackOverflow = 202,
    codeHeapOverflow = 203,
    codeFloatOverflow = 205,
    codeInvalidOperation = 207,
    codeBreak = 255,
};

struct FpTrapFrame {
    sigjmp_buf jump;
    bool quiet = false;  // faultsQuietly's: the traps stay masked inside
    int raised = 0;      // a quiet frame's flags that an inner quiet frame cleared
};
// Per thread: a scripted sweep solves its points on several threads at once.
extern thread_local FpTrapFrame* currentFpTrapFrame;

void enableFpTraps();   // clears the flags, then unmasks division by zero, overflow, invalid
void disableFpTraps();  // masks them again; returns nothing
int pendingFpFault();   // 200, 205 or 207 when a masked fault left its flag set, else 0

// Runs f with the floating-point traps on: a division by zero, an overflow or an invalid
// operation in f ends the program with 200, 205 or 207, the first fault deciding.  Only
// the program's own arithmetic runs inside; library calls (files, terminal, PNG) stay
// outside so that no trap fires in code that does not expect it.  f must own no
// resource that needs a destructor: a fault leaves its frames without unwinding them.
template <class F>
decltype(auto) withFpTraps(F&& f) {
    if (currentFpTrapFrame) return std::forward<F>(f)();
    FpTrapFrame frame;
    // The signal mask need not be saved: the handler runs with SA_NODEFER, so leaving
    // it by a jump leaves the mask as it was, and a saved mask would cost a system call
    // on every entry.
    if (int code = sigsetjmp(frame.jump, 0); code != 0) {
        currentFpTrapFrame = nullptr;
        disableFpTraps();
        endProgram(code);
    }
    struct Leave {
        ~Leave() {
            disableFpTraps();
            currentFpTrapFrame = nullptr;
        }
    };
    currentFpTrapFrame = &frame;
    enableFpTraps();
    {
        Leave leave;
        if constexpr (std::is_void_v<decltype(std::forward<F>(f)())>) {
            std::forward<F>(f)();
        } else {
            decltype(auto) result = std::forward<F>(f)();
            if (int code = pendingFpFault()) endProgram(code);
            return result;
        }
    }
    if (int code = pendingFpFault()) endProgram(code);
}

// Runs f(context) with the traps masked, the calls of withFpTraps inside it running
// under it without traps of their own: true when f raised a division by zero, an
// overflow or an invalid operation (what it computed is then not to be used).  The
// traps and flags around it are as they were.  For a fast path whose faults a slower
// exact path reports in its own order; f must own no resource that needs a destructor.
bool faultsQuietly(void (*f)(void*), void* context);
template <class F>
bool faultsQuietly(F&& f) {
    return faultsQuietly([](void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(); }, &f);
}

// For the life of one: the traps masked and the flags kept aside, as a library (libpng,
// cairo) needs them, whatever state the program's own arithmetic has them in; the traps
// and flags come back as they were, with nothing the library raised.
struct QuietFloatingPoint {
    std::fenv_t saved;
    QuietFloatingPoint() { std::feholdexcept(&saved); }
    ~QuietFloatingPoint() { std::fesetenv(&saved); }
    QuietFloatingPoint(const QuietFloatingPoint&) = delete;
    QuietFloatingPoint& operator=(const QuietFloatingPoint&) = delete;
};

}  // namespace platform
