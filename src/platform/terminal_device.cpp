#include "platform/console_device.hpp"

// The real terminal device is being built; until it lands the console falls back to a
// device that shows nothing and has no keys, so that nothing blocks.
namespace platform {
namespace {
struct NoTerminal final : ConsoleDevice {
    bool keyWaiting() override { return false; }
    int nextKey() override { throw KeysExhausted{}; }
};
}  // namespace
std::unique_ptr<ConsoleDevice> makeTerminalDevice() { return std::make_unique<NoTerminal>(); }
}  // namespace platform
