/*
 * Numbers frames from 1 in each process and writes them as PNGs, replacing files of the same name.
 */
#include "picture/snapshots.hpp"
#include "picture/png_writer.hpp"

#include <cstdio>
#include <cstdlib>

namespace picture {

std::string writeSnapshot(const Framebuffer& fb) {
    static int written = 0;
    const char* dir = std::getenv("KIRVAN_SNAPSHOTS");
    if (!dir || !*dir || fb.width <= 0) return {};
    char name[24];
    std::snprintf(name, sizeof name, "/%04d.png", written + 1);
    std::string path = std::string(dir) + name;
    if (!writePng(fb, path)) return {};
    // A failed write leaves its number for the next call.
    ++written;
    return path;
}

}  // namespace picture
