#pragma once
// The element kinds and their catalogue: one row per kind with everything the readers, the
// listing, the editor and the pole search know of it.  Adding a kind means, in this order:
//   1. its Kind and its row here: letter, description, terminals, parameters and their
//      defaults, how its admittance depends on s (sShape), the extra rows and columns it
//      needs (sourceRow, controlColumn), and the unit of a parameter name not yet known
//      (parameterUnit, below);
//   2. its stamp (numeric/stamps.cpp) and, when it depends on s or on its values, its
//      derivatives (numeric/derivative.cpp: with respect to s and to each value);
//   3. its merges, when it has extra rows or columns or joins nodes (applyKindMerges,
//      circuit/node_merging.cpp);
//   4. its noise (noiseSources, analysis/noise.cpp: its thermal noise, or noiseless);
//   5. its SPICE card, when a deck can name it (circuit/spice_records.cpp);
//   6. its row in the tests that hold one per kind, which fail until it has it: the
//      circuit of tests/numeric/kind_circuits.hpp (its derivatives against differences),
//      the units of tests/circuit/catalogue_test.cpp, the listing line of
//      tests/circuit/netlist_reader_test.cpp and the letters of node_merging_test.cpp;
//   7. its limit at s = 0, a deck's 0 Hz point (circuit/dc_limit.cpp: as it stands, a
//      short, open, or another kind), and the slope there (response/dc_point.cpp);
//   8. its line on the netlist prompt's ? screen (showHelpScreen, shell/netlist_prompt.cpp),
//      after the classic lines, which stay as they are.
// The switches over kinds in 2 to 4 and 7 have no default, so a kind missing from one of them
// does not compile; the native reader, the listing and the editor take everything from
// the row.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/real.hpp"

