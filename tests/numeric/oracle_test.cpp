// The same circuits solved by ngspice: every element kind that SPICE can express, written
// as a SPICE deck from the netlist text, and node voltages (and the controlling currents
// of F and H) compared over a range of frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/circuit_fixture.hpp"
#include "numeric/ngspice_run.hpp"

using namespace numeric;
using numeric::testing::CircuitRun;
using numeric::testing::Row;
using numeric::testing::runNgspice;
namespace fs = std::filesystem;

namespace {

struct Line {
    char letter;
    std::string name;
    std::vector<std::string> nodes;
    std::vector<std::string> values;  // as written, so that ngspice reads the same numbers
};

struct Netlist {
    int nodeCount = 0;
    std::vector<Line> lines;
};

Netlist parse(const std::string& text) {
    std::istringstream in(text);
    Netlist n;
    std::string line;
    std::getline(in, line);
    n.nodeCount = std::stoi(line);
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Line l;
        if (!(words >> l.name)) continue;
        l.letter = static_cast<char>(std::toupper(l.name[0]));
        const circuit::CatalogueEntry& e = circuit::entryOf(*circuit::kindOfLetter(l.letter));
        for (int k = 0; k < e.terminalCount; ++k) {
            std::string w;
            words >> w;
            l.nodes.push_back(w);
        }
        std::string w;
        while (words >> w) l.values.push_back(w);
        n.lines.push_back(l);
    }
    return n;
}

std::string spiceNumber(long double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.21Lg", v);
    return buf;
}
long double num(const std::string& s) { return std::strtold(s.c_str(), nullptr); }

// AC magnitude and phase (degrees) of re + j im.
std::string acValue(long double re, long double im) {
    return "AC " + spiceNumber(sqrtl(re * re + im * im)) + " " + spiceNumber(atan2l(im, re) * 180 / pi);
}

struct Deck {
    std::string text;
    std::vector<std::string> senses;  // the zero-volt sources of F and H, in line order
};

