/*
 * Asks for a complex frequency, computes the output node's sensitivities there, sorts them in
 * place and prints one paged line for each. The question comes first because the calculation reads
 * ws.frequency.
 */
#include "menu/sensitivity_listing.hpp"

#include "circuit/catalogue.hpp"
#include "menu/frequency_analysis.hpp"
#include "platform/cp437.hpp"
#include "shell/highlight.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "platform/messages.hpp"

namespace menu {

std::string sensitivityLine(const circuit::Circuit& c, const analysis::Sensitivity& x) {
    const circuit::ElementRecord& e = c.elements[x.element];
    std::string parameter = circuit::entryOf(e.kind).parameterName[x.parameter];
    // Pads or cuts the name to 3 characters, so "R" becomes "R  " and the columns line up.
    parameter.resize(3, ' ');
    // The real part goes with the magnitude and the imaginary part with the phase: -0.5 in each
    // gives -0.5 · 0.01 · 20/ln 10 = -0.04342945 dB and -0.5 · 0.01 · 180/π = -0.28647890 degrees.
    return "[" + shell::rightAligned(e.name, 5) + "] " + parameter + ": S = " + shell::fixedText(x.s.re, 12, 8) +
           shell::fixedText(x.s.im, 12, 8) + "j " + shell::fixedText(x.dbPerPercent, 11, 8) + " dB/% " +
           shell::fixedText(x.degreesPerPercent, 11, 8) + std::string(_(" gr/%"));
}

void listSensitivities(graph::Workspace& ws) {
    askComplexFrequency(ws, platform::fill(_("Sensibilidades do nó %1 (S = x/V dV/dx, por 1% de x):"),
                                           {shell::intToText(ws.settings.outputNode)}));
    auto list = analysis::sensitivities(ws.circuit, ws.ota, ws.storage, ws.frequency, ws.settings.outputNode);
    // Must precede the dereferences below: an empty result holds no list.
    if (!list) {
        shell::highlightLine(_("[*] Sistema singular ou tensäo nula no nó de saída"));
        return;
    }
    analysis::sortByMagnitude(*list);
    int counter = 0;
    shell::Paging paging{circuit::beyondClassicCapacity(ws.circuit)};  // a deck's thousands of lines
    for (const analysis::Sensitivity& x : *list) {
        shell::highlightLine(sensitivityLine(ws.circuit, x));
        shell::pagingPrompt(++counter, paging);
    }
}

}  // namespace menu
