#pragma once
// The single-line editor and the prompts built on it.  The caller writes its question;
// the prompt continues on the same screen line.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/real.hpp"
#include "shell/number_parse.hpp"  // the number prompts accept what these conversions accept

namespace shell {

// Edits text (at most 255 characters) in place from (column, row), cursor at place
// (1-based), until Enter.  The field is 80 - column wide and scrolls with the cursor; a
// first key that is a character replaces the whole default; typing overwrites until
// Insert is pressed.  Control keys other than Enter and Backspace change nothing.
// Tab, where a field takes it: text and cursor place in and out, again on a second Tab
// in a row.  It may write below the field and ask again; field then says where the
// field now starts (column, row).
struct TabKey {
    std::function<void(std::string& text, int& place, bool again, int& column, int& row)> pressed;
};
void editLine(std::string& text, int column, int row, int cursorPlace = 1, const TabKey* tab = nullptr);
// editLine at the cursor for a file name.  False when a character CP437 lacks was
// typed: the name left would open or write another file than the one meant, so the
// caller says so (nameNotWhole, after its line end) and asks again.
bool editName(std::string& text, const TabKey* tab = nullptr);
void nameNotWhole();

// ": " and the editor with the value's text as default until the text is a number; a
// refused text is said why on the line below (cleared once an answer is taken), and the
// editor opens again on the default.  Then a line end.
void readReal(Real& value);
// The same question taking, besides a number, one of the letters given (either case, the
// text that letter alone): the letter's place in letters, or -1 for a number (then in
// value).  A text that is neither is refused with `expected` (CP437, highlight markers).
int readRealOrLetter(Real& value, std::string_view letters, std::string_view expected);
void readInteger(int& value);
// The same, for an integer from low to high (within -32768..999999999), or a name that
// byName turns into one (nullopt: no such name).  The reason line states `expected`, or
// else the range.  The caller's own checks follow as before.
struct IntegerAnswer {
    int low = -32768;
    int high = 32767;
    std::optional<int> (*byName)(std::string_view text, const void* context) = nullptr;
    const void* context = nullptr;
    std::string_view expected = {};  // CP437
};
void readInteger(int& value, const IntegerAnswer& answer);
// "? (S) " or "? (N) ", then Enter keeps the answer, S and N change it; no other key.
void askYesNo(bool& answer);
int readCommandKey();  // one key, a to z upper-cased

}  // namespace shell
