#include "response/sweep.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "graph/graph_rig.hpp"
#include "platform/files.hpp"
#include "platform/helper_threads.hpp"

namespace {

// A ladder of n sections, big enough for the points to be shared out.
std::string ladder(int n) {
    std::string text = std::to_string(n) + "\r\nZ1 0 1 1\r\n";
    for (int k = 1; k < n; ++k)
        text += "C" + std::to_string(k) + " " + std::to_string(k) + " 0 1\r\nL" + std::to_string(k) + " " +
                std::to_string(k) + " " + std::to_string(k + 1) + " 1\r\n";
    return text + "RL " + std::to_string(n) + " 0 1\r\n";
}

// The sweep on the given threads: every point's values, or the code the run ended with.
struct SweepEnd {
    int code = 0;
    std::vector<numeric::Complex> values;
};

SweepEnd sweepOn(const std::string& netlist, int node, Real from, Real to, bool linear, int threads) {
    auto r = graphtest::makeRig();
    r->load(netlist, node);
    r->settings.linearScale = linear;
    r->settings.startFrequency = from;
    r->settings.endFrequency = to;
    r->settings.segmentCount = 640;
    platform::withFpTraps([&] { graph::setUpScales(r->plot, r->settings, r->layout); });
    response::releaseCurveStore(r->store);
    platform::useTestConsole(platform::keysFromText("\r"));  // the error stop waits for a key
    SweepEnd end;
    try {
        response::Sweep sweep = graph::sweepOf(r->ws);
        response::computeSweep(sweep, threads);
    } catch (const platform::ProgramEnd& e) {
        end.code = e.code;
        return end;
    }
    for (int i = 0; i <= 640; ++i)
        for (int k = 1; k <= r->circuit.variableCount; ++k) end.values.push_back(r->store.value(i, k));
    return end;
}

bool sameBits(const std::vector<numeric::Complex>& a, const std::vector<numeric::Complex>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i].re, &b[i].re, 10) != 0 || std::memcmp(&a[i].im, &b[i].im, 10) != 0) return false;
    return true;
}

}  // namespace

// The same bits on one thread as on many, and the same ending at the first failing point
// in sweep order: a current into an L and a C of 1 to ground has the admittance
// j(w - 1/w), which divides by zero at w = 0 and is singular at w = 1.
TEST(ComputeSweep, ManyThreadsGiveWhatOneThreadGives) {
    struct Case {
        std::string netlist;
        int node;
        Real from, to;
        bool linear;
        int code;
    } cases[] = {
        {ladder(30), 30, 0.01L, 10, false, 0},
        {"1\r\nI1 0 1 1\r\nL1 1 0 1\r\nC1 1 0 1\r\n", 1, 0, 640, true, platform::codeInvalidOperation},  // 0 / 0 at w = 0
        {"1\r\nI1 0 1 1\r\nL1 1 0 1\r\nC1 1 0 1\r\n", 1, 1, 641, true, platform::codeErrorStop},  // "Sistema singular"
        // Points solved with the traps masked: the first flag raised, here jwC past the
        // range from w = 119 on, sends every point through the traps again in order.
        {"1\r\nI1 0 1 1\r\nR1 1 0 1\r\nC1 1 0 1e4930\r\n", 1, 0, 640, true, platform::codeFloatOverflow},
        // A singular point (w = 1) before the overflow still ends the run first.
        {"2\r\nI1 0 1 1\r\nL1 1 0 1\r\nC1 1 0 1\r\nI2 0 2 1\r\nR2 2 0 1\r\nC2 2 0 1e4930\r\n", 2, 1, 641, true,
         platform::codeErrorStop},
    };
    for (const Case& c : cases) {
        const SweepEnd one = sweepOn(c.netlist, c.node, c.from, c.to, c.linear, 1);
        EXPECT_EQ(one.code, c.code);
        for (int threads : {2, 7}) {
            const SweepEnd many = sweepOn(c.netlist, c.node, c.from, c.to, c.linear, threads);
            EXPECT_EQ(many.code, one.code) << threads;
            EXPECT_TRUE(sameBits(many.values, one.values)) << threads;
        }
    }
}

TEST(ThreadsFor, OneThreadForLittleWorkAndNoMoreThanTheProcessors) {
    EXPECT_EQ(platform::threadsFor(0, 1000, 16), 1);
    EXPECT_EQ(platform::threadsFor(999, 1000, 16), 1);
    EXPECT_EQ(platform::threadsFor(1e12, 1000, 16), std::min(16, platform::usableProcessors()));
    EXPECT_EQ(platform::threadsFor(1e12, 1000, 3), std::min(3, platform::usableProcessors()));
}

// Held to processors by taskset or a container's CPU set, the process counts those it
// may run on, not those the machine has: held to one, a sweep makes no helper at all.
TEST(ThreadsFor, CountsTheProcessorsThisProcessMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    struct Restore {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{allowed};
    std::vector<int> processors;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) processors.push_back(c);
    for (std::size_t held = 1; held <= std::min<std::size_t>(2, processors.size()); ++held) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t k = 0; k < held; ++k) CPU_SET(processors[k], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(platform::usableProcessors(), static_cast<int>(held));
        const int threads = platform::threadsFor(1e12, 1000, 16);
        EXPECT_EQ(threads, static_cast<int>(held));
        const platform::HelperWork work{[](void*, int, char*, std::size_t) {}, [](void*) {}, nullptr};
        EXPECT_EQ(platform::runWithHelpers(threads, 0, work), threads - 1);
    }
}

