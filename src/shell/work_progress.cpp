/*
 * Shows how far a long calculation has come, either on a console line or on standard error. Each
 * class hands its static update function and its own address to its work member, and update casts
 * that address back to reach the object. A true result asks for the work to stop, which only the
 * console form does. The destructors take the count off the display again.
 */
#include "shell/work_progress.hpp"

#include <unistd.h>

#include <algorithm>

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "platform/messages.hpp"

namespace shell {

namespace {

std::string_view calculating() { return _("Calculando..."); }

std::string countText(long done, long total, const std::string& unit) {
    if (total > 0) return platform::fill(_("%1 de %2 %3"), {std::to_string(done), std::to_string(total), unit});
    return platform::fill(_("%1 soluçöes do circuito"), {std::to_string(done)});
}

}  // namespace

// The comma expression writes the line first and reads the cursor afterwards, so row is the line
// just written and not the one below it.
ProgressOnScreen::ProgressOnScreen(long total, std::string_view unit_, bool keepLine_)
    : unit(unit_), keepLine(keepLine_), row((plainLine(calculating()), platform::cursorRow() - 1)),
      work(total, {update, this}) {}

ProgressOnScreen::~ProgressOnScreen() {
    // Clearing starts right after the text, one column before the place where update writes the
    // count, so a kept line is left with the text alone.
    platform::moveCursor(static_cast<int>(calculating().size()) + 1, row);
    platform::clearToEndOfLine();
    if (!keepLine) {
        platform::moveCursor(1, row);
        platform::clearToEndOfLine();
    } else {
        platform::moveCursor(1, row + 1);
    }
}

// The keys are looked at before and after the count is written (which also brings the
// screen to the terminal); the break, here, stops the work rather than the program.
bool ProgressOnScreen::update(long done, long total, void* context) {
    auto& p = *static_cast<ProgressOnScreen*>(context);
    if (platform::takeStopKey()) return true;
    try {
        platform::moveCursor(static_cast<int>(calculating().size()) + 2, p.row);
        plainWrite(countText(done, total, p.unit) + std::string(_("; Esc interrompe")));
        platform::clearToEndOfLine();
        platform::moveCursor(1, p.row + 1);
    } catch (const platform::ProgramEnd& end) {
        // A break raised while writing becomes an ordinary stop request; an end with any other
        // code goes on up and still ends the program.
        if (end.code != platform::codeBreak) throw;
        return true;
    }
    return platform::takeStopKey();
}

ProgressOnStandardError::ProgressOnStandardError(long total, std::string_view unit_)
    : unit(unit_), terminal(isatty(STDERR_FILENO) == 1), start(std::chrono::steady_clock::now()),
      work(total, {update, this}) {}

ProgressOnStandardError::~ProgressOnStandardError() {
    if (shownWidth == 0) return;
    std::string blank = "\r" + std::string(shownWidth, ' ') + "\r";
    [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, blank.data(), blank.size());
}

bool ProgressOnStandardError::update(long done, long total, void* context) {
    auto& p = *static_cast<ProgressOnStandardError*>(context);
    // Work shorter than half a second shows nothing, nor does a run whose standard error is not a
    // terminal.
    if (!p.terminal || std::chrono::steady_clock::now() - p.start < std::chrono::milliseconds(500)) return false;
    std::string line = cp437::toUtf8(std::string(_("kirvan: calculando... ")) + countText(done, total, p.unit));
    std::string out = "\r" + line;
    if (line.size() < p.shownWidth) out += std::string(p.shownWidth - line.size(), ' ');
    // The width only grows, so a shorter line is padded over the longest one before it, and the
    // destructor knows how much to blank.
    p.shownWidth = std::max(p.shownWidth, line.size());
    [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, out.data(), out.size());
    return false;  // Ctrl-C ends a scripted run by its signal
}

}  // namespace shell
