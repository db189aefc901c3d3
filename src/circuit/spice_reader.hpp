#pragma once
// Reads a SPICE deck: the linear subset (R L C K V I E F G H T O X, .subckt, .param,
// .ac), flattened into the same element table as the native reader fills.  Whatever it
// does not read is returned as the error, with the line number, the line and the reason.
#include <cstdio>
#include <string>
#include <string_view>

#include "circuit/circuit.hpp"
#include "circuit/netlist_reader.hpp"
#include "circuit/read_result.hpp"

namespace circuit {

// A name ending in .cir, .sp, .spi, .spice or .ckt, in any case.
bool isSpiceDeckName(std::string_view path);

ReadResult readSpiceDeck(std::FILE* file, Circuit& c, const ReadOptions& options = {});

// The reader a file asks for: by its name, unless its content says otherwise (a .net
// whose first line is no node count and whose lines read as SPICE cards is a deck; a
// SPICE name holding a node count alone on its first line and classic element lines only
// is a native netlist).  The text read to decide is given back to the reader.
struct ReaderChoice {
    std::FILE* text = nullptr;  // what the reader reads: the file, the looked-at text first
    bool spice = false;
    std::string note;           // why the content overrode the name; empty when it did not
    ReaderChoice() = default;
    ReaderChoice(const ReaderChoice&) = delete;
    ReaderChoice& operator=(const ReaderChoice&) = delete;
    ~ReaderChoice();
};
void chooseReader(std::FILE* file, std::string_view path, ReaderChoice& choice);
ReadResult readChosen(ReaderChoice& choice, Circuit& c, const OtaParameters& ota, const ReadOptions& options = {});

// Both steps.
ReadResult readCircuitFile(std::FILE* file, std::string_view path, Circuit& c, const OtaParameters& ota,
                           const ReadOptions& options = {});

}  // namespace circuit
