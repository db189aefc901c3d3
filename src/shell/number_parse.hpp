#pragma once
// Numbers from texts, as the prompts, the netlist reader and the command line read them.
#include <optional>
#include <string_view>

#include "platform/real.hpp"

namespace shell {

// Whole-text conversions: leading blanks skipped, the rest must be the number.  On
// failure, stop is the 1-based place where the conversion stopped, and overflowed says
// whether the text was a well-formed number too large for the real type.
std::optional<Real> parseReal(std::string_view text, int* stop = nullptr, bool* overflowed = nullptr);
// The 16-bit range, or -32768..largest where a count needs more.
std::optional<int> parseInteger(std::string_view text, int* stop = nullptr, int largest = 32767);

}  // namespace shell
