/*
 * Computes the response at one complex frequency and turns the solution into lines of text.
 * solveAt tries the DC limit first and otherwise builds, solves and refines the full system, and
 * each successful route ends with the values in the same storage. listedValues picks the node
 * values out of that storage, so it must follow a solveAt that returned true, and valueLine
 * formats one of them.
 */
#include "response/solve_at.hpp"

#include <string>
#include <vector>

#include "numeric/engine.hpp"
#include "numeric/refinement.hpp"
#include "numeric/solver.hpp"
#include "platform/program_end.hpp"
#include "response/dc_point.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"

namespace response {

bool solveAt(const circuit::Circuit& c, const circuit::OtaParameters& ota, numeric::SystemStorage& storage,
             numeric::ComplexFrequency s, bool byEngine) {
    return platform::withFpTraps([&] {
        if (s.sigma == 0 && s.omega == 0 && limitAtZero(c)) {  // a deck's DC limit, into the solution column
            std::vector<numeric::Complex> values(c.variableCount);
            std::string reason;
            if (!solveDcPoint(c, ota, values.data(), nullptr, reason)) return false;
            // The vector counts from 0 and the storage from 1, so variable 1 comes from values[0].
            // This route returns before buildSystem, so nothing but the solution column, lastRow +
            // 1, is written.
            for (int k = 1; k <= c.variableCount; ++k) numeric::setEntry(storage, k, storage.lastRow + 1, values[k - 1]);
            return true;
        }
        numeric::buildSystem(c, ota, s, storage);
        if (byEngine) {
            if (!numeric::solveBuilt(storage)) return false;
            // The refinement gets a solving function that matches the branch: solveBuiltAgain
            // here, solveSystem for the classic elimination below.
            numeric::refineSolution(c, ota, s, nullptr, storage, numeric::solveBuiltAgain);
            return true;
        }
        if (!numeric::solveSystem(storage)) return false;
        numeric::refineSolution(c, ota, s, nullptr, storage, [](numeric::SystemStorage& st) { return numeric::solveSystem(st); });
        return true;
    });
}

std::vector<ListedValue> listedValues(const circuit::Circuit& c, const numeric::SystemStorage& storage) {
    std::vector<ListedValue> out;
    // A node without a variable is skipped, so the list can be shorter than extendedNodeCount;
    // each entry keeps its own index for that reason.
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

}  // namespace response
