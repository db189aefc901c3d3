#include "menu/menu.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/node_names.hpp"
#include "graph/graph_commands.hpp"
#include "graph/plot_entry.hpp"
#include "graph/scales.hpp"
#include "response/curve_store.hpp"
#include "menu/frequency_analysis.hpp"
#include "menu/maximum_levels.hpp"
#include "menu/measurements.hpp"
#include "menu/ota_parameters.hpp"
#include "menu/monte_carlo_command.hpp"
#include "menu/noise_listing.hpp"
#include "menu/parameter_edit.hpp"
#include "menu/poles_zeros_listing.hpp"
#include "menu/sensitivity_listing.hpp"
#include "menu/table_file.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/runtime_report.hpp"
#include "shell/services.hpp"

namespace menu {

void askSegments(response::CurveStore& store, graph::AnalysisSettings& settings, int variableCount) {
    response::releaseCurveStore(store);
    const int maxSegments = response::maxSegmentsFor(platform::freeMemoryBytes(), variableCount);
    // Not even a store of 64 segments with its margin: no graph can be drawn, and the
    // other memory users would have nothing left, so the program ends plainly here.
    if (maxSegments < 64) shell::errorStop("Memoria insuficiente");
    if (settings.segmentCount > maxSegments) settings.segmentCount = maxSegments;

    shell::plainWrite("Maximo de segmentos no grafico (64-" + shell::intToText(maxSegments) + ")");
    shell::readInteger(settings.segmentCount);
    settings.segmentCount = response::segmentCountFor(settings.segmentCount, maxSegments);

    if (response::allocateCurveStore(store, settings.segmentCount, variableCount) != settings.segmentCount) {
        response::releaseCurveStore(store);
        shell::runtimeError(platform::codeHeapOverflow);
    }
    shell::highlightLine("Alocados [" + shell::intToText(settings.segmentCount) + "] segmentos. Restam [" +
                         std::to_string(platform::freeMemoryBytes()) + "] bytes livres.");
}

namespace {

void horizontalQuestions(graph::Workspace& ws) {
    graph::AnalysisSettings& s = ws.settings;
    askSegments(ws.store, s, ws.circuit.variableCount);  // every point not computed
    ws.plot.lastDrawnPoint = -1;
    shell::plainWrite("Freqüências em Hertz"_cp);
    shell::askYesNo(s.frequencyInHertz);
    shell::plainWrite("Escala linear");
    shell::askYesNo(s.linearScale);
    // The resolution is the step of the graph's point loop: below 1 it would never end.
    shell::plainWrite("Resoluçäo inicial (1-16)"_cp);
    shell::readInteger(s.resolution, {.low = 1, .high = 16});
    shell::plainWrite("Freqüência inicial"_cp);
    shell::readReal(s.startFrequency);
    shell::plainWrite("Freqüência final"_cp);
    shell::readReal(s.endFrequency);
}

// A deck's node by the name typed (CP437), when it names one node.
std::optional<int> nodeByName(std::string_view typed, const void* context) {
    const auto& c = *static_cast<const circuit::Circuit*>(context);
    std::vector<int> found = circuit::nodesNamed(c, cp437::toUtf8(typed), typed);
    if (found.size() != 1) return std::nullopt;
    return found[0];
}

// Which nodes the output-node question takes: the range, and the first of a deck's
// node names, as many as leave the reason line within the screen's width.
std::string outputNodeChoices(const circuit::Circuit& c) {
    // A constant of its own: clang 14 (the fuzz build) crashes evaluating this literal
    // inside the expression.
    constexpr std::string_view nodesFrom = "nós de 1 a "_cp;
    std::string text = std::string(nodesFrom) + shell::intToText(c.extendedNodeCount);
    if (c.nodeNames.empty()) {
        if (c.extendedNodeCount > c.nodeCount)
            text += " (acima de " + shell::intToText(c.nodeCount) + std::string(", correntes de controle)"_cp);
        return text;
    }
    text += ", ou um nome: ";
    constexpr std::size_t width = 80 - 24;  // after "* Nem número nem nome: "
    // The deck's own nodes before those inside subcircuits ("X1.a"); none a conversion adds.
    std::vector<std::string> names;
    for (int k = 1; k < static_cast<int>(c.nodeNames.size()) && k <= c.nodeCount; ++k)
        if (!c.nodeNames[k].empty() && c.nodeNames[k].front() != '<') names.push_back(c.nodeNames[k]);
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n.find('.') == n.npos; });
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text.size() + names[i].size() + 2 + 5 > width) return text + ", ...";
        text += (i ? ", " : "") + names[i];
    }
    return text;
}

