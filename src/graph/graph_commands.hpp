#pragma once
// The one-key commands between two passes of the graph screen: zoom and pan of both
// axes (moving the stored solutions with the frequency axis), output node, resolution,
// grid and phase display, sweep steps and the cursor.  The keys are one table (key,
// action, help line) that the commands and the menu's C screen both read: a new key is a
// row there.
#include <span>
#include <string_view>

#include "graph/workspace.hpp"

namespace graph {

struct GraphKey {
    int key;        // upper-cased character, or the scan code of an extended key
    bool extended;  // key is a scan code, which arrives after a 0
    void (*action)(Workspace&);
    // CP437 highlight lines of the C screen, one or more separated by '\n'; empty when an
    // earlier row's line names this key too, or the key is not on the screen.
    std::string_view help;
    bool beyondClassic = false;  // a key of our own: the classic C screen leaves it out, the manual has it
};
// In the order of the C screen.
std::span<const GraphKey> graphKeys();

// key: upper-cased; 0 announces an extended key, whose scan code is read here.  Esc is
// the graph screen's own; here it, like every key without a command, changes nothing.
void applyGraphCommand(Workspace& ws, int key);
void applyExtendedCommand(Workspace& ws, int scanCode);

// The graph screen: a pass, then one graph command, until Esc; returns with the console
// back in cleared 80-column text mode.
void showGraph(Workspace& ws);

}  // namespace graph
