#pragma once
// The real terminal as the console's device.
#include <memory>

#include "platform/console_device.hpp"

namespace platform {

// The terminal on standard input and output.
std::unique_ptr<ConsoleDevice> makeTerminalDevice();

}  // namespace platform
