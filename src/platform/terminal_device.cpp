// The real terminal: raw keyboard through libtermkey, the text screen drawn on the
// alternate screen by differences, the graphics screen through a presenter, and the
// terminal given back on every way out (signals included).
#include "platform/terminal_device.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console_device.hpp"
#include "platform/frame_painter.hpp"
#include "platform/key_decoder.hpp"
#include "platform/terminal_detect.hpp"
#include "platform/terminal_keys.hpp"
#include "platform/terminal_text.hpp"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kittyImageId = 1;
constexpr milliseconds escapeWait{40};      // a lone Esc is an Esc after this long
constexpr milliseconds detectTimeout{150};  // for terminals that never answer
constexpr milliseconds framePeriod{33};     // graphics refreshed at about 30 frames a second
constexpr milliseconds textLatency{100};    // long output without a key wait still shows
constexpr milliseconds answerWait{500};     // a late terminal answer cut off by the network
constexpr milliseconds breakCheck{50};      // how often output alone looks for a Ctrl-C

// ---- what the signal handlers reach: plain data and async-signal-safe calls only ----

int inFd = STDIN_FILENO;
int outFd = STDOUT_FILENO;
termios originalModes;
termios rawModes;
bool haveModes = false;
volatile std::sig_atomic_t terminalTaken = 0;  // raw mode and the alternate screen are on
volatile std::sig_atomic_t suspended = 0;
volatile std::sig_atomic_t resizedFlag = 0;
volatile std::sig_atomic_t continuedFlag = 0;
volatile std::sig_atomic_t interruptFlag = 0;
int wakePipe[2] = {-1, -1};

// Cancels any sequence cut short by a signal, ends synchronized output, resets the
// colours, shows the cursor and returns to the normal screen; a kitty image is deleted
// first when one may be up.
char leaveBytes[160];
std::size_t leaveLength = 0;
constexpr char enterBytes[] = "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J";

// The last text screen as lines for the normal screen, kept ready for a signal handler:
// two buffers, the main line fills one while a handler may read the other.
struct SafeText {
    char bytes[40000];
    std::size_t length = 0;
};
SafeText finalScreens[2];
volatile std::sig_atomic_t finalScreenIndex = 0;

struct OldHandler {
    int signal;
    struct sigaction action;
};
OldHandler oldHandlers[64];
int oldHandlerCount = 0;

void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pfd{fd, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            return;  // the terminal is gone
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void wake() {
    if (wakePipe[1] >= 0) {
        char c = 1;
        [[maybe_unused]] ssize_t w = ::write(wakePipe[1], &c, 1);
    }
}

void leaveTerminal(bool showFinalScreen) {
    if (!terminalTaken) return;
    writeAll(outFd, leaveBytes, leaveLength);
    if (showFinalScreen) {
        const SafeText& t = finalScreens[finalScreenIndex];
        writeAll(outFd, t.bytes, t.length);
    }
    if (haveModes) tcsetattr(inFd, TCSADRAIN, &originalModes);
    terminalTaken = 0;
}

void enterTerminal() {
    if (haveModes) tcsetattr(inFd, TCSANOW, &rawModes);
    writeAll(outFd, enterBytes, sizeof enterBytes - 1);
    terminalTaken = 1;
}

void onEndSignal(int sig) {
    leaveTerminal(true);
    _exit(128 + sig);
}

void onFatalSignal(int sig) {
    leaveTerminal(true);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);  // a fault comes back when the handler returns, now with the default action
}