// Our elements in SPICE.  Every node also gets 1e13 Ω to ground in both circuits, so
// that ngspice's operating point (which lines and integrators need) exists and both
// solve the same circuit.
Deck spiceDeck(const Netlist& n, const circuit::OtaParameters& ota, const std::string& ac) {
    std::ostringstream s;
    Deck d;
    s << "kirvan oracle\n";
    int id = 0;
    auto uid = [&] { return std::to_string(++id); };
    for (const Line& l : n.lines) {
        const auto& a = l.nodes;
        const auto& v = l.values;
        std::string u = uid();
        switch (l.letter) {
            case 'R': s << "R" << u << " " << a[0] << " " << a[1] << " " << v[0] << "\n"; break;
            case 'C': s << "C" << u << " " << a[0] << " " << a[1] << " " << v[0] << "\n"; break;
            case 'L': s << "L" << u << " " << a[0] << " " << a[1] << " " << v[0] << "\n"; break;
            case 'I':
                s << "I" << u << " " << a[0] << " " << a[1] << " " << acValue(num(v[0]), num(v[1])) << "\n";
                break;
            case 'Z': {  // Norton form, as the stamp has it
                long double rs = num(v[0]);
                s << "I" << u << " " << a[0] << " " << a[1] << " " << acValue(num(v[1]) / rs, num(v[2]) / rs) << "\n";
                s << "R" << u << " " << a[0] << " " << a[1] << " " << v[0] << "\n";
                break;
            }
            case 'A': {  // GB/(s·Rs) into the output: an integrator, then a transconductance
                std::string in = "ni" + u;
                s << "G" << u << "a 0 " << in << " " << a[1] << " " << a[0] << " 1\n";
                s << "C" << u << " " << in << " 0 1\n";
                s << "R" << u << "d " << in << " 0 1e13\n";
                s << "G" << u << "b 0 " << a[2] << " " << in << " 0 " << spiceNumber(num(v[0]) / num(v[1])) << "\n";
                s << "R" << u << " " << a[2] << " 0 " << v[1] << "\n";
                break;
            }
            case 'O':  // a nullor: 0 V across the inputs, its current returned, and driven out
                s << "V" << u << " " << a[0] << " " << a[1] << " DC 0\n";
                s << "F" << u << "r " << a[1] << " " << a[0] << " V" << u << " 1\n";
                s << "F" << u << "o 0 " << a[2] << " V" << u << " 1\n";
                break;
            case 'Y': {
                std::string g = spiceNumber(1 / num(v[0]));
                s << "G" << u << "a " << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << " " << g << "\n";
                s << "G" << u << "b " << a[3] << " " << a[2] << " " << a[0] << " " << a[1] << " " << g << "\n";
                break;
            }
            case 'G': {  // K·(s + Wz)/(s + Wp) = K + K·(Wz - Wp)/(s + Wp)
                long double gm = num(v[0]), wp = num(v[1]), wz = num(v[2]), k = gm * wp / wz;
                s << "G" << u << "a " << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << " " << spiceNumber(k) << "\n";
                if (wp != wz) {
                    std::string f = "nf" + u;
                    s << "G" << u << "b 0 " << f << " " << a[2] << " " << a[3] << " 1\n";
                    s << "C" << u << " " << f << " 0 1\n";
                    s << "R" << u << " " << f << " 0 " << spiceNumber(1 / wp) << "\n";
                    s << "G" << u << "c " << a[0] << " " << a[1] << " " << f << " 0 " << spiceNumber(k * (wz - wp)) << "\n";
                }
                if (ota.otaGin != 0) s << "R" << u << "gi " << a[2] << " " << a[3] << " " << spiceNumber(1 / ota.otaGin) << "\n";
                if (ota.otaGo != 0) s << "R" << u << "go " << a[0] << " " << a[1] << " " << spiceNumber(1 / ota.otaGo) << "\n";
                if (ota.otaCin != 0) s << "C" << u << "ci " << a[2] << " " << a[3] << " " << spiceNumber(ota.otaCin) << "\n";
                if (ota.otaCo != 0) s << "C" << u << "co " << a[0] << " " << a[1] << " " << spiceNumber(ota.otaCo) << "\n";
                break;
            }
            case 'N':
                s << "L" << u << "a " << a[0] << " " << a[1] << " " << v[0] << "\n";
                s << "L" << u << "b " << a[2] << " " << a[3] << " " << v[1] << "\n";
                s << "K" << u << " L" << u << "a L" << u << "b " << v[2] << "\n";
                break;
            case 'Q': {  // the five parts of the hybrid model, as the stamp adds them
                long double hfe = num(v[0]), hie = num(v[1]), hre = num(v[2]), hoe = num(v[3]);
                const std::string &c = a[0], &b = a[1], &e = a[2];
                s << "R" << u << "ie " << b << " " << e << " " << v[1] << "\n";
                if (hoe != 0) s << "R" << u << "oe " << c << " " << e << " " << spiceNumber(1 / hoe) << "\n";
                s << "G" << u << "a " << c << " " << e << " " << b << " " << e << " " << spiceNumber(hfe / hie) << "\n";
                s << "G" << u << "b " << e << " " << b << " " << c << " " << e << " " << spiceNumber(hre / hie) << "\n";
                s << "G" << u << "c " << c << " " << e << " " << e << " " << c << " " << spiceNumber(hfe * hre / hie) << "\n";
                break;
            }
            case 'M':
                s << "G" << u << " " << a[0] << " " << a[2] << " " << a[1] << " " << a[2] << " " << v[0] << "\n";
                if (num(v[1]) != 0) s << "R" << u << " " << a[0] << " " << a[2] << " " << spiceNumber(1 / num(v[1])) << "\n";
                break;
            case 'U':
                s << "O" << u << " " << a[0] << " " << a[1] << " " << a[2] << " " << a[1] << " rc" << u << "\n";
                s << ".model rc" << u << " ltra r=" << v[0] << " c=" << v[1] << " l=0 g=0 len=1\n";
                break;
            case 'T':
                s << "T" << u << " " << a[0] << " " << a[1] << " " << a[2] << " " << a[1] << " z0=" << v[0] << " td=" << v[1] << "\n";
                break;
            case 'V':
                s << "V" << u << " " << a[0] << " " << a[1] << " " << acValue(num(v[0]), num(v[1])) << "\n";
                break;
            case 'E':
                s << "E" << u << " " << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << " " << v[0] << "\n";
                break;
            case 'F':
            case 'H':
                s << "Vs" << u << " " << a[2] << " " << a[3] << " DC 0\n";
                s << l.letter << u << " " << a[0] << " " << a[1] << " Vs" << u << " " << v[0] << "\n";
                d.senses.push_back("vs" + u);
                break;
            default: ADD_FAILURE() << "no SPICE form for " << l.name;
        }
    }
    for (int k = 1; k <= n.nodeCount; ++k) s << "Rdc" << k << " " << k << " 0 1e13\n";
    s << ".control\nset wr_singlescale\noption numdgt=17\n" << ac << "\nwrdata oracle.txt";
    for (int k = 1; k <= n.nodeCount; ++k) s << " v(" << k << ")";
    for (const auto& v : d.senses) s << " i(" << v << ")";
    s << "\nquit 0\n.endc\n.end\n";
    d.text = s.str();
    return d;
}

