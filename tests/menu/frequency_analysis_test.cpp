#include "menu/frequency_analysis.hpp"

#include <gtest/gtest.h>

#include "menu_fixture.hpp"
#include "platform/cp437.hpp"
#include "response/solve_at.hpp"

namespace {

using menutest::Bench;
using menutest::Keys;
using numeric::twoPi;

// V1 drives node 1; node 2 is the RC low-pass output, 1 / (1 + s).  V1's extra index 3
// has no column and is not listed.
constexpr const char* lowPass =
    "2\r\n"
    "V1 1 0 1\r\n"
    "R1 1 2 1\r\n"
    "C1 2 0 1\r\n";

std::string text(std::string_view utf8) { return cp437::fromUtf8(utf8); }

std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int r = 1; r <= 25; ++r) out.push_back(platform::screenLine(r));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

class AtFrequency : public ::testing::Test {
protected:
    std::unique_ptr<Bench> b = menutest::makeBench();
    void SetUp() override {
        b->read(lowPass);
        b->allocateSystem();
    }
    void analyse(const std::vector<int>& keys) {
        platform::useTestConsole(keys);
        menu::analyseAtFrequency(b->ws);
    }
};

TEST_F(AtFrequency, ListsEveryNodeInRadiansPerSecond) {
    analyse(Keys().text("0\r1\r"));
    EXPECT_EQ(rows(), (std::vector<std::string>{text("Freqüência complexa em rad/s:"), "Real: 0", "Imag: 1",
                                                text("Tensöes nodais:"),
                                                "No:  1:   1.00000000000  0.00000000000j",
                                                "No:  2:   0.50000000000 -0.50000000000j"}));
    EXPECT_EQ(b->frequency.sigma, 0);
    EXPECT_EQ(b->frequency.omega, 1);
    // The index is highlighted; the label and the numbers are not.
    const auto& row = platform::textScreen().cells[4];
    EXPECT_EQ(row[3].attr, platform::colourNormal);
    EXPECT_EQ(row[5].attr, platform::colourHighlight);
    EXPECT_EQ(row[6].attr, platform::colourNormal);
    EXPECT_EQ(row[12].attr, platform::colourNormal);
}

TEST_F(AtFrequency, ADecksNodeNamesStandBesideTheNumbers) {
    b->ws.circuit.nodeNames = {"0", "in", "out", "V1"};
    analyse(Keys().text("0\r1\r"));
    EXPECT_EQ(rows()[4], "No:  1 in:   1.00000000000  0.00000000000j");
    EXPECT_EQ(rows()[5], "No:  2 out:   0.50000000000 -0.50000000000j");
    EXPECT_EQ(response::valueLine({2, {0.5L, -0.5L}}, 2, false, "out"), "No:  2 out:   0.50000000000 -0.50000000000j");
}

TEST_F(AtFrequency, InHertzTheFrequencyIsTurnedIntoRadiansAndBack) {
    b->settings.frequencyInHertz = true;
    analyse(Keys().text("0\r1\r"));
    EXPECT_EQ(platform::screenLine(1), text("Freqüência complexa em Hz:"));
    EXPECT_EQ(b->frequency.omega, twoPi);
    // 1 / (1 + j 2 pi), worked out here.
    long double d = 1 + twoPi * twoPi;
    char expected[80];
    std::snprintf(expected, sizeof expected, "No:  2: %15.11Lf%15.11Lfj", 1 / d, -twoPi / d);
    EXPECT_EQ(platform::screenLine(6), expected);

    // Accepting both defaults solves at the same frequency again.
    analyse(Keys().text("\r\r"));
    EXPECT_EQ(platform::screenLine(2), "Real: 0");
    EXPECT_EQ(platform::screenLine(3), "Imag: 1");
    EXPECT_EQ(b->frequency.omega, twoPi);
    EXPECT_EQ(platform::screenLine(6), expected);
}

