// The poles and zeros searched once per circuit as it stands: asked again of the same
// circuit the memo solves nothing; a value, an OTA parameter or the output changed, it
// searches again, and finds the changed circuit's roots (closed forms of an RC section).
#include "analysis/pole_zero_memo.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "numeric/circuit_fixture.hpp"
#include "platform/progress.hpp"

namespace {

// The circuit's solves the search makes, counted as its progress.
long buildsOf(analysis::PoleZeroMemo& memo, const numeric::testing::CircuitRun& run, int output) {
    long builds = 0;
    platform::ProgressView view{[](long done, long, void* c) {
                                    *static_cast<long*>(c) = done;
                                    return false;
                                },
                                &builds};
    {
        platform::WatchedWork work(0, view);
        analysis::polesAndZerosOnce(memo, *run.circuit, run.ota, output);
        platform::advanceWork(0);
    }
    return builds;
}

TEST(PoleZeroMemo, SearchesOncePerCircuitAndAgainWhenItChanges) {
    // R1 = 1 ohm feeding C1 = 1 F at node 2: the pole is -1/(R1·C1).
    numeric::testing::CircuitRun run("2\nV1 1 0 1\nR1 1 2 1\nC1 2 0 1\n");
    analysis::PoleZeroMemo memo;
    const int node2 = circuit::variableOfNode(*run.circuit, 2);
    EXPECT_GT(buildsOf(memo, run, node2), 0);
    ASSERT_EQ(memo.result.poles.size(), 1u);
    EXPECT_NEAR(memo.result.poles[0].s.re, -1, 1e-17L);
    EXPECT_EQ(buildsOf(memo, run, node2), 0);  // the same circuit: nothing solved

    run.circuit->elements[3].value[1] = 0.25L;  // C1 stepped to 0.25 F
    EXPECT_GT(buildsOf(memo, run, node2), 0);
    ASSERT_EQ(memo.result.poles.size(), 1u);
    EXPECT_NEAR(memo.result.poles[0].s.re, -4, 4e-17L);
    EXPECT_EQ(buildsOf(memo, run, node2), 0);

    EXPECT_GT(buildsOf(memo, run, 0), 0);  // another output
    EXPECT_FALSE(memo.result.zerosDefined);
    run.ota.otaGin = 1e-3L;  // no OTA in the circuit, but the stamps read it
    EXPECT_GT(buildsOf(memo, run, 0), 0);
}

}  // namespace
