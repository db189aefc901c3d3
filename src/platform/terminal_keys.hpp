#pragma once
// From what libtermkey decoded to the console's key codes: CP437 characters, control
// codes, and keyExtended + PC scan code for the cursor and editing keys.
#include <termkey.h>

namespace platform {

struct KeyCodes {
    int count = 0;
    int code[2] = {};
    bool unrepresentable = false;  // a character typed that CP437 lacks: no code
};

// Enter 13, Esc 27, Tab 9, Backspace 8 (whether the terminal sends DEL or ^H),
// Ctrl+letter 1..26 (so Ctrl-C is 3), arrows, Home, End, Page keys, Insert, Delete,
// Ctrl+arrows, Ctrl+Home/End/Page keys and F1-F12 as extended keys.  A character with
// no CP437 form, mouse and report sequences give nothing.  Alt+key, which terminals send
// as Esc and the key, gives Esc and then the key, as typed.
KeyCodes consoleKeyCodes(const TermKeyKey& key);

}  // namespace platform
