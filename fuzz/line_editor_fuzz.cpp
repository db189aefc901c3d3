// Arbitrary key sequences through the line editor: the first byte picks the start
// column, a 0 byte makes the next byte the scan code of an extended key, and Enter
// ends the run.  The text must stay within 255 characters and the screen must show
// the part of it around the cursor, in the highlight colour, on the field's row only.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/console_device.hpp"
#include "shell/line_editor.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    int column = 1 + data[0] % 79;
    std::size_t textLength = data[1];
    std::vector<int> keys;
    for (std::size_t i = 2; i < size; ++i) {
        if (data[i] != 0) keys.push_back(data[i]);
        else if (i + 1 < size) keys.push_back(platform::keyExtended + data[++i]);
    }
    keys.push_back(platform::keyEnter);
    platform::useTestConsole(keys);
    std::string text(textLength, 'x');
    for (std::size_t i = 0; i < textLength; ++i) text[i] = static_cast<char>('a' + i % 26);
    shell::editLine(text, column, 3, 1);
    check(text.size() <= 255);
    check(platform::cursorRow() == 3);
    check(platform::cursorColumn() >= column && platform::cursorColumn() <= 80);
    for (int r = 1; r <= platform::textRows; ++r)
        if (r != 3) check(platform::screenLine(r).empty());
    // the field shows a piece of the text, in colour 14, and nothing after it
    std::string row = platform::screenLine(3);
    check(row.size() <= 79);
    const auto& cells = platform::textScreen().cells[2];
    std::string shown;
    for (int c = column - 1; c < 80 && cells[c].attr == platform::colourHighlight; ++c) shown += static_cast<char>(cells[c].ch);
    check(text.find(shown) != std::string::npos);
    check(static_cast<int>(shown.size()) <= 80 - column);
    for (int c = column - 1 + static_cast<int>(shown.size()); c < 80; ++c) check(cells[c].ch == ' ');
    return 0;
}