namespace {

// A pass over the points 0, step, … of a 320-segment sweep that stops after the point
// stopAt (or runs to the end), on the given threads; some points are already computed
// (with values of their own that must stay).
struct PassEnd {
    int code = 0;
    std::vector<int> drawn;
    std::vector<bool> computed;
    std::vector<numeric::Complex> values;  // of the computed points
};

PassEnd passOn(const std::string& netlist, int node, Real from, Real to, bool linear, int step, int stopAt,
               int threads, bool slopes) {
    auto r = graphtest::makeRig();
    r->load(netlist, node);
    r->settings.delayCurveOn = slopes;  // the slopes kept beside the values
    if (slopes && !response::allocateSlopeBlocks(r->store)) std::abort();
    r->settings.linearScale = linear;
    r->settings.startFrequency = from;
    r->settings.endFrequency = to;
    platform::withFpTraps([&] { graph::setUpScales(r->plot, r->settings, r->layout); });
    const int last = r->settings.segmentCount, values = r->circuit.variableCount;
    for (int i = 5; i <= last; i += 7) {  // already there: left as they are
        for (int v = 1; v <= values; ++v) response::blockValue(r->store.curveStore[i], v) = {Real(i), Real(-v)};
        r->store.pointComputed[i] = true;
    }
    platform::useTestConsole(platform::keysFromText("\r"));  // the error stop waits for a key
    PassEnd end;
    try {
        response::Sweep sweep = graph::sweepOf(r->ws);
        response::passInOrder(sweep, step, [&](int i) {
            end.drawn.push_back(i);
            return i != stopAt;
        }, threads);
    } catch (const platform::ProgramEnd& e) {
        end.code = e.code;
    }
    for (int i = 0; i <= last; ++i) {
        end.computed.push_back(r->store.pointComputed[i]);
        if (r->store.pointComputed[i])
            for (int v = 1; v <= values; ++v) end.values.push_back(r->store.value(i, v));
        if (r->store.hasSlope(i))
            for (int v = 1; v <= values; ++v) end.values.push_back(r->store.slope(i, v));
    }
    return end;
}

}  // namespace

// Solving ahead on helpers changes nothing a pass leaves behind: the same points drawn in
// the same order, the same points marked computed (the drawn ones and those that were),
// the same bits, and a failing point reported in sweep order, cut short or not.
TEST(PassInOrder, HelpersLeaveWhatOneThreadLeaves) {
    const std::string tank = "1\r\nI1 0 1 1\r\nL1 1 0 1\r\nC1 1 0 1\r\n";
    const std::string tank4 = "1\r\nI1 0 1 1\r\nL1 1 0 0.0625\r\nC1 1 0 1\r\n";
    struct Case {
        std::string netlist;
        int node;
        Real from, to;
        bool linear;
        int step, stopAt, code;
        bool slopes = false;
    } cases[] = {
        {ladder(30), 30, 0.01L, 10, false, 1, -1, 0},
        {ladder(30), 30, 0.01L, 10, false, 1, -1, 0, true},
        {ladder(30), 30, 0.01L, 10, false, 2, 150, 0, true},
        {ladder(30), 30, 0.01L, 10, false, 2, -1, 0},
        {ladder(30), 30, 0.01L, 10, false, 1, 97, 0},  // a key after point 97
        {ladder(30), 30, 0.01L, 10, false, 3, 0, 0},
        {tank, 1, 0, 320, true, 1, -1, platform::codeInvalidOperation},  // 0 / 0 at w = 0, point 0
        // Point i at w = i + 1, the tank singular at w = 4: point 3.
        {tank4, 1, 1, 321, true, 1, -1, platform::codeErrorStop},
        {tank4, 1, 1, 321, true, 2, -1, 0},  // stepped over
        {tank4, 1, 1, 321, true, 1, 2, 0},   // a key before it
    };
    for (const Case& c : cases) {
        const PassEnd one = passOn(c.netlist, c.node, c.from, c.to, c.linear, c.step, c.stopAt, 1, c.slopes);
        const int lastDrawn = one.drawn.empty() ? -1 : one.drawn.back();
        EXPECT_EQ(one.code, c.code) << c.step << " " << c.stopAt;
        if (c.stopAt >= 0) {
            EXPECT_EQ(lastDrawn, c.stopAt);
        }
        for (int threads : {2, 7}) {
            const PassEnd many = passOn(c.netlist, c.node, c.from, c.to, c.linear, c.step, c.stopAt, threads, c.slopes);
            EXPECT_EQ(many.code, one.code) << threads;
            EXPECT_EQ(many.drawn, one.drawn) << threads;
            EXPECT_EQ(many.computed, one.computed) << threads;
            EXPECT_TRUE(sameBits(many.values, one.values)) << threads;
        }
    }
}
