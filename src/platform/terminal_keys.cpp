/*
 * Turns one decoded libtermkey event into zero, one or two console key codes. consoleKeyCodes
 * picks the translation by event type: symbolCode for named keys, characterCode for typed
 * characters, plain arithmetic for function keys. A translation of -1 means no code and ends as an
 * empty result. Alt is applied afterwards, in one place.
 */
#include "platform/terminal_keys.hpp"

#include "platform/console_device.hpp"
#include "platform/cp437.hpp"

namespace platform {

namespace {

int extended(int scan) { return keyExtended + scan; }

// Ctrl selects a different scan code for the cursor keys; Shift counts only for Tab, and Insert
// and Delete ignore both.
int symbolCode(TermKeySym sym, bool ctrl, bool shift) {
    switch (sym) {
        case TERMKEY_SYM_BACKSPACE:
        case TERMKEY_SYM_DEL: return keyBackspace;
        case TERMKEY_SYM_TAB: return shift ? extended(15) : 9;
        case TERMKEY_SYM_ENTER:
        case TERMKEY_SYM_KPENTER: return keyEnter;
        case TERMKEY_SYM_ESCAPE: return keyEsc;
        case TERMKEY_SYM_SPACE: return ' ';
        case TERMKEY_SYM_UP: return extended(ctrl ? 141 : scanUp);
        case TERMKEY_SYM_DOWN: return extended(ctrl ? 145 : scanDown);
        case TERMKEY_SYM_LEFT: return extended(ctrl ? scanCtrlLeft : scanLeft);
        case TERMKEY_SYM_RIGHT: return extended(ctrl ? scanCtrlRight : scanRight);
        // Find and Select are what CSI 1 ~ and CSI 4 ~ mean to a VT220; the terminals
        // that send them (rxvt, screen, the Linux console) mean Home and End.
        case TERMKEY_SYM_HOME:
        case TERMKEY_SYM_FIND: return extended(ctrl ? 119 : scanHome);
        case TERMKEY_SYM_END:
        case TERMKEY_SYM_SELECT: return extended(ctrl ? 117 : scanEnd);
        case TERMKEY_SYM_PAGEUP: return extended(ctrl ? 132 : scanPageUp);
        case TERMKEY_SYM_PAGEDOWN: return extended(ctrl ? 118 : scanPageDown);
        case TERMKEY_SYM_INSERT: return extended(scanInsert);
        case TERMKEY_SYM_DELETE: return extended(scanDelete);
        case TERMKEY_SYM_BEGIN: return extended(76);  // the keypad's middle key
        default: return -1;
    }
}

int characterCode(long codepoint, bool ctrl) {
    if (ctrl) {
        // Both cases give the same code: 'c' and 'C' become 3.
        if (codepoint >= 'a' && codepoint <= 'z') return static_cast<int>(codepoint - 'a' + 1);
        if (codepoint >= 'A' && codepoint <= 'Z') return static_cast<int>(codepoint - 'A' + 1);
        // Carries on after Ctrl+Z's 26: '[' gives 27 and '_' gives 31.
        if (codepoint >= '[' && codepoint <= '_') return static_cast<int>(codepoint - '[' + 27);
        return -1;
    }
    if (codepoint < 0x20) return -1;
    return cp437::fromUnicode(static_cast<char32_t>(codepoint));
}

}  // namespace

KeyCodes consoleKeyCodes(const TermKeyKey& key) {
    KeyCodes out;
    bool ctrl = key.modifiers & TERMKEY_KEYMOD_CTRL;
    bool alt = key.modifiers & TERMKEY_KEYMOD_ALT;
    bool shift = key.modifiers & TERMKEY_KEYMOD_SHIFT;
    int code = -1;
    switch (key.type) {
        case TERMKEY_TYPE_UNICODE:
            code = characterCode(key.code.codepoint, ctrl);
            // Repeats characterCode's early exits, so that only a failed CP437 lookup sets the
            // flag.
            out.unrepresentable = code < 0 && !ctrl && key.code.codepoint >= 0x20;
            break;
        case TERMKEY_TYPE_KEYSYM: code = symbolCode(key.code.sym, ctrl, shift); break;
        case TERMKEY_TYPE_FUNCTION:
            // F1 to F10 are 59 to 68, but F11 and F12 are 133 and 134, hence two offsets; higher
            // numbers stay at -1.
            if (key.code.number >= 1 && key.code.number <= 10) code = extended(58 + key.code.number);
            else if (key.code.number == 11 || key.code.number == 12) code = extended(122 + key.code.number);
            break;
        default: break;
    }
    // Must precede the Alt step, or a key without a code would send a lone Esc.
    if (code < 0) return out;
    // Alt on a character is Esc typed just before it; on other keys it is dropped.
    if (alt && code < keyExtended) out.code[out.count++] = keyEsc;
    // At most the second entry, which fills code[2]: Ctrl+Alt+C gives 27, 3.
    out.code[out.count++] = code;
    return out;
}

}  // namespace platform
