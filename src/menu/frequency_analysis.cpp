/*
 * Asks for a complex frequency, solves the circuit there and lists the resulting values. The
 * question leaves its answer in the workspace, where the solve reads it and the next question
 * finds its defaults.
 */
#include "menu/frequency_analysis.hpp"

#include "numeric/solver.hpp"
#include "response/solve_at.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "platform/messages.hpp"

namespace menu {

void askComplexFrequency(graph::Workspace& ws, std::string_view heading) {
    bool hertz = ws.settings.frequencyInHertz;
    shell::plainWrite(_("Freqüência complexa em "));
    shell::plainWrite(graph::unitName(hertz));
    shell::plainLine(":");
    // The defaults are the complex frequency used last, in the unit typed.
    Real re = ws.frequency.sigma, im = ws.frequency.omega;
    // ws.frequency is kept in rad/s, so the defaults are divided by 2π here and the answers
    // multiplied by it below, under the same flag: 1000 typed in hertz is stored as about 6283.19.
    if (hertz) platform::withFpTraps([&] { re /= numeric::twoPi, im /= numeric::twoPi; });
    shell::plainWrite(_("Real"));
    shell::readReal(re);
    shell::plainWrite(_("Imag"));
    shell::readReal(im);
    shell::plainLine(heading);
    if (hertz) platform::withFpTraps([&] { re *= numeric::twoPi, im *= numeric::twoPi; });
    ws.frequency = {re, im};
}

void analyseAtFrequency(graph::Workspace& ws) {
    askComplexFrequency(ws, _("Tensöes nodais:"));

    // On failure no value is listed, but the frequency just typed is already stored and becomes
    // the next default.
    if (!response::solveAt(ws.circuit, ws.ota, ws.storage, ws.frequency)) {
        shell::highlightLine(_("[*] Sistema singular"));
        return;
    }
    shell::Paging paging{circuit::beyondClassicCapacity(ws.circuit)};  // a deck's thousands of nodes
    for (const response::ListedValue& v : response::listedValues(ws.circuit, ws.storage)) {
        const auto& names = ws.circuit.nodeNames;
        shell::highlightLine(response::valueLine(v, ws.circuit.nodeCount, true, names.empty() ? "" : names[v.index]));
        shell::pagingPrompt(v.index, paging);
    }
}

}  // namespace menu
