#include "shell/highlight.hpp"

#include "platform/console.hpp"

namespace shell {

void highlightWrite(std::string_view text) {
    // Runs of shown characters go out in one write; the markers only switch the
    // console's colour, which plain output shares.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '[' && c != ']') continue;
        if (i > start) platform::writeText(text.substr(start, i - start));
        platform::textColour(c == '[' ? platform::colourHighlight : platform::colourNormal);
        start = i + 1;
    }
    if (start < text.size()) platform::writeText(text.substr(start));
}

void highlightLine(std::string_view text) {
    highlightWrite(text);
    lineEnd();
}

void plainWrite(std::string_view text) { platform::writeText(text); }

void plainLine(std::string_view text) {
    plainWrite(text);
    lineEnd();
}

void lineEnd() { platform::writeText("\r\n"); }

}  // namespace shell
