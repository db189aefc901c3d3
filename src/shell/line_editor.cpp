#include "shell/line_editor.hpp"

#include <algorithm>

#include "platform/console.hpp"
#include "platform/console_device.hpp"
#include "platform/cp437.hpp"
#include "shell/highlight.hpp"
#include "shell/number_parse.hpp"
#include "shell/number_text.hpp"
#include "platform/messages.hpp"

namespace shell {

namespace {

constexpr std::size_t maxText = 255;
constexpr int keyTab = 9;

// The field in the highlight colour.  It is coloured directly rather than through the
// highlight writer, so that a "[" or "]" the user typed is shown like any character.
void showField(const std::string& text, int column, int row, int first, int width) {
    platform::moveCursor(column, row);
    platform::textColour(platform::colourHighlight);
    if (static_cast<std::size_t>(first) <= text.size())
        platform::writeText(std::string_view(text).substr(first - 1, width));
    platform::textColour(platform::colourNormal);
    platform::clearToEndOfLine();
}

}  // namespace

void editLine(std::string& text, int column, int row, int cursorPlace, const TabKey* tab) {
    if (text.size() > maxText) text.resize(maxText);
    const int width = column < platform::textColumns ? platform::textColumns - column : 0;
    int place = cursorPlace < 1 ? 1 : cursorPlace;
    int limit = static_cast<int>(text.size()) + 1;
    if (place > limit) place = limit;
    if (place > static_cast<int>(maxText)) place = maxText;
    int first = 1;
    bool firstKey = true;
    bool insert = false;
    bool afterTab = false;
    auto scroll = [&] {
        if (place < first) first = place;
        else if (place >= first + width) first = place - width + 1;
    };
    scroll();  // a reopened editor shows its cursor inside the field
    for (;;) {
        showField(text, column, row, first, width);
        platform::moveCursor(column + place - first, row);
        int key = platform::readKey();
        int length = static_cast<int>(text.size());
        if (key == platform::keyEnter) return;
        const bool again = afterTab;
        afterTab = key == keyTab && tab;
        if (afterTab) {
            tab->pressed(text, place, again, column, row);
            if (text.size() > maxText) text.resize(maxText);
            place = std::clamp(place, 1, std::min(static_cast<int>(text.size()) + 1, static_cast<int>(maxText)));
        } else if (key < ' ' && key != platform::keyBackspace && key != 0) {
            // Esc, line feed and the other control keys are no characters of a text; a
            // bell or a tab in it would show as something else than it is.
        } else if (key == platform::keyBackspace) {
            if (place > 1) {
                text.erase(place - 2, 1);
                --place;
            }
        } else if (key == 0) {
            switch (platform::readKey()) {
                case platform::scanLeft: if (place > 1) --place; break;
                case platform::scanRight: if (place <= length && place < static_cast<int>(maxText)) ++place; break;
                case platform::scanHome: place = 1; break;
                // after the last character, but never beyond the last place
                case platform::scanEnd: place = length < static_cast<int>(maxText) ? length + 1 : maxText; break;
                case platform::scanInsert: insert = !insert; break;
                case platform::scanDelete: if (place <= length) text.erase(place - 1, 1); break;
                default: break;
            }
        } else {
            char c = static_cast<char>(key);
            if (firstKey) {
                text.assign(1, c);
                place = 1;
            } else if (insert) {
                text.insert(text.begin() + (place - 1), c);
            } else if (place <= length) {
                text[place - 1] = c;
            } else {
                text += c;
            }
            if (place < static_cast<int>(maxText)) ++place;
            if (text.size() > maxText) text.resize(maxText);
        }
        scroll();
        firstKey = false;
    }
}

bool editName(std::string& text, const TabKey* tab) {
    platform::takeUnrepresentableKey();
    editLine(text, platform::cursorColumn(), platform::cursorRow(), 1, tab);
    return !platform::takeUnrepresentableKey();
}

void nameNotWhole() {
    highlightLine(_("[*] O nome digitado tem caracteres que o console näo representa; use outro nome."));
}

namespace {

// The reason on the line below the question's row, which moves up when writing it
// scrolls the screen.
void showReason(int& row, std::string_view reason) {
    platform::moveCursor(1, row);
    lineEnd();
    if (platform::cursorRow() == row) --row;
    platform::clearToEndOfLine();
    highlightWrite(reason);
}

// The number prompt: the value's text offered for editing until parse takes it; parse
// says why it refuses, and the default is offered again.
template <class T, class Parse>
void readNumber(T& value, const std::string& defaultText, Parse parse) {
    plainWrite(": ");
    int column = platform::cursorColumn();
    int row = platform::cursorRow();
    std::string text = defaultText;
    bool reasonShown = false;
    for (;;) {
        editLine(text, column, row, 1);
        std::string reason;
        if (std::optional<T> r = parse(text, reason)) {
            value = *r;
            break;
        }
        showReason(row, reason);
        reasonShown = true;
        text = defaultText;
    }
    lineEnd();
    if (reasonShown) platform::clearToEndOfLine();
}

std::string_view realTooLarge() { return _("[*] Número grande demais: até 1.1E+4932 em módulo"); }

std::string rangeText(int low, int high) {
    return platform::fill(_("de %1 a %2"), {std::to_string(low), std::to_string(high)});
}

}  // namespace

void readReal(Real& value) {
    readNumber(value, numberText(value), [](std::string_view t, std::string& reason) {
        bool overflowed = false;
        std::optional<Real> r = parseReal(t, nullptr, &overflowed);
        if (!r)
            reason = overflowed ? std::string(realTooLarge())
                                : std::string(_("[*] Número inválido: dígitos, ponto e expoente, como 1.5 ou -2E-3"));
        return r;
    });
}

int readRealOrLetter(Real& value, std::string_view letters, std::string_view expected) {
    struct Answer {
        int letter;
        Real number;
    } answer{-1, value};
    readNumber(answer, numberText(value), [&](std::string_view t, std::string& reason) -> std::optional<Answer> {
        if (t.size() == 1) {
            const char upper = t[0] >= 'a' && t[0] <= 'z' ? static_cast<char>(t[0] - 'a' + 'A') : t[0];
            if (std::size_t at = letters.find(upper); at != std::string_view::npos)
                return Answer{static_cast<int>(at), value};
        }
        bool overflowed = false;
        if (std::optional<Real> r = parseReal(t, nullptr, &overflowed)) return Answer{-1, *r};
        reason = std::string(overflowed ? realTooLarge() : expected);
        return std::nullopt;
    });
    value = answer.number;
    return answer.letter;
}

void readInteger(int& value) { readInteger(value, IntegerAnswer{}); }

void readInteger(int& value, const IntegerAnswer& a) {
    readNumber(value, intText(value), [&](std::string_view t, std::string& reason) -> std::optional<int> {
        std::optional<int> r = parseInteger(t, nullptr, 999999999);  // beyond the range: said so
        if (!r && a.byName) r = a.byName(t, a.context);
        std::string expected = a.expected.empty() ? rangeText(a.low, a.high) : std::string(a.expected);
        if (!r) reason = std::string(a.byName ? _("[*] Nem número nem nome: ") : _("[*] Número inválido: ")) + expected;
        else if (*r < a.low || *r > a.high) reason = std::string(_("[*] Fora do intervalo: ")) + expected;
        else return r;
        return std::nullopt;
    });
}

void askYesNo(bool& answer) {
    // "S" (sim) is yes; English takes its own letter, the one its prompt offers ("Y"),
    // and the classic one.
    const std::string_view yesPrompt = _("? ([S]) [");
    const char yes = yesPrompt[4];
    highlightWrite(answer ? yesPrompt : "? ([N]) [");
    for (;;) {
        int key = readCommandKey();
        if (key == platform::keyEnter) break;
        if (key == yes || key == 'S' || key == 'N') {
            answer = key != 'N';
            break;
        }
        // An extended key is ignored whole: its scan code could read as "S" or "N".
        if (key == 0) platform::readKey();
    }
    plainWrite(answer ? std::string(1, yes) : "N");
    lineEnd();
    highlightWrite("]");
}

int readCommandKey() {
    int key = platform::readKey();
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

}  // namespace shell
