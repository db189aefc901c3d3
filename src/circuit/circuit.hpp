#pragma once
// Room circuit/: the circuit as read, its catalogue, readers and merges; uses platform/ and
// the number parsing and number text of shell/ (never the console).
// The circuit in memory: the element table, the counts and the row and column maps of
// the compact nodal system.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "circuit/catalogue.hpp"
#include "platform/real.hpp"

namespace circuit {

// The classic capacity.  A native netlist is held to it; a SPICE deck only to what
// memory holds, its tables sized by the circuit (Circuit::bounded).
constexpr int maxNodeIndex = 200;
constexpr int maxVariables = 100;
constexpr int maxElements = 300;

struct ElementRecord {
    Kind kind = Kind::R;
    std::string name;                 // up to 5 characters, upper case
    std::array<int, 7> node{};  // [1..4] terminals, [5], [6] extra variables
    std::array<Real, 5> value{};      // [1..4] parameters
    // Noise beyond the thermal noise of the resistances: a resistor made silent (noisy=0),
    // and a VCVS op amp's input voltage and current noise densities (V/√Hz, A/√Hz).
    bool noiseless = false;
    Real voltageNoise = 0, currentNoise = 0;
};

// The sweep a SPICE deck's .ac line asks for, in hertz.
struct DeckSweep {
    bool given = false;
    bool linear = false;
    Real from = 0, to = 0;
    int segments = 0;  // the graph's nearest count (a multiple of 64) at or above the points
    // The points as ngspice sweeps them, for scripted runs: their count and the last one
    // (an oct sweep stops at the last whole step below "to"; dec and lin end at "to").
    int points = 0;
    Real last = 0;
};

// A deck's .temp and .noise lines: the temperature of its resistors' thermal noise, and
// the output (a node, or two for v(out,ref)), the input source and the sweep of its noise
// analysis.
struct DeckNoise {
    bool temperatureGiven = false;
    Real temperature = 27;  // °C
    bool given = false;
    int output = 0, reference = 0;  // node indices
    int source = 0;                 // element index
    DeckSweep sweep;
};

struct Circuit {
    int nodeCount = 0;
    int extendedNodeCount = 0;
    int variableCount = 0;
    int elementCount = 0;
    // The classic capacity holds (a native netlist): its tables are of the classic sizes
    // and its limits stop the reading with the classic messages.  Otherwise (a SPICE
    // deck) the tables grow with the circuit.
    bool bounded = true;
    std::vector<ElementRecord> elements = std::vector<ElementRecord>(maxElements + 1);  // [1..elementCount]
    std::vector<int> rowMap = std::vector<int>(maxNodeIndex + 1);  // by node index 0..extendedNodeCount at least
    std::vector<int> columnMap = std::vector<int>(maxNodeIndex + 1);
    // A SPICE deck's names by node index (0..extendedNodeCount; above nodeCount the
    // element whose controlling current it is); empty for a native netlist.
    std::vector<std::string> nodeNames;
    // The same names as the deck writes them (UTF-8, or whatever bytes it holds), for
    // matching a name asked for and for the headers of files.
    std::vector<std::string> nodeNamesWritten;
    DeckSweep deckSweep;
    // The node a deck's .print, .plot, .probe or .meas names first: the default output
    // node of the menu and of scripted runs; 0 for none.
    int deckOutputNode = 0;
    DeckNoise deckNoise;
};

// A deck beyond the classic capacity: its long listings may be cut short (shell::Paging).
inline bool beyondClassicCapacity(const Circuit& c) {
    return !c.bounded &&
           (c.variableCount > maxVariables || c.elementCount > maxElements || c.extendedNodeCount > maxNodeIndex);
}

// Node numbers are not solution indices: the ground, a node merged with it and an ideal
// op amp's virtual ground have no column, and the next node takes its place.  The
// variable (1-based) that holds node's voltage, or noVariable when that voltage is
// identically zero; every node outside the maps has none.  The matrix build reads the
// maps directly; everything else asks here.
constexpr int noVariable = 0;
inline int variableOfNode(const Circuit& c, int node) {
    return node >= 0 && node < static_cast<int>(c.columnMap.size()) ? c.columnMap[node] : noVariable;
}

// Shared by every VCCS (kind G); they outlive any one circuit.
struct OtaParameters {
    Real otaGin = 0;
    Real otaGo = 0;
    Real otaCin = 0;
    Real otaCo = 0;
    Real defaultWp = 1;
    Real defaultWz = 1;
    bool changeOtaPoleZero = false;
};

// The parameter that the graph keys M and N step.
struct SweepSelection {
    bool sweepActive = false;
    int sweepElement = 0;
    int sweepParameter = 0;
    Real sweepStepPercent = 5;
};

}  // namespace circuit
