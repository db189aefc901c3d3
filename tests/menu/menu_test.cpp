/*
 * Feeds scripted keys to menu::runMenu and checks what the user would see: the rows of the text
 * screen, their colours, and the settings and plot state left in the bench. The Menu fixture loads
 * one small circuit, and its run helper starts each session on a cleared screen but keeps the
 * bench, so a second run in a test starts from what the first one left. A false result from run
 * means that the keys ran out while the menu was still waiting; a value means that the menu itself
 * returned. The tests at the end check the command table and a circuit with no usable output node.
 */
#include "menu/menu.hpp"

#include <gtest/gtest.h>

#include <set>

#include <sstream>

#include "menu_fixture.hpp"
#include "platform/cp437.hpp"

namespace {

using menu::MenuResult;
using menutest::Bench;
using menutest::Keys;
using menutest::startDefaults;
using platform::keyEnter;
using platform::keyEsc;

// Node 1 is driven by V1 (whose extra index 4 has no column); F1's controlling branch
// shorts node 2 to the ground and gives index 5, its controlling current, a column.
constexpr const char* circuitText =
    "3\r\n"
    "V1 1 0 1\r\n"
    "R1 1 2 1\r\n"
    "F1 3 0 2 0 2\r\n"
    "R2 3 0 1\r\n";

// The screen holds CP437, one byte to a character, while the literals here are UTF-8, where "ç"
// takes two bytes. Converting first makes string sizes equal to screen columns.
std::string text(std::string_view utf8) { return cp437::fromUtf8(utf8); }

// Builds the expected menu down to its "#" prompt: 15 rows, or 16 with the erase line, which comes
// right after the save line.
std::vector<std::string> menuLines(bool withReference) {
    std::vector<std::string> lines{"- mudar escala Horizontal",
                                   "- mudar escala Vertical",
                                   "- Análise em freqüência especificada",
                                   "- Mudar parâmetros do circuito",
                                   "- Varrer Parâmetro do circuito",
                                   "- mudar parâmetros de Otas",
                                   "- máximas tensöes Nodais",
                                   "- máXimas tensöes nas entradas dos otas",
                                   "- Gráficos de resposta em freqüência",
                                   "- Salvar últimas curvas como referência"};
    if (withReference) lines.push_back("- Eliminar referência");
    for (const char* l : {"- Comandos diretos do gráfico", "- Imprimir tabela", "- Reiniciar", "- Terminar", "#"})
        lines.push_back(l);
    // The commands beyond the classic ones, from column 42 of the first five lines.
    const char* beyond[] = {"- B medidas: pico, bordas, Q, 0 dB", "- D sensibilidade a cada valor",
                            "- J tolerâncias e Monte Carlo", "- Z pólos e zeros, mapa do plano s",
                            "- W ruído: total, densidade, fontes"};
    // Pads the converted text to 41 characters, so the second command's dash falls at index 41 and
    // its letter at index 43. The size must be taken after conversion, or a row with accents would
    // get too few blanks.
    for (int i = 0; i < 5; ++i) lines[i] = text(lines[i]).append(41 - text(lines[i]).size(), ' ') + text(beyond[i]);
    for (std::size_t i = 5; i < lines.size(); ++i) lines[i] = text(lines[i]);
    return lines;
}

std::vector<std::string> screenRows() {
    std::vector<std::string> rows;
    std::stringstream ss(platform::screenDump());
    for (std::string line; std::getline(ss, line);) rows.push_back(line);
    return rows;
}

// Gives the whole screen when it has n rows or fewer, so the result can be shorter than n and even
// empty. Indexing it needs a screen known to have rows.
std::vector<std::string> lastRows(std::size_t n) {
    auto rows = screenRows();
    if (rows.size() > n) rows.erase(rows.begin(), rows.end() - n);
    return rows;
}


// The questions with their defaults, the graph left at once with Esc.
Keys toMenu() { return startDefaults().key(keyEsc); }

class Menu : public ::testing::Test {
protected:
    std::unique_ptr<Bench> b = menutest::makeBench();
    // The order matters: allocateSystem sizes its storage from the variable count that reading the
    // circuit sets. A test may call this again after replacing the bench, to begin from the same
    // state.
    void SetUp() override {
        b->startGraphics();
        b->read(circuitText);
        b->allocateSystem();
        // Three nodes plus the two extra indices 4 and 5. The node question tests depend on these
        // four facts, and a failed ASSERT here keeps the test body from running on a circuit that
        // was read differently.
        ASSERT_EQ(b->circuit.extendedNodeCount, 5);
        ASSERT_EQ(circuit::variableOfNode(b->circuit, 2), 0);
        ASSERT_EQ(circuit::variableOfNode(b->circuit, 4), 0);
        ASSERT_NE(circuit::variableOfNode(b->circuit, 5), 0);
    }
    // Runs the menu; nullopt when the keys ran out while it waited.
    std::optional<MenuResult> run(const std::vector<int>& keys) {
        // This replaces the console, so rows of an earlier run never mix with those of the present
        // one.
        menutest::usePatientKeys(keys);
        try {
            // Just the end of the keys is turned into nullopt. A ProgramEnd goes through and fails
            // the test that did not expect it.
            return menu::runMenu(b->ws);
        } catch (const platform::KeysExhausted&) {
            return std::nullopt;
        }
    }
};

// With eight Enters for nine questions, the last question is shown and left unanswered. That gives
// ten rows: nine questions and the report of the allocated segments. The resolution is set to 3
// first, to show that the defaults offered come from the settings.
TEST_F(Menu, EntryAsksTheQuestionsInOrderWithTheirDefaults) {
    b->settings.resolution = 3;
    EXPECT_FALSE(run(startDefaults(menutest::startQuestions - 1)));  // stops at the node question
    auto rows = screenRows();
    ASSERT_EQ(rows.size(), 10u);
    // The upper end of the range and the count of free bytes depend on the memory available, so
    // only the fixed text around them is compared.
    EXPECT_EQ(rows[0].substr(0, 35), "Maximo de segmentos no grafico (64-");
    EXPECT_EQ(rows[0].substr(rows[0].size() - 6), "): 320");
    EXPECT_EQ(rows[1].substr(0, 31), "Alocados 320 segmentos. Restam ");
    EXPECT_EQ(rows[2], text("Freqüências em Hertz? (N) N"));
    EXPECT_EQ(rows[3], "Escala linear? (N) N");
    EXPECT_EQ(rows[4], text("Resoluçäo inicial (1-16): 3"));
    EXPECT_EQ(rows[5], text("Freqüência inicial: 2E-1"));
    EXPECT_EQ(rows[6], text("Freqüência final: 5"));
    EXPECT_EQ(rows[7], text("Ganho máximo (dB): 1E+1"));
    EXPECT_EQ(rows[8], text("Ganho mínimo (dB): -6E+1"));
    EXPECT_EQ(rows[9], text("Nó de saída inicial: 1"));
    EXPECT_EQ(b->plot.yPerDegree, Real(b->layout.plotTop - b->layout.plotBottom) / 360);
}

// cells is indexed from 0 by row and column. In "- mudar escala Horizontal" the H is at index 15,
// and its neighbours on both sides must stay in the normal colour.
TEST_F(Menu, AfterTheGraphTheMenuOfFifteenLinesAndThePrompt) {
    EXPECT_FALSE(run(toMenu()));
    EXPECT_EQ(screenRows(), menuLines(false));
    // The command letters are highlighted and the rest is not.
    const auto& cells = platform::textScreen().cells;
    EXPECT_EQ(cells[0][15].attr, platform::colourHighlight);  // H
    EXPECT_EQ(cells[0][14].attr, platform::colourNormal);
    EXPECT_EQ(cells[0][16].attr, platform::colourNormal);
    EXPECT_EQ(cells[7][4].attr, platform::colourHighlight);  // the X of "máXimas"
    EXPECT_EQ(cells[7][3].attr, platform::colourNormal);
    EXPECT_EQ(cells[14][0].attr, platform::colourHighlight);  // "#"
    EXPECT_EQ(cells[0][43].attr, platform::colourHighlight);  // the B beside the first line
    EXPECT_EQ(cells[0][45].attr, platform::colourNormal);
    // The default output node 1 has been translated to its column in the system, which is what the
    // plot works with.
    EXPECT_EQ(b->plot.outputVariable, circuit::variableOfNode(b->circuit, 1));
}

// A command does not write the menu again, so G and Esc are used to get a cleared screen with a
// fresh menu. The second run starts with the reference that the first one saved, and E must remove
// it from the state as well as from the menu.
TEST_F(Menu, TheEraseLineIsThereOnlyWhileAReferenceIs) {
    EXPECT_FALSE(run(toMenu().text("S").text("G").key(keyEsc)));
    EXPECT_EQ(screenRows(), menuLines(true));
    EXPECT_FALSE(run(toMenu().text("SEG").key(keyEsc)));
    EXPECT_EQ(screenRows(), menuLines(false));
    EXPECT_FALSE(b->reference.referencePresent);
}

// The keys S, E, E leave six rows: a prompt and a report for each of the first two, the prompt at
// which the last E is typed, and the prompt waiting after it.
TEST_F(Menu, SaveAndEraseReportOnTheHighlightWriter) {
    EXPECT_FALSE(run(toMenu().text("SEE")));
    auto rows = lastRows(6);
    EXPECT_EQ(rows, (std::vector<std::string>{"#", text("* Referência salva"), "#", text("* Referência eliminada"), "#",
                                              "#"}));  // E without a reference: only the prompt again
}

// Y leaves the prompt it was typed at, followed by the complete menu: 1 + 15 = 16 rows. E with
// nothing to erase adds a single new prompt.
TEST_F(Menu, AKeyWithoutACommandWritesTheMenuAgainAndACommandDoesNot) {
    EXPECT_FALSE(run(toMenu().text("Y")));
    auto expected = menuLines(false);
    expected.insert(expected.begin(), "#");
    EXPECT_EQ(lastRows(16), expected);

    EXPECT_FALSE(run(toMenu().text("E")));
    EXPECT_EQ(lastRows(3), (std::vector<std::string>{text("- Terminar"), "#", "#"}));
}

TEST_F(Menu, AnExtendedKeyAtThePromptIsIgnoredWhole) {
    // The up arrow's scan code is 72, the code of "H": it must not start the questions.
    EXPECT_FALSE(run(toMenu().key(0x100 + platform::scanUp).key(0x100 + 71)));
    // Code 71 is "G" in the same way, and acting on it would leave the menu for the graph.
    // Equality with the untouched menu also shows that an ignored key adds no second prompt.
    EXPECT_EQ(screenRows(), menuLines(false));
}

class MenuCase : public Menu, public ::testing::WithParamInterface<char> {};

// Runs the same letter in both cases from equal starting states and compares the two screens. For
// 'h', 104 - 97 + 65 = 72, which is 'H'.
TEST_P(MenuCase, LowerCaseCommandsActLikeUpperCase) {
    char lower = GetParam();
    run(toMenu().key(lower));
    std::string lowerScreen = platform::screenDump();
    // The first run may have changed the state, as S does by saving a reference. Without a new
    // bench and a new SetUp the second run would not be comparable.
    b = menutest::makeBench();
    SetUp();
    run(toMenu().key(lower - 'a' + 'A'));
    EXPECT_EQ(lowerScreen, platform::screenDump());
    // And not as a key without a command, which writes the menu again.
    EXPECT_NE(lastRows(2)[0], text("- Terminar"));
}

// A command that ends on a cleared screen, as R does, does not fit this list: lastRows(2) would be
// empty and its element 0 would not exist. T fits because the keys run out at its confirmation.
INSTANTIATE_TEST_SUITE_P(Letters, MenuCase, ::testing::Values('c', 's', 'n', 'x', 'e', 'v', 'h', 'o', 'p', 'm', 't'));

// The default shown in brackets is S, so only an explicit n keeps the menu going. The answer is
// echoed in upper case.
TEST_F(Menu, TerminateAnsweredNoGoesOnAtThePrompt) {
    auto settingsBefore = b->settings;
    EXPECT_FALSE(run(toMenu().text("Tn")));
    EXPECT_EQ(lastRows(2), (std::vector<std::string>{"Terminar? (S) N", "#"}));
    EXPECT_EQ(b->settings.resolution, settingsBefore.resolution);
}

TEST_F(Menu, TerminateTakesYesAsTheDefault) {
    EXPECT_EQ(run(toMenu().text("T\r")), MenuResult::terminate);
    EXPECT_EQ(platform::screenDump(), "");
    // The first T is refused with N and the second accepted with s, so a refusal does not prevent
    // a later end, and both letters count in either case.
    EXPECT_EQ(run(toMenu().text("tNTs")), MenuResult::terminate);
}

TEST_F(Menu, RestartClearsTheScreenAndReturns) {
    EXPECT_EQ(run(toMenu().text("R")), MenuResult::restart);
    EXPECT_EQ(platform::screenDump(), "");
}

// The yes/no questions take one key without Enter, so "128\rSS4\r" answers four questions: 128
// segments, S, S and resolution 4. The remaining numbers are the two frequencies, the two gains
// and node 3.
TEST_F(Menu, AfterARestartTheAnswersGivenAreTheDefaults) {
    Keys first;
    first.text("128\rSS4\r10\r1000\r20\r-40\r3\r").key(keyEsc).text("R");
    ASSERT_EQ(run(first), MenuResult::restart);
    // Only the plot state is renewed. The answers must come back from the settings, which the
    // bench keeps between the two runs.
    b->plot = graph::PlotState{};  // as the main loop leaves it for the next circuit
    EXPECT_FALSE(run(startDefaults(menutest::startQuestions - 1)));
    auto rows = screenRows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].substr(rows[0].size() - 6), "): 128");
    EXPECT_EQ(rows[2], text("Freqüências em Hertz? (S) S"));
    EXPECT_EQ(rows[3], "Escala linear? (S) S");
    EXPECT_EQ(rows[4], text("Resoluçäo inicial (1-16): 4"));
    EXPECT_EQ(rows[5], text("Freqüência inicial: 1E+1"));
    EXPECT_EQ(rows[6], text("Freqüência final: 1E+3"));
    EXPECT_EQ(rows[7], text("Ganho máximo (dB): 2E+1"));
    EXPECT_EQ(rows[8], text("Ganho mínimo (dB): -4E+1"));
    EXPECT_EQ(rows[9], text("Nó de saída inicial: 3"));
}

