#pragma once
// The first pass: a deck's lines into cards.  The first line is the title; comments go,
// continuation lines join the card before them, .control blocks are passed over, .end
// ends the deck.
#include <cstdio>
#include <string>
#include <vector>

#include "circuit/spice_text.hpp"

namespace circuit::spice {

struct Deck {
    std::string title;
    std::vector<Card> cards;
    bool controlPassed = false;
};

Deck readDeck(std::FILE* f);

}  // namespace circuit::spice
