#pragma once
// The second pass: a card into its fields, positional ones and name=value pairs.
#include <string>
#include <utility>
#include <vector>

#include "circuit/spice_text.hpp"

namespace circuit::spice {

struct Token {
    std::string text;
    bool expression = false;  // the inside of {...} or '...'
};

struct Fields {
    std::vector<Token> positional;                      // the card's name first
    std::vector<std::pair<std::string, Token>> keyed;   // name=value, names in lower case
};

Fields fieldsOf(const Card& card);

}  // namespace circuit::spice
