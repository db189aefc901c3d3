#include "circuit/spice_text.hpp"

#include <cctype>

#include "circuit/read_failure.hpp"
#include "platform/cp437.hpp"
#include "platform/messages.hpp"

namespace circuit::spice {

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for a negative char, so bytes from 0x80 up go through unsigned char.
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

std::string shown(std::string_view raw) {
    std::string s = cp437::fromUtf8(raw, '?');
    for (char& ch : s)
        if (static_cast<unsigned char>(ch) < 32) ch = '?';
    return s;
}

std::string quoted(std::string_view raw) {
    std::string s = shown(raw);
    for (char& ch : s) {
        if (ch == '[') ch = '(';
        if (ch == ']') ch = ')';
    }
    return s;
}

std::string named(std::string_view raw) { return "[" + quoted(raw) + "]"; }

// The view returned points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Leading blanks are not skipped: text that begins with one gives an empty word.
std::string firstWord(std::string_view s) {
    std::size_t end = 0;
    while (end < s.size() && static_cast<unsigned char>(s[end]) > ' ') ++end;
    return lower(s.substr(0, end));
}

std::string lineName(const Card& card) {
    return card.file ? shown(*card.file) + ":" + std::to_string(card.line) : platform::fill(_("Linha %1"), {std::to_string(card.line)});
}

void stopAt(const Card& card, std::string_view reason) {
    ReadFailure failure{{1, std::string(reason), {}, 0, {}}};
    placeAt(failure, card);
    throw failure;
}

void placeAt(ReadFailure& failure, const Card& card) {
    // A failure that already has a line keeps it, so the first card to place it wins.
    if (failure.error.line != 0) return;
    failure.error.line = card.line;
    failure.error.text = shown(card.text);
    if (card.file) failure.error.file = *card.file;
}

}  // namespace circuit::spice
