#include "menu/noise_listing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/noise_curve.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"

namespace menu {

namespace {

// The input's unit: volts of a voltage source, amperes of a current source.
const char* inputUnit(const circuit::Circuit& c, int input) {
    return input && c.elements[input].kind == circuit::Kind::I ? "A" : "V";
}

}  // namespace

std::string noiseShareLine(const circuit::Circuit& c, int element, Real share, Real total) {
    const Real percent = platform::withFpTraps([&] { return total > 0 ? 100 * share / total : 0; });
    return "[" + shell::rightAligned(c.elements[element].name, 5) + "] " + shell::scientificText(share, 16) +
           std::string(" V²/Hz "_cp) + shell::fixedText(percent, 7, 2) + " %";
}

void listNoise(graph::Workspace& ws) {
    const circuit::Circuit& c = ws.circuit;
    // The temperature, the deck's (or 27 °C) until one is typed; asked again below 0 K.
    for (Real celsius = graph::noiseCelsius(ws);;) {
        shell::plainWrite("Temperatura (°C)"_cp);
        shell::readReal(celsius);
        if (celsius > -analysis::zeroCelsius) {
            if (celsius != graph::noiseCelsius(ws)) ws.settings.noiseTemperatureGiven = true;
            ws.settings.noiseCelsius = celsius;
            break;
        }
        shell::highlightLine("[*] Abaixo do zero absoluto");
    }
    const analysis::NoiseSetup setup = graph::noiseSetup(ws);
    const std::string unit = inputUnit(c, setup.input);
    const std::string source = setup.input ? c.elements[setup.input].name : std::string("nenhuma");
    shell::highlightLine(std::string("Ruído no nó "_cp) + "[" + shell::intToText(setup.output) + "], fonte [" + source +
                         "], " + shell::fixedText(graph::noiseCelsius(ws), 0, 2) + std::string(" °C"_cp));
    const analysis::NoiseSweep sweep = graph::sweepNoise(ws, setup);
    const analysis::NoiseIntegral integral =
        sweep.singularPoints ? analysis::NoiseIntegral{}
                             : analysis::integratedNoise(c, ws.ota, ws.storage, setup, sweep.hertz, ws.settings.linearScale);
    if (sweep.singularPoints || integral.singularNodes) {
        shell::highlightLine("[*] Sistema singular em ponto da varredura"_cp);
    } else {
        auto rms = [&](Real p) { return platform::withFpTraps([&] { return std::sqrt(p); }); };
        shell::highlightLine("Integrado na varredura, de [" + shell::numberText(ws.settings.startFrequency) + "] a [" +
                             shell::numberText(ws.settings.endFrequency) + "] " +
                             std::string(graph::unitName(ws.settings.frequencyInHertz)) + ":");
        shell::highlightLine(std::string(" na saída:   ["_cp) + shell::scientificText(rms(integral.output), 16) + "] V rms");
        shell::highlightLine(" na entrada: [" + shell::scientificText(rms(integral.input), 16) + "] " + unit + " rms");
    }
    // The frequency of the shares, in the sweep's unit; the last one asked is the default.
    const bool hertz = ws.settings.frequencyInHertz;
    Real f = platform::withFpTraps([&] { return hertz ? ws.settings.noiseFrequency / numeric::twoPi : ws.settings.noiseFrequency; });
    shell::plainWrite(std::string("Freqüência em "_cp) + std::string(graph::unitName(hertz)));
    shell::readReal(f);
    const Real omega = platform::withFpTraps([&] { return hertz ? f * numeric::twoPi : f; });
    ws.settings.noiseFrequency = omega;
    analysis::NoisePoint p;
    if (!analysis::noiseAt(c, ws.ota, ws.storage, setup, {0, omega}, p)) {
        shell::highlightLine("[*] Sistema singular");
        return;
    }
    shell::highlightLine(std::string(" densidade na saída:   ["_cp) + shell::scientificText(p.output, 16) + std::string("] V/√Hz"_cp));
    shell::highlightLine(" densidade na entrada: [" + shell::scientificText(p.input, 16) + "] " + unit + std::string("/√Hz"_cp));
    std::vector<int> order;
    for (int k = 1; k <= c.elementCount; ++k)
        if (p.byElement[k] > 0) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return p.byElement[a] > p.byElement[b]; });
    shell::highlightLine("Maiores contribuiçöes na saída:"_cp);
    const Real total = platform::withFpTraps([&] { return p.output * p.output; });
    int counter = 0;
    for (int k : order) {
        shell::highlightLine(noiseShareLine(c, k, p.byElement[k], total));
        shell::pagingPrompt(++counter);
    }
    if (order.empty()) shell::plainLine(" nenhuma: o circuito näo tem fonte de ruído"_cp);
}

}  // namespace menu