TEST_F(Menu, TheNodeQuestionRejectsWhatHasNoVoltage) {
    // 0 and 6 are outside 1..5; node 2 is tied to the ground and index 4 has no column.
    EXPECT_FALSE(run(startDefaults(menutest::startQuestions - 1).text("0\r6\r2\r4\r5\r")));
    auto rows = screenRows();
    ASSERT_GE(rows.size(), 22u);
    const std::string range = text("    nós de 1 a 5 (acima de 3, correntes de controle)");
    // Each of the four refusals takes three rows: the question, the reason and the valid range.
    // With the accepted question that makes 13 rows, from index 9 up to but not including 22.
    std::vector<std::string> asked(rows.begin() + 9, rows.begin() + 22);
    EXPECT_EQ(asked, (std::vector<std::string>{text("Nó de saída inicial: 0"), text("* Saída inválida"), range,
                                               text("Nó de saída inicial: 6"), text("* Saída inválida"), range,
                                               text("Nó de saída inicial: 2"), text("* A tensäo neste nó é nula"), range,
                                               text("Nó de saída inicial: 4"), text("* A tensäo neste nó é nula"), range,
                                               text("Nó de saída inicial: 5")}));
    EXPECT_EQ(platform::textScreen().cells[10][0].attr, platform::colourHighlight);  // the "*"
    EXPECT_EQ(platform::textScreen().cells[10][2].attr, platform::colourNormal);
    // The extra variable is accepted as the output.
    EXPECT_EQ(b->settings.outputNode, 5);
    // The settings keep the index as it was typed, 5, while the plot holds the column found for
    // it.
    EXPECT_EQ(b->plot.outputVariable, circuit::variableOfNode(b->circuit, 5));
}

