/*
 * Tests the element browser behind two menu commands: editParameters, which retypes values, and
 * selectSweepParameter, which picks one parameter to vary. Both walk the same element table with
 * Enter, A and Esc, and differ in the letter that acts on the element shown. The fixture starts
 * with a store whose points are computed, which lets the tests tell the two apart: an edit clears
 * the store, while choosing a sweep leaves it as it was.
 */
#include "menu/parameter_edit.hpp"

#include <gtest/gtest.h>

#include "menu_fixture.hpp"
#include "platform/cp437.hpp"

namespace {

using menutest::Bench;
using platform::keyEnter;
using platform::keyEsc;

// Z1 gives only its 50, so its other two parameters take the values 1 and 0 that the screen shows
// as Vr and Vi.
constexpr const char* threeElements =
    "2\r\n"
    "R1 1 2 1000\r\n"
    "C1 2 0 1e-6\r\n"
    "Z1 1 0 50\r\n";

std::string text(std::string_view utf8) { return cp437::fromUtf8(utf8); }

class Browser : public ::testing::Test {
protected:
    std::unique_ptr<Bench> b = menutest::makeBench();
    void SetUp() override {
        b->read(threeElements);
        ASSERT_EQ(b->circuit.elementCount, 3);
        b->fillStore(64, b->circuit.variableCount, [](int, int) { return numeric::Complex{1, 0}; });
    }
    // This is no mere opposite of noneComputed: with a store cleared only in part, both return
    // false.
    bool allComputed() const {
        for (int i = 0; i <= 64; ++i)
            if (!b->store.pointComputed[i]) return false;
        return true;
    }
    bool noneComputed() const {
        for (int i = 0; i <= 64; ++i)
            if (b->store.pointComputed[i]) return false;
        return true;
    }
    // Joins the parts in order into one list, so {"E", "1\r", "\x1b"} becomes the four keys E, 1,
    // Enter and Esc.
    static std::vector<int> keys(std::initializer_list<std::string_view> parts) {
        std::vector<int> out;
        for (auto p : parts)
            for (int k : platform::keysFromText(p)) out.push_back(k);
        return out;
    }
};

TEST_F(Browser, ElementLineShowsNodesAndValuesWithTheirNames) {
    platform::useTestConsole({keyEsc});
    menu::editParameters(b->ws);
    EXPECT_EQ(platform::screenDump(), text("Parâmetros do circuito: Editar Anterior Cr Esc\n"
                                           "R1: 1 (a) 2 (b) R:1E+3"));
    // Rows and columns of cells count from 0 while screenLine counts from 1, so cells[1] is the
    // element line below the heading.
    const auto& row = platform::textScreen().cells[1];
    EXPECT_EQ(row[0].attr, platform::colourNormal);     // the name
    EXPECT_EQ(row[4].attr, platform::colourHighlight);  // node 1
    EXPECT_EQ(row[6].attr, platform::colourNormal);     // "(a)"
    EXPECT_EQ(row[16].attr, platform::colourHighlight); // parameter name R
    EXPECT_EQ(row[17].attr, platform::colourNormal);    // ":" and the value
    EXPECT_EQ(row[18].attr, platform::colourNormal);
}

// One walk through the table: the keys pressed and the elements that must appear, an element being
// listed again when it is shown again.
struct MoveCase {
    const char* name;
    std::vector<int> keys;
    std::vector<std::string> lines;  // element names shown, in order
};

class BrowserMoves : public Browser, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(BrowserMoves, WalkTheElementTable) {
    platform::useTestConsole(GetParam().keys);
    ASSERT_NO_THROW(menu::editParameters(b->ws));  // the browser ended before the keys ran out
    EXPECT_FALSE(platform::keyWaiting());          // and used every key
    std::vector<std::string> shown;
    for (int r = 2; r <= 25 && !platform::screenLine(r).empty(); ++r) shown.push_back(platform::screenLine(r).substr(0, 2));
    EXPECT_EQ(shown, GetParam().lines);
    EXPECT_TRUE(allComputed());  // nothing was retyped
}

// In the wrapping case A leads from R1 to Z1, the last element, and the Enter there ends the
// browser without an Esc. Extended keys arrive as 0x100 plus the scan code, which keeps them apart
// from letters.
INSTANTIATE_TEST_SUITE_P(
    Keys, BrowserMoves,
    ::testing::Values(MoveCase{"enter_to_the_end", {keyEnter, keyEnter, keyEnter}, {"R1", "C1", "Z1"}},
                      MoveCase{"back_from_the_first_wraps", {'A', keyEnter}, {"R1", "Z1"}},
                      MoveCase{"back_lower_case", {keyEnter, 'a', keyEsc}, {"R1", "C1", "R1"}},
                      MoveCase{"other_key_shows_it_again", {'Q', '7', keyEsc}, {"R1", "R1", "R1"}},
                      MoveCase{"extended_key_shows_it_again", {0x100 + platform::scanUp, keyEsc}, {"R1", "R1"}},
                      // F7 sends the scan code 65, the code of "A": it must not go back.
                      MoveCase{"f7_is_not_a_letter", {0x100 + 65, keyEsc}, {"R1", "R1"}},
                      MoveCase{"esc_ends_at_once", {keyEsc}, {"R1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Browser, EditAsksEveryParameterAndClearsTheStore) {
    // An edit moves on to the next element by itself: after 2000 the browser shows C1, the next
    // Enter passes it, and E opens Z1. There an Enter keeps Rs, 75 and -3 replace Vr and Vi, and
    // the browser ends because Z1 is the last.
    platform::useTestConsole(keys({"e", "2000\r", "\r", "E", "\r", "75\r", "-3\r"}));
    menu::editParameters(b->ws);
    // The line of R1 still reads 1E+3 because it was written before the edit and is not redrawn.
    EXPECT_EQ(platform::screenDump(), text("Parâmetros do circuito: Editar Anterior Cr Esc\n"
                                           "R1: 1 (a) 2 (b) R:1E+3\n"
                                           " R: 2000\n"
                                           "C1: 2 (a) 0 (b) C:1E-6\n"
                                           "Z1: 1 (V-) 0 (V+) Rs:5E+1 Vr:1 Vi:0\n"
                                           " Rs: 5E+1\n"
                                           " Vr: 75\n"
                                           " Vi: -3"));
    EXPECT_EQ(b->circuit.elements[1].value[1], 2000);
    EXPECT_EQ(b->circuit.elements[2].value[1], 1e-6L);
    EXPECT_EQ(b->circuit.elements[3].value[1], 50);
    EXPECT_EQ(b->circuit.elements[3].value[2], 75);
    EXPECT_EQ(b->circuit.elements[3].value[3], -3);
    EXPECT_TRUE(noneComputed());
}

TEST_F(Browser, ValuesRetypedBeforeEscStayAndTheStoreIsCleared) {
    // The 1 is stored as soon as it is entered; the Esc comes while C1 is shown and does not undo
    // it.
    platform::useTestConsole(keys({"E", "1\r", "\x1b"}));
    menu::editParameters(b->ws);
    EXPECT_EQ(b->circuit.elements[1].value[1], 1);
    EXPECT_TRUE(noneComputed());
}

TEST_F(Browser, AcceptingTheSameValueStillCountsAsAChange) {
    // The Enter accepts the 1000 offered. The store is cleared because the question was answered,
    // not because the value differs.
    platform::useTestConsole(keys({"E", "\r", "\x1b"}));
    menu::editParameters(b->ws);
    EXPECT_EQ(b->circuit.elements[1].value[1], 1000);
    EXPECT_TRUE(noneComputed());
}

// --- the swept parameter --------------------------------------------------------------

TEST_F(Browser, SweepSelectsOneParameterAndItsStep) {
    // A step other than the 10 typed below, so the final check proves that the answer was stored.
    b->sweep.sweepStepPercent = 5;
    platform::useTestConsole(keys({"\r", "v", "s", "10\r"}));
    ASSERT_NO_THROW(menu::selectSweepParameter(b->ws));  // a yes ends the browser
    EXPECT_EQ(platform::screenDump(), text("Parâmetros do circuito: Varrer Anterior Cr Esc\n"
                                           "R1: 1 (a) 2 (b) R:1E+3\n"
                                           "C1: 2 (a) 0 (b) C:1E-6\n"
                                           "Varrer C (1E-6)? (N) S\n"
                                           "Variaçäo percentual a cada incremento: 10\n"
                                           "Use as teclas Maior e meNor para variar C"));
    EXPECT_TRUE(b->sweep.sweepActive);
    // Elements and parameters both count from 1: this is C1 and its only parameter, C.
    EXPECT_EQ(b->sweep.sweepElement, 2);
    EXPECT_EQ(b->sweep.sweepParameter, 1);
    EXPECT_EQ(b->sweep.sweepStepPercent, 10);
    EXPECT_TRUE(allComputed());  // choosing changes no value
}

TEST_F(Browser, SweepAsksNoFurtherParameterAfterAYes) {
    // A wraps from R1 back to Z1, V starts the questions, N refuses Rs and S takes Vr. The last
    // Enter accepts the step offered, so a further question about Vi would find no key.
    platform::useTestConsole(keys({"A", "V", "N", "S", "\r"}));
    ASSERT_NO_THROW(menu::selectSweepParameter(b->ws));
    EXPECT_FALSE(platform::keyWaiting());
    EXPECT_EQ(b->sweep.sweepElement, 3);
    EXPECT_EQ(b->sweep.sweepParameter, 2);  // Vr; Vi was not asked
    EXPECT_EQ(platform::screenLine(4), text("Varrer Rs (5E+1)? (N) N"));
    EXPECT_EQ(platform::screenLine(5), text("Varrer Vr (1)? (N) S"));
    EXPECT_EQ(platform::screenLine(7), text("Use as teclas Maior e meNor para variar Vr"));
}

TEST_F(Browser, SweepAnsweredNoMovesOnToTheNextElement) {
    // After the no to R, its only parameter, R1 has nothing left to ask, so C1 appears and
    // receives the Esc.
    platform::useTestConsole(keys({"V", "N", "\x1b"}));
    menu::selectSweepParameter(b->ws);
    EXPECT_EQ(platform::screenLine(3), text("Varrer R (1E+3)? (N) N"));
    EXPECT_EQ(platform::screenLine(4).substr(0, 3), "C1:");
    EXPECT_FALSE(b->sweep.sweepActive);
}

TEST_F(Browser, LeavingTheSweepWithoutAYesDropsAnEarlierSelection) {
    // A selection made before the browser opens; leaving with Esc must switch it off rather than
    // keep it.
    b->sweep = {true, 1, 1, 5};
    platform::useTestConsole({keyEsc});
    menu::selectSweepParameter(b->ws);
    EXPECT_FALSE(b->sweep.sweepActive);
}

TEST_F(Browser, SweepToTheEndWithoutAYes) {
    platform::useTestConsole({keyEnter, keyEnter, keyEnter});
    ASSERT_NO_THROW(menu::selectSweepParameter(b->ws));
    EXPECT_FALSE(b->sweep.sweepActive);
    EXPECT_EQ(platform::screenLine(4).substr(0, 3), "Z1:");
    // Passing the last element ends the browser with no question about a step.
    EXPECT_EQ(platform::screenLine(5), "");
}

}  // namespace
