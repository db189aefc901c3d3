/*
 * Feeds short netlists, written as strings, to the netlist reader and checks what each leaves
 * behind: the element records, the row and column maps, the listing on the test screen, and the
 * end code with its message. The earlier tests go through the fixture's readText or readInto, with
 * a script of keys for the prompts, and see the reading as the program shows it; the last ones
 * call readNetlist directly and inspect the returned value. Screen checks look at the latest
 * reading, so they must come before the next one in the same test.
 */
#include "circuit/netlist_reader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "circuit/reader_fixture.hpp"
#include "platform/cp437.hpp"
#include "netlist_reading.hpp"

using namespace circuit;
using namespace circuit_test;

namespace {

// The copies all carry the same name. The paging and capacity tests rely on the reader keeping
// repeated names as separate records.
std::string repeatLine(std::string_view line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line;
    return s;
}

// In text given to rowShows, brackets mark the highlighted stretches; rowWithText is given the
// same messages without them. The rows also fix some defaults: a Z with only Rs shows Vr:1, and a
// G with only Gm shows Wp:1 and Wz:1. F1 shows index 4 in a circuit of three nodes, because its
// controlling current takes the first index after the nodes.
TEST(NetlistListing, ExampleLinesWithTheirColours) {
    struct Case {
        const char* netlist;
        const char* listing;
    } cases[] = {
        {"2\r\nR1 1 2 1000\r\n", "[R1]: [1](a) [2](b) R:1E+3 "},
        {"2\r\nV1 1 0 1\r\n", "[V1]: [1](a) [0](b) Vr:1 Vi:0 "},
        {"3\r\nF1 3 0 1 2 10\r\n", "[F1]: [4](jctrl) [3](I+) [0](I-) [1](i+) [2](i-) Ai:1E+1 "},
        {"1\r\nZ1 1 0 50\r\n", "[Z1]: [1](V-) [0](V+) Rs:5E+1 Vr:1 Vi:0 "},
        {"2\r\nG1 2 0 1 0 1e-3\r\n", "[G1]: [2](I+) [0](I-) [1](V+) [0](V-) Gm:1E-3 Wp:1 Wz:1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.netlist);
        auto run = readText(c.netlist);
        ASSERT_TRUE(run.finished());
        EXPECT_TRUE(rowShows(firstListingRow, c.listing));
    }
}

// The header fills rows 1 to 5, so the first element stands on row 6. O1 is listed like the others
// but counts neither as an effective element nor as a record, and it takes one unknown away: 3
// nodes - 1 op amp = 2 variables.
TEST(NetlistListing, HeaderAndCountsAroundTheElements) {
    auto run = readText("3\r\nR1 1 2 1000\r\nO1 1 2 3\r\nC1 2 0 1e-6\r\n");
    ASSERT_TRUE(run.finished());
    EXPECT_TRUE(rowShows(1, ""));
    EXPECT_TRUE(rowShows(2, "Número de nós: [3]"_cp));
    EXPECT_TRUE(rowShows(3, ""));
    EXPECT_TRUE(rowShows(4, "[Descriçäo do circuito:]"_cp));
    EXPECT_TRUE(rowShows(5, ""));
    EXPECT_TRUE(rowShows(6, "[R1]: [1](a) [2](b) R:1E+3 "));
    EXPECT_TRUE(rowShows(7, "[O1]: [1](e1) [2](e2) [3](s) "));
    EXPECT_TRUE(rowShows(8, "[C1]: [2](a) [0](b) C:1E-6 "));
    EXPECT_TRUE(rowShows(9, ""));
    EXPECT_TRUE(rowShows(10, "Número de elementos efetivos: [2]"_cp));
    EXPECT_TRUE(rowShows(11, "Número de variáveis independentes: [2]"_cp));
    EXPECT_EQ(run.circuit->elementCount, 2);
    EXPECT_EQ(run.circuit->variableCount, 2);
}

// One line of every kind on four nodes: the catalogue's terminal and parameter names in
// their order, the kind code, and the extra index of F and H shown as the controlling current.
TEST(NetlistListing, EveryKindWithItsTerminalAndParameterNames) {
    // Parameter values differ within most lines, so that two swapped names or values show up in
    // the row. With four nodes, the first extra index is 5, which is what F1 and H1 list as jctrl.
    struct Case {
        const char* line;
        Kind kind;
        const char* listing;
    } cases[] = {
        {"R1 1 2 1", Kind::R, "[R1]: [1](a) [2](b) R:1 "},
        {"C1 1 0 2e-6", Kind::C, "[C1]: [1](a) [0](b) C:2E-6 "},
        {"L1 1 2 3", Kind::L, "[L1]: [1](a) [2](b) L:3 "},
        {"I1 1 0 1 2", Kind::I, "[I1]: [1](I+) [0](I-) Ir:1 Ii:2 "},
        {"Z1 1 2 5 6 7", Kind::Z, "[Z1]: [1](V-) [2](V+) Rs:5 Vr:6 Vi:7 "},
        {"A1 1 2 3 1e6 75", Kind::A, "[A1]: [1](-) [2](+) [3](s) GB:1E+6 Rs:7.5E+1 "},
        {"O1 1 2 3", Kind::O, "[O1]: [1](e1) [2](e2) [3](s) "},
        {"Y1 1 0 2 0 1000", Kind::Y, "[Y1]: [1](11) [0](12) [2](21) [0](22) Rg:1E+3 "},
        {"G1 1 0 2 0 1e-3 2 3", Kind::G, "[G1]: [1](I+) [0](I-) [2](V+) [0](V-) Gm:1E-3 Wp:2 Wz:3 "},
        {"N1 1 0 2 0 1 2 0.5", Kind::N, "[N1]: [1](11) [0](12) [2](21) [0](22) L11:1 L22:2 k12:5E-1 "},
        {"Q1 1 2 0 100 1000 1e-4 1e-5", Kind::Q, "[Q1]: [1](c) [2](b) [0](e) hfe:1E+2 hie:1E+3 hre:1E-4 hoe:1E-5 "},
        {"M1 1 2 0 1e-3 1e-5", Kind::M, "[M1]: [1](d) [2](g) [0](s) Gm:1E-3 Gds:1E-5 "},
        {"U1 1 2 0 100 1e-9", Kind::U, "[U1]: [1](a) [2](b) [0](c) R:1E+2 C:1E-9 "},
        {"T1 1 2 0 50 1e-9", Kind::T, "[T1]: [1](a) [2](b) [0](c) Zo:5E+1 T:1E-9 "},
        {"X1 1 2 10", Kind::X, "[X1]: [1](a) [2](b) X:1E+1 "},
        {"V1 1 0 1 2", Kind::V, "[V1]: [1](a) [0](b) Vr:1 Vi:2 "},
        {"E1 1 0 2 0 10", Kind::E, "[E1]: [1](V+) [0](V-) [2](v+) [0](v-) Av:1E+1 "},
        {"F1 1 0 2 0 5", Kind::F, "[F1]: [5](jctrl) [1](I+) [0](I-) [2](i+) [0](i-) Ai:5 "},
        {"H1 1 0 2 0 5", Kind::H, "[H1]: [5](jctrl) [1](V+) [0](V-) [2](i+) [0](i-) Rm:5 "},
        {"K1 1 0 2 0 -3", Kind::K, "[K1]: [1](11) [0](12) [2](21) [0](22) Lw:-3 "},
    };
    // Makes a newly added kind fail here until it has a line of its own in the table.
    ASSERT_EQ(std::size(cases), std::size_t(kindCount));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + ": " + entryOf(c.kind).description);
        auto run = readText(std::string("4\r\n") + c.line + "\r\n");
        ASSERT_TRUE(run.finished());
        EXPECT_TRUE(rowShows(firstListingRow, c.listing));
        // An ideal op amp without noise leaves no record, so there is no kind to compare in slot
        // 1.
        if (c.kind != Kind::O) {
            EXPECT_EQ(run.circuit->elements[1].kind, c.kind);
        }
    }
}

