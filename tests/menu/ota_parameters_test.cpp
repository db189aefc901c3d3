/*
 * Tests the menu command that sets the parameters shared by the OTAs of a circuit. The fixture
 * reads a netlist with two OTAs and a resistor and fills the response store; a test then queues
 * its keys, runs setOtaParameters and checks the screen, b->ota, the element values and the store.
 * The keys have to be queued before the call, because the command takes its answers from the test
 * console.
 */
#include "menu/ota_parameters.hpp"

#include <gtest/gtest.h>

#include "menu_fixture.hpp"
#include "platform/cp437.hpp"

namespace {

using menutest::Bench;

// G1 gives its own pole and zero; G2 takes the defaults.
constexpr const char* twoOtas =
    "2\r\n"
    "G1 2 0 1 0 1e-3 5 7\r\n"
    "R1 2 0 1\r\n"
    "G2 1 0 2 0 2e-3\r\n";

std::string text(std::string_view utf8) { return cp437::fromUtf8(utf8); }

std::vector<int> keys(std::string_view typed) { return platform::keysFromText(typed); }

class Ota : public ::testing::Test {
protected:
    std::unique_ptr<Bench> b = menutest::makeBench();
    void SetUp() override {
        b->read(twoOtas);
        ASSERT_EQ(b->circuit.elementCount, 3);
        // The points start out computed, so noneComputed can hold at the end only if the command
        // cleared them.
        b->fillStore(64, b->circuit.variableCount, [](int, int) { return numeric::Complex{1, 0}; });
    }
    bool noneComputed() const {
        // The bound is inclusive: 64 segments have 65 points, 0 to 64.
        for (int i = 0; i <= 64; ++i)
            if (b->store.pointComputed[i]) return false;
        return true;
    }
};

TEST_F(Ota, YesGivesEveryOtaThePoleAndZero) {
    // The lone Enter after 2 keeps Cin at 0. The s is taken without an Enter, so the 100 behind it
    // already answers the Wp question.
    platform::useTestConsole(keys("1e-6\r2\r\r4E-12\rs100\r200\r"));
    menu::setOtaParameters(b->ws);
    EXPECT_EQ(platform::screenDump(), text("Parâmetros para todos os OTAs do circuito:\n"
                                           "\n"
                                           " Gin: 1e-6\n"
                                           " Go : 2\n"
                                           " Cin: 0\n"
                                           " Co : 4E-12\n"
                                           "\n"
                                           "Mudar Wp e Wz \"default\" de todos os OTAs? (N) S\n"
                                           "\n"
                                           " Wp: 100\n"
                                           " Wz: 200"));
    const circuit::OtaParameters& o = b->ota;
    EXPECT_EQ(o.otaGin, 1e-6L);
    EXPECT_EQ(o.otaGo, 2);
    EXPECT_EQ(o.otaCin, 0);
    EXPECT_EQ(o.otaCo, 4e-12L);
    EXPECT_EQ(o.defaultWp, 100);
    EXPECT_EQ(o.defaultWz, 200);
    EXPECT_TRUE(o.changeOtaPoleZero);
    // Elements count from 1, so these are G1 and G2; the 5 and 7 that G1 gave for itself are
    // overwritten too.
    for (int e : {1, 3}) {
        EXPECT_EQ(b->circuit.elements[e].value[2], 100) << e;
        EXPECT_EQ(b->circuit.elements[e].value[3], 200) << e;
    }
    EXPECT_EQ(b->circuit.elements[1].value[1], 1e-3L);  // Gm untouched
    EXPECT_EQ(b->circuit.elements[3].value[1], 2e-3L);
    EXPECT_EQ(b->circuit.elements[2].value[1], 1);  // not an OTA
    EXPECT_TRUE(noneComputed());
}

TEST_F(Ota, NoLeavesTheElementsButStillClearsTheStore) {
    platform::useTestConsole(keys("\r\r\r\rn"));
    menu::setOtaParameters(b->ws);
    EXPECT_EQ(platform::screenLine(8), text("Mudar Wp e Wz \"default\" de todos os OTAs? (N) N"));
    EXPECT_EQ(platform::screenLine(9), "");
    EXPECT_FALSE(platform::keyWaiting());
    EXPECT_EQ(b->circuit.elements[1].value[2], 5);
    EXPECT_EQ(b->circuit.elements[1].value[3], 7);
    // G2 named no pole in the netlist and still holds the default of 1 it got on reading.
    EXPECT_EQ(b->circuit.elements[3].value[2], 1);
    EXPECT_TRUE(noneComputed());
}

TEST_F(Ota, TheLastAnswerIsTheNextDefault) {
    // The S with 3 and 4 leaves three things to remember: the yes, the pole and the zero.
    platform::useTestConsole(keys("\r\r\r\rS3\r4\r"));
    menu::setOtaParameters(b->ws);
    b->circuit.elements[1].value[2] = 9;  // as a fresh reading would leave it
    // Enter keeps the yes, and Enter twice keeps the remembered pole and zero.
    platform::useTestConsole(keys("\r\r\r\r\r\r\r"));
    menu::setOtaParameters(b->ws);
    EXPECT_EQ(platform::screenLine(8), text("Mudar Wp e Wz \"default\" de todos os OTAs? (S) S"));
    EXPECT_EQ(platform::screenLine(10), " Wp: 3");
    EXPECT_EQ(b->circuit.elements[1].value[2], 3);
    EXPECT_FALSE(platform::keyWaiting());
}

TEST(OtaNone, ACircuitWithoutOtasTakesTheValues) {
    auto b = menutest::makeBench();
    b->read("1\r\nR1 1 0 1\r\n");
    b->fillStore(64, 1, [](int, int) { return numeric::Complex{1, 0}; });
    // Gin becomes 5, three Enters keep the other values, and after the yes Wp becomes 2 while Wz
    // is kept.
    platform::useTestConsole(keys("5\r\r\r\rS2\r\r"));
    menu::setOtaParameters(b->ws);
    EXPECT_EQ(b->ota.otaGin, 5);
    EXPECT_EQ(b->ota.defaultWp, 2);
    EXPECT_EQ(b->circuit.elements[1].value[1], 1);
}

}  // namespace
