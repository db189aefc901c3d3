// Whole menu runs through the real graph screen, with keys a user would type.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "menu/menu.hpp"
#include "menu_fixture.hpp"
#include "platform/cp437.hpp"

namespace {

using menu::MenuResult;
using menutest::Bench;
using menutest::Keys;
using platform::keyEnter;
using platform::keyEsc;
namespace fs = std::filesystem;

// Node 2: the RC low-pass output 1 / (1 + s R C) with R = 1000 and C = 1e-3.
constexpr const char* lowPass =
    "2\r\n"
    "V1 1 0 1\r\n"
    "R1 1 2 1000\r\n"
    "C1 2 0 1e-3\r\n";

// Expected texts are written in UTF-8 here but compared with a CP437 screen dump, so accented
// literals pass through this first.
std::string text(std::string_view utf8) { return cp437::fromUtf8(utf8); }

// Splits the dump at its line ends and drops rows from the top until n are left. A shorter screen
// comes back whole, so indexes counted from the first kept row hold only when at least n rows were
// written.
std::vector<std::string> lastRows(std::size_t n) {
    std::vector<std::string> rows;
    std::stringstream ss(platform::screenDump());
    for (std::string line; std::getline(ss, line);) rows.push_back(line);
    if (rows.size() > n) rows.erase(rows.begin(), rows.end() - n);
    return rows;
}

// The answers up to the node question, then node 2.
Keys toNodeTwo() { return menutest::startDefaults(menutest::startQuestions - 1).text("2\r"); }

// Runs the menu on the low-pass circuit with a real graph screen and a directory of its own for
// the files it writes. Settings, points, reference and sweep stay in the Bench after a run, where
// the tests read them.
class Flow : public ::testing::Test {
protected:
    std::unique_ptr<Bench> b = menutest::makeBench();
    fs::path dir;
    void SetUp() override {
        b->startGraphics();
        b->read(lowPass);
        // The storage is sized by the circuit's variableCount, so the netlist must have been read
        // before this.
        b->allocateSystem();
        static int count = 0;
        // The process id separates test programs running at the same time, the counter the tests
        // within one process. A directory left under the same name is removed before use.
        dir = fs::path("/tmp") / ("kvf" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The closing slash is needed here: the directory is handed on as text, and the table is
        // later looked for directly inside it.
        b->netlist.dir = dir.string() + "/";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Returns the menu's own result, or nullopt when the keys ran out, which means the menu was
    // still waiting for input. EXPECT_FALSE(run(...)) therefore states that the run did not end by
    // itself.
    std::optional<MenuResult> run(const std::vector<int>& keys) {
        menutest::usePatientKeys(keys);
        try {
            return menu::runMenu(b->ws);
        } catch (const platform::KeysExhausted&) {
            return std::nullopt;
        }
    }
    // A store of segmentCount segments has segmentCount + 1 points, so the last index is included.
    int computedPoints() const {
        int n = 0;
        for (int i = 0; i <= b->settings.segmentCount; ++i) n += b->store.pointComputed[i];
        return n;
    }
};

// With 320 segments and a resolution of 2, every second point is solved: 320 / 2 + 1 = 161, both
// ends included.
TEST_F(Flow, TheGraphComputesThePointsOfItsResolution) {
    EXPECT_FALSE(run(toNodeTwo().key(keyEsc)));
    EXPECT_EQ(computedPoints(), 161);  // 0, 2, ..., 320
    EXPECT_EQ(b->plot.lastDrawnPoint, 320);
}

// The two Enters after A take the offered real part 0 and imaginary part 5, the end frequency. R C
// is 1000 * 1e-3 = 1, so node 2 is 1 / (1 + j5) = (1 - j5) / 26.
TEST_F(Flow, AfterTheGraphAOffersTheLastComputedFrequency) {
    EXPECT_FALSE(run(toNodeTwo().key(keyEsc).text("A\r\r")));
    auto rows = lastRows(8);
    EXPECT_EQ(rows[1], text("Freqüência complexa em rad/s:"));
    EXPECT_EQ(rows[2], "Real: 0");
    EXPECT_EQ(rows[3], "Imag: 5");
    EXPECT_EQ(rows[4], text("Tensöes nodais:"));
    EXPECT_EQ(rows[5], "No:  1:   1.00000000000  0.00000000000j");
    // 1 / (1 + j5)
    EXPECT_EQ(rows[6], "No:  2:   0.03846153846 -0.19230769231j");
    EXPECT_EQ(rows[7], "#");
}

TEST_F(Flow, SaveCopiesTheDrawnOutputIntoTheReference) {
    EXPECT_FALSE(run(toNodeTwo().key(keyEsc).text("S")));
    const auto& r = b->reference;
    ASSERT_TRUE(r.referencePresent);
    EXPECT_EQ(r.referenceLastPoint, 320);
    EXPECT_EQ(r.referenceResolution, 2);
    EXPECT_EQ(r.referencePixelsPerPoint, b->plot.pixelsPerPoint);
    EXPECT_EQ(r.referenceOutputNode, 2);
    EXPECT_EQ(r.referenceNodeCount, b->circuit.nodeCount);
    EXPECT_EQ(r.referenceNetlistName, "FILTRO");
    // Steps by the resolution, because the points between were not computed for this curve.
    for (int i = 0; i <= 320; i += 2) {
        numeric::Complex v = b->store.value(i, b->plot.outputVariable);
        EXPECT_EQ(r.referenceCurve[i].re, v.re) << i;
        EXPECT_EQ(r.referenceCurve[i].im, v.im) << i;
    }
}

// Only the plot state is made anew between the two runs; the reference lives beside it in the
// Bench. The erase line is sixth from the bottom, above four more commands and the prompt.
TEST_F(Flow, AReferenceOutlivesARestart) {
    ASSERT_EQ(run(toNodeTwo().key(keyEsc).text("SR")), MenuResult::restart);
    b->plot = graph::PlotState{};
    EXPECT_FALSE(run(Keys(toNodeTwo()).key(keyEsc)));
    EXPECT_TRUE(b->reference.referencePresent);
    EXPECT_EQ(lastRows(6)[0], text("- Eliminar referência"));
}

TEST_F(Flow, ASweptResistorStepsUpAndDownFromTheGraph) {
    // P: on to R1, V, yes, 5 %; then the graph: M, N, Esc.
    Keys k = toNodeTwo().key(keyEsc);
    // The Enter after P passes V1 and reaches R1, V with S starts the sweep, and 5 is the step in
    // percent. In the graph M steps up and N steps down.
    k.text("P\rVS5\r").text("G").text("M").text("N").key(keyEsc);
    EXPECT_FALSE(run(k));
    ASSERT_TRUE(b->sweep.sweepActive);
    Real r = b->circuit.elements[2].value[1];
    // Each step multiplies the present value: 1000 * 1.05 = 1050, then 1050 * 0.95 = 997.5. A step
    // down does not undo a step up, so the result is not 1000 again.
    EXPECT_NEAR(r, 997.5L, 1e-13L);
    // Every point was solved again with the last value: 161 points, the last one at 5.
    EXPECT_EQ(computedPoints(), 161);
    numeric::Complex v = b->store.value(320, b->plot.outputVariable);
    // Point 320 lies at 5 rad/s, so w R C is 5 * 997.5 * 1e-3 = 4.9875.
    Real wrc = 5 * r * 1e-3L;
    EXPECT_NEAR(v.re, 1 / (1 + wrc * wrc), 1e-15L);
}

TEST_F(Flow, OneStepUpIsFivePercent) {
    Keys k = toNodeTwo().key(keyEsc);
    k.text("P\rVS\r").text("G").text("M").key(keyEsc);  // the step offered is 5
    EXPECT_FALSE(run(k));
    EXPECT_NEAR(b->circuit.elements[2].value[1], 1050.0L, 1e-13L);
}

// M starts at V1, Enter moves on to R1 and E changes it. The old solutions no longer belong to the
// circuit, so all points lose their mark and N has nothing to search: each level stays 0 at
// frequency 0.
TEST_F(Flow, EditingAValueLeavesNoPointComputedUntilTheNextGraph) {
    EXPECT_FALSE(run(toNodeTwo().key(keyEsc).text("M").key(keyEnter).text("E2000\r").key(keyEsc).text("N")));
    EXPECT_EQ(b->circuit.elements[2].value[1], 2000);
    EXPECT_EQ(computedPoints(), 0);
    auto rows = lastRows(4);
    EXPECT_EQ(rows[1], text("No:  1: Máximo=   0.00000 em    0.00000 rad/s"));
    EXPECT_EQ(rows[2], text("No:  2: Máximo=   0.00000 em    0.00000 rad/s"));
}

// Three Enters walk past V1, R1 and C1 without editing, so the solved points must survive.
TEST_F(Flow, BrowsingWithoutAChangeKeepsThePoints) {
    EXPECT_FALSE(run(toNodeTwo().key(keyEsc).text("M").key(keyEnter).key(keyEnter).key(keyEnter).text("N")));
    EXPECT_EQ(computedPoints(), 161);
    auto rows = lastRows(4);
    // The low-pass is largest at the lowest frequency, 1 / |1 + j0.2|.
    EXPECT_EQ(rows[2], text("No:  2: Máximo=   0.98058 em    0.20000 rad/s"));
}

// The keys end after the segment question, so no graph has filled the new store; -1 stands for no
// point drawn.
TEST_F(Flow, HMakesTheStoreAnewWithNoPointComputed) {
    EXPECT_FALSE(run(toNodeTwo().key(keyEsc).text("H64\r")));
    EXPECT_EQ(b->settings.segmentCount, 64);
    EXPECT_EQ(computedPoints(), 0);
    EXPECT_EQ(b->plot.lastDrawnPoint, -1);
}

// The table written by the menu, row by row against the closed form of the low-pass.
struct TableCase {
    // Chooses the answer to the Hertz question and, in the check, whether a listed frequency is
    // multiplied by 2 pi.
    bool hertz;
    const char* heading;
};

class FlowTable : public Flow, public ::testing::WithParamInterface<TableCase> {};

TEST_P(FlowTable, RowsAgreeWithTheClosedForm) {
    Keys k;
    k.key(keyEnter).text(GetParam().hertz ? "S" : "N");
    // These six Enters take the linear scale, resolution, start, end, maximum and minimum gain;
    // the segment and Hertz questions were answered before them.
    for (int i = 0; i < 6; ++i) k.key(keyEnter);
    k.text("2\r").key(keyEsc).text("I\rT\r");
    ASSERT_EQ(run(k), MenuResult::terminate);

    // Read as binary so that the CR LF line ends can be compared as written.
    std::ifstream in(dir / "FILTRO.ana", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string file = ss.str();
    std::string head = "KirVan - Versao 3.1 de 23/03/2004 - Rede: FILTRO; No: 2\r\n\r\n" + std::string(GetParam().heading) + "\r\n";
    ASSERT_EQ(file.substr(0, head.size()), head);
    ASSERT_EQ(file.substr(file.size() - 4), "\r\n\r\n");

    std::stringstream rows(file.substr(head.size()));
    int count = 0;
    // The rows end at the blank line, which getline returns as a lone CR.
    for (std::string line; std::getline(rows, line) && line != "\r"; ++count) {
        ASSERT_EQ(line.size(), 75u) << line;  // five fields of 14 and four separators, CR
        int i = 2 * count;
        long double f, gain, phase, re, im;
        ASSERT_EQ(std::sscanf(line.c_str(), "%Lf %Lf %Lf %Lf %Lf", &f, &gain, &phase, &re, &im), 5);
        // The logarithmic axis runs from 0.2 to 5, a ratio of 25. Point 160, half way, is at 0.2 *
        // 5 = 1.
        long double expectedF = 0.2L * std::pow(25.0L, i / 320.0L);
        long double w = (GetParam().hertz ? 2 * 3.14159265358979323846L : 1) * expectedF;
        long double x = w * 1000 * 1e-3L;
        // The tolerance is a little over half a unit of the ninth decimal, so values rounded to
        // nine decimals pass.
        EXPECT_NEAR(f, expectedF, 6e-10L) << i;
        // The gain is 20 log10 of 1 / sqrt(1 + x * x). At x = 1 that is -3.01 dB, with a phase of
        // -45 degrees and parts 0.5 and -0.5.
        EXPECT_NEAR(gain, -10 * std::log10(1 + x * x), 6e-10L) << i;
        EXPECT_NEAR(phase, -std::atan(x) * 180 / 3.14159265358979323846L, 6e-10L) << i;
        EXPECT_NEAR(re, 1 / (1 + x * x), 6e-10L) << i;
        EXPECT_NEAR(im, -x / (1 + x * x), 6e-10L) << i;
    }
    EXPECT_EQ(count, 161);
}

INSTANTIATE_TEST_SUITE_P(
    Units, FlowTable,
    ::testing::Values(TableCase{false, "  Freq.(rad/s)     Modulo(dB)    Fase(graus)     Parte real    Parte imag."},
                      TableCase{true, "     Freq.(Hz)     Modulo(dB)    Fase(graus)     Parte real    Parte imag."}));

// The directory "nada" is never created, so the table cannot be opened there.
TEST_F(Flow, AnUnwritableTableIsReportedAndTheMenuGoesOn) {
    b->netlist.dir = dir.string() + "/nada/";
    EXPECT_EQ(run(toNodeTwo().key(keyEsc).text("I\rT\r")), MenuResult::terminate);
    // Nothing of it ended the run; the prompt came back and took T.
}

// Uses a second Bench with an OTA circuit. The fixture's run() works on b, so the menu is called
// directly and the exhausted keys are expected as an exception.
TEST_F(Flow, OtaParametersClearThePointsAndTheLevelsFollow) {
    auto ota = menutest::makeBench();
    ota->startGraphics();
    ota->read("2\r\nV1 1 0 1\r\nG1 2 0 1 0 1\r\nR1 2 0 1\r\n");
    ota->allocateSystem();
    menutest::usePatientKeys(Keys(toNodeTwo()).key(keyEsc).text("X").text("O\r\r\r\rN").text("X"));
    EXPECT_THROW(menu::runMenu(ota->ws), platform::KeysExhausted);
    auto rows = lastRows(16);
    // Before: the input of G1 is node 1, at 1 V everywhere (the first point keeps it);
    // after O no point is computed.
    std::string before = text("   G1; Nós  1, 0: Máximo=   1.00000 em    0.20000 rad/s");
    std::string after = text("   G1; Nós  1, 0: Máximo=   0.00000 em    0.00000 rad/s");
    EXPECT_NE(std::find(rows.begin(), rows.end(), before), rows.end());
    EXPECT_EQ(rows[rows.size() - 2], after);
}

}  // namespace

namespace {

// A bare CR in the answers takes the default, while S and N need no Enter. In the first case the
// CR, N, N, CR, 1, 1, CR, CR, 2 give a logarithmic axis from 1 to 1 with node 2 as the output.
struct OddLimits {
    const char* name;
    const char* answers;  // segments, Hz, linear, resolution, start, end, max, min, node
};

class FlowOddLimits : public Flow, public ::testing::WithParamInterface<OddLimits> {};

// Limits that leave a scale undefined are kept safe by the graph; the menu's commands
// after it neither fault nor hang, and the run ends normally.
TEST_P(FlowOddLimits, TheGraphAndTheReportsStillWork) {
    Keys k;
    k.text(GetParam().answers).key(keyEsc).text("N").text("I\r").text("T\r");
    EXPECT_EQ(run(k), MenuResult::terminate);
    EXPECT_TRUE(fs::exists(dir / "FILTRO.ana"));
}

// Equal frequencies give a width of 0, as log(end / start) or as end - start, and a zero start has
// no logarithm. Equal gains leave the vertical axis no height; the reversed cases turn an axis
// round.
INSTANTIATE_TEST_SUITE_P(
    Limits, FlowOddLimits,
    ::testing::Values(OddLimits{"equal_frequencies", "\rNN\r1\r1\r\r\r2\r"},
                      OddLimits{"equal_frequencies_linear", "\rNS\r3\r3\r\r\r2\r"},
                      OddLimits{"equal_gains", "\rNN\r\r\r0\r0\r2\r"},
                      OddLimits{"reversed_gains", "\rNN\r\r\r-60\r10\r2\r"},
                      OddLimits{"reversed_frequencies", "\rNN\r\r5\r0.2\r\r\r2\r"},
                      OddLimits{"zero_start_on_a_log_axis", "\rNN\r0\r5\r\r\r2\r"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
