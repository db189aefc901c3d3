#pragma once
// Output files written whole, and why a write failed, in the user's words.
#include <string>
#include <string_view>

namespace shell {

// Writes text (CP437 bytes) to path (a CP437 name) by platform::writeWholeFile (a new
// file renamed over the old one when complete, links, devices and permissions as the
// file system has them).  On failure returns false with error set to the reason in
// Portuguese (CP437).
bool writeOutputFile(const std::string& path, std::string_view text, std::string& error);

// Why a write failed, in Portuguese (CP437), for a system error number.
std::string writeFailureReason(int systemErrno);

}  // namespace shell
