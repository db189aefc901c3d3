#include "graph/sweep.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graph/graph_rig.hpp"
#include "platform/files.hpp"
#include "platform/helpers.hpp"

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
    graph::releaseCurveStore(r->store);
    platform::useTestConsole(platform::keysFromText("\r"));  // the error stop waits for a key
    SweepEnd end;
    try {
        graph::computeSweep(r->ws, threads);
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
