// The noise analysis against ngspice's `noise` on the same SPICE decks, and the deck's own
// noise lines (.temp, .noise, noisy=0, an op amp's en= and in=).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/noise.hpp"
#include "circuit/reader_fixture.hpp"
#include "circuit/spice_reader.hpp"
#include "numeric/ngspice_run.hpp"
#include "numeric/system_fixture.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "netlist_reading.hpp"

using circuit_test::ReadRun;

namespace {

ReadRun readDeck(const std::string& text) {
    ReadRun run;
    circuit_test::readWith(run, text, {platform::keyEnter},
                           [&](std::FILE* f, circuit::Circuit& c) {
        program::showReading(circuit::readSpiceDeck(f, c, circuit::ReadOptions{false}));
    });
    return run;
}

// The deck's .noise output, source and temperature at f (hertz).
analysis::NoisePoint noiseOf(const circuit::Circuit& c, Real hertz) {
    numeric::testing::OwnedSystem system(c.variableCount, 1);
    analysis::NoiseSetup setup{c.deckNoise.output, c.deckNoise.reference, c.deckNoise.source,
                               analysis::noiseSources(c, c.deckNoise.temperature)};
    analysis::NoisePoint p;
    EXPECT_TRUE(analysis::noiseAt(c, {}, system.s, setup, {0, 2 * numeric::pi * hertz}, p));
    return p;
}

// ngspice's control block: the output and input densities of the .noise line.
const char* const oracleControl =
    ".control\nrun\nsetplot noise1\nwrdata oracle.txt onoise_spectrum inoise_spectrum inoise_spectrum\n"
    "quit 0\n.endc\n.end\n";

// Each deck at the temperature of its .temp, every point of ngspice's sweep: ngspice prints
// 9 digits, and its Boltzmann constant (1.38064852e-23, CODATA 2014) is 3.5e-7 below the
// SI's exact 1.380649e-23, 1.7e-7 of a density.
void expectNgspiceAgrees(const std::string& deck, const std::string& tag) {
    ReadRun run = readDeck(deck);
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const auto rows = numeric::testing::runNgspice(deck + oracleControl, tag);
    ASSERT_GE(rows.size(), 20u) << tag;
    for (const auto& row : rows) {
        ASSERT_EQ(row.values.size(), 2u);
        const analysis::NoisePoint p = noiseOf(*run.circuit, row.hertz);
        EXPECT_NEAR(p.output / row.values[0].re, 1, 1e-6) << tag << " at " << double(row.hertz) << " Hz";
        EXPECT_NEAR(p.input / row.values[1].re, 1, 1e-6) << tag << " at " << double(row.hertz) << " Hz";
    }
}

const char* const rcDeck =
    "rc low-pass\nV1 in 0 dc 0 ac 1\nR1 in out 1k\nC1 out 0 10n\nR2 out 0 22k\n";
const char* const rlcDeck =
    "series rlc band-pass\nV1 in 0 ac 1\nR1 in a 50\nL1 a b 10m\nC1 b out 100n\nR2 out 0 1k\nR3 b 0 100k\n";
// A fourth-order multiple-feedback low-pass of two stages, each op amp a VCVS of gain 1e5:
// R1 from the input to the summing node, R2 from it to the output, R3 to the inverting
// input, C1 from the summing node to the ground, C2 across the op amp.
const char* const mfbDeck =
    "multiple-feedback low-pass\nV1 in 0 ac 1\n"
    "R11 in a1 10k\nR12 a1 o1 10k\nR13 a1 b1 4.7k\nC11 a1 0 22n\nC12 b1 o1 2.2n\nE1 o1 0 0 b1 1e5\n"
    "R21 o1 a2 15k\nR22 a2 out 15k\nR23 a2 b2 6.8k\nC21 a2 0 47n\nC22 b2 out 1n\nE2 out 0 0 b2 1e5\n"
    "RL out 0 2k\n";

}  // namespace

TEST(NoiseNgspice, RcRlcAndMultipleFeedbackAtTwoTemperatures) {
    struct Case {
        const char* deck;
        const char* tag;
        const char* lines;
    };
    const Case cases[] = {
        {rcDeck, "rc27", ".noise v(out) V1 dec 10 10 1meg\n"},
        {rcDeck, "rc125", ".temp 125\n.noise v(out) V1 dec 10 10 1meg\n"},
        {rlcDeck, "rlc27", ".noise v(out) v1 dec 20 100 100k\n"},
        {rlcDeck, "rlc-40", ".temp -40\n.noise v(out,b) V1 dec 20 100 100k\n"},
        {mfbDeck, "mfb27", ".noise v(out) V1 dec 10 10 100k\n"},
        {mfbDeck, "mfb85", ".temp 85\n.noise v(out) V1 lin 40 100 4k\n"},
        // A current source as the input: the input-referred density in A/√Hz.
        {"transimpedance\nI1 0 in ac 1\nR1 in 0 10k\nC1 in 0 1n\nR2 in out 1k\nC2 out 0 10n\n", "current",
         ".noise v(out) I1 dec 10 100 10meg\n"},
    };
    for (const Case& k : cases) expectNgspiceAgrees(std::string(k.deck) + k.lines, k.tag);
}