namespace circuit {

// The catalogue's order, which is also the kind code a record keeps.
enum class Kind : std::uint8_t { R, C, L, I, Z, A, O, Y, G, N, Q, M, U, T, X, V, E, F, H, K };

// How a kind's admittance depends on s, which the pole search reads to know the terms of
// Y(s): none; a term in s (a capacitor); in 1/s (an inductor, an op amp's GB/s, a
// transformer); an OTA's own pole and zero (and its capacitances, from the OTA
// parameters); or no rational function at all (the distributed lines).
enum class SShape : std::uint8_t { constant, proportional, inverse, ota, notRational };

struct CatalogueEntry {
    Kind kind;
    char letter;              // the initial of an element's name that selects the kind
    const char* description;  // what the element is
    int terminalCount;
    const char* terminalName[5];   // [1..terminalCount]
    int parameterCount;
    const char* parameterName[5];  // [1..parameterCount]
    Real parameterDefault[5] = {};  // [1..parameterCount]: what a value left off the line becomes
    // Wp and Wz left off the line take the OTA defaults of the moment instead.
    bool otaPoleZeroDefaults = false;
    // The listing starts with node[5], the controlling current, as "(jctrl)".
    bool listsControlCurrent = false;
    SShape sShape = SShape::constant;
    // An extra row: a voltage relation between terminals 1 and 2 (a voltage source, a
    // VCVS, a CCVS), so that two such in a loop, in parallel or shorted are refused.
    bool sourceRow = false;
    // An extra column: the current through a short between terminals 3 and 4 (a CCCS, a
    // CCVS), refused when the short's two ends are one node.
    bool controlColumn = false;
};

// Index 0 of the name lists is unused: terminals and parameters count from 1, as in the
// element record.  The order of the names is the order of the numbers in a netlist line.
inline constexpr CatalogueEntry catalogue[] = {
    {Kind::R, 'R', "resistor", 2, {nullptr, "a", "b"}, 1, {nullptr, "R"}},
    {Kind::C, 'C', "capacitor", 2, {nullptr, "a", "b"}, 1, {nullptr, "C"}, {}, false, false, SShape::proportional},
    {Kind::L, 'L', "inductor", 2, {nullptr, "a", "b"}, 1, {nullptr, "L"}, {}, false, false, SShape::inverse},
    {Kind::I, 'I', "current source Ir + jIi from I+ through the source into I-", 2, {nullptr, "I+", "I-"}, 2,
     {nullptr, "Ir", "Ii"}},
    {Kind::Z, 'Z', "voltage source Vr + jVi in series with Rs, V+ against V-", 2, {nullptr, "V-", "V+"}, 3,
     {nullptr, "Rs", "Vr", "Vi"}, {0, 0, 1, 0}},
    {Kind::A, 'A', "op amp with gain GB/s and output resistance Rs", 3, {nullptr, "-", "+", "s"}, 2,
     {nullptr, "GB", "Rs"}, {}, false, false, SShape::inverse},
    // The reader merges its nodes and drops its record, but for one with input noise
    // (en=, in=), which keeps its record and a row of its own (circuit/node_merging.cpp).
    {Kind::O, 'O', "ideal op amp (a nullor: e1 and e2 at one voltage, s driven)", 3, {nullptr, "e1", "e2", "s"}, 0,
     {nullptr}},
    {Kind::Y, 'Y', "gyrator of resistance Rg", 4, {nullptr, "11", "12", "21", "22"}, 1, {nullptr, "Rg"}},
    {Kind::G, 'G', "VCCS (OTA) of transconductance Gm with its own pole Wp and zero Wz", 4,
     {nullptr, "I+", "I-", "V+", "V-"}, 3, {nullptr, "Gm", "Wp", "Wz"}, {}, true, false, SShape::ota},
    {Kind::N, 'N', "transformer of inductances L11, L22 and coupling k12", 4, {nullptr, "11", "12", "21", "22"}, 3,
     {nullptr, "L11", "L22", "k12"}, {}, false, false, SShape::inverse},
    {Kind::Q, 'Q', "bipolar transistor, full hybrid h model in common emitter", 3, {nullptr, "c", "b", "e"}, 4,
     {nullptr, "hfe", "hie", "hre", "hoe"}},
    {Kind::M, 'M', "MOS transistor of transconductance Gm and output conductance Gds", 3, {nullptr, "d", "g", "s"}, 2,
     {nullptr, "Gm", "Gds"}},
    {Kind::U, 'U', "uniform RC line from a to c of total R and C, b common", 3, {nullptr, "a", "b", "c"}, 2,
     {nullptr, "R", "C"}, {}, false, false, SShape::notRational},
    {Kind::T, 'T', "lossless LC line from a to c of impedance Zo and delay T, b common", 3, {nullptr, "a", "b", "c"},
     2, {nullptr, "Zo", "T"}, {}, false, false, SShape::notRational},
    {Kind::X, 'X', "imaginary resistor: impedance jX", 2, {nullptr, "a", "b"}, 1, {nullptr, "X"}},
    {Kind::V, 'V', "voltage source Vr + jVi, a against b", 2, {nullptr, "a", "b"}, 2, {nullptr, "Vr", "Vi"}, {},
     false, false, SShape::constant, true},
    {Kind::E, 'E', "VCVS of gain Av", 4, {nullptr, "V+", "V-", "v+", "v-"}, 1, {nullptr, "Av"}, {}, false, false,
     SShape::constant, true},
    {Kind::F, 'F', "CCCS of gain Ai, sensing the current from i+ through a short into i-", 4,
     {nullptr, "I+", "I-", "i+", "i-"}, 1, {nullptr, "Ai"}, {}, false, true, SShape::constant, false, true},
    {Kind::H, 'H', "CCVS of transresistance Rm, sensing the current from i+ through a short into i-", 4,
     {nullptr, "V+", "V-", "i+", "i-"}, 1, {nullptr, "Rm"}, {}, false, true, SShape::constant, true, true},
    // A SPICE deck's inductors coupled three or more together (or a chain of K lines) are
    // the inverse of their inductance matrix: each winding's own term an L, each pair's
    // this mutual term of Lw = 1/(the inverse's entry).
    {Kind::K, 'K', "mutual term of coupled windings: 1/(s Lw) from each winding's voltage into the other's current", 4,
     {nullptr, "11", "12", "21", "22"}, 1, {nullptr, "Lw"}, {}, false, false, SShape::inverse},
};
constexpr int kindCount = static_cast<int>(std::size(catalogue));

constexpr bool rowsInKindOrder() {
    for (int k = 0; k < kindCount; ++k)
        if (catalogue[k].kind != static_cast<Kind>(k)) return false;
    return true;
}
static_assert(rowsInKindOrder(), "one catalogue row per kind, in the order of Kind");

constexpr const CatalogueEntry& entryOf(Kind kind) { return catalogue[static_cast<int>(kind)]; }

// The kind whose letter this is, or none.
constexpr std::optional<Kind> kindOfLetter(char letter) {
    for (const CatalogueEntry& e : catalogue)
        if (e.letter == letter) return e.kind;
    return std::nullopt;
}

// The unit of a parameter, by its name in the catalogue (a name means one quantity in
// every kind that has it), for files that carry values; empty for a pure number.
constexpr std::string_view parameterUnit(std::string_view name) {
    for (std::string_view ohms : {"R", "Rs", "Rg", "Rm", "Zo", "X", "hie"})
        if (name == ohms) return "ohm";
    for (std::string_view siemens : {"Gm", "Gds", "hoe"})
        if (name == siemens) return "S";
    for (std::string_view radians : {"GB", "Wp", "Wz"})
        if (name == radians) return "rad/s";
    if (name == "C") return "F";
    if (name == "L" || name == "L11" || name == "L22" || name == "Lw") return "H";
    if (name == "Ir" || name == "Ii") return "A";
    if (name == "Vr" || name == "Vi") return "V";
    if (name == "T") return "s";
    return "";  // hfe, hre, k12, Av, Ai
}

}  // namespace circuit
