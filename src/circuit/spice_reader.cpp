#include "circuit/spice_reader.hpp"

#include "circuit/read_failure.hpp"
#include "circuit/spice_cards.hpp"
#include "circuit/spice_definitions.hpp"
#include "circuit/spice_expansion.hpp"
#include "circuit/spice_records.hpp"
#include "circuit/spice_text.hpp"

// A SPICE deck is read in passes, each in a file of its own: its lines become cards
// (spice_cards: comments gone, continuations joined, .control blocks passed over); a
// card is split into fields (spice_fields) whose numbers and expressions are valued in
// their scope (spice_values); the .subckt definitions are gathered (spice_definitions);
// the cards are expanded into one flat list of elements, subcircuit calls replaced by
// their bodies with their parameters (spice_expansion); the flat list becomes element
// records, with K, F and H resolved against the inductors and sources they name
// (spice_records).  Nothing is skipped in silence.
namespace circuit {

bool isSpiceDeckName(std::string_view path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
    std::string ext = spice::lower(path.substr(dot));
    return ext == ".cir" || ext == ".sp" || ext == ".spi" || ext == ".spice" || ext == ".ckt";
}

ReadResult readSpiceDeck(std::FILE* file, Circuit& c, const ReadOptions& options) {
    ReadResult result;
    result.listing.on = options.listing;
    try {
        spice::Deck deck = spice::readDeck(file);
        spice::Definition top;
        spice::gatherDefinitions(deck.cards, top);
        spice::Expanded x = spice::expandDeck(top, deck.title);
        spice::makeRecords(x, deck.controlPassed, c, result.listing);
    } catch (ReadFailure& failure) {
        result.error = std::move(failure.error);
        result.error->file = options.fileName;
    }
    return result;
}

ReadResult readCircuitFile(std::FILE* file, std::string_view path, Circuit& c, const OtaParameters& ota,
                           const ReadOptions& options) {
    if (isSpiceDeckName(path)) return readSpiceDeck(file, c, options);
    return readNetlist(file, c, ota, options);
}

}  // namespace circuit
