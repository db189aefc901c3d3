#pragma once
// The single-line editor and the prompts built on it.  The caller writes its question;
// the prompt continues on the same screen line.
#include <optional>
#include <string>
#include <string_view>

#include "platform/real.hpp"

namespace shell {

// Edits text (at most 255 characters) in place from (column, row), cursor at place
// (1-based), until Enter.  The field is 80 - column wide and scrolls with the cursor; a
// first key that is a character replaces the whole default; typing overwrites until
// Insert is pressed.  Control keys other than Enter and Backspace change nothing.
void editLine(std::string& text, int column, int row, int cursorPlace = 1);

// Whole-text conversions: leading blanks skipped, the rest must be the number.  On
// failure, stop is the 1-based place where the conversion stopped, and overflowed says
// whether the text was a well-formed number too large for the real type.
std::optional<Real> parseReal(std::string_view text, int* stop = nullptr, bool* overflowed = nullptr);
std::optional<int> parseInteger(std::string_view text, int* stop = nullptr);  // 16-bit range

// ": " and the editor with the value's text as default, reopened where the conversion
// stopped until the text is a number; then a line end.
void readReal(Real& value);
void readInteger(int& value);
// "? (S) " or "? (N) ", then Enter keeps the answer, S and N change it; no other key.
void askYesNo(bool& answer);
int readCommandKey();  // one key, a to z upper-cased

}  // namespace shell
