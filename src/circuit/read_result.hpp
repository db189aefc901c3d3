#pragma once
// What a reader gives back: the circuit is filled in place; the listing of how each line
// was understood, and at most one error, are returned for the caller to show.  A reader
// writes nothing to the console and never ends the program itself.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace circuit {

// The listing as the console is to receive it, in order: texts for the highlight writer
// (markers switch colours), plain texts, line ends, and the points where the listing
// pauses ("Mais..." when the counter is a multiple of 16).
struct ListingPiece {
    enum Channel : unsigned char { highlight, plain, lineEnd, page };
    Channel channel;
    std::string text;
    int counter = 0;
};

struct Listing {
    bool on = true;  // off: nothing is kept (scripted runs read without listing)
    std::vector<ListingPiece> pieces;

    void highlight(std::string_view s) { if (on) pieces.push_back({ListingPiece::highlight, std::string(s)}); }
    void highlightLine(std::string_view s) { highlight(s), lineEnd(); }
    void plain(std::string_view s) { if (on) pieces.push_back({ListingPiece::plain, std::string(s)}); }
    void lineEnd() { if (on) pieces.push_back({ListingPiece::lineEnd, {}}); }
    void page(int counter) { if (on) pieces.push_back({ListingPiece::page, {}, counter}); }
};

// Where a reader stopped.  code is 1 for a condition the reader tests (message is the
// text of the error stop), or the run-time error code of a fault (a malformed number,
// an overflowing value, a read error) whose text is the run-time report's own.
struct ReadError {
    int code = 1;
    std::string message;
    std::string file;  // as the user named it; empty when the reader was given none
    int line = 0;      // 1-based; 0 when the error belongs to no line
    std::string text;  // that line as written (CP437, cut to a screen line)
};

struct ReadResult {
    Listing listing;
    std::optional<ReadError> error;
    // Remarks about the circuit as a whole (also in the listing), for scripted runs'
    // standard error.
    std::vector<std::string> notes;
};

}  // namespace circuit
