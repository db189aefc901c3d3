/*
 * Lists the noise at the output node in two parts: the total integrated over the sweep, then the
 * density at one frequency with the elements that contribute to it. The temperature is asked first
 * because the setup used by both parts is taken from the workspace after it. A singular system in
 * the sweep only replaces the totals with a message, and the second part still runs; at the single
 * frequency it ends the command.
 */
#include "menu/noise_listing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/noise_curve.hpp"
#include "platform/cp437.hpp"
#include "platform/messages.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "platform/messages.hpp"

namespace menu {

namespace {

// The input's unit: volts of a voltage source, amperes of a current source.
const char* inputUnit(const circuit::Circuit& c, int input) {
    // Index 0 stands for no input source, and volts are then used.
    return input && c.elements[input].kind == circuit::Kind::I ? "A" : "V";
}

}  // namespace

// Share and total must both be in V²/Hz. A share of 1E-17 in a total of 4E-17 shows 25.00 %, and a
// total of zero shows 0 instead of dividing by it.
std::string noiseShareLine(const circuit::Circuit& c, int element, Real share, Real total) {
    const Real percent = platform::withFpTraps([&] { return total > 0 ? 100 * share / total : 0; });
    return "[" + shell::rightAligned(c.elements[element].name, 5) + "] " + shell::scientificText(share, 16) +
           std::string(" V²/Hz "_cp) + shell::fixedText(percent, 7, 2) + " %";
}

void listNoise(graph::Workspace& ws) {
    const circuit::Circuit& c = ws.circuit;
    // The temperature, the deck's (or 27 °C) until one is typed; asked again below 0 K.
    for (Real celsius = graph::noiseCelsius(ws);;) {
        shell::plainWrite(_("Temperatura (°C)"));
        shell::readReal(celsius);
        // Absolute zero itself is refused too, as the comparison is strict.
        if (celsius > -analysis::zeroCelsius) {
            // Accepting the offered temperature leaves the flag as it was; only a different one
            // counts as given. The comparison has to come before the new value is stored.
            if (celsius != graph::noiseCelsius(ws)) ws.settings.noiseTemperatureGiven = true;
            ws.settings.noiseCelsius = celsius;
            break;
        }
        shell::highlightLine(_("[*] Abaixo do zero absoluto"));
    }
    const analysis::NoiseSetup setup = graph::noiseSetup(ws);
    const std::string unit = inputUnit(c, setup.input);
    const std::string source = setup.input ? c.elements[setup.input].name : std::string(_("nenhuma"));
    shell::highlightLine(platform::fill(_("Ruído no nó [%1], fonte [%2], %3 °C"),
                                        {shell::intToText(setup.output), source, shell::fixedText(graph::noiseCelsius(ws), 0, 2)}));
    const analysis::NoiseSweep sweep = graph::sweepNoise(ws, setup);
    // After a singular point the integral is skipped and an empty one stands in, which the test
    // below never prints.
    const analysis::NoiseIntegral integral =
        sweep.singularPoints ? analysis::NoiseIntegral{}
                             : analysis::integratedNoise(c, ws.ota, ws.storage, setup, sweep.hertz, ws.settings.linearScale);
    if (sweep.singularPoints || integral.singularNodes) {
        shell::highlightLine(_("[*] Sistema singular em ponto da varredura"));
    } else {
        // The integral holds mean squares, so the root gives the rms value.
        auto rms = [&](Real p) { return platform::withFpTraps([&] { return std::sqrt(p); }); };
        shell::highlightLine(platform::fill(_("Integrado na varredura, de [%1] a [%2] %3:"),
                                            {shell::numberText(ws.settings.startFrequency), shell::numberText(ws.settings.endFrequency),
                                             graph::unitName(ws.settings.frequencyInHertz)}));
        shell::highlightLine(platform::fill(_(" na saída:   [%1] V rms"), {shell::scientificText(rms(integral.output), 16)}));
        shell::highlightLine(platform::fill(_(" na entrada: [%1] %2 rms"), {shell::scientificText(rms(integral.input), 16), unit}));
        if (integral.unsettledSteps)
            shell::highlightLine(platform::fill(_("[*] %1 passos da integral abaixo da precisäo pedida (1e-13)"),
                                                {shell::intToText(integral.unsettledSteps)}));
    }
    // The frequency of the shares, in the sweep's unit; the last one asked is the default.
    const bool hertz = ws.settings.frequencyInHertz;
    // The setting is kept in rad/s whatever the display unit, so it survives a change of unit:
    // 1000 Hz is stored as about 6283.19 and shown again as 1000.
    Real f = platform::withFpTraps([&] { return hertz ? ws.settings.noiseFrequency / numeric::twoPi : ws.settings.noiseFrequency; });
    shell::plainWrite(platform::fill(_("Freqüência em %1"), {graph::unitName(hertz)}));
    shell::readReal(f);
    const Real omega = platform::withFpTraps([&] { return hertz ? f * numeric::twoPi : f; });
    ws.settings.noiseFrequency = omega;
    analysis::NoisePoint p;
    // The noise is evaluated on the imaginary axis, at s = jω.
    if (!analysis::noiseAt(c, ws.ota, ws.storage, setup, {0, omega}, p)) {
        shell::highlightLine(_("[*] Sistema singular"));
        return;
    }
    shell::highlightLine(platform::fill(_(" densidade na saída:   [%1] V/√Hz"), {shell::scientificText(p.output, 16)}));
    shell::highlightLine(platform::fill(_(" densidade na entrada: [%1] %2/√Hz"), {shell::scientificText(p.input, 16), unit}));
    std::vector<int> order;
    // Elements count from 1, and those with no noise are left out of the list.
    for (int k = 1; k <= c.elementCount; ++k)
        if (p.byElement[k] > 0) order.push_back(k);
    // Largest first; the stable sort keeps equal shares in element order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return p.byElement[a] > p.byElement[b]; });
    shell::highlightLine(_("Maiores contribuiçöes na saída:"));
    // The density is in V/√Hz and the shares in V²/Hz, so it is squared to compare them: 3E-9
    // becomes 9E-18.
    const Real total = platform::withFpTraps([&] { return p.output * p.output; });
    int counter = 0;
    shell::Paging paging{circuit::beyondClassicCapacity(ws.circuit)};  // a deck's thousands of lines
    for (int k : order) {
        shell::highlightLine(noiseShareLine(c, k, p.byElement[k], total));
        shell::pagingPrompt(++counter, paging);
    }
    if (order.empty()) shell::plainLine(_(" nenhuma: o circuito näo tem fonte de ruído"));
}

}  // namespace menu
