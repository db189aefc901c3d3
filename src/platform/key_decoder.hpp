#pragma once
// The road from the bytes a terminal sends to libtermkey's keys: late detection answers
// are taken out first, then the escape sequences libtermkey mishandles, and what is left
// is decoded.  The real terminal reads keys through this one road, and so does its fuzz
// target.
#include <string>
#include <string_view>
#include <termkey.h>
#include <utility>

#include "platform/terminal_detect.hpp"

namespace platform {

// libtermkey 0.22 indexes its table of cursor and function keys with the whole command
// of a CSI sequence: an intermediate byte (0x20-0x2F) before a final A-F, H, P-S or Z
// reads far outside it and crashes, and a private marker (< = > ?) there reads garbage.
// The same for a CSI u or CSI 27 ; m ; code ~ without a plain character code, which
// makes it read outside its table of control keys, for CSI ~ without a number, and for
// more than 16 numbers, one more than it has room for.  No key is sent so: such a sequence becomes CSI x, which libtermkey gives as an unknown
// key (no console key), so that it ends where the original ended.  The guard cuts the input at
// the same places as libtermkey (CSI by ESC [ or 0x9B, a DCS or OSC string through its
// terminator, a UTF-8 character, the three raw bytes of an X10 mouse report) and holds back an unfinished piece until the rest
// comes or the caller releases it.
struct SequenceGuard {
    // mouseKey: the terminal's own mouse key, which libtermkey also follows by three raw bytes.
    explicit SequenceGuard(std::string mouseKey = {}) : mouseKey(std::move(mouseKey)) {}
    std::string feed(std::string_view bytes);  // the bytes that may go on
    bool holding() const { return !held.empty(); }
    std::string release();                     // what is held, as it is

private:
    std::string mouseKey;
    std::string held;
    std::size_t stringAt = 0;  // held is a DCS or OSC string (introducer this long) without its end
    std::size_t mouseAt = 0;  // held is a mouse report's CSI M (this long) and part of its bytes
};

struct KeyDecoder {
    explicit KeyDecoder(const char* term);  // terminfo name; xterm when unknown
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    void push(std::string_view bytes);
    // A filter keeps bytes back (an Esc that may open an answer or a sequence).
    bool holding() const { return answers.holding() || guard.holding(); }
    bool insideAnswer() const { return answers.insideAnswer(); }
    // Hands what the filters hold to libtermkey: the input is plain again.
    void release();
    // termkey_getkey, or termkey_getkey_force when force: a partial sequence is a key now.
    TermKeyResult next(TermKeyKey& key, bool force);
    // Room left in libtermkey's buffer: more input waits in the terminal until there is.
    std::size_t room() const;

private:
    TermKey* keys = nullptr;
    AnswerFilter answers;
    SequenceGuard guard;
    void give(const std::string& bytes);
};

}  // namespace platform
