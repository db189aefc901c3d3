#pragma once
// The elimination written the plain way, loop for loop: every column from the last one
// down, every other row, no entry skipped.  It defines what solveSystem gives, to the bit,
// signed zeros included; solveSystem is this loop with the work on exact zeros left out.
#include "numeric/system_storage.hpp"

namespace numeric {

// The contract of solveSystem, at the plain loop's cost; the pattern bits are left
// untrusted, so the next build clears the whole matrix and the next solve scans it.
bool solvePlain(SystemStorage& s);

}  // namespace numeric