void onSuspendSignal(int) {
    int savedErrno = errno;
    bool taken = terminalTaken;
    leaveTerminal(false);
    suspended = 1;
    struct sigaction dfl {}, ours {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until the shell continues the program
    sigaction(SIGTSTP, &ours, nullptr);
    suspended = 0;
    if (taken) enterTerminal();
    continuedFlag = 1;
    wake();
    errno = savedErrno;
}

void onContinueSignal(int) {
    int savedErrno = errno;
    // Stopped by SIGSTOP, the shell may have put its own modes back meanwhile.
    if (!suspended && terminalTaken && haveModes) tcsetattr(inFd, TCSANOW, &rawModes);
    continuedFlag = 1;
    wake();
    errno = savedErrno;
}

void onResizeSignal(int) {
    int savedErrno = errno;
    resizedFlag = 1;
    wake();
    errno = savedErrno;
}

void onInterruptSignal(int) {
    int savedErrno = errno;
    raiseBreak();
    interruptFlag = 1;
    wake();
    errno = savedErrno;
}

void installHandler(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    OldHandler& old = oldHandlers[oldHandlerCount++];
    old.signal = sig;
    sigaction(sig, &sa, &old.action);
}

void installHandlers() {
    oldHandlerCount = 0;
    installHandler(SIGTERM, onEndSignal, 0);
    installHandler(SIGHUP, onEndSignal, 0);
    installHandler(SIGQUIT, onEndSignal, 0);
    installHandler(SIGINT, onInterruptSignal, SA_RESTART);
    installHandler(SIGTSTP, onSuspendSignal, SA_RESTART);
    installHandler(SIGCONT, onContinueSignal, SA_RESTART);
    installHandler(SIGWINCH, onResizeSignal, SA_RESTART);
    // Every other signal whose default would end the program takes the same road: the
    // terminal first, then the end the signal asked for.
    for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGIO, SIGPWR, SIGSTKFLT})
        installHandler(sig, onEndSignal, 0);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installHandler(sig, onEndSignal, 0);
    installHandler(SIGXCPU, onFatalSignal, SA_NODEFER);
    installHandler(SIGSYS, onFatalSignal, SA_NODEFER);
    installHandler(SIGTRAP, onFatalSignal, SA_NODEFER);
    installHandler(SIGSEGV, onFatalSignal, SA_NODEFER);
    installHandler(SIGBUS, onFatalSignal, SA_NODEFER);
    installHandler(SIGILL, onFatalSignal, SA_NODEFER);
    installHandler(SIGABRT, onFatalSignal, SA_NODEFER);
}

void restoreHandlers() {
    for (int i = oldHandlerCount - 1; i >= 0; --i)
        sigaction(oldHandlers[i].signal, &oldHandlers[i].action, nullptr);
    oldHandlerCount = 0;
}

void keepFinalScreen(const std::string& text) {
    int next = 1 - finalScreenIndex;
    SafeText& t = finalScreens[next];
    t.length = std::min(text.size(), sizeof t.bytes);
    std::memcpy(t.bytes, text.data(), t.length);
    finalScreenIndex = next;
}

bool elapsed(Clock::time_point since, milliseconds d) { return Clock::now() - since >= d; }

// ---- the device ----

struct TerminalDevice final : ConsoleDevice {
    std::unique_ptr<KeyDecoder> keys;
    std::deque<int> queued;
    bool partialKey = false;  // termkey holds the start of a sequence (or a lone Esc)
    Clock::time_point partialSince;
    bool inputEnded = false;
    Clock::time_point heldSince;          // since when the decoder holds bytes back
    Clock::time_point lastInputCheck;

    const TextScreen* screen = nullptr;  // the console's model
    bool textDirty = false;
    Clock::time_point dirtySince;
    TextScreen shown;                    // what the terminal shows
    bool shownValid = false;
    bool cursorVisible = true;           // as a terminal starts, and as leaving it leaves it

    bool graphics = false;
    bool graphicsDirty = false;
    bool graphicsOnScreen = false;
    Clock::time_point lastPresent;
    Clock::time_point graphicsDirtySince;  // the first change the terminal does not show yet
    std::string pendingOut;              // sent at the front of the next frame

    GraphicsProtocol protocol = GraphicsProtocol::text;
    int columns = textColumns, rows = textRows;
    int widthPx = 0, heightPx = 0;       // window in pixels when the terminal tells
    bool noticeShown = false;
    bool closed = false;

