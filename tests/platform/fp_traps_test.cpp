// The guard of the program's own arithmetic, on both units that compute: the x87 unit
// (the 80-bit reals) and SSE (doubles, the library's float work).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "platform/program_end.hpp"

namespace {

template <class F>
int codeOf(F f) {
    try {
        platform::withFpTraps(f);
    } catch (const platform::ProgramEnd& e) {
        return e.code;
    }
    return 0;
}

volatile long double zeroL = 0, oneL = 1, hugeL = std::numeric_limits<long double>::max();
volatile double zeroD = 0, oneD = 1, hugeD = std::numeric_limits<double>::max();
volatile long double sinkL;
volatile double sinkD;

TEST(FpTraps, EachFaultOfEitherUnitEndsWithItsCode) {
    struct Case {
        const char* what;
        void (*f)();
        int code;
    } cases[] = {
        {"x87 1/0", [] { sinkL = oneL / zeroL; }, platform::codeDivisionByZero},
        {"x87 0/0", [] { sinkL = zeroL / zeroL; }, platform::codeInvalidOperation},
        {"x87 max*2", [] { sinkL = hugeL * 2; }, platform::codeFloatOverflow},
        {"SSE 1/0", [] { sinkD = oneD / zeroD; }, platform::codeDivisionByZero},
        {"SSE 0/0", [] { sinkD = zeroD / zeroD; }, platform::codeInvalidOperation},
        {"SSE max*2", [] { sinkD = hugeD * 2; }, platform::codeFloatOverflow},
        // The first fault decides: the trap, not the flags read at the end.
        {"x87 0/0, 1/0", [] { sinkL = zeroL / zeroL; sinkL = oneL / zeroL; }, platform::codeInvalidOperation},
        {"SSE 0/0, 1/0", [] { sinkD = zeroD / zeroD; sinkD = oneD / zeroD; }, platform::codeInvalidOperation},
        {"x87 1/3", [] { sinkL = oneL / 3; }, 0},  // inexact is no fault
        {"SSE tiny", [] { sinkD = std::numeric_limits<double>::min() / 1e10; }, 0},  // nor underflow
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codeOf(c.f), c.code) << c.what;
        // Outside the guard the masks are back: the same operation gives its value.
        c.f();
    }
}

TEST(FpTraps, FlagsRaisedOutsideAGuardAreNoFaultInsideIt) {
    // Masked, outside any guard: each unit keeps its flag raised.
    sinkL = oneL / zeroL;
    sinkD = zeroD / zeroD;
    sinkD = hugeD * 2;
    ASSERT_NE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
    EXPECT_EQ(codeOf([] { sinkL = oneL + oneL; }), 0);
    // and a guard leaves no flag behind.
    EXPECT_EQ(codeOf([] { sinkD = oneD / zeroD; }), platform::codeDivisionByZero);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
}

}  // namespace
