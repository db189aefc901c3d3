#pragma once
// The fourth pass: the .subckt definitions gathered into a tree, each with its ports,
// its parameter defaults and the cards of its body.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "circuit/spice_fields.hpp"
#include "circuit/spice_text.hpp"

namespace circuit::spice {

struct Definition {
    std::string name;            // lower case; empty for the deck itself
    const Card* card = nullptr;  // the .subckt line
    std::vector<std::string> ports;
    std::vector<std::pair<std::string, Token>> defaults;
    std::vector<const Card*> body;
    std::unordered_map<std::string, std::unique_ptr<Definition>> children;
    const Definition* parent = nullptr;

    const Definition* find(const std::string& wanted) const {
        for (const Definition* d = this; d; d = d->parent)
            if (auto it = d->children.find(wanted); it != d->children.end()) return it->second.get();
        return nullptr;
    }
};

void gatherDefinitions(const std::vector<Card>& cards, Definition& top);

}  // namespace circuit::spice
