#pragma once
// What the console needs of whatever shows its screen and gives it keys: the real
// terminal (terminal_device.cpp) or the test double (console.cpp); and what it offers them.
#include <memory>

#include "platform/console.hpp"

namespace platform {

// Keys from a device: 0..255 a CP437 character, keyExtended + scan code an extended key.
constexpr int keyExtended = 0x100;

struct ConsoleDevice {
    virtual ~ConsoleDevice() = default;
    // The text screen changed; the device shows it when it next waits or flushes.
    virtual void textChanged(const TextScreen&) {}
    // Graphics mode entered (true) or left for text mode (false).
    virtual void graphicsMode(bool) {}
    // The framebuffer changed; shown throttled, and always before waiting for a key.
    virtual void graphicsChanged() {}
    virtual bool keyWaiting() = 0;
    virtual int nextKey() = 0;  // blocks
    virtual void shutdown() {}
};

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
