#pragma once
// The bytes that show the text screen model on a terminal: colours, CP437 glyphs as
// UTF-8, cursor moves.  Pure functions, so that what reaches the terminal can be tested.
#include <string>

#include "platform/console.hpp"

namespace platform {

// SGR that selects the cell colour attr (foreground in bits 0-3 with the intensity bit,
// background in bits 4-6) on a black-backed text screen.
std::string sgrForAttr(unsigned char attr);

// Bytes that turn a terminal showing `shown` into one showing `next`, with the cursor
// left at next's cursor.  Without `shown` (nothing known of the terminal) the whole
// screen is cleared and drawn.  Only the cells that differ are sent.
std::string renderScreen(const TextScreen* shown, const TextScreen& next);

// The screen as lines for the normal screen after the program ends: every row up to the
// last non-blank one, trailing blanks cut, colours kept (colour 7 on black in the
// terminal's own colours, any other on its own background), each line ended by CR LF,
// the colours reset at the end.
std::string renderFinalScreen(const TextScreen& screen);

// The notice shown instead of the screen while the terminal is smaller than 80 x 25.
std::string tooSmallNotice(int columns, int rows);

}  // namespace platform