void verticalQuestions(graph::Workspace& ws) {
    graph::AnalysisSettings& s = ws.settings;
    shell::plainWrite("Ganho máximo (dB)"_cp);
    shell::readReal(s.maxGainDb);
    shell::plainWrite("Ganho mínimo (dB)"_cp);
    shell::readReal(s.minGainDb);
    const circuit::Circuit& c = ws.circuit;
    // With no index whose voltage can be non-zero no answer would ever be accepted.
    bool anyVoltage = false;
    for (int k = 1; k <= c.extendedNodeCount; ++k) anyVoltage |= circuit::variableOfNode(c, k) != circuit::noVariable;
    if (!anyVoltage) shell::errorStop("O circuito näo tem nó com tensäo"_cp);
    const std::string choices = outputNodeChoices(c);
    shell::IntegerAnswer answer;
    if (!c.nodeNames.empty()) answer.byName = nodeByName;
    answer.context = &c;
    answer.expected = choices;
    for (;;) {
        shell::plainWrite("Nó de saída inicial"_cp);
        const int previous = s.outputNode;
        shell::readInteger(s.outputNode, answer);
        if (std::string_view problem = graph::outputNodeProblem(c, s.outputNode); !problem.empty()) {
            shell::highlightLine("[*] " + std::string(problem));
            shell::plainLine("    " + choices);
            s.outputNode = previous;  // the refused node is no new default
        } else {
            ws.plot.outputVariable = circuit::variableOfNode(c, s.outputNode);
            return;
        }
    }
}

// The commands beyond the classic ones, in a second column beside the first lines, so
// that the classic lines and the prompt below them stay where they always were.
constexpr int beyondColumn = 42;

void writeMenuLine(std::string_view classic, std::string_view beyond) {
    shell::highlightLine(classic);
    int row = platform::cursorRow() - 1;  // the line just written, even after a scroll
    platform::moveCursor(beyondColumn, row);
    shell::highlightWrite(beyond);
    platform::moveCursor(1, row + 1);
}

void saveReference(graph::Workspace& ws) {
    graph::ReferenceCurve& r = ws.reference;
    int last = std::min(ws.plot.lastDrawnPoint, ws.settings.segmentCount);
    // Every point up to the last drawn one, computed or not: the reference is drawn with
    // its own resolution, which passes over the others.  Copied as bytes, since an
    // uncomputed block holds no meaningful number.
    if (static_cast<int>(r.referenceCurve.size()) <= last) r.referenceCurve.resize(static_cast<std::size_t>(last) + 1);
    for (int i = 0; i <= last; ++i) {
        const numeric::Complex& value = response::blockValue(ws.store.curveStore[i], ws.plot.outputVariable);
        std::memcpy(&r.referenceCurve[i], &value, sizeof(numeric::Complex));
    }
    r.referenceLastPoint = last;
    r.referenceResolution = ws.settings.resolution;
    r.referencePixelsPerPoint = ws.plot.pixelsPerPoint;
    r.referenceNetlistName = ws.netlist.name;
    r.referenceOutputNode = ws.settings.outputNode;
    r.referenceNodeCount = ws.circuit.nodeCount;
    r.referencePresent = true;
    shell::highlightLine("[*] Referência salva"_cp);
}

void eraseReference(graph::Workspace& ws) {
    if (!ws.reference.referencePresent) return;
    ws.reference.referencePresent = false;
    shell::highlightLine("[*] Referência eliminada"_cp);
}

