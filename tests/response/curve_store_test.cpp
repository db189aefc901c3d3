#include "response/curve_store.hpp"

#include "../platform/address_space.hpp"
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.hpp"
#include "platform/program_end.hpp"

using namespace response;

TEST(CurveStore, MemoryMaximumKeeps63BlocksFreeAndStopsAt640) {
    struct Case {
        std::uint64_t freeBytes;
        int variableCount;
        int maxSegments;
    };
    constexpr std::uint64_t v = sizeof(numeric::Complex);  // bytes a value takes
    const Case cases[] = {
        {10 * v * 512, 10, 448},        // 512 blocks: 8 sixty-fours, one kept back
        {10 * v * 512 - 1, 10, 384},
        {10 * v * 128, 10, 64},
        {10 * v * 127, 10, 0},          // below 64: no store possible
        {0, 10, -64},
        {100 * v * 100000, 100, 640},   // plenty: capped
        {100 * v * 64 * 11, 100, 640},
        {100 * v * 64 * 10, 100, 576},
        {(1ull << 33) * v, 1, 640},     // counts beyond 32 bits are not cut
    };
    for (const auto& c : cases) EXPECT_EQ(maxSegmentsFor(c.freeBytes, c.variableCount), c.maxSegments) << c.freeBytes;
}

TEST(CurveStore, AnswersBecomeMultiplesOf64WithinTheMaximum) {
    const std::array<int, 3> cases[] = {
        {100, 640, 64}, {130, 640, 128}, {0, 640, 64}, {-5, 640, 64}, {-200, 640, 64},
        {1000, 640, 640}, {640, 448, 448}, {320, 640, 320}, {383, 640, 320}, {64, 64, 64},
    };
    for (auto [answer, max, n] : cases) EXPECT_EQ(segmentCountFor(answer, max), n) << answer << " of " << max;
}

TEST(CurveStore, AllocationClearsEveryFlagAndAsksNothing) {
    platform::useTestConsole();
    CurveStore store;
    std::fill(store.pointComputed.begin(), store.pointComputed.end(), 1);
    ASSERT_EQ(allocateCurveStore(store, 128, 7), 128);
    EXPECT_EQ(platform::screenDump(), "");
    EXPECT_TRUE(store.curveStoreAllocated);
    EXPECT_EQ(store.quarterCount, 32);
    EXPECT_EQ(store.halfCount, 64);
    EXPECT_EQ(store.threeQuarterCount, 96);
    for (int i = 0; i <= 128; ++i) {
        ASSERT_NE(store.curveStore[i], nullptr);
        EXPECT_FALSE(store.pointComputed[i]);
        store.curveStore[i][6] = {Real(i), -Real(i)};  // every block holds 7 values
    }
    EXPECT_EQ(store.curveStore[129], nullptr);

    // Made again: fresh blocks, every flag false again.
    std::fill(store.pointComputed.begin(), store.pointComputed.end(), 1);
    ASSERT_EQ(allocateCurveStore(store, 128, 3), 128);
    for (int i = 0; i <= 128; ++i) EXPECT_FALSE(store.pointComputed[i]);
    EXPECT_EQ(store.blockValues, 3);

    releaseCurveStore(store);
    EXPECT_FALSE(store.curveStoreAllocated);
    for (auto* block : store.curveStore) EXPECT_EQ(block, nullptr);
    releaseCurveStore(store);  // a second release does nothing

    // Beyond the graph's 640 segments, for a scripted run's exact points.
    ASSERT_EQ(allocateCurveStore(store, 5000, 2), 5000);
    EXPECT_EQ(store.blockPoints, 5001);
    for (int i = 0; i <= 5000; ++i) {
        ASSERT_NE(store.curveStore[i], nullptr);
        EXPECT_FALSE(store.pointComputed[i]);
        store.curveStore[i][1] = {Real(i), 0};
    }
    EXPECT_EQ(store.curveStore[4999] + 2, store.curveStore[5000]);
    ASSERT_TRUE(allocateSlopeBlocks(store));
    EXPECT_NE(store.slopeStore[5000], nullptr);
    releaseCurveStore(store);
}

TEST(CurveStore, CopyPointCopiesTheWholeVector) {
    CurveStore store;
    ASSERT_EQ(allocateCurveStore(store, 64, 4), 64);
    for (int k = 1; k <= 4; ++k) store.curveStore[5][k - 1] = {Real(k), Real(10 * k)};
    copyPoint(store, 60, 5);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(store.value(60, k).re, k);
        EXPECT_EQ(store.value(60, k).im, 10 * k);
        EXPECT_EQ(store.value(5, k).re, k);
    }
    EXPECT_EQ(store.value(59, 1).re, 0);
    releaseCurveStore(store);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// Makes a store of 640 segments of variableCount values in a child process whose address
// space leaves about room bytes free; exits with the segment count made / 64.
void allocateWithRoom(std::uint64_t room, int variableCount) {
    CurveStore store;
    testsupport::limitAddressSpace(room);
    const int made = allocateCurveStore(store, 640, variableCount);
    bool whole = made > 0 ? store.curveStoreAllocated && store.blockPoints == made + 1 : !store.curveStoreAllocated;
    for (int i = 0; i <= made && made > 0; ++i) whole = whole && store.curveStore[i] != nullptr;
    std::_Exit(whole ? made / 64 : 100);
}
}  // namespace

TEST(CurveStoreDeathTest, RefusedBlocksGiveTheLargestStoreTheSystemAllows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Room for 352 blocks of 1000 values: 321 points fit, 385 do not.
    const std::uint64_t room = 352 * 1000 * sizeof(numeric::Complex) + 16000;
    EXPECT_EXIT(allocateWithRoom(room, 1000), testing::ExitedWithCode(5), "");
    // Not even 65 blocks: nothing made.
    EXPECT_EXIT(allocateWithRoom(60 * 1000 * sizeof(numeric::Complex), 1000), testing::ExitedWithCode(0), "");
}
#endif
