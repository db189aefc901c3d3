/*
 * Walks the element table one element at a time for two commands that share the same loop: print
 * the element, take a key, act on it, then let a common step move the position or end the
 * browsing. One command writes new values straight into the circuit and clears the stored
 * responses when it is done. The other leaves the circuit alone and fills the workspace's sweep
 * selection. Positions count from 1 to the element count, as do the terminals and parameters of an
 * element.
 */
#include "menu/parameter_edit.hpp"

#include "platform/console.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "platform/messages.hpp"

namespace menu {
namespace {

// Shows element e as "R1: [1] (a) [2] (b) [R]:1E+3 " and returns the key read after it.
int showElementLine(const circuit::ElementRecord& e) {
    const circuit::CatalogueEntry& kind = circuit::entryOf(e.kind);
    shell::plainWrite(e.name + ": ");
    for (int j = 1; j <= kind.terminalCount; ++j)
        shell::highlightWrite("[" + shell::intText(e.node[j]) + "] (" + kind.terminalName[j] + ") ");
    for (int j = 1; j <= kind.parameterCount; ++j)
        shell::highlightWrite(std::string("[") + kind.parameterName[j] + "]:" + shell::numberText(e.value[j]) + " ");
    int key = shell::readCommandKey();
    // An extended key is taken whole, so that its scan code never acts as a letter (F7
    // sends 65, an "A").
    if (key == 0) platform::readKey();
    shell::lineEnd();
    return key;
}

// The browser's moves shared by M and P; false when the browser ends.
bool moveBrowser(int key, int& position, int elementCount) {
    // Enter stops after the last element while A wraps round: with 5 elements, Enter at 5 ends the
    // browser and A at 1 goes to 5.
    switch (key) {
    case platform::keyEnter:
        if (position >= elementCount) return false;
        ++position;
        return true;
    case 'A':
        position = position > 1 ? position - 1 : elementCount;
        return true;
    case platform::keyEsc:
        return false;
    default:
        return true;  // the same element again
    }
}

}  // namespace

void editParameters(graph::Workspace& ws) {
    shell::highlightLine(_("Parâmetros do circuito: [E]ditar [A]nterior [Cr] [Esc]"));
    circuit::Circuit& c = ws.circuit;
    bool changed = false;
    int position = 1;
    // An empty circuit skips the loop, so elements[1] is not touched when there is none.
    for (bool browsing = c.elementCount > 0; browsing;) {
        circuit::ElementRecord& e = c.elements[position];
        int key = showElementLine(e);
        if (key == 'E') {
            const circuit::CatalogueEntry& kind = circuit::entryOf(e.kind);
            for (int j = 1; j <= kind.parameterCount; ++j) {
                shell::plainWrite(std::string(" ") + kind.parameterName[j]);
                shell::readReal(e.value[j]);
                // Set for every value asked, even if the same number is typed again.
                changed = true;
            }
            // Going on as Enter moves to the next element, and ends the browser after the last one
            // is edited.
            key = platform::keyEnter;
        }
        browsing = moveBrowser(key, position, c.elementCount);
    }
    // A retyped value makes every stored solution stale; the next graph solves again.
    if (changed) response::clearComputed(ws.store, ws.settings.segmentCount);
}

void selectSweepParameter(graph::Workspace& ws) {
    shell::highlightLine(_("Parâmetros do circuito: [V]arrer [A]nterior [Cr] [Esc]"));
    circuit::Circuit& c = ws.circuit;
    circuit::SweepSelection& sweep = ws.sweep;
    // Switched off before browsing, so leaving with Esc or refusing every parameter ends with no
    // sweep.
    sweep.sweepActive = false;
    int position = 1;
    for (bool browsing = c.elementCount > 0; browsing && !sweep.sweepActive;) {
        circuit::ElementRecord& e = c.elements[position];
        int key = showElementLine(e);
        if (key == 'V') {
            const circuit::CatalogueEntry& kind = circuit::entryOf(e.kind);
            for (int j = 1; j <= kind.parameterCount && !sweep.sweepActive; ++j) {
                shell::highlightWrite(platform::fill(_("Varrer [%1] (%2)"), {kind.parameterName[j], shell::numberText(e.value[j])}));
                // The answer goes directly into sweepActive, which is also the stop condition of
                // both loops: a yes ends them, a no passes to the next parameter.
                shell::askYesNo(sweep.sweepActive);
                if (!sweep.sweepActive) continue;
                sweep.sweepElement = position;
                sweep.sweepParameter = j;
                shell::plainWrite(_("Variaçäo percentual a cada incremento"));
                shell::readReal(sweep.sweepStepPercent);
                shell::highlightLine(platform::fill(_("Use as teclas [M]aior e me[N]or para variar %1"), {kind.parameterName[j]}));
            }
            key = platform::keyEnter;
        }
        // After a yes this still advances position, which does no harm: sweepElement already holds
        // the chosen one.
        browsing = moveBrowser(key, position, c.elementCount);
    }
}

}  // namespace menu
