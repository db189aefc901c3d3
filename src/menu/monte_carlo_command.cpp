#include "menu/monte_carlo_command.hpp"

#include "analysis/monte_carlo.hpp"
#include "graph/envelope.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/progress.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/services.hpp"
#include "shell/work_progress.hpp"

namespace menu {

void runMonteCarlo(graph::Workspace& ws) {
    graph::Envelope& e = ws.plot.envelope;
    const graph::Envelope before = e;  // what a stopped run leaves
    std::optional<analysis::Tolerances> t;
    for (;;) {
        shell::highlightWrite("Tolerâncias % (ex.: R=1,C=5,R12=0.1; vazio apaga): "_cp);
        shell::editLine(e.tolerances, platform::cursorColumn(), platform::cursorRow(), 1);
        shell::lineEnd();
        if (e.tolerances.empty()) {
            if (e.present) shell::highlightLine("[*] Envelope eliminado");
            e.present = false;
            return;
        }
        std::string problem;
        if ((t = analysis::parseTolerances(e.tolerances, ws.circuit, problem))) break;
        shell::highlightLine("[*] " + problem);
    }
    shell::plainWrite("Distribuiçäo normal (3 sigma = tolerância)"_cp);
    shell::askYesNo(e.gaussian);
    shell::plainWrite(std::string("Número de rodadas (1-"_cp) + shell::intToText(analysis::maxMonteCarloRuns) + ")");
    shell::readInteger(e.runs, {.low = 1, .high = analysis::maxMonteCarloRuns});
    shell::plainWrite("Semente");
    shell::readInteger(e.seed);
    t->gaussian = e.gaussian;
    t->runs = e.runs;
    t->seed = static_cast<std::uint64_t>(static_cast<std::int64_t>(e.seed));
    try {
        shell::ProgressOnScreen progress(e.runs, "rodadas", true);
        graph::computeEnvelope(ws, *t);
    } catch (const platform::WorkStopped&) {
        e = before;
        shell::highlightLine("[*] Cálculo interrompido: nada mudou"_cp);
        return;
    }
    shell::highlightLine("[*] Envelope de " + shell::intToText(e.runs) + std::string(" rodadas no nó "_cp) +
                         shell::intToText(ws.settings.outputNode) + std::string(": veja o [G]ráfico"_cp));
}

}  // namespace menu