// With the 1e13 Ω shunts added to our circuit as well.
std::string withShunts(const std::string& text, int nodeCount) {
    std::string t = text;
    if (t.back() != '\n') t += "\n";
    for (int k = 1; k <= nodeCount; ++k) t += "W" + std::to_string(k) + " " + std::to_string(k) + " 0 1e13\n";
    // "W" is no element letter: rename to R with a name of at most 5 characters.
    std::string out;
    std::istringstream in(t);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == 'W') line[0] = 'R', line.insert(1, "D");
        out += line + "\n";
    }
    return out;
}

struct OracleCase {
    const char* tag;
    const char* netlist;
    const char* ac;
    double tolerance;
    circuit::OtaParameters ota = {};
};

// Largest relative difference of the node voltages (and controlling currents), each
// measured against its own size, with a floor of 1e-6 of the largest value of that point
// so that a node near 0 (a virtual ground) is compared on the circuit's scale.
Real compare(const OracleCase& c) {
    Netlist n = parse(c.netlist);
    Deck deck = spiceDeck(n, c.ota, c.ac);
    std::vector<Row> rows = runNgspice(deck.text, c.tag);
    CircuitRun run(withShunts(c.netlist, n.nodeCount), c.ota);
    std::vector<int> senseElements;
    for (int e = 1; e <= run.circuit->elementCount; ++e) {
        circuit::Kind kind = run.element(e).kind;
        if (kind == circuit::Kind::F || kind == circuit::Kind::H) senseElements.push_back(e);
    }
    Real worst = 0;
    for (const Row& r : rows) {
        auto v = run.values({0, r.hertz * twoPi});
        std::vector<Complex> ours(v.begin() + 1, v.begin() + 1 + n.nodeCount);
        for (int e : senseElements) ours.push_back(v[run.element(e).node[5]]);
        EXPECT_EQ(ours.size(), r.values.size());
        if (ours.size() != r.values.size()) break;
        Real largest = 0;
        for (const Complex& s : r.values) largest = std::max(largest, sqrtl(s.re * s.re + s.im * s.im));
        for (std::size_t k = 0; k < ours.size(); ++k) {
            const Complex& s = r.values[k];
            Real size = std::max(sqrtl(s.re * s.re + s.im * s.im), 1e-6L * largest);
            Real dr = ours[k].re - s.re, di = ours[k].im - s.im;
            Real err = sqrtl(dr * dr + di * di) / size;
            if (err > worst) worst = err;
            EXPECT_LT(err, c.tolerance) << c.tag << " at " << double(r.hertz) << " Hz, value " << k + 1;
        }
    }
    EXPECT_GE(rows.size(), 5u) << c.tag;
    std::cout << "[ oracle ] " << c.tag << ": " << rows.size() << " frequencies, largest relative difference "
              << double(worst) << "\n";
    return worst;
}

}  // namespace

TEST(Oracle, NgspiceIsInstalled) {
    ASSERT_EQ(std::system("ngspice -v > /dev/null 2>&1"), 0) << "ngspice is a test dependency (scripts/setup-deps.sh)";
}

