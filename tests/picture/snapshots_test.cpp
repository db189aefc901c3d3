/*
 * Checks that writeSnapshot is driven by the KIRVAN_SNAPSHOTS variable: unset, or naming a missing
 * directory, it yields an empty string, and naming a real one it yields the path of a numbered PNG
 * there. The test rewrites that process-wide variable between calls, so the order of its steps
 * matters.
 */
#include "picture/snapshots.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace picture;
namespace fs = std::filesystem;

namespace {
Framebuffer smallFrame() {
    Framebuffer fb;
    fb.width = 8;
    fb.height = 4;
    fb.pixels.assign(32, 0);
    fb.pixels[5] = 14;
    fb.palette[14] = 0xFFFF55;
    return fb;
}

// The stem is read as a decimal number, so 0007.png gives 7; std::stoi throws if no digits lead
// it.
int numberOf(const std::string& path) { return std::stoi(fs::path(path).stem().string()); }
}  // namespace

TEST(Snapshots, NumberedPngFilesOnlyWhenAsked) {
    char tmpl[] = "/tmp/kirvan_snap_XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    Framebuffer fb = smallFrame();

    unsetenv("KIRVAN_SNAPSHOTS");
    EXPECT_EQ(writeSnapshot(fb), "");

    setenv("KIRVAN_SNAPSHOTS", (dir / "nao_existe").c_str(), 1);
    EXPECT_EQ(writeSnapshot(fb), "");  // a failed write takes no number

    setenv("KIRVAN_SNAPSHOTS", dir.c_str(), 1);
    std::string first = writeSnapshot(fb);
    std::string second = writeSnapshot(fb);
    unsetenv("KIRVAN_SNAPSHOTS");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(fs::path(first).parent_path(), dir);
    EXPECT_EQ(fs::path(first).filename().string().size(), 8u);  // NNNN.png
    EXPECT_EQ(numberOf(second), numberOf(first) + 1);
    std::ifstream in(first, std::ios::binary);
    char sig[8];
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig, 8), "\x89PNG\r\n\x1a\n");
    fs::remove_all(dir);
}
