/*
 * Checks the PNG writer by decoding its output with libpng and comparing it with the framebuffer
 * it came from. A test draws the pattern on the shared graphics screen, writes or encodes what
 * framebuffer() returns, then inspects the file, the directory or the floating-point state.
 * Drawing has to come first, since the screen is global and each drawIn call sets it up anew.
 * Files go into a directory that lasts as long as its TempDir.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cfenv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "picture/graphics.hpp"
#include "picture/png_writer.hpp"
#include "platform/program_end.hpp"
#include "picture/test_pattern.hpp"

using namespace picture;
using namespace platform;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "kirvan-png-XXXXXX").string();
        // mkdtemp replaces the X's inside t itself, so it needs a writable buffer; path takes its
        // own copy before t goes away.
        path = mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// Packs each pixel as 0xRRGGBB, so bytes 55 FF FF become 0x55FFFF. On failure the result is empty
// and w and h keep the caller's values.
std::vector<std::uint32_t> readRgb(const std::string& file, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint32_t> out;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return out;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    for (std::size_t k = 0; k + 2 < buffer.size(); k += 3)
        out.push_back(std::uint32_t{buffer[k]} << 16 | std::uint32_t{buffer[k + 1]} << 8 | buffer[k + 2]);
    return out;
}

void drawIn(int driver, int mode) {
    useTestConsole();
    initGraph(driver, mode, "");
    drawTestPattern();
}

}  // namespace

TEST(PngWriter, FileHoldsEveryPixelInItsColour) {
    TempDir dir;
    for (auto [driver, mode] : {std::pair{driverVga, 2}, {driverCga, 1}, {driverCga, 4}}) {
        drawIn(driver, mode);
        const Framebuffer& fb = framebuffer();
        // The name is the same in each pass, so later passes overwrite the picture and the
        // directory still ends with one entry.
        std::string file = (dir.path / "frame.png").string();
        ASSERT_TRUE(writePng(fb, file));
        int w = 0, h = 0;
        std::vector<std::uint32_t> rgb = readRgb(file, w, h);
        ASSERT_EQ(w, fb.width);
        ASSERT_EQ(h, fb.height);
        for (std::size_t k = 0; k < rgb.size(); ++k) ASSERT_EQ(rgb[k], fb.palette[fb.pixels[k]]) << k;
    }
    // Only the picture is left: the temporary file was renamed into place.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(PngWriter, ReplacesAnOlderFile) {
    TempDir dir;
    std::string file = (dir.path / "old.png").string();
    // The unnamed stream closes at the end of this statement, so the old content is on disk before
    // writePng runs.
    std::ofstream(file) << "not a picture";
    drawIn(driverVga, 2);
    ASSERT_TRUE(writePng(framebuffer(), file));
    int w = 0, h = 0;
    EXPECT_EQ(readRgb(file, w, h).size(), 640u * 480u);
}

TEST(PngWriter, FailureIsReportedAndLeavesNothing) {
    TempDir dir;
    drawIn(driverVga, 2);
    // Cleared so that an ENOENT left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_FALSE(writePng(framebuffer(), (dir.path / "missing" / "x.png").string()));
    EXPECT_EQ(errno, ENOENT);
    // A directory in the way of the final name: the rename fails, the temporary goes.
    fs::create_directory(dir.path / "taken.png");
    fs::create_directory(dir.path / "taken.png" / "inside");
    EXPECT_FALSE(writePng(framebuffer(), (dir.path / "taken.png").string()));
    // The iterator does not descend: taken.png counts once, and a leftover temporary beside it
    // would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    Framebuffer empty;
    EXPECT_FALSE(writePng(empty, (dir.path / "empty.png").string()));
}

TEST(PngWriter, LeavesTheFloatingPointStateAsItFoundIt) {
    drawIn(driverVga, 2);
    enableFpTraps();
    std::string png = encodePng(framebuffer());
    // Read before disableFpTraps, so the mask shows what encodePng left behind.
    int traps = fegetexcept();
    disableFpTraps();
    EXPECT_FALSE(png.empty());
    EXPECT_EQ(traps & (FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID), FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    feclearexcept(FE_ALL_EXCEPT);
    // One flag is set as a marker: writePng must neither clear it nor add another.
    feraiseexcept(FE_INEXACT);
    TempDir dir;
    ASSERT_TRUE(writePng(framebuffer(), (dir.path / "f.png").string()));
    EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
    feclearexcept(FE_ALL_EXCEPT);
}