    TerminalDevice() {
        haveModes = isatty(inFd) && tcgetattr(inFd, &originalModes) == 0;
        if (haveModes) {
            rawModes = originalModes;
            // Ctrl-C, Ctrl-Z and the rest arrive as keys; output processing stays as it is.
            rawModes.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
            rawModes.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
            rawModes.c_cc[VMIN] = 1;
            rawModes.c_cc[VTIME] = 0;
        }
        if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
        setLeaveBytes("");
        installHandlers();
        enterTerminal();
        std::string ahead = typedAhead();
        std::string typed = detect();
        readSize();

        keys = std::make_unique<KeyDecoder>(std::getenv("TERM"));
        pushInput(ahead + typed);
    }

    ~TerminalDevice() override { shutdown(); }

    void setLeaveBytes(const std::string& kitty) {
        std::string s = "\x18" + kitty + "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
        leaveLength = std::min(s.size(), sizeof leaveBytes);
        std::memcpy(leaveBytes, s.data(), leaveLength);
    }

    // Keys typed before the program took the terminal went through the modes it had
    // then: with ICRNL each Enter became a line feed, which raw input reads as Ctrl-J.
    // What waits in the queue at the switch to raw mode is that type-ahead; its line
    // feeds are given back as the Enter they were.
    std::string typedAhead() {
        std::string ahead;
        int waiting = 0;
        if (!haveModes || ioctl(inFd, FIONREAD, &waiting) != 0) return ahead;
        while (waiting > 0) {
            char buf[512];
            ssize_t r = ::read(inFd, buf, std::min<std::size_t>(sizeof buf, static_cast<std::size_t>(waiting)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            ahead.append(buf, static_cast<std::size_t>(r));
            waiting -= static_cast<int>(r);
        }
        if (originalModes.c_iflag & ICRNL) std::replace(ahead.begin(), ahead.end(), '\n', '\r');
        return ahead;
    }

    // Asks the terminal what it can show; returns the bytes that were typed meanwhile.
    std::string detect() {
        const char* override = std::getenv("KIRVAN_GRAPHICS");
        const char* tmux = std::getenv("TMUX");
        const char* term = std::getenv("TERM");
        std::string_view ov = override ? override : "";
        std::string_view tv = term ? term : "";
        bool inTmux = tmux && *tmux;
        TerminalAnswers answers;
        if (graphicsNeedsQuery(ov, inTmux, tv) && isatty(inFd) && isatty(outFd)) {
            std::string q = terminalQueries(inTmux);
            writeAll(outFd, q.data(), q.size());
            std::string got;
            auto deadline = Clock::now() + detectTimeout;
            while (!answers.complete) {
                auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) break;
                pollfd pfd{inFd, POLLIN, 0};
                int n = ::poll(&pfd, 1, static_cast<int>(left));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                char buf[512];
                ssize_t r = ::read(inFd, buf, sizeof buf);
                if (r <= 0) break;
                got.append(buf, static_cast<std::size_t>(r));
                answers = parseTerminalAnswers(got);
            }
            answeredWidthPx = answers.windowWidthPx;
            answeredHeightPx = answers.windowHeightPx;
        }
        imageLimit = sixelLimit(answers);
        protocol = chooseGraphics(ov, inTmux, tv, answers);
        if (protocol == GraphicsProtocol::kitty) setLeaveBytes(kittyDelete(kittyImageId));
        return answers.typed;
    }
    int answeredWidthPx = 0, answeredHeightPx = 0;
    PixelSize imageLimit{1000, 1000};
    int answeredColumns = 0, answeredRows = 0;

    void readSize() {
        winsize ws{};
        if (ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            columns = ws.ws_col;
            rows = ws.ws_row;
            widthPx = ws.ws_xpixel;
            heightPx = ws.ws_ypixel;
        } else {
            columns = textColumns;
            rows = textRows;
            widthPx = heightPx = 0;
        }
        if (answeredColumns == 0) {
            answeredColumns = columns;
            answeredRows = rows;
        }
    }

    // Cell size in pixels: from the window size the terminal gives, else 0.
    void cellSize(double& w, double& h) const {
        w = h = 0;
        if (widthPx > 0 && heightPx > 0) {
            w = static_cast<double>(widthPx) / columns;
            h = static_cast<double>(heightPx) / rows;
        } else if (answeredWidthPx > 0 && answeredHeightPx > 0) {
            w = static_cast<double>(answeredWidthPx) / answeredColumns;
            h = static_cast<double>(answeredHeightPx) / answeredRows;
        }
    }

    void send(const std::string& frame) {
        std::string out = "\x1b[?2026h" + pendingOut + frame + "\x1b[?2026l";
        pendingOut.clear();
        writeAll(outFd, out.data(), out.size());
    }

    void handleSignals() {
        if (wakePipe[0] >= 0) {
            char buf[64];
            while (::read(wakePipe[0], buf, sizeof buf) > 0) {}
        }
        if (resizedFlag || continuedFlag) {
            resizedFlag = 0;
            continuedFlag = 0;
            readSize();
            shownValid = false;
            graphicsOnScreen = false;
            noticeShown = false;
            cursorVisible = true;
        }
    }

    // The graphics screen is shown with the display's 4:3 shape in the terminal's
    // cells; a sixel image leaves the bottom row free, or the terminal would scroll.
    // The text path takes the whole window: its cells are no pixels to keep square.
    std::string presentFrame() {
        const FramePainter* painter = framePainter();
        std::string out;
        if (!graphicsOnScreen) out += "\x1b[0m\x1b[2J";
        if (cursorVisible) {
            out += "\x1b[?25l";
            cursorVisible = false;
        }
        out += "\x1b[H";
        if (!painter || painter->blank()) return out;
        if (protocol == GraphicsProtocol::text) return out + painter->text(columns, rows);
        double cw, ch;
        cellSize(cw, ch);
        double aspect = cw > 0 ? ch / cw : 2.0;  // a cell is about twice as tall as wide
        int availRows = protocol == GraphicsProtocol::sixel ? rows - 1 : rows;
        int useCols = columns, useRows = availRows;
        if (columns > availRows * aspect * 4.0 / 3.0) useCols = static_cast<int>(availRows * aspect * 4.0 / 3.0 + 0.5);
        else useRows = static_cast<int>(columns * 3.0 / 4.0 / aspect + 0.5);
        useCols = std::clamp(useCols, 1, columns);
        useRows = std::clamp(useRows, 1, availRows);
        switch (protocol) {
            case GraphicsProtocol::sixel: {
                PixelSize room{640, 480};
                if (cw > 0) room = {static_cast<int>(useCols * cw), static_cast<int>(useRows * ch)};
                PixelSize size = fitImage(room, imageLimit);
                // The terminal fills whole bands of six pixel rows and then puts the
                // cursor on the text row below the last: bands reaching the bottom row
                // would scroll the frame's top off the screen.
                if (ch > 0 && (size.height + 5) / 6 * 6 > static_cast<int>(availRows * ch)) {
                    size.height = static_cast<int>(availRows * ch) / 6 * 6;
                    size.width = std::min(size.width, size.height * 4 / 3);
                }
                out += painter->sixel(size.width, size.height);
                break;
            }
            case GraphicsProtocol::kitty: {
                // Within the same limit as sixel, in whole cells, so the terminal need
                // not stretch it.
                if (cw <= 0) {
                    out += painter->kitty(kittyImageId, useCols, useRows, 0, 0);
                    break;
                }
                PixelSize size = fitImage({static_cast<int>(useCols * cw), static_cast<int>(useRows * ch)}, imageLimit);
                int c = std::max(1, static_cast<int>(size.width / cw)), r = std::max(1, static_cast<int>(size.height / ch));
                out += painter->kitty(kittyImageId, c, r, static_cast<int>(c * cw), static_cast<int>(r * ch));
                break;
            }
            case GraphicsProtocol::text: break;
        }
        return out;
    }

    void flush(bool presentNow) {
        if (closed) return;
        if (tooSmall()) {
            if (!noticeShown) {
                if (graphicsOnScreen && protocol == GraphicsProtocol::kitty) pendingOut += kittyDelete(kittyImageId);
                send(tooSmallNotice(columns, rows) + "\x1b[?25h");
                noticeShown = true;
                shownValid = false;
                graphicsOnScreen = false;
                cursorVisible = true;
            }
            return;
        }
        noticeShown = false;
        if (graphics) {
            bool due = presentNow || frameDue();
            if ((graphicsDirty || !graphicsOnScreen) && due) {
                send(presentFrame());
                graphicsOnScreen = true;
                graphicsDirty = false;
                lastPresent = Clock::now();
            }
            return;
        }
        if (!screen || (!textDirty && shownValid)) return;
        std::string out = renderScreen(shownValid ? &shown : nullptr, *screen);
        if (!cursorVisible) {
            out += "\x1b[?25h";
            cursorVisible = true;
        }
        send(out);
        shown = *screen;
        shownValid = true;
        textDirty = false;
        keepFinalScreen(renderFinalScreen(shown));
    }

    void queueKey(const TermKeyKey& k) {
        KeyCodes codes = consoleKeyCodes(k);
        if (codes.unrepresentable) noteUnrepresentableKey();
        for (int i = 0; i < codes.count; ++i) {
            int c = codes.code[i];
            if (c == 3) raiseBreak();
            if (c == 26) {  // Ctrl-Z suspends, as the terminal would with signals on
                kill(getpid(), SIGTSTP);
                continue;
            }
            queued.push_back(c);
        }
    }

    void takeKeys(bool force) {
        if (!keys) return;
        for (;;) {
            TermKeyKey k;
            TermKeyResult r = keys->next(k, force);
            if (r == TERMKEY_RES_KEY) {
                partialKey = false;
                queueKey(k);
                continue;
            }
            if (r == TERMKEY_RES_AGAIN) {
                if (!partialKey) partialSince = Clock::now();
                partialKey = true;
            } else {
                partialKey = false;
                if (r == TERMKEY_RES_EOF) inputEnded = true;
            }
            return;
        }
    }

    // Waits up to timeoutMs (-1: no limit) for input or a signal; feeds what came to termkey.
    void readInput(int timeoutMs) {
        pollfd pfd[2] = {{inFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        int n = ::poll(pfd, wakePipe[0] >= 0 ? 2 : 1, timeoutMs);
        if (n <= 0) return;
        if (pfd[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            std::size_t room = keys ? std::min(sizeof buf, keys->room()) : sizeof buf;
            if (room == 0) return;
            ssize_t r = ::read(inFd, buf, room);
            if (r > 0) pushInput(std::string_view(buf, static_cast<std::size_t>(r)));
            else if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) inputEnded = true;
        }
    }

    void pushInput(std::string_view bytes) {
        if (bytes.empty()) return;
        if (!keys) return;
        keys->push(bytes);
        if (keys->holding()) heldSince = Clock::now();
    }

    // A held Esc is a key once the wait is over; an answer that stopped is dropped.
    // What the decoder releases is taken at once, partial sequences included.
    void releaseIfDue() {
        if (!keys || !keys->holding() || !elapsed(heldSince, keys->insideAnswer() ? answerWait : escapeWait)) return;
        keys->release();
        takeKeys(true);
    }

    bool tooSmall() const { return columns < textColumns || rows < textRows; }

    // Keys typed while the terminal is too small to show the screen wait until it is
    // large enough again, so that nothing acts on a screen the user cannot see; a break
    // still goes through.
    bool keyReady() const {
        if (queued.empty()) return false;
        return !tooSmall() || std::find(queued.begin(), queued.end(), 3) != queued.end();
    }

    // How long input may wait before a pending Esc counts on its own; -1: nothing pends.
    int waitLeftMs() const {
        auto now = Clock::now();
        long long left = -1;
        auto consider = [&](Clock::time_point until) {
            long long ms = std::max<long long>(0, std::chrono::ceil<milliseconds>(until - now).count());
            left = left < 0 ? ms : std::min(left, ms);
        };
        if (partialKey) consider(partialSince + escapeWait);
        if (keys && keys->holding()) consider(heldSince + (keys->insideAnswer() ? answerWait : escapeWait));
        return static_cast<int>(left);
    }

    // ---- ConsoleDevice ----

    // A program that only writes (a long listing) still sees a Ctrl-C at its next write;
    // other keys wait in the queue.
    void checkInput() {
        if (!elapsed(lastInputCheck, breakCheck)) return;
        lastInputCheck = Clock::now();
        readInput(0);
        takeKeys(false);
    }

    void textChanged(const TextScreen& s) override {
        checkInput();
        screen = &s;
        if (!textDirty) dirtySince = Clock::now();
        textDirty = true;
        if (!graphics && elapsed(dirtySince, textLatency)) {
            handleSignals();
            flush(false);
        }
    }

    void graphicsMode(bool on) override {
        if (on == graphics) return;
        graphics = on;
        if (on) {
            markGraphicsDirty();
            graphicsOnScreen = false;
        } else {
            if (graphicsOnScreen && protocol == GraphicsProtocol::kitty) pendingOut += kittyDelete(kittyImageId);
            graphicsOnScreen = false;
            shownValid = false;
        }
    }

    // A frame goes out a frame period after the first change it shows, not after the
    // last frame: a pass drawn after a key wait starts with a cleared screen, and a frame
    // sent at once would show it black before the picture.  A pass that ends within the
    // period is shown once, whole, when the program waits for the next key.
    bool frameDue() const { return elapsed(lastPresent, framePeriod) && elapsed(graphicsDirtySince, framePeriod); }

    void markGraphicsDirty() {
        if (!graphicsDirty) graphicsDirtySince = Clock::now();
        graphicsDirty = true;
    }

    void graphicsChanged() override {
        checkInput();
        markGraphicsDirty();
        if (frameDue()) {
            handleSignals();
            flush(false);
        }
    }

    bool keyWaiting() override {
        handleSignals();
        flush(false);
        if (queued.empty()) takeKeys(false);
        if (queued.empty()) {
            readInput(0);
            takeKeys(false);
        }
        if (queued.empty()) releaseIfDue();
        if (queued.empty() && partialKey && elapsed(partialSince, escapeWait)) takeKeys(true);
        return keyReady();
    }

    int nextKey() override {
        handleSignals();
        flush(true);
        if (graphics && framePainter()) framePainter()->snapshot();
        for (;;) {
            if (queued.empty()) takeKeys(false);
            if (keyReady()) {
                if (tooSmall()) {  // only the break gets through
                    queued.clear();
                    return 3;
                }
                int k = queued.front();
                queued.pop_front();
                return k;
            }
            if (interruptFlag) {
                interruptFlag = 0;
                return 3;
            }
            if (inputEnded) {  // the terminal is gone: end as a break would
                raiseBreak();
                return 3;
            }
            readInput(waitLeftMs());
            releaseIfDue();
            if (partialKey && elapsed(partialSince, escapeWait)) takeKeys(true);
            handleSignals();
            flush(true);
        }
    }

    void shutdown() override {
        if (closed) return;
        closed = true;
        if (screen) keepFinalScreen(renderFinalScreen(*screen));
        if (!graphicsOnScreen) setLeaveBytes("");
        leaveTerminal(true);
        restoreHandlers();
        keys.reset();
        for (int& fd : wakePipe) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }
};

}  // namespace

std::unique_ptr<ConsoleDevice> makeTerminalDevice() { return std::make_unique<TerminalDevice>(); }

}  // namespace platform
