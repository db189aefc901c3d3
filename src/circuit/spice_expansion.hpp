#pragma once
// The fifth pass: the deck's cards expanded into one flat list of elements, subcircuit
// calls replaced by their bodies in the parameters of each call, node names numbered.
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "circuit/circuit.hpp"
#include "circuit/node_merging.hpp"
#include "circuit/spice_definitions.hpp"
#include "circuit/spice_values.hpp"

namespace circuit::spice {

struct NodeTable {
    std::unordered_map<std::string, int> ids;  // lower-case name
    std::vector<std::string> names{"0"};    // as the console shows them (CP437, brackets as parentheses)
    std::vector<std::string> written{"0"};  // the deck's own bytes, which tell apart names the console shows alike

    int add(const std::string& name) {
        ids.emplace(lower(name), static_cast<int>(names.size()));
        names.push_back(quoted(name));
        written.push_back(name);
        return static_cast<int>(names.size()) - 1;
    }
    int id(const std::string& name) {
        if (auto it = ids.find(lower(name)); it != ids.end()) return it->second;
        return add(name);
    }
    // A node the conversion makes: in angle brackets, which no deck node of ngspice
    // holds, and kept apart from any that does.
    int internal(const std::string& base) {
        std::string name = "<" + base + ">";
        while (ids.count(lower(name))) name += "'";
        return add(name);
    }
};

struct Flat {
    const Card* card;
    char letter;        // the SPICE element letter, upper case
    std::string name;   // upper case, the path of subcircuit calls in front
    std::array<int, 4> node{};
    std::array<Real, 5> value{};  // [1..] in the catalogue order of the kind it becomes
    std::string ref[2];           // F, H: the controlling source; K: the two inductors
    std::string note;             // X: the subcircuit
    bool noiseless = false;       // R: noisy=0
    Real voltageNoise = 0, currentNoise = 0;  // E: en=, in=
    int port = 0;                 // V: portnum N, a source behind z0
    Real z0 = 50;
};

inline bool isGround(const std::string& name) {
    std::string low = lower(name);
    return low == "0" || low == "gnd";
}

struct Expanded {
    NodeTable nodes;
    std::vector<Flat> flats;
    Notes notes;
    DeckSweep sweep;
    // .temp and .noise; the .noise line's names wait for the whole deck.
    DeckNoise noise;
    const Card* noiseCard = nullptr;
    std::string noiseOutput, noiseReference, noiseSource;
    bool optionsPassed = false;
    // The commands passed over (no part of the small-signal AC response), in the order
    // first met, and the first output one of them names (.print ac vdb(out)).
    std::vector<std::string> passedOver;
    std::string outputName;
    const Card* outputCard = nullptr;
    std::string title;
};

// The cards of top (the deck) and of every definition they call; the cards must outlive
// the result, which points at them.
// A deck without .ac takes controlAc's sweep (an "ac" line of its .control block).
Expanded expandDeck(const Definition& top, std::string title, const Card& controlAc);

}  // namespace circuit::spice