TEST(NetlistNames, LowerCaseIsStoredAndListedInUpperCase) {
    auto run = readText("2\r\nr1 1 2 1000\r\nrout 2 0 50\r\n");
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.circuit->elements[1].name, "R1");
    EXPECT_EQ(run.circuit->elements[2].name, "ROUT");
    EXPECT_TRUE(rowShows(firstListingRow, "[R1]: [1](a) [2](b) R:1E+3 "));
    EXPECT_TRUE(rowShows(firstListingRow + 1, "[ROUT]: [2](a) [0](b) R:5E+1 "));
}

// The 6th character starts the first node index, so everything shifts by one place.
TEST(NetlistNames, SixthCharacterIsTheFirstNodeIndex) {
    // A name holds at most five characters, with no separator needed after the fifth. The text
    // therefore splits into RLOAD, node 1, node 1, value 2, and the 1000 is left over as a surplus
    // value that is ignored.
    auto run = readText("2\r\nRLOAD1 1 2 1000\r\n");
    ASSERT_TRUE(run.finished());
    const auto& e = run.circuit->elements[1];
    EXPECT_EQ(e.name, "RLOAD");
    EXPECT_EQ(e.node[1], 1);
    EXPECT_EQ(e.node[2], 1);
    EXPECT_EQ(e.value[1], 2);
    EXPECT_TRUE(rowShows(firstListingRow, "[RLOAD]: [1](a) [1](b) R:2 "));
}

// A space ends a short name but a tab does not. The name runs on to the space after the 2, giving
// four characters, and the nodes are then 1 and 0 with value 5.
TEST(NetlistNames, TabAfterANameBelongsToTheName) {
    auto run = readText("2\r\nR1\t2 1 0 5\r\n");
    ASSERT_TRUE(run.finished());
    const auto& e = run.circuit->elements[1];
    EXPECT_EQ(e.name, "R1\t2");
    EXPECT_EQ(e.node[1], 1);
    EXPECT_EQ(e.node[2], 0);
    EXPECT_EQ(e.value[1], 5);
}

