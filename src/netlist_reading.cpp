#include "netlist_reading.hpp"

#include "shell/highlight.hpp"
#include "shell/runtime_report.hpp"
#include "shell/services.hpp"

namespace program {

void showListing(const circuit::Listing& listing) {
    for (const circuit::ListingPiece& piece : listing.pieces) {
        switch (piece.channel) {
            case circuit::ListingPiece::highlight: shell::highlightWrite(piece.text); break;
            case circuit::ListingPiece::plain: shell::plainWrite(piece.text); break;
            case circuit::ListingPiece::lineEnd: shell::lineEnd(); break;
            case circuit::ListingPiece::page: shell::pagingPrompt(piece.counter); break;
        }
    }
}

void showReading(const circuit::ReadResult& result) {
    showListing(result.listing);
    if (!result.error) return;
    const circuit::ReadError& e = *result.error;
    if (e.code == 1) shell::errorStop(e.message);
    shell::runtimeError(e.code);
}

void readOrStop(std::FILE* file, std::string_view path, circuit::Circuit& c, const circuit::OtaParameters& ota,
                const circuit::ReadOptions& options) {
    showReading(circuit::readCircuitFile(file, path, c, ota, options));
}

}  // namespace program
