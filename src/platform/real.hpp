#pragma once
// The program's real type: x87 80-bit extended precision.
#include <limits>

using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64, "Real must be the 80-bit extended type (64-bit mantissa)");
