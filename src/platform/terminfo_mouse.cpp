// Kept apart: term.h defines macros (columns, lines, ...) that other files use as names.
#include "platform/terminfo_mouse.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <string>

namespace platform {

// The terminal's mouse key (terminfo kmous): libtermkey takes the three bytes after it
// as an X10 mouse report, whatever they are.
std::string terminfoMouseKey(const char* term) {
    int error = 0;
    TERMINAL* saved = cur_term;
    if (setupterm(term, -1, &error) != OK) return {};
    std::string key;
    char* s = tigetstr(const_cast<char*>("kmous"));
    if (s && s != reinterpret_cast<char*>(-1)) key = s;
    TERMINAL* ours = cur_term;
    set_curterm(saved);
    if (ours != saved) del_curterm(ours);
    return key;
}

}  // namespace platform
