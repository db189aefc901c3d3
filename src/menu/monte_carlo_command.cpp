/*
 * Reads the tolerances, distribution, run count and seed, then computes the envelope of the output
 * node over that many runs. The answers are edited in place in the plot's envelope, so they serve
 * again the next time, and a copy taken at the start undoes them if the run is stopped.
 */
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
#include "platform/messages.hpp"

namespace menu {

void runMonteCarlo(graph::Workspace& ws) {
    graph::Envelope& e = ws.plot.envelope;
    const graph::Envelope before = e;  // what a stopped run leaves
    std::optional<analysis::Tolerances> t;
    for (;;) {
        shell::highlightWrite(_("Tolerâncias % (ex.: R=1,C=5,R12=0.1; vazio apaga): "));
        shell::editLine(e.tolerances, platform::cursorColumn(), platform::cursorRow(), 1);
        shell::lineEnd();
        // An empty answer only hides the envelope; the run count, seed and distribution stay for
        // the next time.
        if (e.tolerances.empty()) {
            if (e.present) shell::highlightLine(_("[*] Envelope eliminado"));
            e.present = false;
            return;
        }
        std::string problem;
        // The loop is left only with a parsed value, so t can be dereferenced below.
        if ((t = analysis::parseTolerances(e.tolerances, ws.circuit, problem))) break;
        shell::highlightLine("[*] " + problem);
    }
    shell::plainWrite(_("Distribuiçäo normal (3 sigma = tolerância)"));
    shell::askYesNo(e.gaussian);
    shell::plainWrite(platform::fill(_("Número de rodadas (1-%1)"), {shell::intToText(analysis::maxMonteCarloRuns)}));
    shell::readInteger(e.runs, {.low = 1, .high = analysis::maxMonteCarloRuns});
    shell::plainWrite(_("Semente"));
    shell::readInteger(e.seed);
    t->gaussian = e.gaussian;
    t->runs = e.runs;
    // Widening with the sign first gives a negative seed one defined value: -1 becomes 2^64 - 1.
    t->seed = static_cast<std::uint64_t>(static_cast<std::int64_t>(e.seed));
    try {
        shell::ProgressOnScreen progress(e.runs, _("rodadas"), true);
        graph::computeEnvelope(ws, *t);
    } catch (const platform::WorkStopped&) {
        // This also brings back the tolerance text and the other answers typed in this run.
        e = before;
        shell::highlightLine(_("[*] Cálculo interrompido: nada mudou"));
        return;
    }
    shell::highlightLine(platform::fill(_("[*] Envelope de %1 rodadas no nó %2: veja o [G]ráfico"),
                                        {shell::intToText(e.runs), shell::intToText(ws.settings.outputNode)}));
}

}  // namespace menu
