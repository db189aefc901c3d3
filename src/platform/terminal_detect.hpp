#pragma once
// What the terminal can show images with, asked once at start: a kitty graphics query,
// a window size request and the primary device attributes, in that order.  Every
// terminal answers the last one, so its answer ends the wait; a terminal that answers
// nothing costs the short time-out.
#include <string>
#include <string_view>

namespace platform {

enum class GraphicsProtocol { unicode, sixel, kitty };

// The bytes to send; the kitty query uses this image id.
constexpr int kittyQueryId = 31;
std::string terminalQueries();

struct TerminalAnswers {
    bool complete = false;     // the device attributes arrived
    bool kittyOk = false;      // the kitty query was answered OK before them
    bool sixel = false;        // the attributes list 4
    int windowWidthPx = 0;     // from the window size answer, 0 when not given
    int windowHeightPx = 0;
    std::string typed;         // bytes that were no answer: keys typed meanwhile
};

// Reads the answers out of what the terminal sent so far.
TerminalAnswers parseTerminalAnswers(std::string_view bytes);

// Takes kitty answers (Esc _ G ... Esc \) out of the key input.  On a slow link they come
// after the detection's time-out, and libtermkey would give them as keys.  Nobody types
// them: Esc _ G from a user would be Alt+_ and then G.  A trailing Esc is held back until
// the next bytes show whether it opens an answer, or until the caller releases it.
struct AnswerFilter {
    std::string feed(std::string_view bytes);  // the bytes that are keys
    bool holding() const { return !held.empty() || inside; }
    bool insideAnswer() const { return inside; }
    // Gives back a held Esc and drops an unfinished answer; the input is plain again.
    std::string release();

private:
    std::string held;     // "\x1b" or "\x1b_" kept from the end of the last bytes
    bool inside = false;  // within an answer
    std::size_t answerLength = 0;
};

// The protocol to use: KIRVAN_GRAPHICS (sixel, kitty or unicode) when set to one of
// them; Unicode inside tmux or on the Linux console; else what the answers show.
GraphicsProtocol chooseGraphics(std::string_view override, bool insideTmux, std::string_view term,
                                const TerminalAnswers& answers);
// Whether asking is needed at all (no override, not tmux, not the Linux console).
bool graphicsNeedsQuery(std::string_view override, bool insideTmux, std::string_view term);

}  // namespace platform
