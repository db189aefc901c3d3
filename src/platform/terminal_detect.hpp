#pragma once
// What the terminal can show images with, asked once at start: a kitty graphics query,
// a window size request, the sixel geometry (XTSMGRAPHICS: the present and the largest
// image the terminal takes) and the primary device attributes, in that order.  Every
// terminal answers the last one, so its answer ends the wait; a terminal that answers
// nothing costs the short time-out.
#include <string>
#include <string_view>

namespace platform {

// text: the frame as characters in the cells (braille dots for the curves, real
// characters for the labels), for every terminal without pixel graphics.
enum class GraphicsProtocol { text, sixel, kitty };

struct PixelSize {
    int width = 0;
    int height = 0;
};

// The bytes to send; the kitty query uses this image id.  Inside tmux the kitty query
// is left out: tmux passes no kitty graphics, and tmux 3.3 takes the string for the
// pane's title, which would stay after the program.
constexpr int kittyQueryId = 31;
std::string terminalQueries(bool insideTmux = false);
// Takes the kitty image of that id off the screen.
std::string kittyDelete(int imageId);

struct TerminalAnswers {
    bool complete = false;     // the device attributes arrived
    bool kittyOk = false;      // the kitty query was answered OK before them
    bool sixel = false;        // the attributes list 4
    int windowWidthPx = 0;     // from the window size answer, 0 when not given
    int windowHeightPx = 0;
    PixelSize sixelNow;        // XTSMGRAPHICS: the sixel geometry now, 0 when not given
    PixelSize sixelMost;       // and the largest one allowed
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

// The protocol to use: KIRVAN_GRAPHICS (sixel, kitty, text or unicode, the older name
// of text) when set to one of them; text on the Linux console; inside tmux sixel when
// tmux itself lists it in its attributes (3.4 and later, built with it), else text;
// elsewhere what the answers show.  Images are never wrapped for tmux to pass on: it
// could not redraw them.
GraphicsProtocol chooseGraphics(std::string_view override, bool insideTmux, std::string_view term,
                                const TerminalAnswers& answers);
// Whether asking is needed at all (no override, not the Linux console).
bool graphicsNeedsQuery(std::string_view override, bool insideTmux, std::string_view term);

// The largest sixel image the terminal takes: the largest geometry it reports, else the
// present one, else 1000 x 1000 (xterm's own default, which it enforces by dropping
// larger images whole), and never above 4096 x 4096.  Every limit on the image size
// belongs here.
PixelSize sixelLimit(const TerminalAnswers& answers);
// The image size for the room the window gives: the room itself when it fits the
// limit, else the room scaled down to fit it, keeping its shape.
PixelSize fitImage(PixelSize room, PixelSize limit);

}  // namespace platform
