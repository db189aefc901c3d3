#include "shell/line_editor.hpp"

#include <cerrno>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "platform/console.hpp"
#include "shell/highlight.hpp"
#include "shell/number_text.hpp"

namespace shell {

namespace {

constexpr std::size_t maxText = 255;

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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view t, std::size_t i) {
    while (i < t.size() && isDigit(t[i])) ++i;
    return i;
}

// The number's own decimal point whatever locale the program runs in.
Real cNumber(const std::string& number, bool& overflow) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    std::fenv_t saved;
    std::feholdexcept(&saved);  // no trap may fire inside the library
    errno = 0;
    Real value = strtold_l(number.c_str(), nullptr, c);
    overflow = errno == ERANGE && std::isinf(value);
    std::fesetenv(&saved);
    return value;
}

}  // namespace

void editLine(std::string& text, int column, int row, int cursorPlace) {
    if (text.size() > maxText) text.resize(maxText);
    const int width = column < platform::textColumns ? platform::textColumns - column : 0;
    int place = cursorPlace < 1 ? 1 : cursorPlace;
    int limit = static_cast<int>(text.size()) + 1;
    if (place > limit) place = limit;
    if (place > static_cast<int>(maxText)) place = maxText;
    int first = 1;
    bool firstKey = true;
    bool insert = false;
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
        if (key < ' ' && key != platform::keyBackspace && key != 0) {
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

std::optional<Real> parseReal(std::string_view text, int* stop, bool* overflowed) {
    if (overflowed) *overflowed = false;
    auto fail = [&](std::size_t at) -> std::optional<Real> {
        if (stop) *stop = static_cast<int>(at) + 1;
        return std::nullopt;
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t intEnd = skipDigits(text, i);
    bool digits = intEnd > i;
    i = intEnd;
    if (i < text.size() && text[i] == '.') {
        std::size_t fracEnd = skipDigits(text, i + 1);
        digits = digits || fracEnd > i + 1;
        i = fracEnd;
    }
    if (!digits) return fail(i);
    std::size_t exponent = i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t expEnd = skipDigits(text, i);
        if (expEnd == i) return fail(i);
        i = expEnd;
    }
    if (i < text.size()) return fail(i);
    bool overflow = false;
    Real value = cNumber(std::string(text.substr(start)), overflow);
    // Too large for 80 bits: the cursor goes to the exponent that made it so.
    if (overflow) {
        if (overflowed) *overflowed = true;
        return fail(exponent);
    }
    return value;
}

std::optional<int> parseInteger(std::string_view text, int* stop) {
    auto fail = [&](std::size_t at) -> std::optional<int> {
        if (stop) *stop = static_cast<int>(at) + 1;
        return std::nullopt;
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !isDigit(text[i])) return fail(i);
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) return fail(i);
        value = value * 10 + (text[i] - '0');
        // 16-bit signed: the digit that leaves the range is where it stops
        if (value > (negative ? 32768 : 32767)) return fail(i);
    }
    return static_cast<int>(negative ? -value : value);
}

namespace {

// The number prompt: the value's text offered for editing until it converts; after a
// failed conversion the editor opens again with the cursor where the conversion stopped.
template <class T, class Parse>
void readNumber(T& value, std::string text, Parse parse) {
    plainWrite(": ");
    int column = platform::cursorColumn();
    int row = platform::cursorRow();
    int place = 1;
    for (;;) {
        editLine(text, column, row, place);
        int stop = 1;
        auto r = parse(text, &stop);
        value = r.value_or(0);
        if (r) break;
        place = stop;
    }
    lineEnd();
}

}  // namespace

void readReal(Real& value) {
    readNumber(value, numberText(value), [](std::string_view t, int* stop) { return parseReal(t, stop); });
}

void readInteger(int& value) {
    readNumber(value, intText(value), [](std::string_view t, int* stop) { return parseInteger(t, stop); });
}

void askYesNo(bool& answer) {
    highlightWrite(answer ? "? ([S]) [" : "? ([N]) [");
    for (;;) {
        int key = readCommandKey();
        if (key == platform::keyEnter) break;
        if (key == 'S' || key == 'N') {
            answer = key == 'S';
            break;
        }
        // An extended key is ignored whole: its scan code could read as "S" or "N".
        if (key == 0) platform::readKey();
    }
    plainWrite(answer ? "S" : "N");
    lineEnd();
    highlightWrite("]");
}

int readCommandKey() {
    int key = platform::readKey();
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

}  // namespace shell
