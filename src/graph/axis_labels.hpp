#pragma once
// The values written along the axes when the labels are on: which values (every decade
// of a logarithmic axis, then 2 and 5 between where there is room; steps of 1, 2 or 5
// times a power of ten on a linear one) and how they read (engineering notation).
#include <functional>
#include <string>
#include <vector>

#include "platform/real.hpp"

namespace graph {

// v in engineering notation, three significant digits at most: 10, 100, 1k, 2.5M, -20,
// 0.5, 250µ (CP437).  Beyond the prefixes from f to T, the exponent is written out.
std::string engineeringText(Real v, int digits = 3);
// The same with the prefix of 10^power (a multiple of 3) for every value of a linear
// axis: 0.5, 1, 1.5 rather than 500m, 1, 1.5.
std::string engineeringTextAt(Real v, int power, int digits = 3);
// The same (a multiple of 3) for every value of an axis, and
// the unit after a blank: "250 µs", "0 s".
std::string engineeringText(Real v, int power, const std::string& unit, int digits = 3);
// The significant digits that tell the values of an axis apart (at least 3): a step of
// 0.1 about 1M needs 1.0000001M.
int digitsToTellApart(const std::vector<Real>& ticks);
// The multiple of 3 whose prefix suits the largest magnitude of an axis.
int engineeringPower(Real largest);

// Whether a set of values, in increasing order, can be written along an axis without
// two of their texts coming too close; the caller knows where the texts fall.
using TicksFit = std::function<bool(const std::vector<Real>&)>;

// The values to label on a logarithmic axis from a to b (0 < a < b): every decade (every
// second, fifth, tenth... when they do not fit), then 2 and 5 times each decade where all
// of them fit, 1..9 times each where even fewer would be written; within less than a
// decade, the linear steps.
std::vector<Real> logarithmicTicks(Real a, Real b, const TicksFit& fits);
// The multiples of the smallest step of 1, 2 or 5 times a power of ten from a to b whose
// texts fit.
std::vector<Real> linearTicks(Real a, Real b, const TicksFit& fits);

}  // namespace graph
