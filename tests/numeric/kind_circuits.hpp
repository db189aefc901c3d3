#pragma once
// One small circuit per element kind, each with its element where a derivative meets it:
// the kinds whose stamp does not depend on s sit beside a capacitor, so the solution
// moves with s as well as with every value.

namespace numeric::testing {

struct KindCase {
    const char* kind;
    const char* netlist;
};

inline const KindCase kindCases[] = {
    {"R", "2\nZ1 0 1 1 1\nR1 1 2 2\nC1 2 0 0.5\nR2 2 0 3\n"},
    {"C", "2\nZ1 0 1 1 1\nC1 1 2 0.7\nC2 2 0 0.5\nR2 2 0 3\n"},
    {"L", "2\nZ1 0 1 1 1\nL1 1 2 0.7\nC1 2 0 0.5\nR2 2 0 3\n"},
    {"I", "1\nI1 0 1 1 0.5\nR1 1 0 2\nC1 1 0 0.3\n"},
    {"Z", "2\nZ1 0 1 1.5 1 -0.4\nC1 1 2 0.7\nR2 2 0 3\n"},
    {"A", "3\nZ1 0 1 1 1\nR1 1 2 1\nR2 2 3 2\nA1 2 0 3 10 0.5\n"},
    {"O", "3\nZ1 0 1 1 1\nR1 1 2 1\nC1 2 3 0.5\nO1 2 0 3\nR3 3 0 1\n"},
    {"Y", "2\nZ1 0 1 1 1\nY1 1 0 2 0 1.5\nC1 2 0 0.4\nR1 1 0 3\n"},
    {"G", "2\nZ1 0 1 1 1\nG1 0 2 1 0 0.8 2 5\nR2 2 0 1\nC2 2 0 0.3\n"},
    {"N", "2\nZ1 0 1 1 1\nN1 1 0 2 0 1 2 0.8\nR2 2 0 1\n"},
    {"Q", "2\nZ1 0 1 100 1\nQ1 2 1 0 50 1000 1e-4 1e-5\nR2 2 0 1000\nC2 2 0 1e-3\n"},
    {"M", "2\nZ1 0 1 1 1\nM1 2 1 0 0.01 0.001\nR2 2 0 1000\nC2 2 0 0.001\n"},
    {"U", "2\nZ1 0 1 1 1\nU1 1 0 2 2 0.7\nR2 2 0 1\n"},
    {"T", "2\nZ1 0 1 1 1\nT1 1 0 2 0.8 1.3\nR2 2 0 2\n"},
    {"X", "2\nZ1 0 1 1 1\nX1 1 2 0.6\nC1 2 0 0.5\nR2 2 0 1\n"},
    {"V", "2\nV1 1 0 1 0.2\nR1 1 2 1\nC1 2 0 0.5\n"},
    {"E", "3\nZ1 0 1 1 1\nC1 1 0 0.5\nE1 2 0 1 0 3\nR2 2 3 1\nC3 3 0 0.2\n"},
    {"F", "3\nZ1 0 1 1 1\nF1 0 2 1 3 2\nC1 3 0 0.5\nR2 2 0 1\n"},
    {"H", "3\nZ1 0 1 1 1\nH1 2 0 1 3 2\nC1 3 0 0.5\nR2 2 0 1\n"},
    {"K", "2\nZ1 0 1 1 1\nL1 1 0 0.5\nL2 2 0 0.8\nK1 1 0 2 0 -1.5\nR2 2 0 1\n"},
};

}  // namespace numeric::testing
