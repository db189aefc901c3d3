#include "platform/program_end.hpp"

#include <cfenv>
#include <csignal>
#include <mutex>
#include <unistd.h>

namespace platform {

thread_local FpTrapFrame* currentFpTrapFrame = nullptr;

void endProgram(int code) { throw ProgramEnd{code}; }

namespace {
constexpr int trapped = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

int codeForSignal(int siCode) {
    switch (siCode) {
        case FPE_INTDIV:
        case FPE_FLTDIV: return codeDivisionByZero;
        case FPE_FLTOVF:
        case FPE_INTOVF: return codeFloatOverflow;
        default: return codeInvalidOperation;
    }
}

void onFpFault(int, siginfo_t* info, void*) {
    int code = codeForSignal(info->si_code);
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(trapped);
    if (currentFpTrapFrame) siglongjmp(currentFpTrapFrame->jump, code);
    // A fault outside the program's guarded arithmetic is a bug; end at once.
    _exit(code);
}

void installFpFaultHandler() {
    struct sigaction sa {};
    sa.sa_sigaction = onFpFault;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGFPE, &sa, nullptr);
}

// The switches of every guarded piece of arithmetic (a sweep's point, a table), done on
// the x87 unit and SSE directly: the C library clears the flags by storing and loading
// the whole x87 environment, 90 ns a time where fnclex takes 20, and a point of a small
// circuit takes about 1 us in all.  The order is the library's: the flags are cleared
// before a trap is unmasked, and the control word is read back with a waiting fstcw, so
// that an x87 fault still pending is taken inside the guard, as there.
#if defined(__x86_64__) || defined(__i386__)
constexpr unsigned sseMaskShift = 7;  // MXCSR keeps its masks 7 bits above its flags

unsigned readMxcsr() {
    unsigned csr;
    __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
    return csr;
}
void writeMxcsr(unsigned csr) { __asm__ __volatile__("ldmxcsr %0" : : "m"(csr)); }

void clearFlags() {
    __asm__ __volatile__("fnclex");
    writeMxcsr(readMxcsr() & ~static_cast<unsigned>(FE_ALL_EXCEPT));
}

void setTrapMasks(bool masked) {
    unsigned short control;
    __asm__ __volatile__("fstcw %0" : "=m"(control));
    control = static_cast<unsigned short>(masked ? control | trapped : control & ~trapped);
    __asm__ __volatile__("fldcw %0" : : "m"(control));
    const unsigned csr = readMxcsr();
    writeMxcsr(masked ? csr | (trapped << sseMaskShift) : csr & ~(static_cast<unsigned>(trapped) << sseMaskShift));
}

int raisedFlags() {
    unsigned short status;
    __asm__ __volatile__("fnstsw %0" : "=m"(status));
    return static_cast<int>((status | readMxcsr()) & trapped);
}
#else
void clearFlags() { feclearexcept(FE_ALL_EXCEPT); }
void setTrapMasks(bool masked) { masked ? fedisableexcept(trapped) : feenableexcept(trapped); }
int raisedFlags() { return fetestexcept(trapped); }
#endif

}  // namespace

void enableFpTraps() {
    static std::once_flag installed;
    std::call_once(installed, installFpFaultHandler);
    clearFlags();
    setTrapMasks(false);
}

void disableFpTraps() { setTrapMasks(true); }

int pendingFpFault() {
    int flags = raisedFlags();
    clearFlags();
    if (flags & FE_DIVBYZERO) return codeDivisionByZero;
    if (flags & FE_INVALID) return codeInvalidOperation;
    if (flags & FE_OVERFLOW) return codeFloatOverflow;
    return 0;
}


bool faultsQuietly(void (*f)(void*), void* context) {
    static std::once_flag installed;
    FpTrapFrame* const outer = currentFpTrapFrame;
    if (outer) {
        setTrapMasks(true);
        if (outer->quiet) outer->raised |= raisedFlags();  // kept for the outer one
    } else {
        std::call_once(installed, installFpFaultHandler);
    }
    clearFlags();
    FpTrapFrame frame;
    frame.quiet = true;
    // Back as it was around the call: the traps on again inside a frame that is not quiet.
    auto restore = [&] {
        currentFpTrapFrame = outer;
        clearFlags();
        if (outer && !outer->quiet) setTrapMasks(false);
    };
    bool faulted;
    // The masks keep the traps silent; the frame only stops the inner guards from
    // unmasking them, and takes a fault that comes anyway (a bug) as a fault.
    if (sigsetjmp(frame.jump, 0) != 0) {
        setTrapMasks(true);
        faulted = true;
    } else {
        currentFpTrapFrame = &frame;
        try {
            f(context);
        } catch (...) {
            restore();
            throw;
        }
        faulted = (raisedFlags() | frame.raised) != 0;
    }
    restore();
    return faulted;
}

}  // namespace platform
