#include "circuit/circuit.hpp"

namespace circuit {

// Index 0 of the name lists is unused: terminals and parameters count from 1, as in the
// element record.  The order of the names is the order of the numbers in a netlist line.
const CatalogueEntry catalogue[kindCount] = {
    {'R', 2, {nullptr, "a", "b"}, 1, {nullptr, "R"}},
    {'C', 2, {nullptr, "a", "b"}, 1, {nullptr, "C"}},
    {'L', 2, {nullptr, "a", "b"}, 1, {nullptr, "L"}},
    {'I', 2, {nullptr, "I+", "I-"}, 2, {nullptr, "Ir", "Ii"}},
    {'Z', 2, {nullptr, "V-", "V+"}, 3, {nullptr, "Rs", "Vr", "Vi"}},
    {'A', 3, {nullptr, "-", "+", "s"}, 2, {nullptr, "GB", "Rs"}},
    {'O', 3, {nullptr, "e1", "e2", "s"}, 0, {nullptr}},
    {'Y', 4, {nullptr, "11", "12", "21", "22"}, 1, {nullptr, "Rg"}},
    {'G', 4, {nullptr, "I+", "I-", "V+", "V-"}, 3, {nullptr, "Gm", "Wp", "Wz"}},
    {'N', 4, {nullptr, "11", "12", "21", "22"}, 3, {nullptr, "L11", "L22", "k12"}},
    {'Q', 3, {nullptr, "c", "b", "e"}, 4, {nullptr, "hfe", "hie", "hre", "hoe"}},
    {'M', 3, {nullptr, "d", "g", "s"}, 2, {nullptr, "Gm", "Gds"}},
    {'U', 3, {nullptr, "a", "b", "c"}, 2, {nullptr, "R", "C"}},
    {'T', 3, {nullptr, "a", "b", "c"}, 2, {nullptr, "Zo", "T"}},
    {'X', 2, {nullptr, "a", "b"}, 1, {nullptr, "X"}},
    {'V', 2, {nullptr, "a", "b"}, 2, {nullptr, "Vr", "Vi"}},
    {'E', 4, {nullptr, "V+", "V-", "v+", "v-"}, 1, {nullptr, "Av"}},
    {'F', 4, {nullptr, "I+", "I-", "i+", "i-"}, 1, {nullptr, "Ai"}},
    {'H', 4, {nullptr, "V+", "V-", "i+", "i-"}, 1, {nullptr, "Rm"}},
};

int kindOfLetter(char letter) {
    for (int k = 0; k < kindCount; ++k)
        if (catalogue[k].letter == letter) return k;
    return -1;
}

}  // namespace circuit
