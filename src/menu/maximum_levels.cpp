/*
 * Lists the highest signal magnitude over the stored sweep, with its frequency, for nodes and for
 * the differential inputs of OTAs. Both listings hand scanPeak a function that yields the complex
 * value at a point, and print the resulting Peak through levelText. Nothing is solved here, so
 * only points already computed count, and a maximum between two of them goes unseen.
 */
#include "menu/maximum_levels.hpp"

#include <cmath>

#include "graph/scales.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "platform/messages.hpp"

namespace menu {
namespace {

// Both fields come back 0 when no point is computed or the quantity is zero at every computed one.
struct Peak {
    Real level = 0;
    Real frequency = 0;
};

// The largest magnitude of quantity(i) over the computed points, with the frequency of
// the first point that reaches it (strictly greater wins, so ties keep the lowest).
template <class Quantity>
Peak scanPeak(const graph::Workspace& ws, Quantity quantity) {
    return platform::withFpTraps([&] {
        Real largest = 0, frequency = 0;
        for (int i = 0; i <= ws.settings.segmentCount; ++i) {
            if (!ws.store.pointComputed[i]) continue;
            numeric::Complex v = quantity(i);
            // Squared magnitudes are compared and the root is taken once at the end: 3 + j4 gives
            // 25 here and a level of 5.
            Real m = v.re * v.re + v.im * v.im;
            if (m > largest) {
                largest = m;
                frequency = graph::pointFrequency(ws.plot, ws.settings, i);
            }
        }
        return Peak{std::sqrt(largest), frequency};
    });
}

// The flag only picks the unit's name; the frequency is printed as it comes, unconverted.
std::string levelText(const Peak& p, bool hertz) {
    return platform::fill(_("Máximo=[%1] em %2 %3"), {shell::fixedText(p.level, 10, 5), shell::fixedText(p.frequency, 10, 5),
                                                       graph::unitName(hertz)});
}

// Value of node index n at point i; a node without a variable has voltage 0.
numeric::Complex nodeValue(const graph::Workspace& ws, int n, int i) {
    int variable = circuit::variableOfNode(ws.circuit, n);
    return variable != circuit::noVariable ? ws.store.value(i, variable) : numeric::Complex{};
}

}  // namespace

void nodeLevels(graph::Workspace& ws) {
    shell::plainLine(_("Máximos níveis de sinal nos nós:"));
    const circuit::Circuit& c = ws.circuit;
    shell::Paging paging{circuit::beyondClassicCapacity(c)};  // a deck's thousands of nodes
    for (int k = 1; k <= c.extendedNodeCount; ++k) {
        // Such a node would read 0 at every point, so it gets no line.
        if (circuit::variableOfNode(c, k) == circuit::noVariable) continue;
        Peak p = scanPeak(ws, [&](int i) { return nodeValue(ws, k, i); });
        shell::highlightLine(shell::variableLabel(k, c.nodeCount) + "[" + shell::intText(k, 2) + "]: " +
                             levelText(p, ws.settings.frequencyInHertz));
        shell::pagingPrompt(k, paging);
    }
}

void otaInputLevels(graph::Workspace& ws) {
    shell::plainLine(_("Máximos níveis de sinal em entrada de OTAs:"));
    const circuit::Circuit& c = ws.circuit;
    shell::Paging paging{circuit::beyondClassicCapacity(c)};
    for (int k = 1; k <= c.elementCount; ++k) {
        const circuit::ElementRecord& e = c.elements[k];
        if (e.kind != circuit::Kind::G) continue;
        int a = e.node[3], b = e.node[4];
        // The complex difference is taken before the magnitude, so phase counts: inputs of 1 and
        // -1 give a level of 2 although their magnitudes are equal. An input without a variable
        // counts as 0, which leaves the magnitude of the other one.
        Peak p = scanPeak(ws, [&](int i) {
            numeric::Complex va = nodeValue(ws, a, i), vb = nodeValue(ws, b, i);
            return numeric::Complex{va.re - vb.re, va.im - vb.im};
        });
        shell::highlightLine(platform::fill(_("[%1]; Nós [%2,%3]: %4"), {shell::rightAligned(e.name, 5), shell::intText(a, 2),
                                                                      shell::intText(b, 2), levelText(p, ws.settings.frequencyInHertz)}));
        shell::pagingPrompt(k, paging);
    }
}

}  // namespace menu
