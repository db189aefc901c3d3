/*
 * Keeps the text screen as a model of cells, cursor and attribute, and passes it to the installed
 * device when it changes. Keys come from that device through readKey, which first serves a pending
 * scan code and the keys that takeStopKey set aside. A break is only a flag until checkBreak,
 * called by most operations, turns it into the end of the program. The state is shared by the
 * whole file and outlives a change of device.
 */
#include "platform/console.hpp"

#include <atomic>
#include <deque>
#include <csignal>
#include <string>
#include <unistd.h>

#include "platform/console_device.hpp"
#include "platform/terminal_device.hpp"
#include "platform/cp437.hpp"
#include "platform/process_start.hpp"
#include "platform/program_end.hpp"
#include "platform/messages.hpp"

namespace platform {

namespace {

TextScreen screen;
bool graphicsOn = false;
const FramePainter* painter = nullptr;  // of the graphics last shown
bool headless = false;
int pendingScan = -1;  // the scan code that follows a 0
std::deque<int> typedAhead;  // keys read while long work watched for Esc, in order
std::unique_ptr<ConsoleDevice> device;
// A signal handler may set this, so it has the one plain type that a handler can store to
// portably.
volatile std::sig_atomic_t breakRaised = 0;

struct TestDevice final : ConsoleDevice {
    std::deque<int> keys;
    int pollsBeforeWaiting = 0;
    bool keyWaiting() override {
        // With pollsBeforeWaiting at 2, the first two polls find nothing; the third and later ones
        // see a key until the script is empty. An empty script uses up no polls.
        if (keys.empty() || pollsBeforeWaiting == keysNeverWaiting) return false;
        if (pollsBeforeWaiting > 0) {
            --pollsBeforeWaiting;
            return false;
        }
        return true;
    }
    int nextKey() override {
        if (keys.empty()) throw KeysExhausted{};
        int k = keys.front();
        keys.pop_front();
        return k;
    }
};

struct HeadlessDevice final : ConsoleDevice {
    bool keyWaiting() override { return false; }
    int nextKey() override { endProgram(codeErrorStop); }
};

// Null when another device or none is installed; pushKeys then does nothing and keysLeft gives 0.
TestDevice* testDevice() { return dynamic_cast<TestDevice*>(device.get()); }

void changed() {
    if (device) device->textChanged(screen);
}

void scrollUp() {
    for (int r = 0; r + 1 < textRows; ++r)
        for (int c = 0; c < textColumns; ++c) screen.cells[r][c] = screen.cells[r + 1][c];
    // The new bottom row takes the current attribute, which need not be the normal colour.
    for (int c = 0; c < textColumns; ++c) screen.cells[textRows - 1][c] = TextCell{' ', screen.attr};
}

void lineDown() {
    if (screen.row < textRows) ++screen.row;
    else scrollUp();
}

void put(unsigned char ch) {
    switch (ch) {
        case '\r': screen.column = 1; return;
        case '\n': lineDown(); return;
        case '\b': if (screen.column > 1) --screen.column; return;
        case 7: return;
        default: break;
    }
    screen.cells[screen.row - 1][screen.column - 1] = TextCell{ch, screen.attr};
    // The wrap comes as soon as column 80 is filled, not with the next character, so the cursor
    // stays within the cell array. A character in the bottom right cell therefore scrolls the
    // screen at once.
    if (++screen.column > textColumns) {
        screen.column = 1;
        lineDown();
    }
}

void clearCells() {
    for (auto& row : screen.cells)
        for (auto& cell : row) cell = TextCell{' ', screen.attr};
    screen.column = 1;
    screen.row = 1;
}

}  // namespace

namespace {
std::atomic<bool> unrepresentableTyped{false};
}

void noteUnrepresentableKey() { unrepresentableTyped = true; }
// Read and cleared in one step, so that a note made in between is not lost.
bool takeUnrepresentableKey() { return unrepresentableTyped.exchange(false); }

void raiseBreak() { breakRaised = 1; }

void checkBreak() {
    if (breakRaised) {
        // Cleared first, or a console operation called on the way out would find the break still
        // set.
        breakRaised = 0;
        endProgram(codeBreak);
    }
}

// The old device is shut down before the new one takes over, and the new one is shown the present
// screen at once.
void setConsoleDevice(std::unique_ptr<ConsoleDevice> d) {
    if (device) device->shutdown();
    device = std::move(d);
    changed();
}

void consoleStart() {
    if (!device) {
        // Without a terminal nobody can answer a question, and the key wait would
        // wait for ever: the scripted options are the way to run without one.
        if (!inputIsTerminal()) {
            // Written straight to standard error, as no device is installed yet to show it; the
            // CP437 text becomes UTF-8 on the way.
            std::string text = cp437::toUtf8(
                _("kirvan: a entrada padräo näo é um terminal; sem terminal, use as opçöes (kirvan --help)\n"));
            [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, text.data(), text.size());
            throw ProgramEnd{codeErrorStop, true};
        }
        setConsoleDevice(makeTerminalDevice());
    }
    screen.attr = colourNormal;
    changed();
}

void textMode() {
    checkBreak();
    // Set before clearing, because the blank cells take this attribute.
    screen.attr = colourNormal;
    clearCells();
    if (graphicsOn) {
        graphicsOn = false;
        if (device) device->graphicsMode(false);
    }
    changed();
}

void clearScreen() {
    checkBreak();
    clearCells();
    changed();
}

void clearToEndOfLine() {
    checkBreak();
    // The cursor counts from 1 and the cells from 0: at column 78 the cells 77 to 79 are blanked.
    for (int c = screen.column - 1; c < textColumns; ++c)
        screen.cells[screen.row - 1][c] = TextCell{' ', screen.attr};
    changed();
}

void moveCursor(int column, int row) {
    checkBreak();
    if (column < 1 || column > textColumns || row < 1 || row > textRows) return;
    screen.column = column;
    screen.row = row;
    changed();
}

int cursorColumn() { return screen.column; }
int cursorRow() { return screen.row; }

void textColour(int colour) {
    checkBreak();
    // The high four bits, the background, stay: 0x17 with colour 14 becomes 0x1E. Cells already
    // written keep their colour, so the device is not told.
    screen.attr = static_cast<unsigned char>((screen.attr & 0xF0) | (colour & 0x0F));
}

void lowIntensity() { screen.attr = static_cast<unsigned char>(screen.attr & ~0x08); }
void highIntensity() { screen.attr = static_cast<unsigned char>(screen.attr | 0x08); }

bool keyWaiting() {
    checkBreak();
    // The second half of an extended key counts as waiting, so a caller that polls before each
    // read still gets the scan code.
    if (pendingScan >= 0 || !typedAhead.empty()) return true;
    bool waiting = device && device->keyWaiting();
    // Polling the device may itself raise the break; it then takes effect here and not one
    // operation later.
    checkBreak();
    return waiting;
}

int readKey() {
    checkBreak();
    if (pendingScan >= 0) {
        int scan = pendingScan;
        pendingScan = -1;
        return scan;
    }
    int k;
    if (!typedAhead.empty()) {
        k = typedAhead.front();
        typedAhead.pop_front();
    } else {
        k = device->nextKey();
        checkBreak();
    }
    // The device gives an extended key as one number: keyExtended + 72 returns 0 now and 72,
    // scanUp, on the next call.
    if (k >= keyExtended) {
        pendingScan = k - keyExtended;
        return 0;
    }
    return k;
}

// Leaves out checkBreak, which would end the program where a break should only stop the work.
// Reading ends at the first stop key; keys typed after it stay in the device.
bool takeStopKey() {
    bool stop = false;
    while (!stop && device && device->keyWaiting()) {
        int k = device->nextKey();
        stop = k == keyEsc || k == 3;
        // Kept undivided as the device gave it, so readKey can still split an extended key later.
        if (!stop) typedAhead.push_back(k);
    }
    // The break key raised the break as it was read, or by its signal: here it only stops.
    if (breakRaised) {
        breakRaised = 0;
        stop = true;
    }
    return stop;
}

void writeText(std::string_view text) {
    checkBreak();
    for (unsigned char ch : text) put(ch);
    // The device is told once for the whole text, not for each character.
    changed();
}

const TextScreen& textScreen() { return screen; }

const FramePainter* framePainter() { return painter; }

bool graphicsShown() { return graphicsOn; }

void showGraphics(const FramePainter& p) {
    graphicsOn = true;
    // Only the address is kept, and textMode does not clear it, so the painter must outlive every
    // later use of framePainter.
    painter = &p;
    if (device) device->graphicsMode(true);
}

void refreshGraphics() {
    if (graphicsOn && device) device->graphicsChanged();
}

void useHeadlessConsole() {
    headless = true;
    setConsoleDevice(std::make_unique<HeadlessDevice>());
}

bool consoleHeadless() { return headless; }

void consoleShutdown() {
    // The device stays installed, so a later call reaches its shutdown again.
    if (device) device->shutdown();
}

void useTestConsole(std::vector<int> keys, int pollsBeforeWaiting) {
    auto d = std::make_unique<TestDevice>();
    d->keys.assign(keys.begin(), keys.end());
    d->pollsBeforeWaiting = pollsBeforeWaiting;
    headless = false;
    graphicsOn = false;
    pendingScan = -1;
    typedAhead.clear();
    breakRaised = 0;
    screen.attr = colourNormal;
    clearCells();
    // Installed last, so that the first screen the new device is given is the cleared one.
    setConsoleDevice(std::move(d));
}

void pushKeys(const std::vector<int>& keys) {
    if (auto* d = testDevice()) d->keys.insert(d->keys.end(), keys.begin(), keys.end());
}

std::size_t keysLeft() {
    auto* d = testDevice();
    return d ? d->keys.size() : 0;
}

std::vector<int> keysFromText(std::string_view text) {
    std::vector<int> keys;
    for (unsigned char c : text) keys.push_back(c);
    return keys;
}

// The row must lie in 1..25, as it is not checked before it indexes the cells.
std::string screenLine(int row) {
    std::string line;
    for (int c = 0; c < textColumns; ++c) line += static_cast<char>(screen.cells[row - 1][c].ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string screenDump() {
    std::string all;
    int last = 0;
    for (int r = 1; r <= textRows; ++r)
        if (!screenLine(r).empty()) last = r;
    // Blank rows above the last used one are kept as empty lines: text in rows 1 and 3 gives two
    // line ends between them.
    for (int r = 1; r <= last; ++r) {
        all += screenLine(r);
        if (r < last) all += '\n';
    }
    return all;
}

}  // namespace platform
