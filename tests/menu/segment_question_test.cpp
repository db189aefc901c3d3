/*
 * Tests how menu::askSegments turns an answer into a curve store: the question and report on the
 * screen, the count kept in the settings, and one block of values for each point. The death tests
 * repeat the question in a child process with little address space left, and read the outcome from
 * its exit code and the screen it prints.
 */
#include "menu/menu.hpp"

#include "../platform/address_space.hpp"
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.hpp"
#include "platform/program_end.hpp"
#include "response/curve_store.hpp"

using response::CurveStore;
using response::releaseCurveStore;
using graph::AnalysisSettings;

TEST(SegmentQuestion, AsksReportsAndMakesTheStore) {
    platform::useTestConsole(platform::keysFromText("130\r"));
    CurveStore store;
    AnalysisSettings settings;
    // The flags are set beforehand, so finding them false afterwards proves that askSegments
    // cleared them.
    std::fill(store.pointComputed.begin(), store.pointComputed.end(), 1);
    menu::askSegments(store, settings, 7);
    EXPECT_EQ(platform::screenLine(1), "Maximo de segmentos no grafico (64-640): 130");
    std::string report = platform::screenLine(2);
    EXPECT_EQ(report.rfind("Alocados 128 segmentos. Restam ", 0), 0u) << report;
    EXPECT_EQ(report.substr(report.size() - 14), " bytes livres.");
    EXPECT_EQ(platform::textScreen().cells[1][9].attr, platform::colourHighlight);  // "128"
    EXPECT_EQ(platform::textScreen().cells[1][0].attr, platform::colourNormal);

    EXPECT_TRUE(store.curveStoreAllocated);
    // The 130 typed becomes 128, which divides evenly into the quarter marks 32, 64 and 96.
    EXPECT_EQ(settings.segmentCount, 128);
    EXPECT_EQ(store.quarterCount, 32);
    EXPECT_EQ(store.halfCount, 64);
    EXPECT_EQ(store.threeQuarterCount, 96);
    // 128 segments have 129 points, so the last block is at index 128 and the next entry stays
    // null.
    for (int i = 0; i <= 128; ++i) {
        ASSERT_NE(store.curveStore[i], nullptr);
        EXPECT_FALSE(store.pointComputed[i]);
        store.curveStore[i][6] = {Real(i), -Real(i)};  // every block holds 7 values
    }
    EXPECT_EQ(store.curveStore[129], nullptr);

    // Asked again with Enter: the same count, fresh blocks, every flag false again.
    platform::pushKeys({'\r'});
    std::fill(store.pointComputed.begin(), store.pointComputed.end(), 1);
    // The store is still allocated here. Asking for 3 values instead of 7 shows that the block
    // size follows the new request even when the segment count stays.
    menu::askSegments(store, settings, 3);
    EXPECT_EQ(settings.segmentCount, 128);
    for (int i = 0; i <= 128; ++i) EXPECT_FALSE(store.pointComputed[i]);
    EXPECT_EQ(store.blockValues, 3);

    releaseCurveStore(store);
    EXPECT_FALSE(store.curveStoreAllocated);
    for (auto* block : store.curveStore) EXPECT_EQ(block, nullptr);
    releaseCurveStore(store);  // a second release does nothing
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// Runs an allocation in a child process whose address space leaves about room bytes
// free; the child shows its screen on stderr and exits with the segment count / 64 (or
// the program's end code + 100).
void allocateWithRoom(std::uint64_t room, int variableCount, const char* keys) {
    // The console, store and settings are made before the limit is set, so the room is left for
    // what askSegments needs.
    platform::useTestConsole(platform::keysFromText(keys));
    CurveStore store;
    AnalysisSettings settings;
    testsupport::limitAddressSpace(room);
    int code = 0;
    try {
        menu::askSegments(store, settings, variableCount);
        code = settings.segmentCount / 64;
    } catch (const platform::ProgramEnd& e) {
        // A count of at most 640 gives a code of at most 10, so codes from 100 up can only mean
        // that the program stopped.
        code = 100 + e.code;
    }
    std::fprintf(stderr, "%s\n", platform::screenDump().c_str());
    // Leaves at once, without destructors or exit handlers.
    std::_Exit(code);
}
}  // namespace

TEST(SegmentQuestionDeathTest, ShortMemoryLowersTheDefaultAndTheRange) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Blocks of 1000 values and room for 352 of them: 256 segments at most.
    const std::uint64_t room = 352 * 1000 * sizeof(numeric::Complex) + 16000;
    // Code 4 stands for 256 / 64.
    EXPECT_EXIT(allocateWithRoom(room, 1000, "\r"), testing::ExitedWithCode(4),
                "Maximo de segmentos no grafico \\(64-256\\): 256");
    // The answer 640 stays on the screen as typed, yet the store made has 256 segments.
    EXPECT_EXIT(allocateWithRoom(room, 1000, "640\r"), testing::ExitedWithCode(4), "\\(64-256\\): 640");
}

// Even 64 segments need 65 blocks of 1000 values. At 16 bytes a value that is 1,040,000 bytes,
// more than the room given.
TEST(SegmentQuestionDeathTest, NoRoomForTheSmallestStoreStopsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocateWithRoom(1'000'000, 1000, "\r "), testing::ExitedWithCode(100 + platform::codeErrorStop),
                "Erro: Memoria insuficiente");
}
#endif