// The three leading Enters answer the segment, hertz and linear scale questions. A refused answer
// is wiped and the question stays on its row, so row 4 shows the default again and row 5 the
// reason. Text that is no number gets a different reason from a number outside the range.
TEST_F(Menu, TheResolutionIsAskedAgainUntilItIsWithinOneToSixteen) {
    // Refused, the reason and the range on the line below, the default offered again.
    for (const char* typed : {"0\r", "17\r", "-3\r", "x\r"}) {
        SCOPED_TRACE(typed);
        b->settings.resolution = 2;
        EXPECT_FALSE(run(Keys().text("\r\r\r").text(typed)));
        auto rows = screenRows();
        ASSERT_GE(rows.size(), 6u);
        EXPECT_EQ(rows[4], text("Resoluçäo inicial (1-16): 2"));
        EXPECT_EQ(rows[5], text(typed[0] == 'x' ? "* Número inválido: de 1 a 16" : "* Fora do intervalo: de 1 a 16"));
        EXPECT_EQ(b->settings.resolution, 2);
    }
    // Taken at last: the reason line gives way to the next question.
    EXPECT_FALSE(run(Keys().text("\r\r\r0\r17\r16\r")));
    auto rows = screenRows();
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[4], text("Resoluçäo inicial (1-16): 16"));
    EXPECT_EQ(rows[5], text("Freqüência inicial: 2E-1"));
    EXPECT_EQ(b->settings.resolution, 16);
}

