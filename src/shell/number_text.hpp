#pragma once
// Texts of numbers: the compact number text of listings and prompts, and the fixed and
// scientific forms of the reports and the graph labels.
#include <string>
#include <string_view>

#include "platform/real.hpp"

namespace shell {

// 15 significant digits rounded half up, trailing zeros and a zero exponent dropped:
// 1000 -> "1E+3", 0.2 -> "2E-1", -2.5 -> "-2.5", 0 -> "0".
std::string numberText(Real value);

// Fixed w:d: "-" for negatives, the integer digits, ".", d decimals (half up), padded on
// the left with blanks to w and never cut.  No point when d is 0.
std::string fixedText(Real value, int width, int decimals);
// The same text added at the end of out, for long tables.
void appendFixed(std::string& out, Real value, int width, int decimals);

// Scientific of width w: w - 8 significant digits (half up) as sign place, digit, ".",
// digits, "E", sign, four exponent digits; 0.2 in width 11 is " 2.00E-0001".  Widths
// below 10 give width 10; beyond 18 digits the text is padded on the left instead.
std::string scientificText(Real value, int width);

// The text with blanks before it up to width, never cut.
std::string rightAligned(std::string_view text, std::size_t width);

// Decimal text of an integer, right-aligned in width (never cut); width 0 = no padding.
std::string intText(long value, int width = 0);

}  // namespace shell
