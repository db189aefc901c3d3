#pragma once
// What the console needs of whatever shows its screen and gives it keys: the real
// terminal (terminal_device.cpp) or the test double (console.cpp).  What the console
// offers a device (setConsoleDevice, raiseBreak, ...) is in console.hpp.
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

}  // namespace platform
