#pragma once
// What every pass of the SPICE reader shares: the card (one logical line of the deck),
// case folding, the deck's text as the console shows it, the stop at a card, and the
// limits that bound the reading's time and memory.
#include <cstddef>
#include <string>
#include <string_view>

#include "circuit/circuit.hpp"
#include "circuit/read_failure.hpp"

namespace circuit::spice {

constexpr int codeReadError = 100;
constexpr std::size_t longestLine = 65536;  // one logical line, continuations included
constexpr int deepestNesting = 10;          // subcircuit calls, and definitions inside definitions
constexpr int deepestExpression = 100;
// Cards visited while expanding beyond the deck's own: a deck of many lines called many
// times is stopped rather than left to run on.
constexpr long mostVisits = 1000000;

struct Card {
    int line;
    std::string text;
    const std::string* file = nullptr;  // an included file's name; nullptr: the deck itself
};

// "Linha 3" in the deck itself, "sub.lib:3" in an included file.
std::string lineName(const Card& card);

std::string lower(std::string_view s);
std::string upper(std::string_view s);
// A deck's text as the console shows it: CP437, what CP437 lacks and control bytes as "?".
std::string shown(std::string_view raw);
// Inside a highlighted message a "[" or "]" of the deck would switch colours.
std::string quoted(std::string_view raw);
std::string named(std::string_view raw);  // quoted, between highlight markers

std::string_view trimmed(std::string_view s);
std::string firstWord(std::string_view s);  // lower case

// Ends the reading with the reason, the card's line number and the line.
[[noreturn]] void stopAt(const Card& card, std::string_view reason);
// A failure from below (node merging, the index limit) takes the card it happened on.
void placeAt(ReadFailure& failure, const Card& card);

}  // namespace circuit::spice
