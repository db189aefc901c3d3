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

}  // namespace

void enableFpTraps() {
    static std::once_flag installed;
    std::call_once(installed, installFpFaultHandler);
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(trapped);
}

void disableFpTraps() { fedisableexcept(trapped); }

int pendingFpFault() {
    int flags = fetestexcept(trapped);
    feclearexcept(FE_ALL_EXCEPT);
    if (flags & FE_DIVBYZERO) return codeDivisionByZero;
    if (flags & FE_INVALID) return codeInvalidOperation;
    if (flags & FE_OVERFLOW) return codeFloatOverflow;
    return 0;
}

}  // namespace platform
