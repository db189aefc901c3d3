#pragma once
// The elimination written the plain way, loop for loop: every column from the last one
// down, every other row, no entry skipped.  It defines what solveSystem gives, to the bit,
// signed zeros included; solveSystem is this loop with the work on exact zeros left out.
#include <cstdint>

#include "numeric/system_storage.hpp"

namespace numeric {

// The contract of solveSystem, at the plain loop's cost; the pattern bits are left
// untrusted, so the next build clears the whole matrix and the next solve scans it.
// products, when given, counts the complex products with two factors that are not 0 +
// j0, and quotients the pivot-row entries that are not 0 + j0 divided by their pivot:
// the work no order of the elimination can leave out.
bool solvePlain(SystemStorage& s, std::uint64_t* products = nullptr, std::uint64_t* quotients = nullptr);

}  // namespace numeric
