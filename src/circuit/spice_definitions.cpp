/*
 * Sorts a deck's cards into a tree of subcircuit definitions in one pass, with a stack of the open
 * ones whose bottom is the deck itself. Bodies and definitions point into the caller's card
 * vector, so it must neither grow nor go away while the tree is in use. A card goes to the
 * innermost open definition.
 */
#include "circuit/spice_definitions.hpp"

#include "platform/cp437.hpp"
#include "platform/messages.hpp"

namespace circuit::spice {

void gatherDefinitions(const std::vector<Card>& cards, Definition& top) {
    std::vector<Definition*> open{&top};
    for (const Card& card : cards) {
        std::string word = firstWord(card.text);
        if (word == ".subckt") {
            Fields f = fieldsOf(card);
            if (f.positional.size() < 2) stopAt(card, std::string(_("falta o nome do subcircuito")));
            // open holds the deck too, so its size less one is the depth already reached.
            if (static_cast<int>(open.size()) > deepestNesting) stopAt(card, std::string(_("subcircuitos aninhados demais")));
            auto d = std::make_unique<Definition>();
            d->name = lower(f.positional[1].text);
            d->card = &card;
            for (std::size_t k = 2; k < f.positional.size(); ++k) {
                // A name twice would join the second terminal to nothing inside.
                for (const std::string& port : d->ports)
                    if (lower(port) == lower(f.positional[k].text))
                        stopAt(card, std::string(_("terminal ")) + named(port) + std::string(_(" repetido")));
                d->ports.push_back(f.positional[k].text);
            }
            d->defaults = f.keyed;
            d->parent = open.back();
            // Taken before d is moved from; the tree keeps the object at the same address, so the
            // pointer stays good.
            Definition* made = d.get();
            if (!open.back()->children.emplace(made->name, std::move(d)).second)
                stopAt(card, std::string(_("subcircuito definido duas vezes")));
            open.push_back(made);
        } else if (word == ".ends") {
            // With or without a name, as ngspice reads it: the innermost open definition.
            if (open.size() == 1) stopAt(card, _(".ends sem .subckt"));
            open.pop_back();
        } else {
            open.back()->body.push_back(&card);
        }
    }
    if (open.size() > 1) stopAt(*open.back()->card, std::string(_("falta o .ends")));
}

}  // namespace circuit::spice
