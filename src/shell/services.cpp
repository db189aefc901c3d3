#include "shell/services.hpp"

#include <cstdio>

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "platform/messages.hpp"

namespace shell {

namespace {

// One key press, an extended key taken whole so that its scan code does not reach the
// next reader.
void discardKey() {
    if (platform::readKey() == 0) platform::readKey();
}

std::string withoutMarkers(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '[' && c != ']') out += c;
    return out;
}

}  // namespace

std::string withoutControls(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    return out;
}

void errorStop(std::string_view message) { errorStop(message, {}); }

void errorStop(std::string_view message, std::string_view where) {
    std::string text = "\r\n" + std::string(_("[Erro]: "));
    text += message;
    if (text.size() > 255) text.resize(255);
    if (platform::consoleHeadless()) {
        // Nobody sees the screen of a scripted run, and nobody is there to press a key.
        std::string shown = cp437::toUtf8(cp437::caretControls(withoutMarkers(std::string_view(text).substr(2))));
        if (!where.empty()) shown += "\n" + cp437::toUtf8(cp437::caretControls(where));
        std::fprintf(stderr, "%s\n", shown.c_str());
        std::fflush(stderr);
        platform::endProgram(platform::codeErrorStop);
    }
    highlightLine(text);
    if (!where.empty()) plainLine(withoutControls(where));
    plainWrite(_("\nToque uma tecla..."));
    lineEnd();
    discardKey();
    // A failed run must not look like a success to whoever started it.
    platform::endProgram(platform::codeErrorStop);
}

void pagingPrompt(int counter) {
    if (counter % 16 != 0 || platform::consoleHeadless()) return;
    plainWrite(_("Mais..."));
    lineEnd();
    discardKey();
}

void pagingPrompt(int counter, Paging& paging) {
    if (!paging.skippable) return pagingPrompt(counter);
    if (paging.skipping || counter % 16 != 0 || platform::consoleHeadless()) return;
    plainWrite(_("Mais... (Esc: o resto sem pausas)"));
    lineEnd();
    const int key = platform::readKey();
    if (key == 0) platform::readKey();
    if (key == platform::keyEsc) paging.skipping = true;
}

std::string variableLabel(int index, int nodeCount) { return std::string(index > nodeCount ? "j:  " : _("No: ")); }

std::string intToText(int value) { return std::to_string(value); }

}  // namespace shell
