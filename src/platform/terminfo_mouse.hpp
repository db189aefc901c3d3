#pragma once
// The terminal's mouse key from its terminfo entry.
#include <string>

namespace platform {

std::string terminfoMouseKey(const char* term);  // kmous, empty when none

}  // namespace platform
