#include "menu/maximum_levels.hpp"

#include <gtest/gtest.h>

#include "menu_fixture.hpp"
#include "platform/cp437.hpp"

namespace {

using menutest::Bench;
using numeric::Complex;

// Four circuit nodes: V1 adds index 5 with no column; F1 shorts node 3 to the ground and
// adds index 6, its controlling current.  columnMap: 1->1, 2->2, 3->0, 4->3, 5->0, 6->4.
// G1 senses node 1 against the ground, G2 node 2 against node 3 (tied to the ground),
// G3 node 2 against node 1.
constexpr const char* otaCircuit =
    "4\r\n"
    "V1 1 0 1\r\n"
    "F1 4 0 3 0 2\r\n"
    "G1 2 0 1 0 1e-3\r\n"
    "R1 2 0 1\r\n"
    "G2 4 0 2 3 1e-3\r\n"
    "R2 4 0 1\r\n"
    "GIN3 4 0 2 1 1e-3\r\n";

std::string text(std::string_view utf8) { return cp437::fromUtf8(utf8); }

// A linear axis from 0 to 64 over 64 segments: point i is at frequency i exactly.
void linearAxis(Bench& b) {
    b.settings.linearScale = true;
    b.settings.startFrequency = 0;
    b.settings.endFrequency = 64;
}

class Levels : public ::testing::Test {
protected:
    std::unique_ptr<Bench> b = menutest::makeBench();
    void SetUp() override {
        b->read(otaCircuit);
        ASSERT_EQ(b->circuit.variableCount, 4);
        ASSERT_EQ(b->circuit.extendedNodeCount, 6);
        ASSERT_EQ(circuit::variableOfNode(b->circuit, 3), 0);
        ASSERT_EQ(circuit::variableOfNode(b->circuit, 6), 4);
        linearAxis(*b);
        platform::useTestConsole();
    }
    void fill(const std::function<Complex(int, int)>& value, const std::function<bool(int)>& computed =
                                                                [](int) { return true; }) {
        b->fillStore(64, 4, value, computed);
        b->setFrequencyScale();
    }
};

// Variable 1 peaks at 2 on points 3 and 7 (a tie), variable 2 is 3 + j4 at point 10 only,
// variable 3 grows with the point, variable 4 (the controlling current) is 0 throughout.
Complex shaped(int i, int k) {
    switch (k) {
    case 1: return (i == 3 || i == 7) ? Complex{0, 2} : Complex{0.5L, 0};
    case 2: return i == 10 ? Complex{3, 4} : Complex{1, 0};
    case 3: return {0.001L * i, 0};
    default: return {};
    }
}

TEST_F(Levels, NodesListTheirPeakWithTheFirstFrequencyReachingIt) {
    fill(shaped);
    menu::nodeLevels(b->ws);
    EXPECT_EQ(platform::screenDump(), text("Máximos níveis de sinal nos nós:\n"
                                           "No:  1: Máximo=   2.00000 em    3.00000 rad/s\n"
                                           "No:  2: Máximo=   5.00000 em   10.00000 rad/s\n"
                                           "No:  4: Máximo=   0.06400 em   64.00000 rad/s\n"
                                           "j:   6: Máximo=   0.00000 em    0.00000 rad/s"));
    // The index and the two numbers are highlighted, nothing else.
    const auto& row = platform::textScreen().cells[1];
    EXPECT_EQ(row[3].attr, platform::colourNormal);
    EXPECT_EQ(row[4].attr, platform::colourHighlight);
    EXPECT_EQ(row[5].attr, platform::colourHighlight);
    EXPECT_EQ(row[6].attr, platform::colourNormal);
    EXPECT_EQ(row[15].attr, platform::colourHighlight);
    EXPECT_EQ(row[25].attr, platform::colourNormal);
}

TEST_F(Levels, OnlyComputedPointsTakePart) {
    // The graph was left after point 5: the peaks of points 7 and 10 were never computed.
    fill(shaped, [](int i) { return i <= 5; });
    b->settings.frequencyInHertz = true;
    menu::nodeLevels(b->ws);
    EXPECT_EQ(platform::screenLine(2), text("No:  1: Máximo=   2.00000 em    3.00000 Hz"));
    EXPECT_EQ(platform::screenLine(3), text("No:  2: Máximo=   1.00000 em    0.00000 Hz"));
    EXPECT_EQ(platform::screenLine(4), text("No:  4: Máximo=   0.00500 em    5.00000 Hz"));
}

TEST_F(Levels, WithNoPointComputedEveryLevelIsZeroAtZero) {
    fill(shaped, [](int) { return false; });
    menu::otaInputLevels(b->ws);
    EXPECT_EQ(platform::screenDump(), text("Máximos níveis de sinal em entrada de OTAs:\n"
                                           "   G1; Nós  1, 0: Máximo=   0.00000 em    0.00000 rad/s\n"
                                           "   G2; Nós  2, 3: Máximo=   0.00000 em    0.00000 rad/s\n"
                                           " GIN3; Nós  2, 1: Máximo=   0.00000 em    0.00000 rad/s"));
}

TEST_F(Levels, OtaInputsAreTheDifferenceOfTheirTwoNodes) {
    // Node 1 is 1 everywhere; node 2 is 4 + j3 at point 20 and 1 + j1 elsewhere.
    fill([](int i, int k) {
        if (k == 1) return Complex{1, 0};
        if (k == 2) return i == 20 ? Complex{4, 3} : Complex{1, 1};
        return Complex{};
    });
    menu::otaInputLevels(b->ws);
    EXPECT_EQ(platform::screenDump(),
              text("Máximos níveis de sinal em entrada de OTAs:\n"
                   "   G1; Nós  1, 0: Máximo=   1.00000 em    0.00000 rad/s\n"   // V- is the ground
                   "   G2; Nós  2, 3: Máximo=   5.00000 em   20.00000 rad/s\n"   // node 3 is tied to it
                   " GIN3; Nós  2, 1: Máximo=   4.24264 em   20.00000 rad/s"));  // |3 + j3|
}

TEST_F(Levels, FieldsWidenForLargeNumbers) {
    fill([](int i, int k) { return k == 1 && i == 64 ? Complex{123456.5L, 0} : Complex{}; });
    b->settings.endFrequency = 6400000;  // point 64 at 6.4e6
    b->setFrequencyScale();
    menu::nodeLevels(b->ws);
    EXPECT_EQ(platform::screenLine(2), text("No:  1: Máximo=123456.50000 em 6400000.00000 rad/s"));
}

// --- paging -------------------------------------------------------------------------

// n circuit nodes, each with a resistor to the ground; node "grounded" shorted to the
// ground by a CCCS's controlling branch when it is not 0.
std::string ladder(int n, int grounded) {
    std::string net = std::to_string(n) + "\r\n";
    for (int k = 1; k <= n; ++k) net += "R" + std::to_string(k) + " " + std::to_string(k) + " 0 1\r\n";
    if (grounded) net += "F1 1 0 " + std::to_string(grounded) + " 0 1\r\n";
    return net;
}

TEST(LevelsPaging, NodesWaitAfterIndexSixteen) {
    auto b = menutest::makeBench();
    b->read(ladder(18, 0));
    b->fillStore(64, b->circuit.variableCount, [](int, int k) { return Complex{Real(k), 0}; });
    b->setFrequencyScale();
    platform::useTestConsole();  // no key: the wait shows as KeysExhausted
    EXPECT_THROW(menu::nodeLevels(b->ws), platform::KeysExhausted);
    EXPECT_EQ(platform::screenLine(17), text("No: 16: Máximo=  16.00000 em    0.20000 rad/s"));
    EXPECT_EQ(platform::screenLine(18), "Mais...");

    platform::useTestConsole({' '});
    menu::nodeLevels(b->ws);
    EXPECT_EQ(platform::screenLine(20), text("No: 18: Máximo=  18.00000 em    0.20000 rad/s"));
}

TEST(LevelsPaging, AnIndexTiedToTheGroundGivesNoLineAndNoWait) {
    auto b = menutest::makeBench();
    b->read(ladder(18, 16));
    b->fillStore(64, b->circuit.variableCount, [](int, int k) { return Complex{Real(k), 0}; });
    b->setFrequencyScale();
    platform::useTestConsole();
    ASSERT_NO_THROW(menu::nodeLevels(b->ws));
    EXPECT_EQ(platform::screenLine(16), text("No: 15: Máximo=  15.00000 em    0.20000 rad/s"));
    EXPECT_EQ(platform::screenLine(17), text("No: 17: Máximo=  16.00000 em    0.20000 rad/s"));
}

struct OtaPagingCase {
    const char* name;
    bool sixteenthIsOta;  // element 16 a VCCS
    int lines;            // lines listed before the wait (or in all)
    bool waits;
};

class OtaPaging : public ::testing::TestWithParam<OtaPagingCase> {};

TEST_P(OtaPaging, WaitsByElementIndexNotByLineCount) {
    // 17 elements; every odd one a VCCS, and element 16 one too when asked.
    std::string net = "2\r\n";
    for (int e = 1; e <= 17; ++e) {
        bool ota = e % 2 == 1 || (e == 16 && GetParam().sixteenthIsOta);
        net += ota ? "G" + std::to_string(e) + " 2 0 1 0 1\r\n" : "R" + std::to_string(e) + " 1 0 1\r\n";
    }
    auto b = menutest::makeBench();
    b->read(net);
    b->fillStore(64, b->circuit.variableCount, [](int, int) { return Complex{1, 0}; });
    b->setFrequencyScale();
    platform::useTestConsole();
    if (GetParam().waits) {
        EXPECT_THROW(menu::otaInputLevels(b->ws), platform::KeysExhausted);
        EXPECT_EQ(platform::screenLine(GetParam().lines + 2), "Mais...");
    } else {
        EXPECT_NO_THROW(menu::otaInputLevels(b->ws));
    }
    EXPECT_EQ(platform::screenLine(GetParam().lines + 1).substr(0, 5), GetParam().sixteenthIsOta ? "  G16" : "  G17");
}

INSTANTIATE_TEST_SUITE_P(Elements, OtaPaging,
                         ::testing::Values(OtaPagingCase{"ota", true, 9, true}, OtaPagingCase{"resistor", false, 9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
