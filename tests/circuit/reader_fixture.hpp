#pragma once
// Runs the netlist reader on a text with the scripted console, and reads the listing
// back from the screen model with its colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/circuit.hpp"
#include "circuit/netlist_reader.hpp"
#include "platform/console.hpp"
#include "platform/program_end.hpp"
#include "netlist_reading.hpp"

namespace circuit_test {

// The listing of the first element starts on this row: a line feed, the node count, a
// line feed, the title, a line feed and a line end come before it.
constexpr int firstListingRow = 6;

struct ReadRun {
    std::unique_ptr<circuit::Circuit> circuit = std::make_unique<circuit::Circuit>();
    std::optional<int> endCode;  // the program ended with this code
    bool keysExhausted = false;  // the reader waited for a key nobody gave
    bool finished() const { return !endCode && !keysExhausted; }
};

inline std::FILE* fileWith(std::string_view text) {
    std::FILE* f = std::tmpfile();
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// Runs a reader on text into run.circuit (which may hold an earlier netlist) on a fresh
// console.
template <class Reader>
void readWith(ReadRun& run, std::string_view text, std::vector<int> keys, Reader read) {
    platform::useTestConsole(std::move(keys));
    run.endCode.reset();
    run.keysExhausted = false;
    std::FILE* f = fileWith(text);
    try {
        read(f, *run.circuit);
    } catch (const platform::ProgramEnd& end) {
        run.endCode = end.code;
    } catch (const platform::KeysExhausted&) {
        run.keysExhausted = true;
    }
    std::fclose(f);
}

inline void readInto(ReadRun& run, std::string_view text, std::vector<int> keys = {},
                     const circuit::OtaParameters& ota = {}, circuit::ReadOptions options = {}) {
    readWith(run, text, std::move(keys),
             [&](std::FILE* f, circuit::Circuit& c) { program::showReading(circuit::readNetlist(f, c, ota, options)); });
}

inline ReadRun readText(std::string_view text, std::vector<int> keys = {},
                        const circuit::OtaParameters& ota = {}, circuit::ReadOptions options = {}) {
    ReadRun run;
    readInto(run, text, std::move(keys), ota, options);
    return run;
}

// A row of the screen against a text with highlight markers: the characters between
// "[" and "]" must be in colour 14, the others in colour 7, and the rest of the row blank.
inline ::testing::AssertionResult rowShows(int row, std::string_view marked) {
    const auto& cells = platform::textScreen().cells[row - 1];
    int colour = platform::colourNormal;
    int column = 0;
    std::string seen = platform::screenLine(row);
    for (char ch : marked) {
        if (ch == '[') { colour = platform::colourHighlight; continue; }
        if (ch == ']') { colour = platform::colourNormal; continue; }
        if (column >= platform::textColumns)
            return ::testing::AssertionFailure() << "row " << row << " is too short for " << marked;
        const auto& cell = cells[column];
        if (cell.ch != static_cast<unsigned char>(ch) || cell.attr != colour)
            return ::testing::AssertionFailure()
                   << "row " << row << " column " << column + 1 << ": got '" << cell.ch << "' colour "
                   << int(cell.attr) << ", want '" << ch << "' colour " << colour << "\n  row: \"" << seen
                   << "\"\n want: \"" << marked << "\"";
        ++column;
    }
    for (; column < platform::textColumns; ++column)
        if (cells[column].ch != ' ')
            return ::testing::AssertionFailure() << "row " << row << " goes on after \"" << marked
                                                 << "\": \"" << seen << "\"";
    return ::testing::AssertionSuccess();
}

inline int countOnScreen(std::string_view needle) {
    std::string dump = platform::screenDump();
    int n = 0;
    for (auto at = dump.find(needle); at != std::string::npos; at = dump.find(needle, at + 1)) ++n;
    return n;
}

// The row whose text (markers removed, trailing blanks dropped) is exactly this, or 0.
inline int rowWithText(std::string_view text) {
    for (int r = 1; r <= platform::textRows; ++r)
        if (platform::screenLine(r) == text) return r;
    return 0;
}

inline std::vector<int> enterKeys(int n) { return std::vector<int>(n, platform::keyEnter); }

}  // namespace circuit_test
