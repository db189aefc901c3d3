#pragma once
// Room platform/: all that talks to the system; uses only the C++ and system libraries.
// The text console: an 80 x 25 colour text screen with a cursor, and the keyboard.
// All texts are CP437.  The screen is a model held here; a device shows it (the real
// terminal, or the test double that tests read back).  Nothing else in the program
// writes to the terminal.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FramePainter;
struct ConsoleDevice;

constexpr int textColumns = 80;
constexpr int textRows = 25;

// Colours of the 16-colour text palette; bit 3 is the intensity bit.
constexpr int colourNormal = 7;
constexpr int colourHighlight = 14;

// Keys as the console gives them: characters as their CP437 code, extended keys as 0
// followed (on the next read) by the PC scan code.
constexpr int keyBackspace = 8;
constexpr int keyEnter = 13;
constexpr int keyEsc = 27;
constexpr int scanHome = 71;
constexpr int scanUp = 72;
constexpr int scanPageUp = 73;
constexpr int scanLeft = 75;
constexpr int scanRight = 77;
constexpr int scanEnd = 79;
constexpr int scanDown = 80;
constexpr int scanPageDown = 81;
constexpr int scanInsert = 82;
constexpr int scanDelete = 83;
constexpr int scanCtrlLeft = 115;
constexpr int scanCtrlRight = 116;

struct TextCell {
    unsigned char ch = ' ';
    unsigned char attr = colourNormal;
};

struct TextScreen {
    TextCell cells[textRows][textColumns];
    int column = 1;  // cursor, 1-based
    int row = 1;
    unsigned char attr = colourNormal;  // colour of later output
};

// --- operations the program calls -------------------------------------------------

void consoleStart();        // binds the console to the terminal (or keeps the test double)
void textMode();            // 80 x 25 colour text, graphics left, cleared, cursor 1,1, start colour
void clearScreen();         // cleared, cursor 1,1
void clearToEndOfLine();    // from the cursor on; cursor unchanged
void moveCursor(int column, int row);  // off-screen positions are ignored
int cursorColumn();
int cursorRow();
void textColour(int colour);           // foreground; background unchanged
void lowIntensity();
void highIntensity();
bool keyWaiting();          // a key press is pending; it is not taken
int readKey();              // waits; 0 then the scan code for an extended key
// While long work runs: whether Esc or Ctrl-C was pressed since the last call (the
// break then stops the work instead of the program).  Other keys wait for readKey, in
// order.  The screen is brought up to date on the way.
bool takeStopKey();

// Plain output: the console's standard output channel.  CR returns to column 1, LF moves
// down one row keeping the column, BS moves back one column, BEL is ignored; writing
// past column 80 wraps, moving below row 25 scrolls.
void writeText(std::string_view text);

const TextScreen& textScreen();

// Graphics mode: while it is on, the terminal shows the graphics framebuffer instead of
// the text screen.  Entered by the graphics device, left by textMode().
bool graphicsShown();
// Called by the graphics device when it enters graphics mode; the painter turns its
// frame into the terminal's bytes from then on.
void showGraphics(const FramePainter& painter);
const FramePainter* framePainter();  // of the graphics last shown, null before
void refreshGraphics();     // the framebuffer changed; the terminal view follows, throttled

// Scripted runs (--table, --at, ...): the screen model is kept but never shown, and no
// key is ever read (reading one ends the program as an error stop would).
void useHeadlessConsole();
bool consoleHeadless();

// Gives the terminal back in its original state; safe to call more than once and from
// any way out.  The last text screen stays readable after it.
void consoleShutdown();

// --- test double --------------------------------------------------------------------

// Replaces the terminal with a scripted keyboard: readKey takes the keys in order
// (extended keys as 0 followed by the scan code); when they run out readKey throws
// KeysExhausted.  The screen model starts cleared, cursor 1,1, colour 7.  To a poll
// (keyWaiting) the keys look typed ahead, or waiting only after pollsBeforeWaiting
// polls, or with keysNeverWaiting never there: a user who waits, for whom every graph
// pass runs to its end.
struct KeysExhausted {};
constexpr int keysNeverWaiting = -1;
void useTestConsole(std::vector<int> keys = {}, int pollsBeforeWaiting = 0);
void pushKeys(const std::vector<int>& keys);
std::size_t keysLeft();  // of the scripted keyboard
// Keys from a text: each CP437 byte is one key ("\r" is Enter).
std::vector<int> keysFromText(std::string_view cp437);
// Row r (1-based) of the screen as CP437 text, trailing blanks removed.
std::string screenLine(int row);
// All rows joined with "\n", trailing blank rows removed.
std::string screenDump();

// For the devices (console_device.hpp).
// Installs a device; the console owns it from then on.
void setConsoleDevice(std::unique_ptr<ConsoleDevice> device);

// Ctrl-C: the device (or a signal handler) raises it; the next console operation ends
// the program with code 255.
void raiseBreak();
// A typed character CP437 lacks: the key gives nothing, but a name typed with it is not
// the name the user meant.  The device notes it; takeUnrepresentableKey tells and forgets.
void noteUnrepresentableKey();
bool takeUnrepresentableKey();
void checkBreak();

}  // namespace platform