TEST_F(AtFrequency, AComplexFrequencyOffTheAxisIsUsedUnchanged) {
    // At s = -0.5 + j0.5, 1 / (1 + s) = 1 - j.
    analyse(Keys().text("-0.5\r0.5\r"));
    EXPECT_EQ(platform::screenLine(6), "No:  2:   1.00000000000 -1.00000000000j");
    EXPECT_EQ(b->frequency.sigma, -0.5L);
}

TEST_F(AtFrequency, ASingularSystemIsReportedAndTheTypedFrequencyKept) {
    // At s = -1 the capacitor cancels the resistor: node 2 has no equation left.
    analyse(Keys().text("-1\r0\r"));
    EXPECT_EQ(rows(), (std::vector<std::string>{text("Freqüência complexa em rad/s:"), "Real: -1", "Imag: 0",
                                                text("Tensöes nodais:"), "* Sistema singular"}));
    EXPECT_EQ(platform::textScreen().cells[4][0].attr, platform::colourHighlight);
    EXPECT_EQ(b->frequency.sigma, -1);
    // The command goes on working afterwards.
    analyse(Keys().text("0\r1\r"));
    EXPECT_EQ(platform::screenLine(6), "No:  2:   0.50000000000 -0.50000000000j");
}

TEST(AtFrequencyLines, ExtraVariablesFollowTheNodesWithTheirOwnLabel) {
    // F1's controlling branch shorts node 2 to the ground; its current is index 4.
    auto b = menutest::makeBench();
    b->read("3\r\nV1 1 0 1\r\nR1 1 2 1\r\nF1 3 0 2 0 2\r\nR2 3 0 1\r\n");
    b->allocateSystem();
    platform::useTestConsole(Keys().text("0\r0\r"));
    menu::analyseAtFrequency(b->ws);
    // 1 A through R1 into the short; F1 drives 2 A into node 3 from the ground.
    EXPECT_EQ(rows(), (std::vector<std::string>{text("Freqüência complexa em rad/s:"), "Real: 0", "Imag: 0",
                                                text("Tensöes nodais:"),
                                                "No:  1:   1.00000000000  0.00000000000j",
                                                "No:  3:  -2.00000000000  0.00000000000j",
                                                "j:   5:   1.00000000000  0.00000000000j"}));
}


// n nodes, each with a resistor to a source node 1; node "grounded" shorted to the
// ground by a CCCS's controlling branch.
std::string manyNodes(int n, int grounded) {
    std::string net = std::to_string(n) + "\r\nI1 0 1 1\r\nR1 1 0 1\r\n";
    for (int k = 2; k <= n; ++k) net += "R" + std::to_string(k) + " 1 " + std::to_string(k) + " 1\r\n";
    if (grounded) net += "F1 0 0 " + std::to_string(grounded) + " 0 0\r\n";
    return net;
}

TEST(AtFrequencyPaging, WaitsAfterIndexSixteenOnly) {
    auto b = menutest::makeBench();
    b->read(manyNodes(18, 0));
    b->allocateSystem();
    platform::useTestConsole(Keys().text("0\r0\r"));
    EXPECT_THROW(menu::analyseAtFrequency(b->ws), platform::KeysExhausted);
    EXPECT_EQ(platform::screenLine(20), "No: 16:   1.00000000000  0.00000000000j");
    EXPECT_EQ(platform::screenLine(21), "Mais...");
}

TEST(AtFrequencyPaging, AnUnlistedSixteenthIndexDoesNotWait) {
    auto b = menutest::makeBench();
    b->read(manyNodes(18, 16));
    b->allocateSystem();
    platform::useTestConsole(Keys().text("0\r0\r"));
    ASSERT_NO_THROW(menu::analyseAtFrequency(b->ws));
    // R16 now ties node 1 to the ground too: 1 A into two 1-ohm resistors in parallel.
    EXPECT_EQ(platform::screenLine(19), "No: 15:   0.50000000000  0.00000000000j");
    EXPECT_EQ(platform::screenLine(20), "No: 17:   0.50000000000  0.00000000000j");
}

}  // namespace