// After H one Enter answers the segment question, so the rows compared end just before the hertz
// question. After V two Enters accept the gains and leave the node question waiting.
TEST_F(Menu, HAsksEveryQuestionFromTheSegmentsVOnlyTheGainsAndTheNode) {
    EXPECT_FALSE(run(toMenu().text("H\r")));
    auto rows = lastRows(4);
    EXPECT_EQ(rows[0], "#");
    EXPECT_EQ(rows[1].substr(0, 35), "Maximo de segmentos no grafico (64-");
    EXPECT_EQ(rows[2].substr(0, 31), "Alocados 320 segmentos. Restam ");

    EXPECT_FALSE(run(toMenu().text("V\r\r")));
    EXPECT_EQ(lastRows(4), (std::vector<std::string>{"#", text("Ganho máximo (dB): 1E+1"), text("Ganho mínimo (dB): -6E+1"),
                                                     text("Nó de saída inicial: 1")}));

    EXPECT_FALSE(run(toMenu().text("G").key(keyEsc)));
    EXPECT_EQ(screenRows(), menuLines(false));  // the graph cleared the screen
}

// Help is written below the menu and ends with a new prompt, without the menu being written again.
// The 16 rows compared are 15 of help and the "#".
TEST_F(Menu, TheHelpScreenIsTheClassicOneAndTheNextKeyIsACommand) {
    EXPECT_FALSE(run(toMenu().text("C")));
    auto rows = lastRows(16);
    std::vector<std::string> expected{
        "Comandos diretos:",
        "- A,R : Ampliar/reduzir horizontalmente",
        "- Cursor horizontal : Mover horizontalmente",
        "- +,- : Ampliar/reduzir verticalmente (ganho)",
        "- Cursor vertical : Mover verticalmente (ganho)",
        "- X : Mudar a resoluçäo",
        "- <,> : Mudar nó de saída",
        "- G : Ligar/desligar grade",
        "- F : Ligar/desligar curvas de fase",
        "- \" \" : Ligar/desligar o cursor",
        "- Cursor horizontal com cursor : Mover o cursor (mais rápido com Ctrl)",
        "Obs:",
        "- Mudar a escala horizontal näo afeta as curvas de referência.",
        "- Para usar outros modos gráficos: chamar Kirvan <arquivo> <placa> <modo>.",
        "  \"Kirvan <arquivo> 1 4\" seleciona o modo 640x200 da CGA.",
        "#"};
    for (auto& l : expected) l = text(l);
    EXPECT_EQ(rows, expected);
    // The observations are plain: nothing in them is highlighted.
    const auto& cells = platform::textScreen().cells;
    // The cursor waits on the row below "#", so the last observation is two rows above it.
    int bottom = platform::cursorRow() - 2;  // the last observation's row, above "#", 1-based
    for (int r = bottom - 2; r <= bottom; ++r)
        for (int c = 0; c < 80; ++c) EXPECT_EQ(cells[r - 1][c].attr, platform::colourNormal) << r << "," << c;
    // These two indices count from 0 while bottom counts from 1. "Obs:" is three rows above the
    // last observation, at index bottom - 4, and the last key line is just above it.
    EXPECT_EQ(cells[bottom - 5][2].attr, platform::colourHighlight);  // "C" of the last highlighted key line
    EXPECT_EQ(cells[bottom - 4][0].attr, platform::colourHighlight);  // "O" of "Obs:"

    // The key after it is the menu's: G draws the graph, and Esc brings the menu back.
    EXPECT_FALSE(run(toMenu().text("CG").key(keyEsc)));
    EXPECT_EQ(screenRows(), menuLines(false));
}

}  // namespace

