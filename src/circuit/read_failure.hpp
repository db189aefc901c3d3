#pragma once
// Inside the readers: a failure leaves the reading at once and reaches the reader's
// entry, which returns it as the result's error.  Nothing outside circuit/ sees it.
#include <string>
#include <string_view>

#include "circuit/read_result.hpp"

namespace circuit {

struct ReadFailure {
    ReadError error;
};

// A condition the reader tests, with the text of its error stop; the line is filled in
// by the reader that knows it when none is given.
[[noreturn]] inline void failRead(std::string_view message, int line = 0, std::string_view text = {}) {
    throw ReadFailure{{1, std::string(message), {}, line, std::string(text)}};
}

// A fault with the run-time report's code (a malformed number, a read error).
[[noreturn]] inline void failRun(int code) { throw ReadFailure{{code, {}, {}, 0, {}}}; }

}  // namespace circuit
