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
#include "platform/messages.hpp"

namespace menu {

void askSegments(response::CurveStore& store, graph::AnalysisSettings& settings, int variableCount) {
    response::releaseCurveStore(store);
    const int maxSegments = response::maxSegmentsFor(platform::freeMemoryBytes(), variableCount);
    // Not even a store of 64 segments with its margin: no graph can be drawn, and the
    // other memory users would have nothing left, so the program ends plainly here.
    if (maxSegments < 64) shell::errorStop(_("Memoria insuficiente"));
    if (settings.segmentCount > maxSegments) settings.segmentCount = maxSegments;

    shell::plainWrite(platform::fill(_("Maximo de segmentos no grafico (64-%1)"), {shell::intToText(maxSegments)}));
    shell::readInteger(settings.segmentCount);
    settings.segmentCount = response::segmentCountFor(settings.segmentCount, maxSegments);

    if (response::allocateCurveStore(store, settings.segmentCount, variableCount) != settings.segmentCount) {
        response::releaseCurveStore(store);
        shell::runtimeError(platform::codeHeapOverflow);
    }
    shell::highlightLine(platform::fill(_("Alocados [%1] segmentos. Restam [%2] bytes livres."),
                                        {shell::intToText(settings.segmentCount), std::to_string(platform::freeMemoryBytes())}));
}

namespace {

void horizontalQuestions(graph::Workspace& ws) {
    graph::AnalysisSettings& s = ws.settings;
    askSegments(ws.store, s, ws.circuit.variableCount);  // every point not computed
    ws.plot.lastDrawnPoint = -1;
    shell::plainWrite(_("Freqüências em Hertz"));
    shell::askYesNo(s.frequencyInHertz);
    shell::plainWrite(_("Escala linear"));
    shell::askYesNo(s.linearScale);
    // The resolution is the step of the graph's point loop: below 1 it would never end.
    shell::plainWrite(_("Resoluçäo inicial (1-16)"));
    shell::readInteger(s.resolution, {.low = 1, .high = 16});
    shell::plainWrite(_("Freqüência inicial"));
    shell::readReal(s.startFrequency);
    shell::plainWrite(_("Freqüência final"));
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
    std::string text = platform::fill(_("nós de 1 a %1"), {shell::intToText(c.extendedNodeCount)});
    if (c.nodeNames.empty()) {
        if (c.extendedNodeCount > c.nodeCount)
            text += platform::fill(_(" (acima de %1, correntes de controle)"), {shell::intToText(c.nodeCount)});
        return text;
    }
    text += _(", ou um nome: ");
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
    shell::plainWrite(_("Ganho máximo (dB)"));
    shell::readReal(s.maxGainDb);
    shell::plainWrite(_("Ganho mínimo (dB)"));
    shell::readReal(s.minGainDb);
    const circuit::Circuit& c = ws.circuit;
    // With no index whose voltage can be non-zero no answer would ever be accepted.
    bool anyVoltage = false;
    for (int k = 1; k <= c.extendedNodeCount; ++k) anyVoltage |= circuit::variableOfNode(c, k) != circuit::noVariable;
    if (!anyVoltage) shell::errorStop(_("O circuito näo tem nó com tensäo"));
    const std::string choices = outputNodeChoices(c);
    shell::IntegerAnswer answer;
    if (!c.nodeNames.empty()) answer.byName = nodeByName;
    answer.context = &c;
    answer.expected = choices;
    for (;;) {
        shell::plainWrite(_("Nó de saída inicial"));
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
    shell::highlightLine(_("[*] Referência salva"));
}

void eraseReference(graph::Workspace& ws) {
    if (!ws.reference.referencePresent) return;
    ws.reference.referencePresent = false;
    shell::highlightLine(_("[*] Referência eliminada"));
}

// The classic screen, line for line: the keys beyond the classic ones are listed in
// the manual, so that this screen needs no key of its own to page on.
void showGraphKeys() {
    shell::highlightLine(_("[Comandos diretos:]"));
    for (const graph::GraphKey& k : graph::graphKeys()) {
        if (k.beyondClassic) continue;
        for (std::string_view rest = platform::translate(k.help); !rest.empty();) {
            std::size_t end = std::min(rest.find('\n'), rest.size());
            shell::highlightLine(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
    shell::highlightLine(_("[Obs:]"));
    shell::plainLine(_("- Mudar a escala horizontal näo afeta as curvas de referência."));
    shell::plainLine(_("- Para usar outros modos gráficos: chamar Kirvan <arquivo> <placa> <modo>."));
    shell::plainLine(_("  \"Kirvan <arquivo> 1 4\" seleciona o modo 640x200 da CGA."));
}

bool confirmTerminate() {
    shell::plainWrite(_("Terminar"));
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
    {'H', [](graph::Workspace&) { return Resume::horizontal; }, N_("]- mudar escala [H]orizontal"), Listed::menuLine},
    {'V', [](graph::Workspace&) { return Resume::vertical; }, N_("- mudar escala [V]ertical"), Listed::menuLine},
    {'A', thenPrompt<analyseAtFrequency>, N_("- [A]nálise em freqüência especificada"), Listed::menuLine},
    {'M', thenPrompt<editParameters>, N_("- [M]udar parâmetros do circuito"), Listed::menuLine},
    {'P', thenPrompt<selectSweepParameter>, N_("- Varrer [P]arâmetro do circuito"), Listed::menuLine},
    {'O', thenPrompt<setOtaParameters>, N_("- mudar parâmetros de [O]tas"), Listed::menuLine},
    {'N', thenPrompt<nodeLevels>, N_("- máximas tensöes [N]odais"), Listed::menuLine},
    {'X', thenPrompt<otaInputLevels>, N_("- má[X]imas tensöes nas entradas dos otas"), Listed::menuLine},
    {'G', [](graph::Workspace&) { return Resume::graph; }, N_("- [G]ráficos de resposta em freqüência"), Listed::menuLine},
    {'S', thenPrompt<saveReference>, N_("- [S]alvar últimas curvas como referência"), Listed::menuLine},
    {'E', thenPrompt<eraseReference>, N_("- [E]liminar referência"), Listed::menuLine, referenceShown},
    {'C', [](graph::Workspace&) { showGraphKeys(); return Resume::prompt; }, N_("- [C]omandos diretos do gráfico"),
     Listed::menuLine},
    {'I', thenPrompt<printTable>, N_("- [I]mprimir tabela"), Listed::menuLine},
    {'R',
     [](graph::Workspace&) {
         platform::clearScreen();
         return Resume::restart;
     },
     N_("- [R]einiciar"), Listed::menuLine},
    {'T',
     [](graph::Workspace&) {
         if (!confirmTerminate()) return Resume::prompt;
         platform::clearScreen();
         return Resume::terminate;
     },
     N_("- [T]erminar"), Listed::menuLine},
    {'B', thenPrompt<listMeasurements>, N_("- [B] medidas: pico, bordas, Q, 0 dB"), Listed::secondColumn},
    {'D', thenPrompt<listSensitivities>, N_("- [D] sensibilidade a cada valor"), Listed::secondColumn},
    {'J', thenPrompt<runMonteCarlo>, N_("- [J] tolerâncias e Monte Carlo"), Listed::secondColumn},
    // The pole listing redraws the menu when it has shown a map in place of the text.
    {'Z', [](graph::Workspace& ws) { return listPolesAndZeros(ws) ? Resume::menu : Resume::prompt; },
     N_("- [Z] pólos e zeros, mapa do plano s"), Listed::secondColumn},
    {'W', thenPrompt<listNoise>, N_("- [W] ruído: total, densidade, fontes"), Listed::secondColumn},
};

// The menu's lines; the second column's entries beside the first of them, in order.
void writeMenu(const graph::Workspace& ws) {
    std::vector<std::string_view> beside;
    for (const MenuCommand& c : commands)
        if (c.listed == Listed::secondColumn) beside.push_back(platform::translate(c.help));
    std::size_t next = 0;
    for (const MenuCommand& c : commands) {
        if (c.listed != Listed::menuLine || (c.shown && !c.shown(ws))) continue;
        if (next < beside.size()) writeMenuLine(platform::translate(c.help), beside[next++]);
        else shell::highlightLine(platform::translate(c.help));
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
