#pragma once
// An 80-bit value in decimal with 21 significant digits, exactly as printf's "%.20Le"
// writes it in the C locale (correctly rounded, ties to even), some times faster: the
// value's binary digits times a power of 5 and of 2 in integers of our own, no library
// call.  Every finite value, infinities and signed zeros; NaN as printf writes it.
#include <cstddef>

#include "platform/real.hpp"

namespace shell {

// Writes the text to out (at least 32 bytes) and returns its length.
std::size_t scientific21(Real v, char* out);

}  // namespace shell