// noisy=0 silences a resistor in both programs; an op amp's en= and in= (our own element
// options) against the same op amp with ngspice's resistors in their place: en² = 4kT·Ra of
// a resistor in series with v+, and in² = 4kT/Rb of a resistor from each input to the
// ground whose conductance a VCCS of -1/Rb takes back, so only its noise is left.
TEST(NoiseNgspice, SilentResistorsAndOpAmpNoiseAgainstEquivalentResistors) {
    expectNgspiceAgrees(std::string(rcDeck) + "R9 out 0 1k noisy=0\n.noise v(out) V1 dec 10 10 1meg\n", "noisy");
    const Real fourKT = 4 * 1.380649e-23L * (27 + 273.15L), ra = 2000, rb = 50000;
    char enText[40], inText[40];
    std::snprintf(enText, sizeof enText, "%.17Le", std::sqrt(fourKT * ra));
    std::snprintf(inText, sizeof inText, "%.17Le", std::sqrt(fourKT / rb));
    const std::string ours = std::string("follower with gain\nV1 in 0 ac 1\nR1 in p 1k\nRf out n 10k\nRg n 0 1k\n") +
                             "E1 out 0 p n 1e4 en=" + enText + " in=" + inText + "\n.noise v(out) V1 dec 10 10 1meg\n";
    const std::string theirs = std::string("follower with gain\nV1 in 0 ac 1\nR1 in p 1k\nRf out n 10k\nRg n 0 1k\n") +
                               "Ra p p2 2k\nE1 out 0 p2 n 1e4\nRbp p 0 50k\nGbp p 0 p 0 -20u\nRbn n 0 50k\n"
                               "Gbn n 0 n 0 -20u\n.noise v(out) V1 dec 10 10 1meg\n";
    ReadRun run = readDeck(ours);
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const auto rows = numeric::testing::runNgspice(theirs + oracleControl, "opamp");
    ASSERT_GE(rows.size(), 20u);
    for (const auto& row : rows) {
        const analysis::NoisePoint p = noiseOf(*run.circuit, row.hertz);
        EXPECT_NEAR(p.output / row.values[0].re, 1, 1e-6) << double(row.hertz);
    }
}

// The deck's lines: .temp and .noise (with a reference node) as read, and each refusal.
TEST(NoiseNgspice, TempAndNoiseLinesAreReadOrRefused) {
    ReadRun run = readDeck("lines\nV1 in 0 ac 1\nR1 in out 1k\nR2 out ref 1k noisy=0\nR3 ref 0 1k\n"
                           ".temp 85\n.temp 10\n.noise v(out, ref) v1 oct 8 1k 16k 2\n.end\n");
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const circuit::Circuit& c = *run.circuit;
    EXPECT_TRUE(c.deckNoise.temperatureGiven);
    EXPECT_EQ(c.deckNoise.temperature, 85);  // the first .temp
    ASSERT_TRUE(c.deckNoise.given);
    EXPECT_EQ(c.nodeNames[c.deckNoise.output], "out");
    EXPECT_EQ(c.nodeNames[c.deckNoise.reference], "ref");
    EXPECT_EQ(c.elements[c.deckNoise.source].name, "V1");
    EXPECT_EQ(c.deckNoise.sweep.from, 1000);
    EXPECT_EQ(c.deckNoise.sweep.to, 16000);
    EXPECT_EQ(c.deckNoise.sweep.segments, 64);  // 33 points
    EXPECT_TRUE(c.elements[3].noiseless);
    EXPECT_FALSE(c.elements[2].noiseless);
    EXPECT_EQ(readDeck("no lines\nR1 a 0 1\n").circuit->deckNoise.temperature, analysis::defaultCelsius);

    struct Rejected {
        const char* line;
        const char* reason;
    };
    const Rejected cases[] = {
        {".noise v(nowhere) V1 dec 10 1 1k", "nó nowhere desconhecido"},
        {".noise v(a) R1 dec 10 1 1k", "fonte independente R1 desconhecida"},
        {".noise v(a) V1 dec 10", "esperava .noise v(saída) ou v(saída,ref)"},
        {".noise i(a) V1 dec 10 1 1k", "esperava .noise v(saída) ou v(saída,ref)"},
        {".noise v(0) V1 dec 10 1 1k", "a saída do ruído é a terra"},
        {".noise v(a) V1 log 10 1 1k", "esperava .noise v(saída) ou v(saída,ref)"},
        {".temp -300", "temperatura abaixo do zero absoluto"},
        {".temp 27 85", "uma só temperatura"},
        {"E1 b 0 a 0 10 en=-1n", "densidade de ruído negativa"},
    };
    for (const Rejected& k : cases) {
        ReadRun bad = readDeck(std::string("rejected\nV1 a 0 ac 1\nR1 a b 1\n") + k.line + "\nR9 b 0 1\n.end\n");
        EXPECT_TRUE(bad.endCode.has_value()) << k.line;
        std::string screen;  // the rows as one run, so that a message wrapped at column 80 is found whole
        for (int r = 1; r <= platform::textRows; ++r) {
            std::string line = platform::screenLine(r);
            screen += line + std::string(platform::textColumns - line.size(), ' ');
        }
        EXPECT_NE(screen.find(cp437::fromUtf8(k.reason)), std::string::npos) << k.line << "\n" << screen;
    }
}
