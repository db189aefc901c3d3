#pragma once
// Gauss-Jordan elimination with row pivoting, in place, in 80-bit reals.
#include "numeric/complex.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

// The shortcuts solveSystem takes over the plain loop (plain_solver.hpp), each of which
// may be switched off on its own: the comparison with the plain loop runs every
// combination, so that a difference names its shortcut.  What each buys, and when it
// applies, is told at the top of solver.cpp.  One that needs another is off with it.
enum Shortcut : unsigned {
    shortcutBuildPattern = 1u << 0,     // take the build's bits rather than scan the matrix
    shortcutWaitingRows = 1u << 1,      // done rows without -0 catch up at the end
    shortcutFollowShape = 1u << 2,      // follow the last solve's shape (needs the two above)
    shortcutHeldMultiplier = 1u << 3,   // the catch-up keeps its multiplier in registers
    shortcutRegisterStrings = 1u << 4,  // strings of steps wholly in registers (needs the above)
};
constexpr unsigned shortcutCount = 5;
constexpr unsigned allShortcuts = (1u << shortcutCount) - 1;
const char* shortcutName(unsigned shortcut);

// True when solved: the columns lastRow + 1..lastColumn then hold the solutions, with
// row 0 zero.  False, the matrix then holding nothing usable, when a pivot is 0 + j0.
// Arithmetic faults end the program through the run-time error report.
bool solveSystem(SystemStorage& s, unsigned shortcuts = allShortcuts);

// The complex products the last solveSystem of a built matrix takes when followed again
// (its shape: every row with an entry in a step's column times the pivot row's columns),
// counted from its shape; 0 when there is none, UINT64_MAX when the shape filled in past
// what the storage can follow.
std::uint64_t classicProducts(const SystemStorage& s);

// Value of variable k (0..lastRow) of the solution column after a solve.
inline Complex solutionValue(const SystemStorage& s, int k) {
    return entry(s, k, s.lastRow + 1);
}

}  // namespace numeric
