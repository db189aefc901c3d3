/*
 * Formats the stored response of one output variable as fixed-width text. A first pass turns each
 * computed point into a row of numbers, and a second appends those rows under a title and column
 * headings. Nothing is solved here, so a point not yet in the store has no row.
 */
#include "graph/response_table.hpp"

#include <string_view>
#include <vector>

#include "graph/scales.hpp"
#include "platform/program_end.hpp"
#include "shell/number_text.hpp"
#include "shell/version.hpp"

namespace graph {

namespace {

constexpr std::string_view crlf = "\r\n";

// tableText fills these by position, so their order matters.
struct TableRow {
    Real frequency, gain, phase, re, im;
};

}  // namespace

std::string tableText(const Workspace& ws) {
    const AnalysisSettings& settings = ws.settings;
    int variable = ws.plot.outputVariable;

    // The numbers first, with the faults trapped; the text is made outside.
    std::vector<TableRow> rows(static_cast<std::size_t>(settings.segmentCount) + 1);
    std::size_t rowCount = platform::withFpTraps([&] {
        std::size_t n = 0;
        for (int i = 0; i <= settings.segmentCount; ++i) {
            if (!ws.store.pointComputed[i]) continue;
            numeric::Complex v = ws.store.value(i, variable);
            rows[n++] = {pointFrequency(ws.plot, settings, i), gainDb(v.re, v.im),
                         phaseDegrees(v.re, v.im), v.re, v.im};
        }
        return n;
    });
    // Room was made for every point; the unfilled tail must go or it would print as lines of
    // zeros.
    rows.resize(rowCount);

    std::string unit(unitName(settings.frequencyInHertz));
    std::string out = "KirVan - Versao " + std::string(shell::versionNumber) + " - Rede: " + ws.netlist.name + "; No: " +
                      shell::intText(settings.outputNode);
    out += crlf;
    out += crlf;
    // The later headings are 15 wide because their values take 14 after a separating space.
    out += shell::rightAligned("Freq.(" + unit + ")", 14) + shell::rightAligned("Modulo(dB)", 15) + shell::rightAligned("Fase(graus)", 15) +
           shell::rightAligned("Parte real", 15) + shell::rightAligned("Parte imag.", 15);
    out += crlf;
    out.reserve(out.size() + rows.size() * (14 + 4 * 15 + crlf.size()) + crlf.size());
    for (const TableRow& r : rows) {
        shell::appendFixed(out, r.frequency, 14, 9);
        for (Real x : {r.gain, r.phase, r.re, r.im}) {
            out += ' ';
            shell::appendFixed(out, x, 14, 9);
        }
        out += crlf;
    }
    out += crlf;
    return out;
}

}  // namespace graph
