// Draws the graphics device's test pattern and shows it one way:
//   show_test_pattern png FILE [DRIVER MODE]   writes a PNG file
//   show_test_pattern sixel WIDTH HEIGHT [SECONDS]
//   show_test_pattern kitty COLUMNS ROWS [SECONDS]
//   show_test_pattern unicode COLUMNS ROWS [SECONDS]
// The terminal forms write the frame to standard output and wait, so a screen can be
// captured.  Built by scripts/make_pictures.sh.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.hpp"
#include "platform/graphics.hpp"
#include "platform/presenters.hpp"
#include "platform/test_pattern.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s png FILE [DRIVER MODE] | sixel W H [S] | kitty C R [S] | unicode C R [S]\n", argv[0]);
        return 2;
    }
    std::string how = argv[1];
    platform::useTestConsole();
    int driver = platform::driverVga, mode = 2;
    if (how == "png" && argc >= 5) {
        driver = std::atoi(argv[3]);
        mode = std::atoi(argv[4]);
    }
    platform::initGraph(driver, mode, "");
    if (driver < 1) {
        std::fprintf(stderr, "%s\n", platform::graphErrorMessage(platform::graphResult()).c_str());
        return 1;
    }
    platform::drawTestPattern();
    const platform::Framebuffer& fb = platform::framebuffer();
    if (how == "png") return platform::writePng(fb, argv[2]) ? 0 : 1;
    if (argc < 4) return 2;
    int a = std::atoi(argv[2]), b = std::atoi(argv[3]);
    std::string out;
    if (how == "sixel") out = platform::presentSixel(fb, a, b);
    else if (how == "kitty") out = platform::presentKitty(fb, 1, a, b);
    else if (how == "unicode") out = platform::presentUnicode(fb, a, b);
    else return 2;
    std::string frame = "\x1b[?25l\x1b[H" + out;
    std::fwrite(frame.data(), 1, frame.size(), stdout);
    std::fflush(stdout);
    if (argc >= 5) sleep(static_cast<unsigned>(std::atoi(argv[4])));
    std::fputs("\x1b[?25h", stdout);
    return 0;
}