TEST(NetlistValues, ExtraValuesIgnoredMissingOnesDefaultedByKind) {
    // Defaults of 2 and 3, instead of the 1 and 1 of an untouched OtaParameters, show that the
    // missing Wp and Wz come from the parameters passed in. They are filled one by one: a G line
    // with Gm and 5 keeps Wp = 5 and takes only Wz = 3.
    OtaParameters ota;
    ota.defaultWp = 2;
    ota.defaultWz = 3;
    struct Case {
        const char* line;
        Real v1, v2, v3, v4;
    } cases[] = {
        {"R1 1 2 1000 2000 3000", 1000, 0, 0, 0},
        {"R1 1 2", 0, 0, 0, 0},
        {"I1 1 0 3", 3, 0, 0, 0},
        {"Z1 1 0", 0, 1, 0, 0},
        {"Z1 1 0 50 2", 50, 2, 0, 0},
        {"Z1 1 0 50 2 4 9", 50, 2, 4, 0},
        {"G1 1 0 2 0", 0, 2, 3, 0},
        {"G1 1 0 2 0 1e-3", 1e-3L, 2, 3, 0},
        {"G1 1 0 2 0 1e-3 5", 1e-3L, 5, 3, 0},
        {"V1 1 0", 0, 0, 0, 0},
        {"V1 1 0 7", 7, 0, 0, 0},
        {"Q1 1 2 0 100 1000", 100, 1000, 0, 0},
        {"Q1 1 2 0 1 2 3 4 5", 1, 2, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto run = readText(std::string("2\r\n") + c.line + "\r\n", {}, ota);
        ASSERT_TRUE(run.finished());
        const auto& v = run.circuit->elements[1].value;
        EXPECT_EQ(v[1], c.v1);
        EXPECT_EQ(v[2], c.v2);
        EXPECT_EQ(v[3], c.v3);
        EXPECT_EQ(v[4], c.v4);
    }
}

// The op amps, the VCVS and the transistors take en= and in= after their values (the
// first ends the values; either case); other kinds pass them over with the rest of the
// line, as any text after the values, and so do these after their options.
TEST(NetlistValues, NoiseOptionsOfTheKindsThatTakeThem) {
    // The counts tell whether the op amp was kept. On two nodes, O1 with a nonzero en stays as 1
    // element with 2 variables; with in=0, or no option, it is absorbed and leaves 0 elements and
    // 1 variable. In the line where in= comes before 1e7 and 75, both values stay 0 because the
    // option has already closed the list of values.
    struct Case {
        const char* line;
        Real v1, v2;
        Real en, in;
        int elements, variables;
    } cases[] = {
        {"A1 1 0 2 1e7 75 en=1e-8 in=2e-12", 1e7L, 75, 1e-8L, 2e-12L, 1, 2},
        {"A1 1 0 2 1e7 EN=1e-8", 1e7L, 0, 1e-8L, 0, 1, 2},
        {"A1 1 0 2 in=3e-12 1e7 75", 0, 0, 0, 3e-12L, 1, 2},
        {"A1 1 0 2 1e7 75 junk en=1e-8", 1e7L, 75, 1e-8L, 0, 1, 2},
        {"Q1 2 1 0 100 2500 0 1e-5 9 en=1e-9 In=4e-12", 100, 2500, 1e-9L, 4e-12L, 1, 2},
        {"M1 2 1 0 1e-3 1e-5 en=5e-9", 1e-3L, 1e-5L, 5e-9L, 0, 1, 2},
        {"E1 2 0 1 0 10 en=1e-8", 10, 0, 1e-8L, 0, 1, 2},
        {"R1 1 2 1000 en=1e-8", 1000, 0, 0, 0, 1, 2},
        // A noisy ideal op amp keeps its record and both input columns.
        {"O1 1 0 2 en=1e-8", 0, 0, 1e-8L, 0, 1, 2},
        {"O1 1 0 2 in=0", 0, 0, 0, 0, 0, 1},
        {"O1 1 0 2", 0, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto run = readText(std::string("2\r\n") + c.line + "\r\n");
        ASSERT_TRUE(run.finished());
        // For the O1 lines that leave no record this is a slot past elementCount. It must still
        // read as zeros, so an absorbed op amp may not leave its data behind.
        const ElementRecord& e = run.circuit->elements[1];
        EXPECT_EQ(e.value[1], c.v1);
        EXPECT_EQ(e.value[2], c.v2);
        EXPECT_EQ(e.voltageNoise, c.en);
        EXPECT_EQ(e.currentNoise, c.in);
        EXPECT_EQ(run.circuit->elementCount, c.elements);
        EXPECT_EQ(run.circuit->variableCount, c.variables);
    }
    auto listed = readText("2\r\nA1 1 0 2 1e7 75 en=1e-8 in=2e-12\r\n");
    EXPECT_TRUE(rowShows(firstListingRow, "[A1]: [1](-) [0](+) [2](s) GB:1E+7 Rs:7.5E+1 en:1E-8 in:2E-12 "));
    // A negative density, and an option whose value is no number.
    auto negative = readText("2\r\nQ1 2 1 0 100 2500 en=-1e-9\r\n", {platform::keyEnter});
    // A negative density is a well-formed number with a forbidden value, so it ends with the
    // reader's own message and code 1, not with the bad number code used for the lines below.
    EXPECT_EQ(negative.endCode, 1);
    EXPECT_NE(rowWithText("Erro: Densidade de ruído negativa"_cp), 0) << platform::screenDump();
    // After a recognised option the number is compulsory: a suffix, nothing at all or a letter
    // ends the reading, whereas arbitrary text in the place after the last value is passed over.
    for (const char* line : {"M1 2 1 0 1e-3 en=1n", "M1 2 1 0 1e-3 1e-5 in=", "A1 1 0 2 1e7 75 en=x"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(readText(std::string("2\r\n") + line + "\r\n").endCode, platform::codeBadNumber);
    }
}

// The comparison is exact, which is why the fractions are written with an L suffix: 0.1 rounded to
// double is not the long double nearest to 0.1. The "-0" row pins only the value, since negative
// and positive zero compare equal.
TEST(NetlistValues, AcceptedNumberForms) {
    struct Case {
        const char* text;
        Real value;
    } cases[] = {
        {"1000", 1000}, {"1.5e-9", 1.5e-9L}, {"-2.2E3", -2200}, {".5", 0.5L}, {"+7", 7},
        {"5.", 5}, {"1E+3", 1000}, {"0.1", 0.1L}, {"-0", 0}, {"2e0", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto run = readText(std::string("2\r\nR1 1 2 ") + c.text + "\r\n");
        ASSERT_TRUE(run.finished());
        EXPECT_EQ(run.circuit->elements[1].value[1], c.value);
    }
}

TEST(NetlistValues, NodeIndicesMayContinueOnTheNextLineValuesMayNot) {
    // R1 takes its second node from the next line, C1 even from beyond an empty one. The value
    // must then stand on the line where the last node was read, as 1000 and 1e-6 do here.
    auto run = readText("2\r\nR1 1\r\n  2 1000\r\nC1 2\r\n\r\n0 1e-6\r\n");
    ASSERT_TRUE(run.finished());
    ASSERT_EQ(run.circuit->elementCount, 2);
    EXPECT_EQ(run.circuit->elements[1].node[2], 2);
    EXPECT_EQ(run.circuit->elements[1].value[1], 1000);
    EXPECT_EQ(run.circuit->elements[2].node[2], 0);
    EXPECT_EQ(run.circuit->elements[2].value[1], 1e-6L);

    // A value on the next line is not the element's: R1 keeps 0, and the value is
    // then read as the next element's name.
    auto cut = readText("2\r\nR1 1 2\r\nC1 2 0 1e-6\r\n");
    ASSERT_TRUE(cut.finished());
    EXPECT_EQ(cut.circuit->elementCount, 2);
    EXPECT_EQ(cut.circuit->elements[1].value[1], 0);
    EXPECT_EQ(cut.circuit->elements[2].name, "C1");

    // Here the value left on its own line is taken for an element name, and no kind begins with
    // the digit 1. R1 has already been stored with value 0 by then.
    auto stray = readText("2\r\nR1 1 2\r\n1000\r\n", {platform::keyEnter});
    EXPECT_EQ(stray.endCode, 1);
    EXPECT_EQ(stray.circuit->elements[1].value[1], 0);
    EXPECT_NE(rowWithText("Erro: Elemento desconhecido"), 0);
}

// A circuit read back field by field, for comparing two readings.
std::string describe(const Circuit& c) {
    // The four counts come first, so that a difference in size shows at the head of a failure
    // message.
    std::string s = std::to_string(c.nodeCount) + " " + std::to_string(c.extendedNodeCount) + " " +
                    std::to_string(c.variableCount) + " " + std::to_string(c.elementCount) + "\n";
    for (int i = 1; i <= c.elementCount; ++i) {
        const auto& e = c.elements[i];
        s += std::to_string(static_cast<int>(e.kind)) + " " + e.name;
        // Places 5 and 6 hold the extra indices that some kinds get beyond the nodes; including
        // them compares how those were handed out as well.
        for (int k = 1; k <= 6; ++k) s += " " + std::to_string(e.node[k]);
        for (int k = 1; k <= 4; ++k) s += " " + std::to_string(static_cast<double>(e.value[k]));
        s += "\n";
    }
    // Goes through the whole of both maps, not just the indices in use, so that a stray change
    // beyond the circuit's own range is noticed too.
    for (int i = 0; i <= maxNodeIndex; ++i)
        s += std::to_string(c.rowMap[i]) + "/" + std::to_string(c.columnMap[i]) + " ";
    return s;
}

// Only '\n' is replaced; the text passed in must therefore use plain line feeds, or a carriage
// return already there would be kept beside the new ending.
std::string withLineEnds(std::string_view text, std::string_view lineEnd) {
    std::string s;
    for (char ch : text) {
        if (ch == '\n') s += lineEnd;
        else s += ch;
    }
    return s;
}

TEST(NetlistLineEnds, LfAloneAndCrAloneReadLikeCrLf) {
    // A line with fewer values than its kind has, then a line that would be read as a
    // number if a value were taken across the line end; blank lines in between.
    const char* netlist =
        "3 nodes\n"
        "V1 1 0\n"
        "Z2 2 0 50\n"
        "\n"
        "   R1 1 2\n"
        "C1 2\n"
        "3 1e-9\n"
        "  \t\n"
        "G1 3 0 2 0 1e-3\n"
        "\n";
    // The text packs in the awkward places: words after the node count, V1 and R1 without values,
    // an indented name, C1 split before its second node, and lines that are empty or hold only
    // blanks. Empty lines are harmless here because they follow an element; directly after the
    // node count one would be an error.
    auto crlf = readText(withLineEnds(netlist, "\r\n"));
    ASSERT_TRUE(crlf.finished());
    // Copied now because the next reading replaces what the screen holds.
    std::string screen = platform::screenDump();
    const auto& e = crlf.circuit->elements;
    ASSERT_EQ(crlf.circuit->elementCount, 5);
    EXPECT_EQ(e[1].value[1], 0);
    EXPECT_EQ(e[2].value[1], 50);
    EXPECT_EQ(e[3].value[1], 0);
    EXPECT_EQ(e[4].node[2], 3);
    EXPECT_EQ(e[4].value[1], 1e-9L);
    EXPECT_EQ(e[5].value[1], 1e-3L);

    // PrintToString writes the line end as an escape, so a failure trace shows which of the two it
    // was instead of breaking the line.
    for (std::string_view lineEnd : {"\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(lineEnd)));
        auto other = readText(withLineEnds(netlist, lineEnd));
        ASSERT_TRUE(other.finished());
        EXPECT_EQ(describe(*other.circuit), describe(*crlf.circuit));
        EXPECT_EQ(platform::screenDump(), screen);
    }
}

TEST(NetlistLineEnds, MixedLineEndsInOneFile) {
    auto mixed = readText("2\nR1 1 2\rC1 2 0 1e-6\r\nV1 1 0 1\n");
    auto crlf = readText("2\r\nR1 1 2\r\nC1 2 0 1e-6\r\nV1 1 0 1\r\n");
    ASSERT_TRUE(mixed.finished());
    ASSERT_TRUE(crlf.finished());
    EXPECT_EQ(describe(*mixed.circuit), describe(*crlf.circuit));
    EXPECT_EQ(mixed.circuit->elementCount, 3);
}

TEST(NetlistEndOfText, CharacterTwentySixAndThePhysicalEnd) {
    // Character 26 ends the text wherever it stands, so R2 right behind it is neither stored nor
    // reported as malformed.
    auto ctrlZ = readText("2\r\nR1 1 2 1000\r\n\x1aR2 1 2 5\r\nnot read");
    ASSERT_TRUE(ctrlZ.finished());
    EXPECT_EQ(ctrlZ.circuit->elementCount, 1);

    // A last line without its line end; a value cut by character 26.
    auto noEnd = readText("2\r\nR1 1 2 1000\r\nC1 2 0 2e-6");
    ASSERT_TRUE(noEnd.finished());
    EXPECT_EQ(noEnd.circuit->elementCount, 2);
    EXPECT_EQ(noEnd.circuit->elements[2].value[1], 2e-6L);

    // The literal is split after \x1a because a hexadecimal escape takes every hex digit that
    // follows; written in one piece, the two zeros would become part of the character. The number
    // ends at character 26, leaving 47 and not 4700.
    auto cut = readText("2\r\nR1 1 2 47\x1a" "00\r\n");
    ASSERT_TRUE(cut.finished());
    EXPECT_EQ(cut.circuit->elements[1].value[1], 47);

    // Node indices missing because the text ended read as 0.
    auto shortLine = readText("2\r\nI1 2");
    ASSERT_TRUE(shortLine.finished());
    EXPECT_EQ(shortLine.circuit->elements[1].node[1], 2);
    EXPECT_EQ(shortLine.circuit->elements[1].node[2], 0);
}

TEST(NetlistPaging, FirstPromptAfterTheFifteenthRecord) {
    // The prompt depends on the slot counter, which after 15 records stands at 16. Fourteen
    // records leave it at 15, so this run needs no key.
    std::string fourteen = "2\r\n" + repeatLine("R1 1 2 1\r\n", 14);
    auto run14 = readText(fourteen);  // no key needed
    ASSERT_TRUE(run14.finished());
    EXPECT_EQ(countOnScreen("Mais..."), 0);

    std::string fifteen = "2\r\n" + repeatLine("R1 1 2 1\r\n", 15);
    // A run without keys stops at the first prompt with keysExhausted set, which proves that the
    // reader really waits and does not merely print the word.
    EXPECT_TRUE(readText(fifteen).keysExhausted);  // it waits for a key
    auto run15 = readText(fifteen, {platform::keyEnter});
    ASSERT_TRUE(run15.finished());
    EXPECT_EQ(countOnScreen("Mais..."), 1);
    EXPECT_TRUE(rowShows(firstListingRow + 14, "[R1]: [1](a) [2](b) R:1 "));
    EXPECT_TRUE(rowShows(firstListingRow + 15, "Mais..."));
}

// The op amp gives its slot back, so the counter meets 16 a second time.
TEST(NetlistPaging, AgainAfterAnIdealOpAmpAtAMultipleOfSixteen) {
    // After 15 resistors the counter is 16 and the first prompt comes. O1 uses slot 16 and returns
    // it, so the counter is 16 again and a second prompt follows before R2, which ends up in that
    // same slot. One key is therefore too few.
    std::string netlist = "3\r\n" + repeatLine("R1 1 2 1\r\n", 15) + "O1 1 2 3\r\nR2 1 0 1\r\n";
    EXPECT_TRUE(readText(netlist, {platform::keyEnter}).keysExhausted);
    auto run = readText(netlist, enterKeys(2));
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(countOnScreen("Mais..."), 2);
    EXPECT_EQ(run.circuit->elementCount, 16);
    EXPECT_EQ(run.circuit->elements[16].name, "R2");
}

TEST(NetlistPaging, SilentReadingNeitherListsNorWaits) {
    // Forty records pass the counter values 16 and 32, so with the listing on this would stop
    // twice. No keys are supplied, and finishing proves that nothing waited.
    std::string netlist = "2\r\n" + repeatLine("R1 1 2 1\r\n", 40);
    auto run = readText(netlist, {}, {}, ReadOptions{false});
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.circuit->elementCount, 40);
    EXPECT_EQ(platform::screenDump(), "");
}

// Every stop the reader makes, the message as it shows after "Erro: ".
TEST(NetlistErrors, ErrorStopsWithTheirMessages) {
    struct Case {
        std::string netlist;
        std::string message;
    } cases[] = {
        {"2\r\n", "Elemento desconhecido"},
        {"", "Elemento desconhecido"},
        {"2\r\n\r\nR1 1 2 1000\r\n", "Elemento desconhecido"},
        {"2\r\nR1 1 2 1\r\nW1 1 2 3\r\n", "Elemento desconhecido"},
        {"2\r\nO1 1 2 0\r\n", "Circuito inválido"},
        {"2\r\nV1 1 0 1\r\nV2 1 0 2\r\n", "Circuito inválido"},
        {"2\r\nO1 1 1 2\r\n", "Circuito inválido"},
        {"2\r\nV1 1 1 1\r\n", "Circuito inválido"},
        {"3\r\nF1 3 0 1 2 1\r\nF2 3 0 2 1 1\r\n", "Circuito inválido"},
        {"201\r\nR1 1 0 1\r\n", "O máximo número de incógnitas é 200"},
        {"101\r\nR1 1 0 1\r\n", "O máximo de variáveis é 100"},
        {"2\r\nR1 3 0 1\r\n", "Nó 3 fora do circuito no elemento R1"},
        {"2\r\nR1 1 256 1\r\n", "Nó 256 fora do circuito no elemento R1"},
        {"2\r\nE1 1 0 -1 0 1\r\n", "Nó -1 fora do circuito no elemento E1"},
        {"0\r\nO1 0 0 1\r\n", "Nó 1 fora do circuito no elemento O1"},
        {"-1\r\nR1 0 0 1\r\n", "Número de nós negativo: -1"},
    };
    // The invalid circuits each repeat or void a constraint: an op amp output at ground, V2 across
    // the nodes of V1, both ends of a source or both inputs of an op amp on one node, and F2
    // sensing between the nodes F1 already senses, only reversed. The two size limits differ: 201
    // nodes exceed the 200 indices before any element is read, while 101 nodes fit the indices but
    // leave 101 variables.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.netlist);
        auto run = readText(c.netlist, {platform::keyEnter});
        EXPECT_EQ(run.endCode, 1);
        EXPECT_NE(rowWithText(std::string("Erro: ") + std::string(cp437::fromUtf8(c.message))), 0)
            << platform::screenDump();
    }
}

TEST(NetlistErrors, NodeOutOfRangeIsHighlightedAndStopsBeforeTheMaps) {
    // The first two nodes of O1 are valid and only the third is not. A reader that merged the
    // input columns before checking the output would already have changed the maps.
    auto run = readText("2\r\nV1 1 0 1\r\nO1 1 2 200\r\n", {platform::keyEnter});
    EXPECT_EQ(run.endCode, 1);
    EXPECT_TRUE(rowShows(firstListingRow + 2, "[Erro]: Nó [200] fora do circuito no elemento [O1]"_cp));
    // Nothing of the bad element reached the maps: they are as V1 left them.
    auto good = readText("2\r\nV1 1 0 1\r\n");
    EXPECT_EQ(run.circuit->rowMap, good.circuit->rowMap);
    EXPECT_EQ(run.circuit->columnMap, good.circuit->columnMap);
}

// Several of these would pass an ordinary C conversion: inf, nan and 0x10 are refused on purpose
// of the format, as is a fraction for a node index. The integers 99999 and -32769 lie outside the
// signed 16-bit range and count as malformed, whereas 256 is a proper integer and gets the message
// about a node outside the circuit.
TEST(NetlistErrors, MalformedNumbersAreRunTimeError106) {
    const char* cases[] = {
        "2\r\nR1 1 2 1k\r\n",     "2\r\nR1 1k 2 1\r\n",    "2\r\nR1 1 2 1.5.3\r\n",
        "2\r\nR1 1 2 e5\r\n",     "2\r\nR1 1 2 inf\r\n",   "2\r\nR1 1 2 nan\r\n",
        "2\r\nR1 1 2 1e\r\n",     "2\r\nR1 1 2 -\r\n",     "2\r\nR1 1 2 0x10\r\n",
        "2\r\nR1 1 2 .\r\n",      "2\r\nR1 1.0 2 1\r\n",   "2\r\nR1 1 +\r\n",
        "2\r\nR1 99999 2 1\r\n",  "2\r\nR1 -32769 0 1\r\n", "x\r\nR1 1 2 1\r\n",
        "2k\r\nR1 1 2 1\r\n",
    };
    for (const char* netlist : cases) {
        SCOPED_TRACE(netlist);
        auto run = readText(netlist);
        EXPECT_EQ(run.endCode, platform::codeBadNumber);
    }
}

// Every digit of a value may be written out, up to 8192 characters; a longer run is no
// number, whatever follows, and the reader stops there.
TEST(NetlistErrors, NumbersOfUpTo8192CharactersAndNoLonger) {
    // The lengths sit on the limit: 8191 zeros and a 7 make 8192 characters and are read, one more
    // zero makes 8193 and is refused. In the second row "0." with 8189 zeros and a 5 is again 8192
    // long; its value, 5e-8190, is too small for a long double and becomes 0. The same limit holds
    // for the node count and the node indices.
    struct Case {
        std::string netlist;
        int endCode;  // 0: read, the first value being value
        Real value;
    } cases[] = {
        {"2\r\nR1 1 2 " + std::string(8191, '0') + "7\r\n", 0, 7},
        {"2\r\nR1 1 2 0." + std::string(8189, '0') + "5\r\n", 0, 0},
        {"2\r\nR1 1 2 " + std::string(8192, '0') + "7\r\n", platform::codeBadNumber, 0},
        {"2\r\nR1 " + std::string(8192, '0') + "1 2 1\r\n", platform::codeBadNumber, 0},
        {std::string(8191, '0') + "2\r\nR1 1 2 3\r\n", 0, 3},
        {"2\r\nR1 1 2 4 " + std::string(20000, 'x') + "\r\n", 0, 4},  // the rest of a line is no number
    };
    for (const auto& c : cases) {
        // The length identifies the case; the text itself would put thousands of characters into
        // the trace.
        SCOPED_TRACE(c.netlist.size());
        auto run = readText(c.netlist);
        if (c.endCode == 0) {
            ASSERT_TRUE(run.finished());
            EXPECT_EQ(run.circuit->elements[1].value[1], c.value);
        } else {
            EXPECT_EQ(run.endCode, c.endCode);
        }
    }
}

TEST(NetlistErrors, ValueBeyondTheRealRangeIsAnOverflow) {
    // The two ends of the range are treated differently: a number too large stops the reading with
    // the overflow code, one too small quietly becomes 0.
    auto run = readText("2\r\nR1 1 2 1e5000\r\n");
    EXPECT_EQ(run.endCode, platform::codeFloatOverflow);
    auto tiny = readText("2\r\nR1 1 2 1e-5000\r\n");
    ASSERT_TRUE(tiny.finished());
    EXPECT_EQ(tiny.circuit->elements[1].value[1], 0);
}

TEST(NetlistErrors, ReadErrorIsTheInputOutputCode) {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place.
    char dir[] = "/tmp/kirvan_reader_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::FILE* f = std::fopen(dir, "r");  // opens, but every read fails
    ASSERT_NE(f, nullptr);
    platform::useTestConsole();
    Circuit c;
    int code = 0;
    try {
        // readNetlist hands the fault back as a value; it is showReading that turns it into the
        // ProgramEnd caught below. The fixture starts from text, so this test, which needs a
        // stream that fails, does both steps itself.
        program::showReading(readNetlist(f, c, {}));
    } catch (const platform::ProgramEnd& end) {
        code = end.code;
    }
    // The stream and the directory are released before the check, so a failing expectation leaves
    // nothing behind.
    std::fclose(f);
    rmdir(dir);
    EXPECT_EQ(code, 100);
}

TEST(NetlistLimits, ExtraIndicesCheckedBeforeAnyMergeOfTheElement) {
    // 199 nodes and the one extra index of V1 make exactly 200. H1 needs two more, and the reader
    // has to refuse it before merging anything on its behalf; the maps must equal those of the
    // circuit with V1 alone.
    auto limit = readText("199\r\nV1 1 0 1\r\nH1 2 0 3 0 1\r\n", {platform::keyEnter});
    EXPECT_EQ(limit.endCode, 1);
    EXPECT_NE(rowWithText("Erro: O máximo número de incógnitas é 200"_cp), 0);
    // The same circuit without H1 (it then stops at the variables, with its maps made).
    auto before = readText("199\r\nV1 1 0 1\r\n", {platform::keyEnter});
    ASSERT_NE(rowWithText("Erro: O máximo de variáveis é 100"_cp), 0);
    EXPECT_EQ(limit.circuit->rowMap, before.circuit->rowMap);
    EXPECT_EQ(limit.circuit->columnMap, before.circuit->columnMap);

    // Here V1 itself would need index 201, so no element has touched the maps and every index
    // still maps to itself.
    auto single = readText("200\r\nV1 1 0 1\r\n", {platform::keyEnter});
    EXPECT_EQ(single.endCode, 1);
    EXPECT_NE(rowWithText("Erro: O máximo número de incógnitas é 200"_cp), 0);
    for (int i = 0; i <= maxNodeIndex; ++i) {
        EXPECT_EQ(single.circuit->rowMap[i], i);
        EXPECT_EQ(single.circuit->columnMap[i], i);
    }

    // Exactly 200 indices, and op amps bring the variables down to 100.
    std::string fits = "197\r\nV1 1 0 1\r\nH1 2 0 3 0 1\r\n";
    // 197 nodes, one extra index for V1 and two for H1 give 200, which is why H1 holds 199 and
    // 200. The 97 op amps tie nodes 4 to 100 to ground at their inputs and drive nodes 101 to 197,
    // so no constraint is repeated. Each takes one variable away and the sources add none: 197 -
    // 97 = 100, just within the limit.
    for (int i = 0; i < 97; ++i)
        fits += "O" + std::to_string(i) + " 0 " + std::to_string(4 + i) + " " + std::to_string(101 + i) + "\r\n";
    auto ok = readText(fits, {}, {}, ReadOptions{false});
    ASSERT_TRUE(ok.finished()) << platform::screenDump();
    EXPECT_EQ(ok.circuit->extendedNodeCount, 200);
    EXPECT_EQ(ok.circuit->variableCount, 100);
    EXPECT_EQ(ok.circuit->elementCount, 2);
    EXPECT_EQ(ok.circuit->elements[2].node[5], 199);
    EXPECT_EQ(ok.circuit->elements[2].node[6], 200);
}

TEST(NetlistLimits, ThreeHundredRecordsAndNoMore) {
    // 18 paging prompts for 300 records; the ideal op amp takes no record.
    std::string three = "3\r\n" + repeatLine("R1 0 0 1\r\n", 299) + "O1 1 2 3\r\nR2 1 0 1\r\n";
    // O1 arrives when 299 slots are filled, borrows the last one and gives it back, so R2 still
    // fits as record 300. A limit applied to lines read instead of records kept would fail here,
    // as there are 301.
    auto ok = readText(three, enterKeys(19));
    ASSERT_TRUE(ok.finished());
    EXPECT_EQ(ok.circuit->elementCount, 300);
    EXPECT_NE(rowWithText("Número de elementos efetivos: 300"_cp), 0);

    auto over = readText(three + "C1 1 0 1\r\n", enterKeys(20));
    EXPECT_EQ(over.endCode, 1);
    EXPECT_NE(rowWithText("Erro: O máximo número de elementos efetivos é 300"_cp), 0);
}

TEST(NetlistLimits, HundredVariablesAndNoMore) {
    auto ok = readText("100\r\nR1 1 0 1\r\n");
    ASSERT_TRUE(ok.finished());
    EXPECT_EQ(ok.circuit->variableCount, 100);

    // The limit applies to the variables left after the merges, not to the nodes: 101 nodes less
    // one for the op amp is 100.
    auto opAmp = readText("101\r\nO1 0 1 101\r\nR1 1 0 1\r\n");
    ASSERT_TRUE(opAmp.finished());
    EXPECT_EQ(opAmp.circuit->variableCount, 100);

    auto over = readText("101\r\nR1 1 0 1\r\n", {platform::keyEnter});
    EXPECT_EQ(over.endCode, 1);
    // The count is listed before the limit is tested, so the user sees by how much the circuit is
    // too large.
    EXPECT_NE(rowWithText("Número de variáveis independentes: 101"_cp), 0);
    EXPECT_NE(rowWithText("Erro: O máximo de variáveis é 100"_cp), 0);
}

// Nothing an earlier netlist left in a slot reaches the new element.
TEST(NetlistSlots, EachSlotIsClearedBeforeItsElement) {
    ReadRun run;
    // Both readings go into the same ReadRun and hence the same Circuit, unlike readText, which
    // returns a new one. This first netlist fills slots 1 to 3 with kinds that use more nodes and
    // values than the R lines that will follow.
    readInto(run, "3\r\nG1 1 0 2 0 1 2 3\r\nV1 1 0 1 2\r\nQ1 1 2 3 1 2 3 4\r\n");
    ASSERT_TRUE(run.finished());
    // Confirms that there is something to clear: V1 has left its extra index in a place that a
    // resistor never writes.
    ASSERT_EQ(run.circuit->elements[2].node[5], 4);

    OtaParameters ota;
    ota.defaultWp = 8;
    ota.defaultWz = 9;
    readInto(run, "3\r\nG1 1 0 2 0 1e-3 5\r\nR1 1 2\r\nR2 1 2 7\r\n", {}, ota);
    ASSERT_TRUE(run.finished());
    const auto& e = run.circuit->elements;
    EXPECT_EQ(e[1].value[2], 5);
    EXPECT_EQ(e[1].value[3], 9);  // Wz from the default, not the 3 left in the slot
    EXPECT_EQ(e[1].value[4], 0);
    // Slot 2 held the V1 with its extra index and slot 3 the Q1 with four values. A resistor fills
    // two nodes and at most one value, so everything beyond those must come back as zero.
    for (int slot : {2, 3}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(e[slot].kind, Kind::R);
        for (int k = 3; k <= 6; ++k) EXPECT_EQ(e[slot].node[k], 0) << k;
        for (int k = 2; k <= 4; ++k) EXPECT_EQ(e[slot].value[k], 0) << k;
    }
    EXPECT_EQ(e[2].value[1], 0);
    EXPECT_EQ(e[3].value[1], 7);
    EXPECT_TRUE(rowShows(firstListingRow, "[G1]: [1](I+) [0](I-) [2](V+) [0](V-) Gm:1E-3 Wp:5 Wz:9 "));
}

}  // namespace

// The reader itself writes nothing and ends nothing: the listing and the error come back
// as values, the error naming the line that stopped the reading.
TEST(NetlistResult, TheErrorComesBackWithItsLine) {
    struct Case {
        const char* netlist;
        int code;
        const char* message;  // UTF-8; empty for a run-time fault
        int line;
        const char* text;
    } cases[] = {
        {"2\nV1 1 0 1\nR1 1 2 10k\nC1 2 0 1e-6\n", 106, "", 3, "R1 1 2 10k"},
        {"2\r\nV1 1 0 1\r\n* a comment\r\n", 1, "Elemento desconhecido", 3, "* a comment"},
        {"2\nW1 1 0 1\n", 1, "Elemento desconhecido", 2, "W1 1 0 1"},
        // The empty line's end went into the name: the element began on line 2.
        {"2\n\nR1 1 0 1\n", 1, "Elemento desconhecido", 2, ""},
        {"2\nR1 1 3 1\n", 1, "Nó [3] fora do circuito no elemento [R1]", 2, "R1 1 3 1"},
        // Node indices go on across a line end; the fault is where the reading stands.
        {"2\nR1 1\nx 1\n", 106, "", 3, "x 1"},
        {"2\nV1 1 0 1\nV2 1 0 2\nR1 1 0 1\n", 1, "Circuito inválido", 3, "V2 1 0 2"},
        {"x\nR1 1 0 1\n", 106, "", 1, "x"},
        {"-1\nR1 1 0 1\n", 1, "Número de nós negativo: [-1]", 1, "-1"},
        {"2\nR1 1 0 1e9999\n", 205, "", 2, "R1 1 0 1e9999"},
        {"101\nR1 1 0 1\n", 1, "O máximo de variáveis é [100]", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.netlist);
        platform::useTestConsole();
        std::FILE* f = fileWith(c.netlist);
        auto circuit = std::make_unique<Circuit>();
        // The listing is switched on, so the empty screen checked below cannot be put down to
        // silent reading. The name given here is only carried into the error; the text comes from
        // the open stream.
        ReadResult r = readNetlist(f, *circuit, {}, {true, "w.net"});
        std::fclose(f);
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(r.error->code, c.code);
        EXPECT_EQ(r.error->message, cp437::fromUtf8(c.message));
        EXPECT_EQ(r.error->file, "w.net");
        EXPECT_EQ(r.error->line, c.line);
        EXPECT_EQ(r.error->text, c.text);
        // The message exists only in the result at this point. Spaces and line ends are ignored
        // because the dump may contain blank cells.
        EXPECT_EQ(platform::screenDump().find_first_not_of(" \n"), std::string::npos) << platform::screenDump();
    }
}

TEST(NetlistResult, TheListingComesBackInOrderWithItsPauses) {
    platform::useTestConsole();
    std::FILE* f = fileWith("2\nV1 1 0 1\nR1 1 2 1000\n");
    auto circuit = std::make_unique<Circuit>();
    ReadResult r = readNetlist(f, *circuit, {});
    std::fclose(f);
    ASSERT_FALSE(r.error.has_value());
    std::string text;
    int pauses = 0;
    // Line ends are replaced by a bar so that the search below can also check that a row ends
    // where it should.
    r.listing.each([&](Listing::Channel channel, std::string_view piece, int) {
        text += channel == Listing::lineEnds ? "|" : std::string(piece);
        pauses += channel == Listing::pause;
    });
    EXPECT_NE(text.find("[V1]: [1](a) [0](b) Vr:1 Vi:0 |"), std::string::npos) << text;
    EXPECT_LT(text.find("[V1]"), text.find("[R1]"));
    // Two pause entries come from a circuit that never stops for a key. The reader records the
    // places where a page could end, each with its counter, and leaves the waiting to the code
    // that shows the listing.
    EXPECT_EQ(pauses, 2);
}

TEST(NetlistResult, AListingKeepsEveryByteAndCounter) {
    Listing l;
    // The length is given explicitly because a string built from the bare literal would end at the
    // zero byte. The counter 70000 below does not fit in 16 bits, so a shortened one would be
    // noticed.
    l.highlight(std::string("[a\0b]", 5));
    l.highlight("c");
    l.plain(std::string(1, '\0'));
    l.page(70000);
    l.lineEnd();
    std::string seen;
    l.each([&](Listing::Channel channel, std::string_view text, int counter) {
        seen += std::string(1, channel) + ":" + std::string(text) + ":" + std::to_string(counter) + ";";
    });
    // The two highlights in a row come back as one piece, "[a\0b]c", while a change of channel
    // starts a new piece. Entries without a counter report 0. The expected text contains two zero
    // bytes and therefore also states its length, 31.
    EXPECT_EQ(seen, std::string("h:[a\0b]c:0;p:\0:0;P::70000;n::0;", 31));
    Listing off;
    // With the listing off, text and pauses are dropped on arrival instead of being stored and
    // hidden later; this is what silent reading rests on.
    off.on = false;
    off.highlight("x");
    off.page(16);
    EXPECT_TRUE(off.bytes.empty());
}
