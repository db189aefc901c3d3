/*
 * Solves the circuit at a single complex frequency and lists the value found for each index that
 * has a variable. The question fills ws.frequency in rad/s, the solve builds and solves the system
 * in ws.storage, and the listing reads the solution back from that storage. It must therefore
 * follow a successful solve, before anything rebuilds the system there.
 */
#include "menu/frequency_analysis.hpp"

#include "numeric/solver.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"

namespace menu {

bool solveAt(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
             numeric::ComplexFrequency s) {
    return platform::withFpTraps([&] {
        // The build comes first because the solver works on what it leaves in storage; both run
        // inside the traps, and the solver's verdict passes out through withFpTraps.
        numeric::buildSystem(c, ota, s, storage);
        return numeric::solveSystem(storage);
    });
}

std::vector<ListedValue> listedValues(const circuit::Circuit& c, const numeric::SystemStorage& storage) {
    std::vector<ListedValue> out;
    for (int k = 1; k <= c.extendedNodeCount; ++k)
        if (int variable = circuit::variableOfNode(c, k); variable != circuit::noVariable)
            out.push_back({k, numeric::solutionValue(storage, variable)});
    return out;
}

std::string valueLine(const ListedValue& v, int nodeCount, bool markers, std::string_view name) {
    std::string open = markers ? "[" : "", close = markers ? "]" : "";
    std::string named = name.empty() ? "" : " " + std::string(name);
    return shell::variableLabel(v.index, nodeCount) + open + shell::intText(v.index, 2) + close + named + ": " +
           shell::fixedText(v.value.re, 15, 11) + shell::fixedText(v.value.im, 15, 11) + "j";
}

void askComplexFrequency(graph::Workspace& ws, std::string_view heading) {
    bool hertz = ws.settings.frequencyInHertz;
    shell::plainWrite("Freqüência complexa em "_cp);
    shell::plainWrite(graph::unitName(hertz));
    shell::plainLine(":");
    // The defaults are the complex frequency used last, in the unit typed.
    Real re = ws.frequency.sigma, im = ws.frequency.omega;
    // ws.frequency is in rad/s, so the default is divided by 2π here and the answer multiplied
    // back below: a stored omega of 2π is offered as 1, and a typed 1 is stored as 2π again.
    if (hertz) platform::withFpTraps([&] { re /= numeric::twoPi, im /= numeric::twoPi; });
    shell::plainWrite("Real");
    shell::readReal(re);
    shell::plainWrite("Imag");
    shell::readReal(im);
    shell::plainLine(heading);
    if (hertz) platform::withFpTraps([&] { re *= numeric::twoPi, im *= numeric::twoPi; });
    ws.frequency = {re, im};
}

void analyseAtFrequency(graph::Workspace& ws) {
    askComplexFrequency(ws, "Tensöes nodais:"_cp);

    // A singular system has no solution to list. The frequency typed is already stored, so the
    // next question still offers it.
    if (!solveAt(ws.circuit, ws.ota, ws.storage, ws.frequency)) {
        shell::highlightLine("[*] Sistema singular");
        return;
    }
    for (const ListedValue& v : listedValues(ws.circuit, ws.storage)) {
        const auto& names = ws.circuit.nodeNames;
        // Names are looked up by the index itself, so a list that isn't empty must reach every
        // listed index.
        shell::highlightLine(valueLine(v, ws.circuit.nodeCount, true, names.empty() ? "" : names[v.index]));
        shell::pagingPrompt(v.index);
    }
}

}  // namespace menu
