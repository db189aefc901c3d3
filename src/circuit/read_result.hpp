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
// pauses ("Mais..." when the counter is a multiple of 16).  It is kept as one run of
// bytes, a NUL and a letter marking each change of channel, so that a listing costs
// little more memory than its text (a reader may run with little to spare).
struct Listing {
    enum Channel : char { highlightText = 'h', plainText = 'p', lineEnds = 'n', pause = 'P', nul = '0' };

    bool on = true;  // off: nothing is kept (scripted runs read without listing)
    bool skippable = false;  // a deck's beyond the classic capacity: thousands of pages, maybe
    std::string bytes = {};

    void highlight(std::string_view s) { text(highlightText, s); }
    void highlightLine(std::string_view s) { highlight(s), lineEnd(); }
    void plain(std::string_view s) { text(plainText, s); }
    void lineEnd() { if (on) mark(lineEnds); }
    void page(int counter) {
        if (!on) return;
        mark(pause);
        for (int k = 0; k < 4; ++k) bytes += static_cast<char>((static_cast<unsigned>(counter) >> (8 * k)) & 0xFF);
    }

    // Calls show(channel, text, counter) for each piece in order: a text of the
    // highlight or plain channel, a line end, or a pause with its counter.
    template <class Show>
    void each(Show show) const {
        std::size_t i = 0;
        char channel = highlightText;
        std::string run;
        auto flush = [&] {
            if (!run.empty()) show(static_cast<Channel>(channel), std::string_view(run), 0);
            run.clear();
        };
        while (i < bytes.size()) {
            char ch = bytes[i++];
            if (ch != '\0') {
                run += ch;
                continue;
            }
            char what = bytes[i++];
            if (what == nul) {
                run += '\0';
            } else if (what == highlightText || what == plainText) {
                flush();
                channel = what;
            } else if (what == lineEnds) {
                flush();
                show(lineEnds, std::string_view(), 0);
            } else {
                flush();
                unsigned counter = 0;
                for (int k = 0; k < 4; ++k) counter |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i++])) << (8 * k);
                show(pause, std::string_view(), static_cast<int>(counter));
            }
        }
        flush();
    }

private:
    char current = 0;  // the channel of the text last kept
    void mark(char what) {
        bytes += '\0';
        bytes += what;
    }
    void text(Channel channel, std::string_view s) {
        if (!on || s.empty()) return;
        if (current != channel) mark(channel), current = channel;
        for (char ch : s) {
            if (ch == '\0') mark(nul);
            else bytes += ch;
        }
    }
};

// Where a reader stopped.  code is 1 for a condition the reader tests (message is the
// text of the error stop), or the run-time error code of a fault (a malformed number,
// an overflowing value, a read error) whose text is the run-time report's own.
struct ReadError {
    int code = 1;
    std::string message;
    std::string file;  // as the user named it; empty when the reader was given none
    int line = 0;      // 1-based; 0 when the error belongs to no line
    std::string text;  // that line as the console shows it (CP437)
};

struct ReadResult {
    Listing listing;
    std::optional<ReadError> error;
    // The first line that left out a value the stamps divide by (it reads as 0), for the
    // report of a division by zero later; line 0 when there is none.
    ReadError divisionWhere;
    // Remarks about the circuit as a whole (also in the listing), for scripted runs'
    // standard error.
    std::vector<std::string> notes;
};

}  // namespace circuit
