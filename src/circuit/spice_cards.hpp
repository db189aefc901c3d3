#pragma once
// The first pass: a deck's lines into cards.  The first line is the title; comments go,
// continuation lines join the card before them, .control blocks are passed over, .end
// ends the deck.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "circuit/spice_text.hpp"

namespace circuit::spice {

struct Deck {
    std::string title;
    std::vector<Card> cards;
    bool controlPassed = false;
    std::deque<std::string> files;  // the included files' names, which the cards point at
    Card controlAc{0, {}};          // the first "ac" line of a .control block, if any
};

// .include, .inc and .lib FILE SECTION bring in other files' cards, named relative to the
// including file's folder (fileName's for the deck itself), at most 10 levels deep, a
// cycle stopped with its chain of lines.  Files are only read.
Deck readDeck(std::FILE* f, const std::string& fileName);

}  // namespace circuit::spice
