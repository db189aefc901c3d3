#pragma once
// KIRVAN_SNAPSHOTS=DIR: every graphics frame shown while the program waits for a key is
// also written as DIR/0001.png, DIR/0002.png, ... (for tests, and for users who want
// pictures of their graphs).
#include <string>

#include "picture/graphics.hpp"

namespace picture {

// Writes the next numbered snapshot when KIRVAN_SNAPSHOTS is set; returns the path
// written, empty when snapshots are off or the file could not be written.
std::string writeSnapshot(const Framebuffer& fb);

}  // namespace picture