// The classic screen, line for line: the keys beyond the classic ones are listed in
// the manual, so that this screen needs no key of its own to page on.
void showGraphKeys() {
    shell::highlightLine("[Comandos diretos:]");
    for (const graph::GraphKey& k : graph::graphKeys()) {
        if (k.beyondClassic) continue;
        for (std::string_view rest = k.help; !rest.empty();) {
            std::size_t end = std::min(rest.find('\n'), rest.size());
            shell::highlightLine(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
    shell::highlightLine("[Obs:]");
    shell::plainLine("- Mudar a escala horizontal näo afeta as curvas de referência."_cp);
    shell::plainLine("- Para usar outros modos gráficos: chamar Kirvan <arquivo> <placa> <modo>."_cp);
    shell::plainLine("  \"Kirvan <arquivo> 1 4\" seleciona o modo 640x200 da CGA.");
}

bool confirmTerminate() {
    shell::plainWrite("Terminar");
    bool yes = true;
    shell::askYesNo(yes);
    return yes;
}

// A command that lists or asks and leaves the prompt waiting.
template <void (*command)(graph::Workspace&)>
Resume thenPrompt(graph::Workspace& ws) {
    command(ws);
    return Resume::prompt;
}

bool referenceShown(const graph::Workspace& ws) { return ws.reference.referencePresent; }

// In the order of the menu screen's lines, each column in its own order.
constexpr MenuCommand commands[] = {
    {'H', [](graph::Workspace&) { return Resume::horizontal; }, "]- mudar escala [H]orizontal", Listed::menuLine},
    {'V', [](graph::Workspace&) { return Resume::vertical; }, "- mudar escala [V]ertical", Listed::menuLine},
    {'A', thenPrompt<analyseAtFrequency>, "- [A]nálise em freqüência especificada"_cp, Listed::menuLine},
    {'M', thenPrompt<editParameters>, "- [M]udar parâmetros do circuito"_cp, Listed::menuLine},
    {'P', thenPrompt<selectSweepParameter>, "- Varrer [P]arâmetro do circuito"_cp, Listed::menuLine},
    {'O', thenPrompt<setOtaParameters>, "- mudar parâmetros de [O]tas"_cp, Listed::menuLine},
    {'N', thenPrompt<nodeLevels>, "- máximas tensöes [N]odais"_cp, Listed::menuLine},
    {'X', thenPrompt<otaInputLevels>, "- má[X]imas tensöes nas entradas dos otas"_cp, Listed::menuLine},
    {'G', [](graph::Workspace&) { return Resume::graph; }, "- [G]ráficos de resposta em freqüência"_cp, Listed::menuLine},
    {'S', thenPrompt<saveReference>, "- [S]alvar últimas curvas como referência"_cp, Listed::menuLine},
    {'E', thenPrompt<eraseReference>, "- [E]liminar referência"_cp, Listed::menuLine, referenceShown},
    {'C', [](graph::Workspace&) { showGraphKeys(); return Resume::prompt; }, "- [C]omandos diretos do gráfico"_cp,
     Listed::menuLine},
    {'I', thenPrompt<printTable>, "- [I]mprimir tabela", Listed::menuLine},
    {'R',
     [](graph::Workspace&) {
         platform::clearScreen();
         return Resume::restart;
     },
     "- [R]einiciar", Listed::menuLine},
    {'T',
     [](graph::Workspace&) {
         if (!confirmTerminate()) return Resume::prompt;
         platform::clearScreen();
         return Resume::terminate;
     },
     "- [T]erminar", Listed::menuLine},
    {'B', thenPrompt<listMeasurements>, "- [B] medidas: pico, bordas, Q, 0 dB", Listed::secondColumn},
    {'D', thenPrompt<listSensitivities>, "- [D] sensibilidade a cada valor", Listed::secondColumn},
    {'J', thenPrompt<runMonteCarlo>, "- [J] tolerâncias e Monte Carlo"_cp, Listed::secondColumn},
    // The pole listing redraws the menu when it has shown a map in place of the text.
    {'Z', [](graph::Workspace& ws) { return listPolesAndZeros(ws) ? Resume::menu : Resume::prompt; },
     "- [Z] pólos e zeros, mapa do plano s"_cp, Listed::secondColumn},
    {'W', thenPrompt<listNoise>, "- [W] ruído: total, densidade, fontes"_cp, Listed::secondColumn},
};

// The menu's lines; the second column's entries beside the first of them, in order.
void writeMenu(const graph::Workspace& ws) {
    std::vector<std::string_view> beside;
    for (const MenuCommand& c : commands)
        if (c.listed == Listed::secondColumn) beside.push_back(c.help);
    std::size_t next = 0;
    for (const MenuCommand& c : commands) {
        if (c.listed != Listed::menuLine || (c.shown && !c.shown(ws))) continue;
        if (next < beside.size()) writeMenuLine(c.help, beside[next++]);
        else shell::highlightLine(c.help);
    }
}

}  // namespace

std::span<const MenuCommand> menuCommands() { return commands; }

const MenuCommand* findMenuCommand(int key) {
    for (const MenuCommand& c : commands)
        if (c.key == key) return &c;
    return nullptr;
}

MenuResult runMenu(graph::Workspace& ws) {
    graph::enterCircuit(ws.plot, ws.layout);

    Resume step = Resume::horizontal;
    for (;;) {
        switch (step) {
        case Resume::horizontal:
            horizontalQuestions(ws);
            [[fallthrough]];
        case Resume::vertical:
            verticalQuestions(ws);
            [[fallthrough]];
        case Resume::graph:
            graph::showGraph(ws);
            [[fallthrough]];
        case Resume::menu:
            writeMenu(ws);
            [[fallthrough]];
        case Resume::prompt:
            break;
        case Resume::restart: return MenuResult::restart;
        case Resume::terminate: return MenuResult::terminate;
        }
        shell::highlightLine("[#]");
        int key = shell::readCommandKey();
        // An extended key (0, then its scan code) is no command: both are read and the
        // prompt waits on, so an arrow key never acts as the letter of its scan code.
        while (key == 0) {
            platform::readKey();
            key = shell::readCommandKey();
        }
        const MenuCommand* command = findMenuCommand(key);
        step = command ? command->action(ws) : Resume::menu;  // an unknown key shows the menu again
    }
}

}  // namespace menu
