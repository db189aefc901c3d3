// A small program of the console alone, for the end-to-end tests of the terminal:
//   console_probe screen    colours, intensity, box characters, cursor read-back
//   console_probe wrap      writes past column 80 and below row 25
//   console_probe keys      echoes every key as "#n code" (extended: "#n 0 scan"); q ends
//   console_probe busy      polls keyWaiting without reading, like a graph being drawn
//   console_probe flood     writes lines and never reads a key, like a long listing
//   console_probe graphics  the test pattern on the graphics screen, then text again
// Every run ends through the run-time report, as the program does.
#include <string>

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "picture/graphics.hpp"
#include "platform/program_end.hpp"
#include "picture/test_pattern.hpp"
#include "shell/runtime_report.hpp"

using namespace platform;
using namespace picture;

namespace {

void say(std::string_view cp437) { writeText(cp437); }
void line(std::string_view cp437) {
    writeText(cp437);
    writeText("\r\n");
}

void screenMode() {
    textColour(colourHighlight);
    say("AMARELO");
    textColour(colourNormal);
    say(" cinza ");
    highIntensity();
    say("BRILHO");
    lowIntensity();
    line(" normal");
    line("╔══╗"_cp);
    line(std::string("║ç"_cp) + "\x03" + std::string("║"_cp));  // 3: a low glyph, the heart
    line("╚══╝"_cp);
    moveCursor(30, 10);
    say("aqui");
    int c = cursorColumn(), r = cursorRow();
    moveCursor(1, 12);
    line("cursor em " + std::to_string(c) + "," + std::to_string(r));
    moveCursor(90, 3);  // off the screen: ignored
    line("ainda na linha " + std::to_string(cursorRow() - 1));
    line("tecle algo");
    readKey();
}

void wrapMode() {
    say(std::string(79, 'a'));
    say("bc");
    std::string where = "col " + std::to_string(cursorColumn()) + " lin " + std::to_string(cursorRow());
    line("");
    line(where);
    for (int i = 3; i <= 30; ++i) line("linha " + std::to_string(i));
    say("fim " + std::to_string(cursorRow()) + " (" + where + ")");
    readKey();
}

void keysMode() {
    line("teclas:");
    for (int n = 1;; ++n) {
        int k = readKey();
        std::string text = "#" + std::to_string(n) + " " + std::to_string(k);
        if (k == 0) text += " " + std::to_string(readKey());
        line(text);
        if (k == 'q') return;
    }
}

void busyMode() {
    line("calculando");
    for (;;)
        if (keyWaiting()) {
            int k = readKey();
            line("tecla " + std::to_string(k));
            if (k == 'q') return;
        }
}

void floodMode() {
    for (long n = 1;; ++n) line("linha " + std::to_string(n));
}

void graphicsMode() {
    int driver = driverDetect, mode = 0;
    initGraph(driver, mode, "");
    if (driver <= 0) {
        textMode();
        line("sem graficos: " + graphErrorMessage(graphResult()));
        readKey();
        return;
    }
    drawTestPattern();
    refreshGraphics();
    readKey();
    textMode();
    line("texto de volta");
    readKey();
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "screen";
    int code = 0;
    try {
        consoleStart();
        textMode();
        if (mode == "screen") screenMode();
        else if (mode == "wrap") wrapMode();
        else if (mode == "keys") keysMode();
        else if (mode == "busy") busyMode();
        else if (mode == "flood") floodMode();
        else if (mode == "graphics") graphicsMode();
        line("fim");
    } catch (const ProgramEnd& end) {
        code = end.code;
    }
    try {
        shell::exitReport(code);
    } catch (const ProgramEnd&) {
    }
    consoleShutdown();
    return code;
}