TEST(Oracle, PassiveLadderAndSources) {
    // The fifth-order Butterworth ladder between 1 Ω ends, from its Norton source.
    compare({"butterworth",
             "3\nZ1 0 1 1 1 0\nC1 1 0 0.618034\nL2 1 2 1.618034\nC3 2 0 2\nL4 2 3 1.618034\nC5 3 0 0.618034\nRL 3 0 1\n",
             "ac dec 8 0.01 10", 1e-9});
    // Complex sources of every kind, a VCVS, and an RLC network.
    compare({"sources",
             "5\nV1 1 0 1 0.5\nR1 1 2 1000\nL1 2 3 10e-3\nC1 3 0 1e-7\nI1 0 3 1e-3 -2e-3\nE1 4 0 3 0 -2.5\n"
             "R4 4 5 470\nZ1 0 5 220 0.3 -0.7\nC5 5 0 4.7e-9\n",
             "ac dec 6 10 1e6", 1e-9});
}

TEST(Oracle, OpAmpsAndOtas) {
    circuit::OtaParameters ota;
    ota.otaGin = 1e-7L;
    ota.otaGo = 2e-6L;
    ota.otaCin = 1e-12L;
    ota.otaCo = 3e-12L;
    // Multiple-feedback low-pass with an ideal op amp, an inverting stage with a GB/s op
    // amp, and an OTA-C biquad whose OTAs have a pole and a zero.
    const char* filter =
        "9\nV1 1 0 1 0\nR1 1 2 10000\nR2 2 4 10000\nR3 2 3 4700\nC1 2 0 1e-8\nC2 3 4 1e-9\nO1 0 3 4\n"
        "R4 4 5 1000\nR5 5 6 2200\nA1 5 0 6 6.28e6 75\n"
        "G1 0 7 6 8 1e-4 1e7 3e7\nG2 0 8 7 0 1e-4 2e7 2e7\nG3 7 0 7 0 5e-5 1e8 1e9\nC7 7 0 1e-9\nC8 8 0 1e-9\n"
        "R9 8 9 1000\nC9 9 0 1e-9\n";
    compare({"active", filter, "ac dec 5 100 1e6", 1e-9});
    compare({"active-ota", filter, "ac dec 5 100 1e6", 1e-9, ota});
    // A non-inverting ideal op amp with both inputs off ground (the case a high-gain
    // VCVS gets wrong).
    compare({"noninverting", "4\nV1 1 0 1 0\nR1 1 2 1000\nC1 2 0 1e-8\nO1 2 3 4\nR2 3 0 1000\nR3 3 4 9000\nC3 3 4 1e-10\n",
             "ac dec 5 100 1e7", 1e-9});
}

TEST(Oracle, CoupledAndGyratedNetworks) {
    compare({"transformer-gyrator",
             "6\nZ1 0 1 50 1 0\nN1 1 0 2 3 1e-3 4e-3 0.95\nR2 2 3 200\nR3 3 0 10\nY1 2 0 4 0 300\nC4 4 0 1e-8\n"
             "N2 4 5 6 0 2e-3 2e-3 0.5\nR5 5 0 100\nR6 6 0 75\n",
             "ac dec 5 100 1e7", 1e-9});
}

TEST(Oracle, TransistorStages) {
    // A common-emitter stage (h model) into a MOS stage, with coupling capacitors.
    compare({"transistors",
             "6\nV1 1 0 1 0\nR1 1 2 600\nC1 2 3 1e-6\nR2 3 0 20000\nQ1 4 3 0 120 2500 1.5e-4 2.5e-5\nR4 4 0 3300\n"
             "C4 4 5 1e-7\nR5 5 0 1e6\nM1 6 5 0 5e-3 2e-5\nR6 6 0 4700\nC6 6 0 2e-12\n",
             "ac dec 5 10 1e7", 1e-9});
}

TEST(Oracle, CurrentControlledSources) {
    compare({"controlled",
             "5\nV1 1 0 2 0\nR1 1 2 500\nF1 3 0 2 0 25\nR3 3 0 200\nC3 3 0 1e-7\nH1 4 0 3 5 150\nR4 4 0 1000\nR5 5 0 50\n",
             "ac dec 4 10 1e6", 1e-9});
}

TEST(Oracle, TransmissionLines) {
    compare({"rc-line", "3\nV1 1 0 1 0\nR1 1 2 100\nU1 2 0 3 10000 1e-8\nR3 3 0 5000\nC3 3 0 1e-10\n", "ac dec 5 10 1e7",
             1e-9});
    compare({"lc-line", "3\nV1 1 0 1 0\nR1 1 2 50\nT1 2 0 3 75 1e-8\nR3 3 0 120\n", "ac dec 5 1e5 2e7", 1e-9});
}