namespace {

// A second row for a key would never run: the first one takes it.
TEST(MenuTable, EveryKeyHasOneCommandAndAHelpLine) {
    std::set<int> keys;
    // Comparing addresses shows that a search for the key ends at this very row and not at an
    // equal key further up. The help text is required because each command must be able to
    // describe itself.
    for (const menu::MenuCommand& c : menu::menuCommands()) {
        EXPECT_TRUE(keys.insert(c.key).second) << char(c.key);
        EXPECT_EQ(menu::findMenuCommand(c.key), &c);
        EXPECT_FALSE(c.help.empty()) << char(c.key);
    }
    // The 20 keys here and the six free letters below add up to the 26 of the alphabet. Giving a
    // free letter to a new command changes both checks.
    EXPECT_EQ(keys.size(), 20u);
    for (int free : {'F', 'K', 'L', 'Q', 'U', 'Y'}) EXPECT_EQ(menu::findMenuCommand(free), nullptr) << char(free);
}

// The only element joins the ground to itself, so there is no node that the ninth question could
// accept. The menu must end the program with an error.
TEST(MenuNoVoltage, ACircuitWithoutAnyNodeVoltageStopsInsteadOfAskingForever) {
    auto b = menutest::makeBench();
    b->startGraphics();
    b->read("0\r\nR1 0 0 1\r\n");
    b->allocateSystem();
    // The space after the eight Enters gives a wait after the message a key to take. If the keys
    // ran out there, KeysExhausted would be thrown, which the handler below does not catch.
    menutest::usePatientKeys(startDefaults(menutest::startQuestions - 1).key(' '));
    try {
        menu::runMenu(b->ws);
        FAIL() << "the menu returned";
    } catch (const platform::ProgramEnd& end) {
        EXPECT_EQ(end.code, platform::codeErrorStop);
    }
    EXPECT_EQ(lastRows(3)[0], text("Erro: O circuito näo tem nó com tensäo"));
}

}  // namespace
