#pragma once
// The readers return; here their listing reaches the console and their error the error
// stop or the run-time report, as the classic program shows them.
#include <cstdio>
#include <string>
#include <string_view>

#include "circuit/read_result.hpp"
#include "circuit/spice_reader.hpp"

namespace program {

// The listing through the highlight writer and plain output, paged with "Mais...".
void showListing(const circuit::Listing& listing);

// "w.net:3: R1 1 2 10k": the line after an error's message; empty for no line.
std::string whereText(const std::string& file, int line, std::string_view text);

// The listing, then the error, if any, which ends the program with the line where it
// lies after the message.
void showReading(const circuit::ReadResult& result);

// Reads the file by the reader its name asks for and shows the reading.
void readOrStop(std::FILE* file, std::string_view path, circuit::Circuit& c, const circuit::OtaParameters& ota,
                const circuit::ReadOptions& options = {});

}  // namespace program
