// SPICE decks as ngspice users write them: each construct read into the element table,
// whole filters compared with the same circuit in the native format and with ngspice's
// .ac on the same deck, and every construct that is not read stopped with its line.
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "circuit/reader_fixture.hpp"
#include "circuit/spice_reader.hpp"
#include "numeric/ngspice_run.hpp"
#include "numeric/solver.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_fixture.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "shell/line_editor.hpp"
#include "netlist_reading.hpp"

using circuit_test::ReadRun;
using numeric::Complex;

namespace {

// Each call gets its own circuit and, through readWith, its own console, so nothing of an earlier
// deck is left on the screen. The default of 40 Enter keys carries a run past its pauses. Tests
// that expect a stop pass one key, and those that switch the listing off pass none; a reader that
// asked for more would end with keysExhausted set, and finished() would be false.
ReadRun readDeck(std::string_view text, std::vector<int> keys = circuit_test::enterKeys(40), bool listing = true) {
    ReadRun run;
    circuit_test::readWith(run, text, std::move(keys), [&](std::FILE* f, circuit::Circuit& c) {
        // The deck reaches the reader as an open file without a name, so the name is given here.
        // Error messages print it before the line number, and the tests of rejected lines look for
        // "deck.cir:2: ..." word for word.
        program::showReading(circuit::readSpiceDeck(f, c, circuit::ReadOptions{listing, "deck.cir"}));
    });
    return run;
}

// The whole screen as one run of characters, so that a message wrapped at column 80 is
// still found whole.
std::string screenRun() {
    std::string all;
    for (int r = 1; r <= platform::textRows; ++r) {
        // screenLine drops trailing blanks, so each row is padded back to the full width. Without
        // the padding a message that wraps just after a blank would lose that blank, and its two
        // halves would join into a text that no search finds.
        std::string line = platform::screenLine(r);
        all += line + std::string(platform::textColumns - line.size(), ' ');
    }
    return all;
}

// The comparison is exact, upper and lower case included, so callers must spell a node as the deck
// first wrote it ("Xp.mid", not "XP.MID"). Ground is index 0 and an unknown name gives -1, which
// is why callers check for a result above 0 before they use it as an index.
int nodeNamed(const circuit::Circuit& c, std::string_view name) {
    for (int k = 0; k <= c.nodeCount; ++k)
        if (c.nodeNames[k] == name) return k;
    return -1;
}

// Node values 0..extendedNodeCount at s = jω.
std::vector<Complex> solved(const circuit::Circuit& c, Real omega) {
    // The system is sized by the circuit's own variable count, since a deck may have more
    // variables than the classic maximum.
    numeric::testing::OwnedSystem system(c.variableCount, 1);
    numeric::buildSystem(c, {}, {0, omega}, system.s);
    // A fatal assertion cannot be used in a function that returns a value, so a failed solve is
    // recorded here and the function still returns a vector of the full length.
    EXPECT_TRUE(numeric::solveSystem(system.s));
    std::vector<Complex> v(c.extendedNodeCount + 1);
    // The system is solved for variables, not nodes, and columnMap tells which variable holds a
    // node's value. The result is therefore indexed by node number, and it runs past nodeCount up
    // to extendedNodeCount so that the controlling currents can be read from it as well.
    for (int n = 0; n <= c.extendedNodeCount; ++n) v[n] = numeric::solutionValue(system.s, c.columnMap[n]);
    return v;
}

Real magnitude(Complex z) { return std::sqrt(z.re * z.re + z.im * z.im); }

// Relative to the value's size, with a floor of 1e-6 of the largest value of the point,
// so that a node near 0 (a virtual ground) is measured on the circuit's scale.
Real difference(Complex got, Complex want, Real largest) {
    Complex d{got.re - want.re, got.im - want.im};
    // For a wanted value of 0 in a point whose largest value is 1, the divisor is 1e-6, so an
    // error of 1e-15 counts as 1e-9. A wanted value of 0.5 in the same point is divided by 0.5.
    // The divisor must not be 0, so largest has to be above 0 wherever want is 0.
    return magnitude(d) / std::max(magnitude(want), 1e-6L * largest);
}

// Elements and their values are both counted from 1. The element number follows the table after
// conversion, not the deck's lines: an inductor taken into a transformer or an ammeter taken into
// a controlled source has no number of its own.
Real value(const ReadRun& run, int element, int k = 1) { return run.circuit->elements[element].value[k]; }

// ---------------------------------------------------------------------------------
// Values.

struct ValueCase {
    // Pasted unchanged after "R1 a 0 ", so it can be a plain number, a braced or quoted
    // expression, or a number with a unit.
    const char* written;
    const char* same;  // the number in the native format
};

// Every spelling is read as the value of R1 in a deck where rv is 1000 and half is rv/2 = 500. The
// comparison is exact, so a scale factor has to give the very same Real as the native parser gives
// for the written-out number; a factor multiplied in with one rounding too many would fail.
TEST(SpiceReader, ValuesWithScaleFactorsAndUnits) {
    // Some results depend on SPICE's own rules. "1F" is 1e-15, because F is the femto scale and
    // not the farad, while letters that are no scale, as in "10Volts", are passed over. Powers
    // group from the left, so 2^3^2 is 8^2 = 64, and they bind tighter than the sign, so -2^2 is
    // -4. int() cuts towards zero: int(-2.7)+floor(2.5)+ceil(0.5) is -2+2+1 = 1. A scale also
    // works inside braces: (1+2)*3k/2 is 4500.
    const ValueCase cases[] = {
        {"1000", "1000"},     {"1k", "1e3"},         {"10kOhm", "1e4"},   {"4.7uF", "4.7e-6"},
        {"4.7µF", "4.7e-6"},  {"2.2MEG", "2.2e6"},   {"1meg", "1e6"},     {"3.3Meg", "3.3e6"},
        {"1e3", "1000"},      {"1.5e-9", "1.5e-9"},  {".5", "0.5"},       {"-2.5", "-2.5"},
        {"10p", "1e-11"},     {"1F", "1e-15"},       {"33n", "3.3e-8"},   {"2G", "2e9"},
        {"1T", "1e12"},       {"1e-3k", "1"},        {"5mH", "5e-3"},     {"10Volts", "10"},
        {"{2*rv}", "2000"},   {"{(1+2)*3k/2}", "4500"}, {"{-rv/4}", "-250"}, {"'rv+1'", "1001"},
        {"{rv*-2}", "-2000"}, {"{half}", "500"},
        // RKM: the scale letter in place of the decimal point; R for no scale.
        {"4k7", "4.7e3"},     {"2m5", "2.5e-3"},     {"1R5", "1.5"},      {"4u7F", "4.7e-6"},
        {"3n3", "3.3e-9"},    {"1k05", "1.05e3"},    {"{2*4k7}", "9.4e3"}, {"0R1", "0.1"},
        // Functions and comparisons of SPICE's expressions.
        {"{sqrt(16)*pow(2,3)}", "32"}, {"{2^3^2}", "64"}, {"{-2^2}", "-4"}, {"{rv > 500 ? 7 : 9}", "7"},
        {"{max(1,min(3,2))+abs(-1)}", "3"}, {"{int(-2.7)+floor(2.5)+ceil(0.5)}", "1"},
        {"{log10(1k)+ln(exp(2))}", "5"}, {"{(1<2)&&(2>=2)||0}", "1"},
    };
    for (const ValueCase& c : cases) {
        std::string deck = std::string("values\n.param rv=1k half={rv/2}\nR1 a 0 ") + c.written + "\n.end\n";
        ReadRun run = readDeck(deck);
        // Fatal, since element 1 holds no value worth comparing after a reading that stopped.
        ASSERT_TRUE(run.finished()) << c.written << "\n" << platform::screenDump();
        EXPECT_EQ(value(run, 1), *shell::parseReal(c.same)) << c.written;
    }
    // mil: a thousandth of an inch.
    ReadRun run = readDeck("mil\nL1 a 0 2mil\n.end\n");
    // Two mils are 2 * 25.4e-6 = 50.8e-6 metres. The tolerance of 1e-20 is little more than the
    // spacing of doubles of this size, about 7e-21.
    EXPECT_NEAR(double(value(run, 1)), 50.8e-6, 1e-20);
}

TEST(SpiceReader, CapitalMIsMilliWithAWarning) {
    ReadRun run = readDeck("mega meant\nV1 a 0 AC 1\nR1 a 0 1M\nR2 a 0 2meg\n.end\n");
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(value(run, 2), *shell::parseReal("1e-3"));
    EXPECT_EQ(value(run, 3), 2e6L);
    EXPECT_EQ(circuit_test::countOnScreen("Linha 3: 1M é mili no SPICE (mega é MEG)"_cp), 1);
    // 2meg is unambiguous, so its line must draw no warning.
    EXPECT_EQ(circuit_test::countOnScreen("Linha 4"), 0);
}

// ---------------------------------------------------------------------------------
// Lines, names and sources.

TEST(SpiceReader, TitleCommentsContinuationsAndNodeNames) {
    // The deck puts the line rules together: the first line is the title even if it looks like an
    // element, line ends may be CR LF, an element may be indented, and comment or blank lines do
    // not end a card. R1 is therefore put together from three lines with a comment between them,
    // as "R1 in Out_1 1k m=2".
    ReadRun run = readDeck(
        "R1 this title line is no element\r\n"
        "* a comment line\r\n"
        "\r\n"
        "  V1 IN gnd AC 1 ; the input\r\n"
        "R1 in Out_1 $ a comment after a blank dollar\r\n"
        "+ 1k\r\n"
        "* between the continuations\r\n"
        "+ m=2\r\n"
        "C1 Out_1 0 1n\r\n"
        ".END\r\n"
        "R9 ignored after the end\r\n");
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const circuit::Circuit& c = *run.circuit;
    // IN and Out_1 only: gnd is another name for node 0, and a second spelling of a node in
    // another case adds none.
    EXPECT_EQ(c.nodeCount, 2);
    // V1, R1 and C1. The R1 of the title and the R9 after .END would each raise this count if they
    // were read.
    EXPECT_EQ(c.elementCount, 3);
    EXPECT_EQ(c.nodeNames[1], "IN");  // as first written; "in" is the same node
    EXPECT_EQ(c.nodeNames[2], "Out_1");
    // The multiplier m=2 puts two equal resistors side by side, so 1000 Ω becomes 1000/2 = 500 Ω.
    EXPECT_EQ(value(run, 2), 500);  // two in parallel
    EXPECT_EQ(c.elements[3].node[2], 0);
    EXPECT_GT(circuit_test::rowWithText("Netlist SPICE: R1 this title line is no element"), 0);
    EXPECT_GT(circuit_test::rowWithText("R1: 1=IN(a) 2=Out_1(b) R:5E+2"), 0) << platform::screenDump();
}

// The element rows are checked cell by cell with their colours. A node is listed by its index,
// followed by "=name" where the deck's name says more than the number; ground is a bare 0.
TEST(SpiceReader, ListingHighlightsNumbersAndNamesTheNodes) {
    ReadRun run = readDeck("listing\nV1 in 0 AC 1\nR1 in 2 1k\nRload 2 0 50\n.end\n");
    ASSERT_TRUE(run.finished());
    int row = circuit_test::rowWithText("V1: 1=in(a) 0(b) Vr:1 Vi:0");
    // Fatal, because rowShows indexes the screen with row - 1, and the 0 that stands for "not
    // found" would point before its first row.
    ASSERT_GT(row, 0) << platform::screenDump();
    // The blank at the end of the expected text is compared as a cell in the normal colour; the
    // cells after it need only be blank.
    EXPECT_TRUE(circuit_test::rowShows(row, "[V1]: [1]=in(a) [0](b) Vr:1 Vi:0 "));
    // Deck node "2" is node index 2 here: the number alone.
    EXPECT_TRUE(circuit_test::rowShows(row + 1, "[R1]: [1]=in(a) [2](b) R:1E+3 "));
    // The listing shows element names in capitals, though the deck wrote Rload. Node "2" gets
    // index 2 because "in" was met first and took index 1.
    EXPECT_TRUE(circuit_test::rowShows(row + 2, "[RLOAD]: [2](a) [0](b) R:5E+1 "));
    EXPECT_GT(circuit_test::rowWithText("Número de elementos efetivos: 3"_cp), row);
}

// A source's text after its two nodes, and the phasor it must give as real and imaginary part.
struct SourceCase {
    const char* source;
    Real re, im;
};

// Only the AC part of a source counts in a frequency response. A DC value, SIN or PULSE alone
// leaves the phasor at 0, and AC without a number means magnitude 1. The phase is in degrees: "AC
// 2 90" is 2(cos 90° + j sin 90°) = 0 + 2j, and 450° is the same as 90°. The comparisons are
// exact, so the quarter turns must come out without the tiny remainder that a cosine of a rounded
// π/2 would leave.
TEST(SpiceReader, SourceValuesAreTheAcMagnitudeAndPhase) {
    const SourceCase cases[] = {
        {"DC 5", 0, 0},           {"5", 0, 0},
        {"AC 1", 1, 0},           {"AC", 1, 0},
        {"DC 5 AC 2 90", 0, 2},   {"0.1 AC 3 180", -3, 0},
        {"AC 2 -90", 0, -2},      {"AC 1 450", 0, 1},
        {"AC=0.5", 0.5, 0},       {"SIN(0 1 1k) AC 1", 1, 0},
        {"PULSE(0 1 0 1n 1n 1u 2u)", 0, 0},
    };
    for (const SourceCase& c : cases) {
        // Voltage and current sources take the same source syntax, so both letters run through
        // every case.
        for (const char* letter : {"V", "I"}) {
            ReadRun run = readDeck(std::string("sources\n") + letter + "1 a 0 " + c.source + "\nR1 a 0 1\n.end\n");
            ASSERT_TRUE(run.finished()) << c.source << "\n" << platform::screenDump();
            EXPECT_EQ(value(run, 1, 1), c.re) << letter << " " << c.source;
            EXPECT_EQ(value(run, 1, 2), c.im) << letter << " " << c.source;
        }
    }
    ReadRun run = readDeck("phase\nV1 a 0 AC 2 30\nR1 a 0 1\n.end\n");
    // 2 at 30° is 2 * 0.8660 = √3 real and 2 * 0.5 = 1 imaginary. This angle goes through the
    // general sine and cosine, hence a tolerance here and none for the quarter turns.
    EXPECT_NEAR(double(value(run, 1, 1)), std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(double(value(run, 1, 2)), 1.0, 1e-15);
}

// ---------------------------------------------------------------------------------
// What the conversion makes of K, F, H, T and O.

TEST(SpiceReader, CouplingTwoInductorsMakesOneTransformer) {
    // K1 stands before the inductors it names, so the pair can be joined only once the whole deck
    // is known. The two inductors and the K line become one record of kind N, which with R1 and R2
    // makes three elements.
    ReadRun run = readDeck("k\nK1 Lb La 0.25\nLa 1 0 1u\nLb 2 3 4u\nR1 1 2 1\nR2 3 0 1\n.end\n");
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const circuit::Circuit& c = *run.circuit;
    ASSERT_EQ(c.elementCount, 3);
    const circuit::ElementRecord& n = c.elements[1];
    EXPECT_EQ(n.kind, circuit::Kind::N);
    EXPECT_EQ(n.name, "K1");
    // The first inductor named is port 1.
    EXPECT_EQ(n.node[1], nodeNamed(c, "2"));
    // Lb is named first in K1, so port 1 runs between its nodes 2 and 3, and port 2 runs from La's
    // node 1 to ground. The order of the inductor lines in the deck does not matter.
    EXPECT_EQ(n.node[2], nodeNamed(c, "3"));
    EXPECT_EQ(n.node[3], nodeNamed(c, "1"));
    EXPECT_EQ(n.node[4], 0);
    EXPECT_EQ(n.value[1], 4e-6L * 1);
    EXPECT_EQ(n.value[2], *shell::parseReal("1e-6"));
    // The third value is the coupling coefficient as written, not the mutual inductance, which
    // would be 0.25 * √(4e-6 * 1e-6) = 0.5e-6.
    EXPECT_EQ(n.value[3], 0.25L);
    // An inductor that has gone into a transformer still gets a row in the listing, so a user can
    // see where it went.
    EXPECT_GT(circuit_test::rowWithText("LA: no transformador K1"), 0) << platform::screenDump();
}

TEST(SpiceReader, CurrentControlledSourcesShareTheSensingChain) {
    // V1 drives; F1 and H1 sense it; VS is an ammeter for F2.
    ReadRun run = readDeck(
        "chain\nV1 in 0 AC 1\nR1 in a 1k\nVS a b\nR2 b 0 1k\nF1 0 f V1 2\nRf f 0 1\nH1 h 0 V1 3\nRh h 0 1\n"
        "F2 0 g VS 4\nRg g 0 1\n.end\n");
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const circuit::Circuit& c = *run.circuit;
    int in = nodeNamed(c, "in"), a = nodeNamed(c, "a"), b = nodeNamed(c, "b");
    // The points inside the sensing chain are nodes the reader adds. Each is named after the
    // source whose short begins there, in angle brackets that keep it apart from the deck's own
    // names.
    int f1 = nodeNamed(c, "<F1>"), h1 = nodeNamed(c, "<H1>");
    ASSERT_GT(f1, 0);
    ASSERT_GT(h1, 0);
    EXPECT_EQ(c.nodeCount, 8);  // in a b f h g and the two points of the chain
    // V1 from in to the chain, F1's short, H1's short down to V1's negative node.
    const auto& e = c.elements;
    // V1 keeps its positive node, but its negative end now goes to the first point of the chain.
    // Its current thus passes through the controlling short of F1 and then that of H1 before it
    // reaches ground.
    EXPECT_EQ(e[1].kind, circuit::Kind::V);
    EXPECT_EQ(e[1].node[1], in);
    EXPECT_EQ(e[1].node[2], f1);
    int f = 0, h = 0, g = 0;
    // The sources are looked up by name, so the test does not depend on the order in which the
    // conversion puts them into the table.
    for (int k = 1; k <= c.elementCount; ++k) {
        if (e[k].name == "F1") f = k;
        if (e[k].name == "H1") h = k;
        if (e[k].name == "F2") g = k;
        EXPECT_NE(e[k].name, "VS");  // a 0 V ammeter is only the short of what it controls
    }
    // Nodes 3 and 4 of a controlled source are the ends of its controlling branch. F1's second end
    // is H1's first, and H1's second is ground, where V1's negative end was in the deck.
    EXPECT_EQ(e[f].node[3], f1);
    EXPECT_EQ(e[f].node[4], h1);
    EXPECT_EQ(e[h].node[3], h1);
    EXPECT_EQ(e[h].node[4], 0);
    // F2 senses VS, whose nodes a and b become F2's own controlling branch. VS is 0 V and would
    // only be a second short across the same two nodes.
    EXPECT_EQ(e[g].node[3], a);
    EXPECT_EQ(e[g].node[4], b);
    EXPECT_GT(circuit_test::rowWithText("VS: 0 V: o ramo de controle de F2"), 0) << platform::screenDump();
    // The controlling currents are named after their sources.
    EXPECT_EQ(c.nodeNames[e[f].node[5]], "F1");
    // F1's current is V1's: 1 V over 2 kΩ, flowing from in through V1 to ground, so
    // -0.5 mA; twice that flows from ground through F1 into f and its 1 Ω.
    auto v = solved(c, 1);
    // Node 5 is the extra variable that carries the controlling current. It lies above nodeCount,
    // and solved() returns values up to extendedNodeCount so that it can be read here.
    EXPECT_NEAR(double(v[e[f].node[5]].re), -0.5e-3, 1e-18);
    EXPECT_NEAR(double(v[nodeNamed(c, "f")].re), -1e-3, 1e-18);
    // H1 gives 3 Ω times V1's current of -0.5 mA, that is -1.5 mV, straight at its output node.
    EXPECT_NEAR(double(v[nodeNamed(c, "h")].re), 3 * -0.5e-3, 1e-18);
    // VS carries the same current the other way round: from a through VS into b.
    EXPECT_NEAR(double(v[nodeNamed(c, "g")].re), 4 * 0.5e-3, 1e-18);
}

// Parameters go down two levels of calls. Xp sets r=3, so X1 gets ratio = r+1 = 4, while X2 gives
// no ratio and keeps the default of 2 from the .subckt line. base comes from the top level and is
// seen inside both subcircuits.
TEST(SpiceReader, SubcircuitsAreFlattenedWithTheirParameters) {
    ReadRun run = readDeck(
        "nested\n.param base=1k\n"
        ".subckt divider top bottom tap ratio=2\nRt top tap {base*ratio}\nRb tap bottom {base}\n.ends divider\n"
        ".subckt pair in out params: r=1\nX1 in 0 mid divider ratio={r+1}\nRmid mid out {2*base}\n"
        "X2 out 0 deep divider\n.ends\n"
        "V1 in 0 AC 1\nXp in out pair r=3\nRl out 0 3k\n.end\n");
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const circuit::Circuit& c = *run.circuit;
    std::vector<std::string> names;
    for (int k = 1; k <= c.elementCount; ++k) names.push_back(c.elements[k].name);
    // Each call's elements stand in the table at the place of the call, in the order of the
    // subcircuit's lines, and carry the path of the calls before their own name.
    EXPECT_EQ(names, (std::vector<std::string>{"V1", "XP.X1.RT", "XP.X1.RB", "XP.RMID", "XP.X2.RT", "XP.X2.RB", "RL"}));
    // Element 2 is X1's Rt, 1000 * 4 = 4000 Ω; element 3 is its Rb, the plain 1000 Ω; element 5 is
    // X2's Rt, 1000 * 2 = 2000 Ω.
    EXPECT_EQ(value(run, 2), 4000);
    EXPECT_EQ(value(run, 3), 1000);
    EXPECT_EQ(value(run, 5), 2000);
    // An inner node gets the path of its call too, but in the deck's own spelling, while element
    // names are in capitals. Rt runs from top to tap, and the call ties tap to mid, so its second
    // node is Xp.mid.
    EXPECT_EQ(c.elements[2].node[2], nodeNamed(c, "Xp.mid"));
    EXPECT_EQ(c.elements[6].node[1], nodeNamed(c, "Xp.deep"));
    EXPECT_GT(circuit_test::rowWithText("XP.X1: subcircuito divider"), 0) << platform::screenDump();
}

// A line may give its delay directly or as a frequency with a length in wavelengths, and the table
// holds the delay in each case. The RC line names a model that is defined only further down, so
// models must be looked up after the whole deck is read.
TEST(SpiceReader, LinesBecomeTheLineKinds) {
    ReadRun run = readDeck(
        "lines\nT1 a 0 b 0 Z0=50 TD=10ns\nT2 b 0 c 0 z0=75 f=10meg\nT3 c 0 d 0 zo=75 F=1MEG NL=0.5\n"
        "O1 d 0 e 0 rc\n.model rc ltra(r=1k c=1n len=2 nocontrol)\nR1 e 0 1\nR2 a 0 1\n.end\n");
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const auto& e = run.circuit->elements;
    EXPECT_EQ(e[1].kind, circuit::Kind::T);
    EXPECT_EQ(value(run, 1, 1), 50);
    EXPECT_EQ(value(run, 1, 2), *shell::parseReal("10e-9"));
    // Without NL the line is a quarter wavelength long at F, so the delay is 0.25/10e6 = 25 ns. T3
    // gives NL=0.5 at 1 MHz, which is 500 ns.
    EXPECT_EQ(value(run, 2, 2), 0.25L / 10e6L);
    EXPECT_EQ(value(run, 3, 2), 0.5L / 1e6L);
    EXPECT_EQ(e[4].kind, circuit::Kind::U);
    // The model gives resistance and capacitance per unit of length, and the table holds the
    // totals for LEN=2: 2 * 1k = 2000 Ω and 2 * 1n = 2 nF.
    EXPECT_EQ(value(run, 4, 1), 2000);
    EXPECT_EQ(value(run, 4, 2), 2 * *shell::parseReal("1e-9"));
}

TEST(SpiceReader, AcLineGivesTheSweep) {
    struct Case {
        const char* line;
        bool linear;
        Real from, to;
        int segments;
    };
    // The count of points is rounded up to a multiple of 64 and held to 640. dec 10 over the six
    // decades from 1 to 1e6 has 61 points and gives 64; 401 points give 7 * 64 = 448. The case of
    // 65 points gives 128 and shows that points are rounded, not the 64 steps between them. 5000
    // points meet the limit of 640.
    const Case cases[] = {
        {".ac dec 10 1 1meg", false, 1, 1e6, 64},      // 61 points
        {".ac dec 100 10 100k", false, 10, 1e5, 448},  // 401 points
        {".ac oct 50 1k 16k", false, 1e3, 16e3, 256},  // 201 points
        {".ac lin 65 0 1k", true, 0, 1e3, 128},
        {".ac lin 5000 1 2", true, 1, 2, 640},
    };
    for (const Case& k : cases) {
        // A second .ac line follows in each deck. The expected values are those of the first, so
        // the later one must not replace it.
        ReadRun run = readDeck(std::string("ac\nR1 a 0 1\n") + k.line + "\n.ac lin 3 1 2\n.end\n");
        ASSERT_TRUE(run.finished()) << k.line;
        const circuit::DeckSweep& s = run.circuit->deckSweep;
        EXPECT_TRUE(s.given);
        EXPECT_EQ(s.linear, k.linear) << k.line;
        EXPECT_EQ(s.from, k.from) << k.line;
        EXPECT_EQ(s.to, k.to) << k.line;
        EXPECT_EQ(s.segments, k.segments) << k.line;
    }
    EXPECT_FALSE(readDeck("no ac\nR1 a 0 1\n").circuit->deckSweep.given);
}

// D1 would stop the reading as an element, so the deck can finish only if the lines between
// .control and .endc are not taken for cards. R2 after the block must still be read, which makes
// two elements.
TEST(SpiceReader, ControlBlocksAndOptionsArePassedOverWithANote) {
    ReadRun run = readDeck(
        "passed\nR1 a 0 1\n.options reltol=1e-6\n.control\nset x\ntran 1n 1u\nD1 is no element here\n.endc\n"
        "R2 a 0 2\n.end\n");
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    EXPECT_EQ(run.circuit->elementCount, 2);
    EXPECT_GT(circuit_test::rowWithText("* Bloco .control passado por alto"), 0);
    EXPECT_GT(circuit_test::rowWithText("* .options passado por alto"), 0);
}

// One circuit object takes one netlist after another, so a native reading must clear what only a
// deck sets. Names left behind would label the nodes of the new netlist with those of the old
// deck.
TEST(SpiceReader, AnotherNetlistAfterADeckHasNoNames) {
    ReadRun run = readDeck("deck\nR1 a 0 1\n.ac lin 2 1 2\n");
    // Makes sure the deck did set names; otherwise the check that they are gone would prove
    // nothing.
    ASSERT_FALSE(run.circuit->nodeNames.empty());
    circuit_test::readInto(run, "1\nR1 1 0 1\n");
    ASSERT_TRUE(run.finished());
    EXPECT_TRUE(run.circuit->nodeNames.empty());
    EXPECT_FALSE(run.circuit->deckSweep.given);
}

// Only the last extension of the file name counts, in either case of letters. A dot in a folder's
// name is no extension ("dir.cir/d"), and neither is a bare "cir" without a dot.
TEST(SpiceReader, TheFileNameChoosesTheReader) {
    for (const char* name : {"a.cir", "dir/b.SP", "c.spi", "d.Spice", "e.CKT", "/x.y/f.cir"})
        EXPECT_TRUE(circuit::isSpiceDeckName(name)) << name;
    for (const char* name : {"a.net", "b", "c.cir.net", "dir.cir/d", "e.sp2", "cir", ".net"})
        EXPECT_FALSE(circuit::isSpiceDeckName(name)) << name;
}

// The content overrides the name where the name would read the file wrongly; whatever
// the classic reader accepts under a .net name is read by it as before.
TEST(SpiceReader, TheContentChoosesTheReaderWhereTheNameWouldMisreadIt) {
    // The same RC circuit idea in the two formats: this one begins with a node count, which is the
    // mark of a classic netlist, and the next begins with a title line. Each is offered under a
    // matching and a misleading file name.
    const char* classicRc = "3\r\nV1 1 0 1\r\nR1 1 2 1\r\nC1 2 0 1\r\nR2 2 3 1\r\nC2 3 0 1\r\n";
    const char* deck = "RC deck\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.end\n";
    struct Case {
        const char* name;
        const char* text;
        bool spice;
        const char* note;  // UTF-8, empty for none
    } cases[] = {
        {"rc.cir", classicRc, false, "Lido como netlist clássico"},
        {"deck.net", deck, true, "Lido como netlist SPICE"},
        {"deck.cir", deck, true, ""},
        {"rc.net", classicRc, false, ""},
        // A node count first: classic, whatever follows (here it stops, as it always did).
        {"odd.net", "2\nV1 in 0 AC 1\n.end\n", false, ""},
        // No node count and no SPICE cards: the classic reader's malformed number.
        {"junk.net", "hello\n1 2 3\n", false, ""},
        // A SPICE name with a classic line that no classic element reads: a deck.
        {"mixed.cir", "2\nV1 1 0 AC 1\nR1 1 0 1\n", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::useTestConsole(circuit_test::enterKeys(4));
        std::FILE* f = circuit_test::fileWith(c.text);
        circuit::ReaderChoice choice;
        // The choice is made from the content and the name together, and readChosen is then given
        // only the choice, so the file stays open until readChosen has returned.
        circuit::chooseReader(f, c.name, choice);
        EXPECT_EQ(choice.spice, c.spice);
        // A note is due only when the content overrules the name. Where the two agree, or the
        // content does not settle it, the note must stay empty.
        if (*c.note) EXPECT_NE(choice.note.find(cp437::fromUtf8(c.note)), std::string::npos) << choice.note;
        else EXPECT_TRUE(choice.note.empty()) << choice.note;
        auto circuit = std::make_unique<circuit::Circuit>();
        circuit::ReadResult r = circuit::readChosen(choice, *circuit, {});
        std::fclose(f);
        if (std::string_view(c.name) == "rc.cir" || std::string_view(c.name) == "rc.net") {
            ASSERT_FALSE(r.error.has_value());
            EXPECT_EQ(circuit->nodeCount, 3);
            EXPECT_EQ(circuit->elementCount, 5);
            // The source of 1 V drives the ladder: node 3 of the RC-RC ladder at s = j.
            auto v = solved(*circuit, 1);
            EXPECT_LT(std::fabs(v[circuit->columnMap[3]].im + 1.0L / 3), 1e-15L);
        }
        if (std::string_view(c.name) == "junk.net") {
            ASSERT_TRUE(r.error.has_value());
            // Text that is neither format goes to the classic reader, whose error comes back in
            // the result here and not as an exception.
            EXPECT_EQ(r.error->code, platform::codeBadNumber);
        }
    }
}

// DC sources alone leave every AC value at 0, so the response would be zero at every node. The
// deck is still read to its end, and the listing says why the result will be empty.
TEST(SpiceReader, ADeckWithoutAcExcitationSaysSo) {
    ReadRun run = readDeck("no ac\nV1 in 0 DC 1\nI1 0 in 1m\nR1 in 0 1k\n.end\n");
    ASSERT_TRUE(run.finished());
    EXPECT_NE(screenRun().find("Nenhuma fonte V ou I tem valor AC: a resposta é nula em todos os nós"_cp),
              std::string::npos)
        << platform::screenDump();
    ReadRun excited = readDeck("ac\nV1 in 0 DC 1 AC 1\nR1 in 0 1k\n.end\n");
    ASSERT_TRUE(excited.finished());
    // The second deck was read on a new console, so a match here could only come from that deck
    // and not from the message of the first.
    EXPECT_EQ(screenRun().find("Nenhuma fonte"), std::string::npos);
}

// A small tree of files: a deck, a library of sections in a folder below it, a file
// that library includes by a name relative to its own folder.
struct FileTree {
    std::filesystem::path root;
    explicit FileTree(const std::string& tag) {
        // The process number and the tag keep test programs that run side by side, and the tests
        // within one program, out of each other's folders.
        root = std::filesystem::temp_directory_path() / ("kirvan-include-" + std::to_string(getpid()) + "-" + tag);
        // Clears what a stopped run with the same process number may have left, since an old file
        // could satisfy an include that a test expects to fail.
        std::filesystem::remove_all(root);
        // write() opens files but makes no folders, so lib has to exist before the first file goes
        // into it.
        std::filesystem::create_directories(root / "lib");
    }
    ~FileTree() { std::filesystem::remove_all(root); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(root / name) << text; }
    // The deck read with its file name, as the program reads it.
    ReadRun read(const std::string& name, bool listing = true) const {
        ReadRun run;
        // The text is handed over as an open file, while this full path goes into the options. The
        // reader resolves the deck's includes against that path's folder and prints it in error
        // messages.
        std::string path = (root / name).string();
        std::string text;
        std::ifstream in(root / name);
        // With a zero byte as the delimiter, which these decks do not contain, one getline takes
        // in the whole file, line feeds included.
        std::getline(in, text, '\0');
        circuit_test::readWith(run, text, circuit_test::enterKeys(40), [&](std::FILE* f, circuit::Circuit& c) {
            program::showReading(circuit::readSpiceDeck(f, c, circuit::ReadOptions{listing, path}));
        });
        return run;
    }
};

// An include is taken relative to the file that names it: stage.inc lies in lib and asks for
// parts.inc, which is found in lib and not beside the deck. The .lib line reads only the section
// called fast, and the parameter set there is seen by Rl back in the deck.
TEST(SpiceReader, IncludedFilesAreReadWhereTheyStand) {
    FileTree t("read");
    t.write("main.cir", "Filter with its parts in files\nV1 in 0 AC 1\n.include \"lib/stage.inc\"\n"
                        ".lib lib/models.lib fast\nRl out 0 {rl}\n.ac dec 5 10 10k\n.end\n");
    t.write("lib/stage.inc", "* the first stage\nR1 in mid 1k\n.inc parts.inc\n");
    t.write("lib/parts.inc", "C1 mid 0 1u\nR2 mid out\n+ 2k\n");
    t.write("lib/models.lib", ".lib slow\n.param rl=1meg\n.endl\n.lib fast\n.param rl=10k\nC2 out 0 {1n*2}\n.endl fast\n");
    ReadRun run = t.read("main.cir");
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const circuit::Circuit& c = *run.circuit;
    EXPECT_EQ(c.elementCount, 6);  // V1 R1 C1 R2 C2 Rl
    std::vector<std::string> names;
    for (int k = 1; k <= c.elementCount; ++k) names.push_back(c.elements[k].name);
    // The order shows where each file was read in: the includes stand between V1 and Rl, and C1
    // and R2 follow R1 because stage.inc includes parts.inc after it.
    EXPECT_EQ(names, (std::vector<std::string>{"V1", "R1", "C1", "R2", "C2", "RL"}));
    EXPECT_EQ(c.elements[4].value[1], 2000);
    EXPECT_EQ(c.elements[5].value[1], 2e-9L);
    EXPECT_EQ(c.elements[6].value[1], 10000);  // the fast section's rl, not the slow one's
}

TEST(SpiceReader, IncludeErrorsNameTheFileAndLine) {
    FileTree t("errors");
    // Messages about an included file give its full path, so the expected text is built from the
    // tree's own folder.
    const std::string lib = (t.root / "lib").string() + "/";
    struct Case {
        const char* deck;       // after the title line
        std::vector<std::pair<const char*, const char*>> files;
        const char* reason;     // UTF-8
        // A place inside lib is already a full path; one that begins with main.cir is put below
        // the root by the loop.
        std::string where;      // the line after the message, its start
    } cases[] = {
        {".include lib/a.inc\nR9 a 0 1", {{"lib/a.inc", "R1 a 0 1\nD1 a 0 dm\n"}}, "diodo", lib + "a.inc:2: D1 a 0 dm"},
        {".include lib/a.inc\nR9 a 0 1", {{"lib/a.inc", "R1 a 0 1\n.include a.inc\n"}}, "inclusäo circular",
         lib + "a.inc:2: .include a.inc"},
        {".inc lib/a.inc\nR9 a 0 1", {{"lib/a.inc", ".inc ../main.cir\n"}}, "inclusäo circular",
         lib + "a.inc:1: .inc ../main.cir"},
        {".include lib/deep.inc\nR9 a 0 1", {{"lib/deep.inc", "R1 a 0 1\n.include deep2.inc\n"},
                                               {"lib/deep2.inc", ".include deep.inc\n"}},
         "inclusäo circular", lib + "deep2.inc:1: .include deep.inc"},
        {".lib lib/m.lib typ\nR9 a 0 1", {{"lib/m.lib", ".lib fast\nR1 a 0 1\n.endl\n"}}, "seçäo typ näo encontrada",
         "main.cir:2: .lib lib/m.lib typ"},
        {".include lib/gone.inc\nR9 a 0 1", {}, "inexistente", "main.cir:2: .include lib/gone.inc"},
        {".include lib\nR9 a 0 1", {}, "inexistente ou ilegível", "main.cir:2: .include lib"},
        {".include lib/a.inc\nR9 a 0 1", {{"lib/a.inc", "+ 1k\n"}}, "continuaçäo sem linha", lib + "a.inc:1: + 1k"},
    };
    // All cases share one tree, so the deck is written anew for each and the other files are
    // removed at its end. A file left over could be found by a later case that counts on its
    // absence. Circular includes must be recognised by the file itself and not by its spelling, as
    // "../main.cir" from lib is the deck.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deck);
        t.write("main.cir", std::string("includes\n") + c.deck + "\n.end\n");
        for (auto [name, text] : c.files) t.write(name, text);
        ReadRun run = t.read("main.cir");
        // An optional without a value never equals a number, so a deck that was read to its end
        // fails here as well as one that stopped with another code.
        EXPECT_EQ(run.endCode, platform::codeErrorStop);
        // The temporary folder's path can be long enough to wrap, so reason and place are sought
        // in the joined rows.
        std::string screen = screenRun();
        EXPECT_NE(screen.find(cp437::fromUtf8(c.reason)), std::string::npos) << platform::screenDump();
        std::string where = c.where.front() == '/' ? c.where : (t.root / c.where).string();
        EXPECT_NE(screen.find(where), std::string::npos) << where << "\n" << platform::screenDump();
        for (auto [name, text] : c.files) std::filesystem::remove(t.root / name);
    }
}

TEST(SpiceReader, IncludesAreBoundedInDepthAndCount) {
    FileTree t("bounds");
    // A chain of 12 files, each including the next: the 11th level stops.
    for (int k = 0; k < 12; ++k)
        t.write("lib/f" + std::to_string(k) + ".inc", "R" + std::to_string(k) + " a 0 1\n.include f" + std::to_string(k + 1) + ".inc\n");
    // The chain has a proper end, so the depth limit is the only thing that can stop it; a file
    // not found at the end would give a different message.
    t.write("lib/f12.inc", "R12 a 0 1\n");
    t.write("main.cir", "deep\n.include lib/f0.inc\n.end\n");
    ReadRun deep = t.read("main.cir");
    EXPECT_EQ(deep.endCode, platform::codeErrorStop);
    EXPECT_NE(screenRun().find("a mais de 10 níveis"_cp), std::string::npos) << platform::screenDump();
    // A file included twice by each of nine levels: 1022 inclusions, bounded.
    for (int k = 0; k < 9; ++k)
        t.write("lib/w" + std::to_string(k) + ".inc",
                ".include w" + std::to_string(k + 1) + ".inc\n.include w" + std::to_string(k + 1) + ".inc\n");
    // w0 to w9 are just the ten levels allowed, so depth does not stop this tree. Nor is a file
    // read twice by the same file circular. The number of files doubles at each level, 2 at w1 and
    // 512 at w9, and only the limit on their total applies.
    t.write("lib/w9.inc", "* nothing\n");
    t.write("main.cir", "wide\nR1 a 0 1\n.include lib/w0.inc\n.end\n");
    ReadRun wide = t.read("main.cir");
    EXPECT_EQ(wide.endCode, platform::codeErrorStop);
    EXPECT_NE(screenRun().find("arquivos incluídos demais"_cp), std::string::npos) << platform::screenDump();
}

// ---------------------------------------------------------------------------------
// What is not read.

struct Rejected {
    const char* lines;  // after the title line
    int line;
    const char* reason;  // UTF-8
};

TEST(SpiceReader, EveryConstructNotReadStopsWithItsLineAndReason) {
    const Rejected cases[] = {
        {"R1 a 0 1\nD1 a 0 dmod", 3, "diodo näo lido"},
        {"Q1 c b e npn", 2, "transistor bipolar näo lido"},
        {"M1 d g s s nmos", 2, "transistor MOS näo lido"},
        {"B1 a 0 v={V(b)*V(b)}", 2, "expressäo näo linear em V() e I()"},
        {"B1 a 0 i={1/V(b)}", 2, "divisäo por zero"},
        {"R2 a 0 {V(b)}", 2, "v() só numa fonte controlada"},
        {"E1 a 0 LAPLACE {V(b)} {s^2/(1+s)}", 2, "LAPLACE impróprio: o numerador tem grau maior que o denominador"},
        {"E1 a 0 LAPLACE {V(b)} {1/sqrt(1+s)}", 2, "LAPLACE: s dentro de uma funçäo em 1/sqrt(1+s)"},
        {"E1 a 0 LAPLACE {V(b)} {1/(1+s)^1.5}", 2, "LAPLACE: expoente 1.5 de s que näo é inteiro até 20"},
        {"E1 a 0 LAPLACE {V(b)} {1/(1+s)^3^7}", 2, "LAPLACE: grau acima de 20"},
        {"E1 a 0 LAPLACE {V(b)} {1/(s-s)}", 2, "LAPLACE: divisäo por zero"},
        {"E1 a 0 LAPLACE {V(b)*V(b)} {1/(1+s)}", 2, "expressäo näo linear"},
        {"E1 a 0 LAPLACE {V(b)} {1/(1+s)} 3", 2, "esperava LAPLACE {entrada} {funçäo de s}"},
        {"W1 a 0 vc wmod", 2, "elemento W1 näo lido"},
        {".step param r 1 2 1", 2, "comando .step näo lido"},
        {".include other.lib", 2, "arquivo other.lib inexistente"},
        {".lib other.lib typ", 2, "arquivo other.lib inexistente"},
        {".lib typ\nR2 a 0 1", 2, "falta o .endl"},
        {".endl", 2, ".endl sem .lib"},
        {".model q1 npn bf=100", 2, "modelo npn näo lido"},
        {".model rm R (rsh=10)\nR2 a 0 1k rm", 2, "parâmetro rsh näo lido"},
        {".model cm C (tc1=1)\nR2 a 0 1k cm", 2, "modelo C näo é de R"},
        {"V2 a 0 ac 1 z0 75", 2, "z0 sem portnum"},
        {"O1 a 0 b 0 m\n.model m ltra r=1 l=1n c=1p len=1", 3, "linha LTRA com L ou G"},
        {"O1 a 0 b 0 m\n.model m ltra r=1 c=1p", 3, "falta LEN"},
        {"O1 a 0 b 0 nomodel", 2, "modelo nomodel desconhecido"},
        {"L1 a 0 1u\nK1 L1 L2 0.5", 3, "indutor L2 näo encontrado"},
        {"L1 a 0 1u\nL2 b 0 1u\nK1 L1 L2 1.5", 4, "acoplamento de módulo maior que 1"},
        {"L1 a 0 1u\nK1 L1 L1 0.5", 3, "K1 acopla o indutor L1 a ele mesmo"},
        {"L1 a 0 1u\nL2 b 0 1u\nK1 L1 L2 0.5\nK2 L2 L1 0.2", 5, "K1 e K2 acoplam o mesmo par de indutores"},
        // |k| = 1 among three: no inverse of the inductance matrix
        {"L1 a 0 1u\nL2 b 0 1u\nL3 c 0 1u\nK1 L1 L2 1\nK2 L2 L3 0.5", 5,
         "a matriz de indutâncias dos acoplamentos de K1 é singular ou indefinida"},
        {"L1 a 0 1u\nL2 b 0 1u\nL3 c 0 1u\nK1 L1 L2 0.9\nK2 L2 L3 0.9\nK3 L1 L3 -0.9", 5,
         "a matriz de indutâncias dos acoplamentos de K1 é singular ou indefinida"},
        {"F1 a 0 Vx 2", 2, "fonte de tensäo VX näo encontrado"},
        {"R1 a 0 1\nH1 a 0 R1 2", 3, "fonte de tensäo R1 näo encontrado"},
        {"X1 a b nothere", 2, "subcircuito nothere desconhecido"},
        {".subckt s a b\nR1 a b 1\n.ends\nX1 a s", 5, "tem 2 terminais, a chamada dá 1"},
        {".subckt s a\nX1 a s\n.ends\nX0 n s", 3, "a mais de 10 níveis"},
        {".subckt s a\nR1 a 0 1", 2, "falta o .ends"},
        {".ends", 2, ".ends sem .subckt"},
        {"R1 a 0 {1+}", 2, "falta um valor"},
        {"R1 a 0 {2/(1-1)}", 2, "divisäo por zero"},
        {"R1 a 0 {foo(4)}", 2, "funçäo foo näo lida"},
        {"R1 a 0 {x}", 2, "parâmetro desconhecido x"},
        {"R1 a 0 {1", 2, "'{' sem '}'"},
        {"R1 a 0 1x2", 2, "número malformado 1x2"},
        {".if (1)\nR2 a 0 1", 2, "falta o .endif"},
        {".else", 2, ".else sem .if"},
        {".func f(x) {x*}\nR2 a 0 {f(1)}", 3, "falta um valor"},
        {".func f(x) {2*x}\nR2 a 0 {f(1,2)}", 3, "pede 1 argumentos"},
        {"R1 a 0 0", 2, "resistência nula"},
        {"R1 a 0", 2, "falta o valor"},
        {"R1 a", 2, "falta um dos nós"},
        {"R1 a 0 1 rmodel", 2, "modelo rmodel näo lido"},
        {"+ 1k", 2, "continuaçäo sem linha antes dela"},
        {"E1 a 0 poly(1) b 0 1 2 3", 2, "POLY com termos de ordem 2"},
        {"G1 a 0 poly(2) b 0 c 0 0 1 2 0 0.1", 2, "POLY com termos de ordem 2"},
        {"E1 a 0 poly(2) b 0 1", 2, "faltam os nós ou os coeficientes"},
        {"G1 a 0 TABLE {v(b)} (0,0) (1,1)", 2, "fonte controlada TABLE näo lida"},
        {"T1 a 0 b 0 z0=50", 2, "falta TD ou F"},
        {"T1 a 0 b 0 td=1n", 2, "falta Z0"},
        {"V1 a 0 distof1 1", 2, "parâmetro distof1 näo lido"},
        {"V1 a 0 1\nV2 a 0 2", 3, "Circuito inválido"},
        {".param a = 1 * 2", 2, "esperava nome=valor"},
        {".ac dec 10 0 1k", 2, "freqüências inválidas"},
        {".ac lin 10 -1e30 1e30", 2, "freqüência abaixo de 0"},
        {".ac lin 10 -2 -1", 2, "freqüência abaixo de 0"},
        {".ac dec 10 -1 1k", 2, "freqüência abaixo de 0"},
        {".subckt s a A\n.ends\nX1 n m s", 2, "terminal a repetido"},
        {".subckt s a\n.ac dec 1 1 2\n.ends\nX1 n s", 3, ".ac dentro de subcircuito"},
        {".subckt s a\n.ends\n.subckt S b\n.ends", 4, "subcircuito definido duas vezes"},
        {"X1 a s bad=1\n.subckt s a\n.ends", 2, "parâmetro bad näo lido"},
    };
    for (const Rejected& c : cases) {
        // The added R9 and .end make the rest of the deck valid, so the stop must come from the
        // case itself. One Enter is all the run gets: a reader that asked for further keys would
        // end with keysExhausted and no code.
        ReadRun run = readDeck(std::string("rejected\n") + c.lines + "\nR9 a 0 1\n.end\n", {platform::keyEnter});
        EXPECT_EQ(run.endCode, platform::codeErrorStop) << c.lines;
        // The reason after "Erro:", and the file, the line's number and the line below it.
        std::string lastLine = c.lines;
        int at = 2;
        for (std::size_t nl; (nl = lastLine.find('\n')) != std::string::npos && at < c.line; ++at)
            lastLine = lastLine.substr(nl + 1);
        lastLine = lastLine.substr(0, lastLine.find('\n'));
        std::string screen = screenRun();
        EXPECT_NE(screen.find("Erro: "), std::string::npos);
        EXPECT_NE(screen.find(cp437::fromUtf8(c.reason)), std::string::npos)
            << c.lines << "\n" << platform::screenDump();
        // The place must fill a screen row by itself, so it is matched as a whole row, while the
        // reason may wrap and is sought in the joined rows.
        EXPECT_NE(circuit_test::rowWithText("deck.cir:" + std::to_string(c.line) + ": " + cp437::fromUtf8(lastLine)), 0)
            << c.lines << "\n" << platform::screenDump();
    }
}

// A deck can be empty in several ways: no text, a title alone, only comments and parameters, or a
// call to a subcircuit with nothing in it. The last has a card but still gives no element, so the
// check has to look at the result of the expansion.
TEST(SpiceReader, ADeckWithoutElementsStops) {
    for (const char* deck : {"", "title only\n", "t\n* comments\n.param a=1\n.end\n",
                             "t\n.subckt empty a\n.ends\nX1 n empty\n"}) {
        ReadRun run = readDeck(deck, {platform::keyEnter});
        EXPECT_EQ(run.endCode, platform::codeErrorStop) << deck;
        EXPECT_NE(screenRun().find("O netlist SPICE näo tem elementos"_cp), std::string::npos) << deck;
    }
}

TEST(SpiceReader, TheRejectedLineIsShownSafely) {
    // Brackets would switch colours, control bytes would move the cursor, and a long
    // line is cut.
    ReadRun run = readDeck("safe\nD[1] a\x07 0 " + std::string(200, 'x') + "\n", {platform::keyEnter});
    EXPECT_EQ(run.endCode, platform::codeErrorStop);
    std::string screen = screenRun();
    EXPECT_NE(screen.find("deck.cir:2: D[1] a? 0 xxx"), std::string::npos) << platform::screenDump();
    // 150 characters are shown, the 10 before the x's and 140 of them, followed by three dots. The
    // next check rules out a 141st.
    EXPECT_NE(screen.find(std::string(140, 'x') + "..."), std::string::npos) << platform::screenDump();
    EXPECT_EQ(screen.find(std::string(141, 'x')), std::string::npos);
}

TEST(SpiceReader, MalformedDecksEndWithinTheirBounds) {
    // A subcircuit calling itself twice per level would make 2^n elements: the nesting
    // bound stops it.
    ReadRun run = readDeck(".subckt s a\nX1 a s\nX2 a s\n.ends\nX0 n s\n", {platform::keyEnter});
    EXPECT_EQ(run.endCode, platform::codeErrorStop);
    // Wide rather than deep: ten levels of ten calls stop at the count of lines visited.
    std::string deck = "wide\n.subckt s0 a\nR1 a 0 1\n.ends\n";
    // s9 calls s8 ten times, s8 calls s7 ten times, and so on down to s0, which would make 10^9
    // resistors. The nesting from s9 to s0 is only the ten levels allowed, so the depth limit does
    // not help here.
    for (int k = 1; k <= 9; ++k) {
        deck += ".subckt s" + std::to_string(k) + " a\n";
        for (int j = 0; j < 10; ++j) deck += "X" + std::to_string(j) + " a s" + std::to_string(k - 1) + "\n";
        deck += ".ends\n";
    }
    deck += "X a s9\n";
    run = readDeck(deck, {platform::keyEnter});
    EXPECT_EQ(run.endCode, platform::codeErrorStop);
    EXPECT_NE(screenRun().find("subcircuitos grandes demais"), std::string::npos) << platform::screenDump();
    // A long subcircuit called many times: the count of lines visited stops it.
    deck = "long\n.subckt s a\n";
    // Each call passes over 3000 parameter lines for a single resistor. Two hundred calls make
    // over 600,000 visited lines but only 200 elements, so a limit on elements alone would let
    // this deck through.
    for (int k = 0; k < 3000; ++k) deck += ".param p" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    deck += "R1 a 0 1\n.ends\n";
    for (int k = 0; k < 200; ++k) deck += "X" + std::to_string(k) + " n s\n";
    run = readDeck(deck, {platform::keyEnter});
    EXPECT_EQ(run.endCode, platform::codeErrorStop);
    EXPECT_NE(screenRun().find("subcircuitos grandes demais"), std::string::npos) << platform::screenDump();
    // Parentheses nested beyond the expression bound.
    run = readDeck("deep\nR1 a 0 {" + std::string(5000, '(') + "1" + std::string(5000, ')') + "}\n", {platform::keyEnter});
    EXPECT_EQ(run.endCode, platform::codeErrorStop);
    // A row of signs nests in the same way without any parenthesis, so the limit has to count
    // these too.
    run = readDeck("deep\nR1 a 0 {" + std::string(5000, '-') + "1}\n", {platform::keyEnter});
    EXPECT_EQ(run.endCode, platform::codeErrorStop);
}

// A deck holds as many nodes, elements and variables as memory does, its tables sized by
// it; a native netlist read into the same circuit afterwards has the classic tables and
// limits again.
TEST(SpiceReader, DecksGrowBeyondTheClassicCapacity) {
    // A chain of 400 nodes driven by a source, with a VCVS and a CCCS every 50 nodes
    // (extra variables taken while the maps grow), listed without paging.
    std::string deck = "chain\nV1 n0 0 AC 1\n";
    const int nodes = 400;
    for (int k = 1; k <= nodes; ++k) {
        deck += "R" + std::to_string(k) + " n" + std::to_string(k - 1) + " n" + std::to_string(k) + " 1k\n";
        deck += "C" + std::to_string(k) + " n" + std::to_string(k) + " 0 1n\n";
        // This happens 8 times for 400 nodes, each time adding two elements: an E with a new
        // output node, and an F that senses V1 and so puts one more point into V1's branch.
        if (k % 50 == 0) {
            deck += "E" + std::to_string(k) + " e" + std::to_string(k) + " 0 n" + std::to_string(k) + " 0 2\n";
            deck += "F" + std::to_string(k) + " n" + std::to_string(k) + " 0 V1 1m\n";
        }
    }
    // With the listing off, no key is given, so a reader that paused would fail the next check.
    ReadRun run = readDeck(deck, {}, false);
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const circuit::Circuit& c = *run.circuit;
    EXPECT_FALSE(c.bounded);
    // n0..n400, the E outputs, and a node between the shorts of each F in V1's branch.
    EXPECT_EQ(c.nodeCount, 1 + nodes + 2 * (nodes / 50));
    // 1 + 800 + 16 = 817: the source, a resistor and a capacitor for each step, and the 16
    // controlled sources.
    EXPECT_EQ(c.elementCount, 1 + 2 * nodes + 2 * (nodes / 50));
    EXPECT_GT(c.variableCount, circuit::maxVariables);
    // Fatal, since the loops below look up the maps for node numbers up to the extended count.
    ASSERT_GE(static_cast<int>(c.rowMap.size()), c.extendedNodeCount + 1);
    // Every node but the source's merged ends has a variable of its own, within the count.
    std::set<int> seen;
    for (int n = 1; n <= c.nodeCount; ++n) {
        const int v = circuit::variableOfNode(c, n);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, c.variableCount);
        // Nodes that share a variable enter the set once, so its size counts distinct variables.
        // More than 400 of them shows that the chain's nodes were not folded together when the
        // maps grew.
        seen.insert(v);
    }
    EXPECT_GT(static_cast<int>(seen.size()), nodes);
    // Controlling nodes and extra variables are kept among the six node numbers of an element, so
    // all six must stay within the extended count, whichever of them the element uses.
    for (int k = 1; k <= c.elementCount; ++k)
        for (int t = 1; t <= 6; ++t) EXPECT_LE(c.elements[k].node[t], c.extendedNodeCount);

    // The classic tables and messages come back with a native netlist.
    circuit_test::readInto(run, "201\r\nR1 1 0 1\r\n", {platform::keyEnter});
    EXPECT_EQ(run.endCode, platform::codeErrorStop);
    EXPECT_NE(screenRun().find("O máximo número de incógnitas é 200"_cp), std::string::npos) << platform::screenDump();
    // A valid netlist after the refused one shows that neither the large deck nor the stop leaves
    // the object unusable.
    circuit_test::readInto(run, "2\r\nR1 1 2 1\r\nR2 2 0 1\r\n", circuit_test::enterKeys(10));
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    EXPECT_TRUE(run.circuit->bounded);
    // Elements are counted from 1, so the classic table has one entry more than its maximum; the
    // row map has its entry 0 for ground in the same way.
    EXPECT_EQ(run.circuit->elements.size(), static_cast<std::size_t>(circuit::maxElements + 1));
    EXPECT_EQ(run.circuit->rowMap.size(), static_cast<std::size_t>(circuit::maxNodeIndex + 1));
}

// ---------------------------------------------------------------------------------
// Whole circuits: the deck against the native netlist of the same circuit, and against
// ngspice's .ac of the very same deck.

struct Filter {
    const char* tag;
    const char* deck;
    const char* native;
    // Only nodes that the deck names are compared. The native netlist may have further nodes for
    // the points inside sensing chains, and those are left out.
    std::vector<std::pair<const char*, int>> nodes;  // deck name, native node index
};

// The native texts are the conversions written out by hand. In "controlled", V1 ends at node 9, H1
// senses from 9 to 10 and F2 from 10 to 0, so one current passes through both; Vsens disappears
// into F1's branch from 2 to 3, and F2's gain is -2 with m=2, or -4. In "sources", 2 at 30°
// becomes √3 and 1. In "rc_line", T2's delay is 0.25/10e6 = 25 ns. "floating_line" spells out the
// E and F that tie the line's far end to a second reference.
const Filter filters[] = {
    {"rc_suffixes",
     "RC low-pass, values with suffixes\n* the source\nV1 in 0 DC 0 AC 1\nR1 in mid 1kOhm ; the series resistor\n"
     "C1 mid 0\n+ 4.7uF\nR2 mid out 2.2k $ and another\nC2 out 0 470nF\n.ac dec 5 1 100k\n.end\n",
     "3\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 4.7e-6\nR2 2 3 2200\nC2 3 0 470e-9\n",
     {{"in", 1}, {"mid", 2}, {"out", 3}}},
    {"sources",
     "Sources with phases\nV1 a 0 AC 2 30\nR1 a b 1k\nL1 b c 10mH\nC1 c 0 100n\nI1 0 c AC 1m -45\nR2 c 0 10k\n"
     ".ac dec 6 10 1meg\n.end\n",
     "3\nV1 1 0 1.73205080756887729353 1\nR1 1 2 1000\nL1 2 3 10e-3\nC1 3 0 100e-9\n"
     "I1 0 3 7.07106781186547524401e-4 -7.07106781186547524401e-4\nR2 3 0 10000\n",
     {{"a", 1}, {"b", 2}, {"c", 3}}},
    {"controlled",
     "Controlled sources\nV1 in 0 AC 1\nR1 in a 1k\nVsens a b 0\nR2 b 0 2k\nE1 e 0 a 0 3\nRe e 0 1k\n"
     "G1 0 g b 0 2m\nRg g 0 500\nF1 0 f Vsens 4\nRf f 0 100\nH1 h 0 V1 50\nRh h 0 1k\nF2 0 f2 V1 -2 m=2\n"
     "Rf2 f2 0 10\n.ac lin 5 1k 5k\n.end\n",
     "10\nV1 1 9 1\nR1 1 2 1000\nR2 3 0 2000\nE1 4 0 2 0 3\nRE 4 0 1000\nG1 0 5 3 0 2e-3 1 1\nRG 5 0 500\n"
     "F1 0 6 2 3 4\nRF 6 0 100\nH1 7 0 9 10 50\nRH 7 0 1000\nF2 0 8 10 0 -4\nRF2 8 0 10\n",
     {{"in", 1}, {"a", 2}, {"b", 3}, {"e", 4}, {"g", 5}, {"f", 6}, {"h", 7}, {"f2", 8}}},
    {"opamp_lowpass",
     "Active low-pass with ideal op amps\n"
     "* an ideal op amp: a nullator across the inputs, its current returned and driven out\n"
     ".subckt opamp plus minus out\nVnull plus minus 0\nFreturn minus plus Vnull 1\nFout 0 out Vnull 1\n"
     ".ends opamp\n.param r=10k c=10n\nV1 in 0 AC 1\nR1 in n1 {r}\nR2 n1 n2 {r}\nC1 n1 out1 {2*c}\n"
     "C2 n2 0 {c}\nX1 n2 out1 out1 opamp\nR3 out1 n3 10k\nR4 n3 out 22k\nX2 0 n3 out opamp\n"
     ".ac dec 10 10 100k\n.end\n",
     "6\nV1 1 0 1\nR1 1 2 10000\nR2 2 3 10000\nC1 2 4 20e-9\nC2 3 0 10e-9\nO1 3 4 4\nR3 4 5 10000\n"
     "R4 5 6 22000\nO2 0 5 6\n",
     {{"in", 1}, {"n1", 2}, {"n2", 3}, {"out1", 4}, {"n3", 5}, {"out", 6}}},
    {"opamp_vcvs",
     "Active low-pass with high-gain op amps\n.subckt opamp plus minus out\nE1 out 0 plus minus 1e6\n.ends\n"
     "V1 in 0 AC 1\nR1 in n1 10k\nR2 n1 n2 10k\nC1 n1 out1 20n\nC2 n2 0 10n\nX1 n2 out1 out1 opamp\n"
     "R3 out1 n3 10k\nR4 n3 out 22k\nX2 0 n3 out opamp\n.ac dec 10 10 100k\n.end\n",
     "6\nV1 1 0 1\nR1 1 2 10000\nR2 2 3 10000\nC1 2 4 20e-9\nC2 3 0 10e-9\nE1 4 0 3 4 1e6\nR3 4 5 10000\n"
     "R4 5 6 22000\nE2 6 0 0 5 1e6\n",
     {{"in", 1}, {"n1", 2}, {"n2", 3}, {"out1", 4}, {"n3", 5}, {"out", 6}}},
    {"lc_ladder_k",
     "LC ladder with coupled coils\nV1 in 0 AC 1\nRs in a 50\nC1 a 0 1n\nL1 a 0 10u\nL2 b 0 10u\n"
     "K12 L1 L2 0.1\nC2 b 0 1n\nL3 b out 5u\nC3 out 0 2n\nRL out 0 50\n.ac dec 20 100k 10meg\n.end\n",
     "4\nV1 1 0 1\nR1 1 2 50\nC1 2 0 1e-9\nN1 2 0 3 0 10e-6 10e-6 0.1\nC2 3 0 1e-9\nL3 3 4 5e-6\n"
     "C3 4 0 2e-9\nRL 4 0 50\n",
     {{"in", 1}, {"a", 2}, {"b", 3}, {"out", 4}}},
    {"transistor_stage",
     "Transistor small-signal stage\n.param gm=40m rpi=2.5k\nVin in 0 AC 1m\nRs in b 600\nRpi b e {rpi}\n"
     "Cpi b e 10p\nCmu b c 2p\nGm c e b e {gm}\nRo c e 50k\nRc c 0 4.7k\nVe e x 0\nRe x 0 100\n"
     "Fmir 0 m Ve 0.98\nRm m 0 1k\nHx h 0 Ve 200\nRh h 0 10k\nEb o 0 c 0 -1\nRo2 o 0 1k\n"
     ".ac dec 10 1k 100meg\n.end\n",
     "9\nV1 1 0 1e-3\nRS 1 2 600\nRPI 2 3 2500\nCPI 2 3 10e-12\nCMU 2 4 2e-12\nGM 4 3 2 3 40e-3 1 1\n"
     "RO 4 3 50000\nRC 4 0 4700\nRE 5 0 100\nFMIR 0 6 3 9 0.98\nRM 6 0 1000\nHX 7 0 9 5 200\nRH 7 0 10000\n"
     "EB 8 0 4 0 -1\nRO2 8 0 1000\n",
     {{"in", 1}, {"b", 2}, {"e", 3}, {"c", 4}, {"x", 5}, {"m", 6}, {"h", 7}, {"o", 8}}},
    {"rc_line",
     "RC line and lossless lines\nV1 in 0 AC 1\nR1 in a 100\nO1 a 0 b 0 rcline\n"
     ".model rcline ltra r=1k c=1n len=2\nR2 b 0 10k\nT1 b 0 c 0 Z0=50 TD=10ns\nR3 c 0 50\n"
     "T2 c 0 d 0 z0=75 f=10meg\nR4 d 0 75\n.ac dec 10 1k 10meg\n.end\n",
     "5\nV1 1 0 1\nR1 1 2 100\nU1 2 0 3 2000 2e-9\nR2 3 0 10000\nT1 3 0 4 50 10e-9\nR3 4 0 50\n"
     "T2 4 0 5 75 25e-9\nR4 5 0 75\n",
     {{"in", 1}, {"a", 2}, {"b", 3}, {"c", 4}, {"d", 5}}},
    {"floating_line",
     "A line between two references\nV1 in 0 AC 1\nR1 in a 50\nT1 a 0 b r Z0=50 TD=5n\nRb b r 50\n"
     "Rr r 0 20\n.ac dec 10 1meg 50meg\n.end\n",
     "6\nV1 1 0 1\nR1 1 2 50\nT1 2 0 5 50 5e-9\nE1 3 6 5 0 1\nF1 0 5 6 4 1\nRB 3 4 50\nRR 4 0 20\n",
     {{"in", 1}, {"a", 2}, {"b", 3}, {"r", 4}}},
    {"nested_params",
     "Nested subcircuits with parameters\n.param base=1k\n"
     ".subckt divider top bottom tap ratio=2\nRt top tap {base*ratio}\nRb tap bottom {base}\n.ends divider\n"
     ".subckt pair in out r=1\nX1 in 0 mid divider ratio={r+1}\nRmid mid out {2*base}\n"
     "X2 out 0 deep divider\n.ends\nV1 in 0 AC 1\nXp in out pair r=3\nRl out 0 3k\nCl out 0 1u\n"
     ".ac dec 4 10 10k\n.end\n",
     "4\nV1 1 0 1\nR1 1 2 4000\nR2 2 0 1000\nR3 2 3 2000\nR4 3 4 2000\nR5 4 0 1000\nRL 3 0 3000\nCL 3 0 1e-6\n",
     {{"in", 1}, {"Xp.mid", 2}, {"out", 3}, {"Xp.deep", 4}}},
};

// Both netlists are read, solved at the same five frequencies from 10 Hz to 45 MHz and compared
// node by node. The same solver serves both, so a difference points at the reading of the deck and
// the tolerance can be as small as 1e-12.
TEST(SpiceReader, DecksSolveAsTheirNativeNetlists) {
    for (const Filter& f : filters) {
        ReadRun deck = readDeck(f.deck, {}, false);
        ReadRun native = circuit_test::readText(f.native, {}, {}, circuit::ReadOptions{false});
        ASSERT_TRUE(deck.finished()) << f.tag << "\n" << platform::screenDump();
        ASSERT_TRUE(native.finished()) << f.tag;
        Real worst = 0;
        for (Real hertz : {1e1L, 1.234e3L, 1e5L, 3.3e6L, 4.5e7L}) {
            auto ours = solved(*deck.circuit, hertz * numeric::twoPi);
            auto theirs = solved(*native.circuit, hertz * numeric::twoPi);
            Real largest = 0;
            // The scale is taken from all values of the native solution, extra variables included,
            // not only from the compared nodes.
            for (const Complex& v : theirs) largest = std::max(largest, magnitude(v));
            for (auto [name, index] : f.nodes) {
                int k = nodeNamed(*deck.circuit, name);
                // Fatal, because 0 or -1 would compare ground or read before the start of the
                // values.
                ASSERT_GT(k, 0) << f.tag << " " << name;
                Real d = difference(ours[k], theirs[index], largest);
                worst = std::max(worst, d);
                EXPECT_LT(d, 1e-12L) << f.tag << " " << name << " at " << double(hertz) << " Hz";
            }
        }
        std::cout << "[ native ] " << f.tag << ": largest relative difference " << double(worst) << "\n";
    }
}

// The deck read by us and by ngspice (its control block added here: our reader passes
// over control blocks); the largest relative difference over ngspice's frequencies.
Real compareWithNgspice(const std::string& tag, std::string deck, const std::vector<std::string>& names,
                        std::string theirs = {}) {
    // Without a text of its own for ngspice, both programs get the very same deck.
    if (theirs.empty()) theirs = deck;
    std::string wanted;
    for (const std::string& name : names) wanted += " v(" + name + ")";
    // The control block goes in before the last ".end", so the deck must contain one, and .ends or
    // .endif must not come after it. setplot ac1 picks the AC results, as a deck may also run .op,
    // .tran and .dc. The 17 digits keep the printed numbers from limiting the comparison.
    theirs.insert(theirs.rfind(".end"), ".control\nset wr_singlescale\noption numdgt=17\nrun\nsetplot ac1\nwrdata oracle.txt" +
                                            wanted + "\nquit 0\n.endc\n");
    ReadRun ours = readDeck(deck, {}, false);
    EXPECT_TRUE(ours.finished()) << tag << "\n" << platform::screenDump();
    // A difference of 1 stands for a failed comparison, since the circuit of a stopped reading
    // cannot be solved.
    if (!ours.finished()) return 1;
    auto rows = numeric::testing::runNgspice(theirs, std::string("spice-") + tag);
    // An empty or nearly empty output would pass the loop below without comparing anything, so at
    // least three frequencies are required.
    EXPECT_GE(rows.size(), 3u) << tag;
    Real worst = 0;
    for (const auto& row : rows) {
        auto v = solved(*ours.circuit, row.hertz * numeric::twoPi);
        Real largest = 0;
        for (const Complex& s : row.values) largest = std::max(largest, magnitude(s));
        EXPECT_EQ(row.values.size(), names.size()) << tag;
        // The check on the number of columns does not end the function, so the loop keeps within
        // both lists.
        for (std::size_t column = 0; column < names.size() && column < row.values.size(); ++column) {
            int k = nodeNamed(*ours.circuit, names[column]);
            EXPECT_GT(k, 0) << tag << " " << names[column];
            if (k <= 0) return 1;
            Real d = difference(v[k], row.values[column], largest);
            worst = std::max(worst, d);
            // Wider than the 1e-12 used against the native netlists, as here two different solvers
            // are compared and ngspice works in double precision.
            EXPECT_LT(d, 1e-9L) << tag << " " << names[column] << " at " << double(row.hertz) << " Hz";
        }
    }
    std::cout << "[ ngspice ] " << tag << ": " << rows.size() << " frequencies, largest relative difference "
              << double(worst) << "\n";
    return worst;
}

TEST(SpiceReader, DecksAgreeWithNgspice) {
    for (const Filter& f : filters) {
        std::vector<std::string> names;
        // Nodes inside a subcircuit call have a dot in their name and are left out here;
        // DecksSolveAsTheirNativeNetlists compares them.
        for (auto [name, index] : f.nodes)
            if (std::string_view(name).find('.') == std::string_view::npos) names.push_back(name);
        compareWithNgspice(f.tag, f.deck, names);
    }
}

// Decks in the styles users write (simulator decks with their analyses and output lines,
// filter collections, op-amp macromodels, schematic exports): read by us as ngspice
// reads them, with a note for each kind of line passed over.
struct CorpusDeck {
    const char* tag;
    const char* deck;
    std::vector<std::string> nodes;    // compared with ngspice
    // Each note must be on the screen when the reading ends; an empty list checks none.
    std::vector<std::string> notes;    // in the listing (UTF-8)
    // The node that the reader picks for output from lines such as .print or .probe.
    const char* output;                // the default output node's name, or nullptr
    // The deck as ngspice 39 must be given it, where it reads a construct otherwise (it
    // takes 4k7 for 4k); nullptr: the same deck.
    const char* ngspiceDeck = nullptr;
};

// Several decks have numbers worth knowing. In "models_temperature_port" the deck runs at 77
// degrees and rm's tnom is 20, so R1 is 1k * (1 + 0.01*57 + 1e-4*57²) = 1894.9 Ω. Constants in
// POLY and VALUE sources, such as the +5 of E1, drop out of an AC response. With k = 1 the
// transformer ratio is √(L2/L1): √(4m/1m) = 2 for K1, and for K2, which names L4 first and is
// negative, -√(2m/8m) = -0.5.
const CorpusDeck corpus[] = {
    {"passed_over",
     "Sallen-Key low-pass with the lines a simulator deck carries\n"
     ".param stages=2 r=10k c=10n\n.func cap(x) {x*c}\n.options reltol=1e-6\n.option noacct\n.width out=80\n"
     "V1 in 0 DC 0 AC 1 SIN(0 1 1k)\n.if (stages == 2)\nR1 in a {r}\nR2 a b {r}\nC1 a out {cap(2)}\n"
     "C2 b 0 {cap(1)}\n.elseif (stages == 1)\nR1 in out {r}\n.else\nR1 in out 1\n.endif\nE1 out 0 b 0 1\n"
     "Rl out 0 {sqrt(100)*1k}\n.ic v(out)=0\n.nodeset v(a)=0\n.op\n.tran 1u 1m\n.dc V1 0 1 0.1\n"
     ".ac dec 10 10 100k\n.print ac vdb(out) vp(out)\n.plot ac v(a)\n.probe v(b)\n.save all\n"
     ".meas ac peak max vdb(out)\n.four 1k v(out)\n.tf v(out) V1\n.sens v(out)\n.disto dec 10 1k 10k\n"
     ".csparam x=1\n.end\n",
     {"out", "a", "b"},
     {"* .options passado por alto", "* .width passado por alto", "* .ic passado por alto", "* .op passado por alto",
      "* .tran passado por alto", "* .print passado por alto", "* .csparam passado por alto",
      "* Nó de saída: out (4), de .print"},
     "out"},
    {"if_branches",
     "Branches on parameters\n.param mode=3 gain={mode > 2 ? 10 : 1}\nV1 in 0 AC 1\n"
     ".if (mode < 2)\nR1 in out 1k\n.elseif (mode == 3 && gain >= 10)\nR1 in x 1k\nC1 x 0 {1u/gain}\n"
     "E1 out 0 x 0 {gain}\n.if (0)\nR9 x 0 1\n.endif\n.else\nR1 in out 2k\n.endif\nRl out 0 10k\n"
     ".ac oct 4 100 100k\n.probe vm(x)\n.end\n",
     {"out", "x"},
     {"* .probe passado por alto", "* Nó de saída: x"},
     "x"},
    {"control_ac",
     "A deck whose sweep is in its control block\nV1 in 0 AC 1\nR1 in out 1k\nL1 out 0 10m\nC1 out 0 100n\n"
     ".control\nac oct 6 1k 20k\nprint vdb(out)\n.endc\n.end\n",
     {"out"},
     {"* Linha 7: a varredura do ac do bloco .control"},
     nullptr},
    {"nested_globals_rkm",
     "Nested definitions, globals, RKM values and comments\n.global vref\n"
     "Vref vref 0 AC 0.5   ; the reference, every stage sees it\nV1 in 0 AC 1 // the input\n"
     ".subckt stage a b\n.subckt half p q\nR1 p q 4k7\n.ends stage\nX1 a m half\nX2 m b half\n"
     "C1 b vref 2n2\n.ends\nX1 in n1 stage\nX2 n1 out stage\nRl out 0 1k5\nR0 n1 0 2R2\n.ac dec 10 1k 1meg\n.end\n",
     {"out", "n1", "X1.m", "vref"},
     {"* Linha 16: 2R2 lido como 2.2 (notaçäo RKM)"},
     nullptr,
     "Nested definitions, globals and comments, plain values\n.global vref\n"
     "Vref vref 0 AC 0.5   ; the reference, every stage sees it\nV1 in 0 AC 1 // the input\n"
     ".subckt stage a b\n.subckt half p q\nR1 p q 4.7k\n.ends stage\nX1 a m half\nX2 m b half\n"
     "C1 b vref 2.2n\n.ends\nX1 in n1 stage\nX2 n1 out stage\nRl out 0 1.5k\nR0 n1 0 2.2\n.ac dec 10 1k 1meg\n.end\n"},
    {"models_temperature_port",
     "Resistor, capacitor and inductor models at 77 degrees, fed by an RF port\n.temp 77\n"
     ".model rm R (tc1=0.01 tc2=1e-4 tnom=20 kf=0)\n.model cm C (tc1=0.002)\n"
     "V1 in 0 dc 0 ac 1 portnum 1 z0 75\nR1 in a 1k rm\nC1 a 0 cm 100n\nL1 a b 10m tc1=-0.001 tc2=2e-6\n"
     "R2 b 0 1k tc1=0.003\n.ac dec 10 100 100k\n.end\n",
     {"in", "a", "b"},
     {"V1: porta 1, z0 7.5E+1"},
     nullptr},
    {"parasitics",
     "A tank with the parasitics of a schematic export\nV1 in 0 AC 1\nR1 in a 100\n"
     "L1 a 0 1m Rser=2 Rpar=10k Cpar=1n\nC1 a 0 1u Rser=0.5\n.ac dec 5 100 1meg\n.end\n",
     {"a"},
     {},
     nullptr,
     // ngspice 39 knows no Rser, Rpar or Cpar: the same parts written out.
     "The tank written out\nV1 in 0 AC 1\nR1 in a 100\nL1 a s1 1m\nRs1 s1 0 2\nRp1 a 0 10k\nCp1 a 0 1n\n"
     "C1 a s2 1u\nRs2 s2 0 0.5\n.ac dec 5 100 1meg\n.end\n"},
    {"poly_sources",
     "Linear POLY sources: a summing stage and a transconductor of two inputs\nV1 a 0 AC 1\n"
     "V2 b 0 AC 2 90\nR1 a 0 1k\nR2 b 0 1k\nE1 o1 0 POLY(1) a 0 0.5 3\nRo1 o1 0 1k\n"
     "E2 o2 0 POLY(2) a 0 b 0 1 2 -0.5\nRo2 o2 x 1k\nCx x 0 1u\nG3 0 o3 POLY(2) a 0 b a 0 1m 2m 0 0 0\n"
     "Ro3 o3 0 1k\nCo3 o3 0 10n\n.ac dec 5 10 100k\n.end\n",
     {"o1", "o2", "x", "o3"},
     {},
     nullptr},
    {"linear_expressions",
     "Behavioural and VALUE sources, linear\nV1 a 0 AC 1\nV2 b 0 AC 2 90\nR1 a 0 1k\nR2 b 0 1k\n"
     "E1 o1 0 VALUE={3*V(a)-V(b,a)/2+5}\nRo1 o1 0 1k\nG2 0 o2 value={1m*V(a)+2m*V(0,b)}\nRo2 o2 0 1k\n"
     "B3 o3 0 V={2*V(a) + 100*I(V2)}\nRo3 o3 x 1k\nCx x 0 1u\nB4 0 o4 I={V(b)/1k}\nRo4 o4 0 2k\n"
     ".ac dec 3 10 10k\n.end\n",
     {"o1", "o2", "o3", "x", "o4"},
     {},
     nullptr},
    {"coupled_windings",
     "A three-winding transformer with every pair coupled, and a chain of two K lines\nV1 in 0 AC 1\n"
     "R1 in p 10\nL1 p 0 1m\nL2 s2 0 4m\nL3 s3 t 9m\nK12 L1 L2 0.99\nK13 L1 L3 0.99\nK23 L2 L3 0.99\n"
     "R2 s2 0 400\nR3 s3 0 900\nR4 t 0 50\nR5 in a 100\nL4 a 0 1m\nL5 a b 2m\nL6 b c 3m\nR7 c 0 10\n"
     "K45 L4 L5 0.5\nK56 L6 L5 -0.3\nR6 b 0 1k\n.ac dec 5 10 100k\n.end\n",
     {"p", "s2", "s3", "t", "a", "b", "c"},
     {"K13: no acoplamento de K12", "K45: 3 indutores acoplados por K45 K56: o inverso da matriz de indutâncias"},
     nullptr},
    {"ideal_coupling",
     "Coupling 1: an inductor and an ideal transformer\nV1 in 0 AC 1\nR1 in p 50\nL1 p 0 1m\nL2 s 0 4m\n"
     "K1 L1 L2 1\nR2 s 0 200\nL3 q 0 2m\nL4 0 r 8m\nK2 L4 L3 -1\nR3 in q 20\nR4 r 0 1k\nC4 r 0 100n\n"
     ".ac dec 5 100 100k\n.end\n",
     {"p", "s", "q", "r"},
     {"K1: k = 1: indutor L1 e transformador ideal de razäo 2", "K2: k = 1: indutor L4 e transformador ideal de razäo -5E-1"},
     nullptr},
};

TEST(SpiceReader, CorpusDecksAgreeWithNgspiceAndNoteWhatTheyPassOver) {
    for (const CorpusDeck& d : corpus) {
        // Read once with the listing on for the notes; compareWithNgspice reads the deck again
        // with the listing off for the values.
        ReadRun listed = readDeck(d.deck);
        ASSERT_TRUE(listed.finished()) << d.tag << "\n" << platform::screenDump();
        // Taken before the comparison, which reads the deck on a new console and so replaces this
        // screen.
        std::string screen = screenRun();
        for (const std::string& note : d.notes)
            EXPECT_NE(screen.find(cp437::fromUtf8(note)), std::string::npos) << d.tag << ": " << note << "\n"
                                                                            << platform::screenDump();
        if (d.output) EXPECT_EQ(listed.circuit->deckOutputNode, nodeNamed(*listed.circuit, d.output)) << d.tag;
        // Every deck gives a sweep, whether by an .ac line or, as in "control_ac", by the ac
        // command inside its control block.
        EXPECT_TRUE(listed.circuit->deckSweep.given) << d.tag;
        compareWithNgspice(d.tag, d.deck, d.nodes, d.ngspiceDeck ? d.ngspiceDeck : "");
    }
}

}  // namespace
