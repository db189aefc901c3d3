/*
 * Turns a finished reading into what the user sees: the recorded listing is replayed, a headless
 * run's notes go to standard error, and an error is raised last. That order matters because the
 * error ends the program, so whatever should appear must be out before it.
 */
#include "netlist_reading.hpp"

#include <algorithm>
#include <string>

#include <cstdio>

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "shell/highlight.hpp"
#include "shell/runtime_report.hpp"
#include "shell/services.hpp"
#include "platform/messages.hpp"

namespace program {

void showListing(const circuit::Listing& listing) {
    using circuit::Listing;
    // One paging state serves the whole replay, shared by every pause through the capture.
    shell::Paging paging{listing.skippable};
    listing.each([&paging](Listing::Channel channel, std::string_view text, int counter) {
        switch (channel) {
            case Listing::highlightText: shell::highlightWrite(text); break;
            case Listing::plainText: shell::plainWrite(text); break;
            case Listing::lineEnds: shell::lineEnd(); break;
            case Listing::pause: shell::pagingPrompt(counter, paging); break;
            case Listing::nul: break;
        }
    });
}

std::string whereText(const std::string& file, int line, std::string_view text) {
    if (line == 0) return {};
    // Two screen lines at most; the screen and standard error show control bytes each
    // in their own way.
    std::string shown(text.substr(0, std::min<std::size_t>(text.size(), 150)));
    for (char& ch : shown)
        if (ch == '\t') ch = ' ';
    if (text.size() > 150) shown += "...";
    // Without a file name the place reads "Linha 3", otherwise "w.net:3". A text of 200 bytes is
    // shown as its first 150 and three dots.
    std::string place = file.empty() ? platform::fill(_("Linha %1"), {std::to_string(line)}) : file + ":" + std::to_string(line);
    return place + ": " + shown;
}

void showReading(const circuit::ReadResult& result) {
    showListing(result.listing);
    // A scripted run shows no listing: its remarks about the circuit go to standard error.
    if (!result.listing.on && platform::consoleHeadless())
        for (const std::string& note : result.notes) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: "[*] abc" becomes "abc", and a mark further in stays.
            std::string text = note.substr(note.rfind("[*] ", 0) == 0 ? 4 : 0);
            std::fprintf(stderr, "%s\n", cp437::toUtf8(text).c_str());
        }
    // Set on every reading, to an empty text when there is no such line, so the detail of an
    // earlier reading does not linger. It is in place before an error is raised below.
    shell::setDivisionDetail(result.divisionWhere.line == 0
                                 ? std::string()
                                 : whereText(result.divisionWhere.file, result.divisionWhere.line,
                                             result.divisionWhere.text));
    if (!result.error) return;
    const circuit::ReadError& e = *result.error;
    std::string where = whereText(e.file, e.line, e.text);
    // Code 1 carries its own message, while the other codes are reported by number. There is no
    // else because errorStop ends the program.
    if (e.code == 1) shell::errorStop(e.message, where);
    shell::runtimeError(e.code, where);
}

void readOrStop(std::FILE* file, std::string_view path, circuit::Circuit& c, const circuit::OtaParameters& ota,
                const circuit::ReadOptions& options) {
    // Comes back only when the reading holds no error, so the caller can go on with the circuit
    // without a test.
    showReading(circuit::readCircuitFile(file, path, c, ota, options));
}

}  // namespace program
