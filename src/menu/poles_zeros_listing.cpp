/*
 * Finds the poles and zeros for the plotted output variable, prints them as numbered, paged lines
 * and offers the s-plane map. One result serves the pole section, the zero section and the map. An
 * interrupted or failed calculation shows its message and returns false before anything is listed.
 * Roots stay in rad/s throughout and are divided by the unit only as their text is made.
 */
#include "menu/poles_zeros_listing.hpp"

#include <cmath>

#include "graph/pole_zero_map.hpp"
#include "platform/cp437.hpp"
#include "platform/progress.hpp"
#include "shell/line_editor.hpp"
#include "shell/highlight.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "shell/work_progress.hpp"
#include "platform/messages.hpp"

namespace menu {

std::string rootLine(int index, const analysis::Root& r, Real unit) {
    std::string line = "[" + shell::intText(index, 2) + "] " + shell::scientificText(r.s.re / unit, 15);
    // A real root gets 18 blanks, the width of the 3 characters of " ±j" plus the 15 of the
    // number, so the f0 column stays aligned.
    line += r.s.im != 0 ? std::string(" ±j"_cp) + shell::scientificText(std::fabs(r.s.im) / unit, 15) : std::string(18, ' ');
    line += " f0:" + shell::scientificText(analysis::naturalFrequency(r.s) / unit, 15);
    const Real q = analysis::qualityFactor(r.s);
    // An infinite Q prints as "inf" and an undefined one as "-", both 8 wide like the number.
    line += " Q:" + (std::isfinite(q) ? shell::fixedText(q, 8, 4) : shell::rightAligned(std::isinf(q) ? "inf" : "-", 8));
    if (r.multiplicity > 1) line += " x" + shell::intToText(r.multiplicity);
    // Strictly right of the axis: a root with a zero real part is not marked.
    if (r.s.re > 0) line += std::string(_(" [instável]"));
    return line;
}

std::vector<analysis::Root> listedRoots(const std::vector<analysis::Root>& roots) {
    std::vector<analysis::Root> out;
    // Relies on both members of a pair being present: -1+j2, -1-j2 and -3 give -1+j2 and -3, but a
    // lone root with Im < 0 would vanish.
    for (const analysis::Root& r : roots)
        if (r.s.im >= 0) out.push_back(r);
    return out;
}

bool listPolesAndZeros(graph::Workspace& ws) {
    const bool hertz = ws.settings.frequencyInHertz;
    const Real unit = hertz ? numeric::twoPi : 1;
    const std::string unitName = " (" + std::string(graph::unitName(hertz)) + "):";
    analysis::PoleZeroResult r;
    try {
        // Lives only inside the try block, so the progress display is gone before a message or the
        // listing is written.
        shell::ProgressOnScreen progress(0, {}, false);
        r = analysis::polesAndZerosOnce(ws.poleZeros, ws.circuit, ws.ota, ws.plot.outputVariable);
    } catch (const platform::WorkStopped&) {
        shell::highlightLine(_("[*] Cálculo interrompido: nada mudou"));
        return false;
    }
    if (std::string problem = analysis::poleZeroProblem(r); !problem.empty()) {
        shell::highlightLine("[*] " + problem);
        return false;
    }
    // Runs on through both sections, so the pages count titles and roots together, while the index
    // in brackets restarts at 1 in each section.
    int counter = 0;
    shell::Paging paging{circuit::beyondClassicCapacity(ws.circuit)};  // a deck's thousands of lines
    auto section = [&](const std::string& title, const std::vector<analysis::Root>& roots) {
        shell::highlightLine("[" + title + "]" + unitName);
        shell::pagingPrompt(++counter, paging);
        int index = 0;
        for (const analysis::Root& root : listedRoots(roots)) {
            shell::highlightLine(rootLine(++index, root, unit));
            shell::pagingPrompt(++counter, paging);
        }
        if (index == 0) {
            shell::plainLine(_("  nenhum"));
            shell::pagingPrompt(++counter, paging);
        }
    };
    section(std::string(_("Pólos do circuito")), r.poles);
    // Tested before zerosDefined, so a count that disagrees gives this message instead of a
    // doubtful list.
    if (r.zerosMissed) shell::highlightLine(_("[*] Zeros: a contagem no circuito näo confere com os encontrados"));
    else if (r.zerosDefined) section(platform::fill(_("Zeros do nó %1"), {shell::intToText(ws.settings.outputNode)}), r.zeros);
    else shell::highlightLine(_("[*] A tensäo no nó de saída é nula: sem zeros"));
    shell::plainWrite(_("Mapa do plano s"));
    bool map = false;
    shell::askYesNo(map);
    if (map) graph::showPoleZeroMap(ws.layout, r, hertz);
    return map;
}

}  // namespace menu
