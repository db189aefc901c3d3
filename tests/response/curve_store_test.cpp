#include "graph/curve_store.hpp"

#include "../platform/address_space.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.hpp"
#include "platform/program_end.hpp"

using namespace graph;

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

TEST(CurveStore, AllocationAsksReportsAndClearsEveryFlag) {
    platform::useTestConsole(platform::keysFromText("130\r"));
    CurveStore store;
    AnalysisSettings settings;
    store.pointComputed.fill(true);
    allocateCurveStore(store, settings, 7);
    EXPECT_EQ(platform::screenLine(1), "Maximo de segmentos no grafico (64-640): 130");
    std::string report = platform::screenLine(2);
    EXPECT_EQ(report.rfind("Alocados 128 segmentos. Restam ", 0), 0u) << report;
    EXPECT_EQ(report.substr(report.size() - 14), " bytes livres.");
    EXPECT_EQ(platform::textScreen().cells[1][9].attr, platform::colourHighlight);  // "128"
    EXPECT_EQ(platform::textScreen().cells[1][0].attr, platform::colourNormal);

    EXPECT_TRUE(store.curveStoreAllocated);
    EXPECT_EQ(settings.segmentCount, 128);
    EXPECT_EQ(store.quarterCount, 32);
    EXPECT_EQ(store.halfCount, 64);
    EXPECT_EQ(store.threeQuarterCount, 96);
    for (int i = 0; i <= 128; ++i) {
        ASSERT_NE(store.curveStore[i], nullptr);
        EXPECT_FALSE(store.pointComputed[i]);
        store.curveStore[i][6] = {Real(i), -Real(i)};  // every block holds 7 values
    }
    EXPECT_EQ(store.curveStore[129], nullptr);

    // Asked again with Enter: the same count, fresh blocks, every flag false again.
    platform::pushKeys({'\r'});
    store.pointComputed.fill(true);
    allocateCurveStore(store, settings, 3);
    EXPECT_EQ(settings.segmentCount, 128);
    for (int i = 0; i <= 128; ++i) EXPECT_FALSE(store.pointComputed[i]);
    EXPECT_EQ(store.blockValues, 3);

    releaseCurveStore(store);
    EXPECT_FALSE(store.curveStoreAllocated);
    for (auto* block : store.curveStore) EXPECT_EQ(block, nullptr);
    releaseCurveStore(store);  // a second release does nothing
}

TEST(CurveStore, CopyPointCopiesTheWholeVector) {
    platform::useTestConsole(platform::keysFromText("64\r"));
    CurveStore store;
    AnalysisSettings settings;
    allocateCurveStore(store, settings, 4);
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
// Runs an allocation in a child process whose address space leaves about room bytes
// free; the child shows its screen on stderr and exits with the segment count / 64 (or
// the program's end code + 100).
void allocateWithRoom(std::uint64_t room, int variableCount, const char* keys) {
    platform::useTestConsole(platform::keysFromText(keys));
    CurveStore store;
    AnalysisSettings settings;
    testsupport::limitAddressSpace(room);
    int code = 0;
    try {
        allocateCurveStore(store, settings, variableCount);
        code = settings.segmentCount / 64;
    } catch (const platform::ProgramEnd& e) {
        code = 100 + e.code;
    }
    std::fprintf(stderr, "%s\n", platform::screenDump().c_str());
    std::_Exit(code);
}
}  // namespace

TEST(CurveStoreDeathTest, ShortMemoryLowersTheDefaultAndTheRange) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Blocks of 1000 values and room for 352 of them: 256 segments at most.
    const std::uint64_t room = 352 * 1000 * sizeof(numeric::Complex) + 16000;
    EXPECT_EXIT(allocateWithRoom(room, 1000, "\r"), testing::ExitedWithCode(4),
                "Maximo de segmentos no grafico \\(64-256\\): 256");
    EXPECT_EXIT(allocateWithRoom(room, 1000, "640\r"), testing::ExitedWithCode(4), "\\(64-256\\): 640");
}

TEST(CurveStoreDeathTest, NoRoomForTheSmallestStoreStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocateWithRoom(1'000'000, 1000, "\r "), testing::ExitedWithCode(100 + platform::codeErrorStop),
                "Erro: Memoria insuficiente");
}
#endif
