#include "scripted_runs.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <unistd.h>
#include <cstdlib>
#include <cstdio>
#include <vector>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "analysis/pole_zero_memo.hpp"
#include "analysis/poles_zeros.hpp"
#include "analysis/sensitivity.hpp"
#include "circuit/node_names.hpp"
#include "circuit/catalogue.hpp"
#include "analysis/group_delay.hpp"
#include "circuit/spice_reader.hpp"
#include "netlist_reading.hpp"
#include "circuit/netlist_reader.hpp"
#include "graph/envelope.hpp"
#include "graph/graph_drawing.hpp"
#include "graph/measured_output.hpp"
#include "graph/noise_curve.hpp"
#include "graph/plot_entry.hpp"
#include "graph/response_curves.hpp"
#include "graph/response_table.hpp"
#include "graph/scales.hpp"
#include "response/sweep.hpp"
#include "response/solve_at.hpp"
#include "numeric/derivative.hpp"
#include "numeric/solver.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/messages.hpp"
#include "platform/files.hpp"
#include "platform/messages.hpp"
#include "picture/graphics.hpp"
#include "picture/pdf_writer.hpp"
#include "picture/png_writer.hpp"
#include "picture/presenters.hpp"
#include "picture/svg_writer.hpp"
#include "platform/process_start.hpp"
#include "platform/program_end.hpp"
#include "program.hpp"
#include "scripted_options.hpp"
#include "platform/helper_threads.hpp"
#include "shell/exact_decimal.hpp"
#include "shell/file_writing.hpp"
#include "shell/number_parse.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "shell/version.hpp"
#include "shell/work_progress.hpp"
#include "platform/messages.hpp"

// Scripted runs: the analyses of the menu without its screens, for scripts, spreadsheets
// and pictures.  They read, solve, tabulate and draw with the same code as the
// interactive program; only the questions are replaced by options.
namespace program {

namespace {

constexpr int codeUsage = 2;

void printUtf8(std::FILE* to, std::string_view cp437Text) {
    std::string text = cp437::toUtf8(cp437Text);
    std::fwrite(text.data(), 1, text.size(), to);
}

// A wrong command line: its own message and the usage hint, exit code 2.
[[noreturn]] void usageError(std::string_view message) {
    printUtf8(stderr, "kirvan: " + std::string(message) + "\n");
    printUtf8(stderr, _("Use kirvan --help para ver as opçöes.\n"));
    throw platform::ProgramEnd{codeUsage, true};
}

Real realOption(const std::string& name, const std::string& value) {
    auto v = shell::parseReal(cp437::fromUtf8(value));
    if (!v) usageError(std::string(_("valor inválido para --")) + name + ": " + cp437::fromUtf8(value));
    return *v;
}

int integerOption(const std::string& name, const std::string& value) {
    auto v = shell::parseInteger(cp437::fromUtf8(value));
    if (!v) usageError(std::string(_("valor inválido para --")) + name + ": " + cp437::fromUtf8(value));
    return *v;
}

// RE,IM as typed (in hertz with --hz).
numeric::ComplexFrequency atOption(const std::string& value) {
    auto comma = value.find(',');
    if (comma == std::string::npos) usageError(std::string(_("--at espera RE,IM: ")) + cp437::fromUtf8(value));
    return {realOption("at", value.substr(0, comma)), realOption("at", value.substr(comma + 1))};
}

// A deck's node by its name as the deck writes it (in any case), else by the name the
// screens show (which may stand for two nodes: "?" for what CP437 lacks), else by its
// index.
int deckNode(const circuit::Circuit& deck, const std::string& value) {
    std::vector<int> found = circuit::nodesNamed(deck, value, cp437::fromUtf8(value, '?'));
    if (found.size() > 1)
        usageError(platform::fill(_("--node %1 nomeia mais de um nó: [%2] e [%3]"),
                                  {cp437::fromUtf8(value, '?'), shell::intToText(found[0]), shell::intToText(found[1])}));
    return found.empty() ? integerOption("node", value) : found[0];
}

// The first node of --node is the output node of the analyses that have one.
std::optional<std::string> firstNode(const std::optional<std::string>& node) {
    if (!node) return node;
    return node->substr(0, node->find(','));
}

// With a deck the output node waits for the deck's names.
void applySweepOptions(const Options& o, graph::AnalysisSettings& settings, const circuit::Circuit* deck = nullptr,
                       bool namesToCome = false) {
    if (o.hz) settings.frequencyInHertz = true;
    if (o.linear) settings.linearScale = true;
    settings.resolution = 1;
    if (o.from) settings.startFrequency = realOption("from", *o.from);
    if (o.to) settings.endFrequency = realOption("to", *o.to);
    if (o.minDb) settings.minGainDb = realOption("min-db", *o.minDb);
    if (o.maxDb) settings.maxGainDb = realOption("max-db", *o.maxDb);
    if (o.noGrid) settings.gridOn = false;
    if (o.noPhase) settings.phaseCurvesOn = false;
    if (o.segments && o.points) usageError(_("--segments e --points näo se combinam"));
    if (o.segments) {
        settings.segmentCount = response::segmentCountFor(integerOption("segments", *o.segments), response::maxPoints - 1);
        settings.pointsExact = false;
    }
    if (o.points) {
        const std::optional<int> n =
            shell::parseInteger(cp437::fromUtf8(*o.points), nullptr, std::numeric_limits<int>::max() - 1);
        if (!n || *n < 2)
            usageError(platform::fill(_("--points espera um número inteiro de pontos, 2 ou mais: %1"), {cp437::fromUtf8(*o.points)}));
        settings.segmentCount = *n - 1;
        settings.pointsExact = true;
    }
    if (const auto first = firstNode(o.node); first && deck) settings.outputNode = deckNode(*deck, *first);
    else if (first && !namesToCome) settings.outputNode = integerOption("node", *first);
    if (o.solver) {
        if (*o.solver == "classic") settings.solver = numeric::SolverChoice::classic;
        else if (*o.solver == "sparse") settings.solver = numeric::SolverChoice::sparse;
        else if (*o.solver == "auto") settings.solver = numeric::SolverChoice::automatic;
        else usageError(_("--solver: classic, sparse ou auto"));
    }
    settings.delayCurveOn = o.delay;
    settings.continuousPhaseOn = o.unwrap;
    settings.valueLabelsOn = o.labels;
    // A deck's sweep of one point has its one frequency at both ends.
    if (settings.startFrequency == settings.endFrequency && settings.segmentCount != 0)
        usageError(_("--from e --to säo iguais"));
    if (settings.maxGainDb <= settings.minGainDb) usageError(_("--max-db deve ser maior que --min-db"));
}

void chooseOutput(const circuit::Circuit& c, graph::AnalysisSettings& settings, graph::PlotState& plot) {
    if (std::string_view problem = graph::outputNodeProblem(c, settings.outputNode); !problem.empty())
        shell::errorStop(problem);
    plot.outputVariable = circuit::variableOfNode(c, settings.outputNode);
}

// The netlist named on the command line, ".net" added to a name without an extension.
platform::File openNetlist(const std::string& named, shell::NetlistPath& netlist) {
    auto parts = platform::splitPath(named);
    netlist = {parts.dir, parts.name, parts.ext.empty() ? std::string(".net") : parts.ext};
    const std::string path = netlist.dir + netlist.name + netlist.ext;
    platform::File file = platform::openForReading(path);
    if (!file) shell::errorStop(platform::fill(_("Arquivo [%1] inexistente."), {path}));
    return file;
}

// Standard output is checked as a file is: a full disk or a closed output ends the run
// with the reason, never with success.
void toStandardOutput(std::string_view bytes) {
    errno = platform::descriptorWasClosed(STDOUT_FILENO) ? EBADF : 0;
    bool written = errno == 0 && std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    if (written && std::fflush(stdout) != 0) written = false;
    if (!written) shell::errorStop(std::string(_("Näo foi possível escrever [-]: ")) + shell::writeFailureReason(errno));
}

// Output to a file, whole or not at all, or to standard output for "-".
void deliver(const std::string& name, std::string_view bytes) {
    if (name == "-") {
        toStandardOutput(bytes);
        return;
    }
    std::string reason;
    std::string path = platform::nameFromSystem(name);
    if (!shell::writeOutputFile(path, bytes, reason))
        shell::errorStop(std::string(_("Näo foi possível escrever [")) + path + "]: " + reason);
}

// A value that does not exist (the delay where the voltage is 0) is "nan", never a 0.
// The text is printf's "%.20Le", made by shell::scientific21 without the library call.
std::string csvNumber(Real v) {
    if (std::isnan(v)) return "nan";
    char buffer[64];
    return std::string(buffer, shell::scientific21(v, buffer));
}

// The nodes of --node (one or more, split at commas: "2,out,5"), each by a deck's name or
// by its index; none when --node is not given.
std::vector<int> nodeList(const Options& o, const circuit::Circuit& c) {
    std::vector<int> nodes;
    if (!o.node) return nodes;
    for (std::size_t from = 0;;) {
        const std::size_t comma = o.node->find(',', from);
        const std::string one = o.node->substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        nodes.push_back(c.nodeNames.empty() ? integerOption("node", one) : deckNode(c, one));
        if (comma == std::string::npos) return nodes;
        from = comma + 1;
    }
}

// What the CSV tabulates: the nodes chosen with --node (else every node and controlling
// current), and with --db their gains and phases too.
struct CsvColumns {
    std::vector<int> nodes;
    bool db = false, delay = false;
};

CsvColumns csvColumns(const Options& o, const circuit::Circuit& c) {
    CsvColumns columns{nodeList(o, c), o.db, o.delay};
    if (columns.nodes.empty())
        for (int k = 1; k <= c.extendedNodeCount; ++k)
            if (circuit::variableOfNode(c, k) != circuit::noVariable) columns.nodes.push_back(k);
    for (int k : columns.nodes)
        if (std::string_view problem = graph::outputNodeProblem(c, k); !problem.empty()) shell::errorStop(problem);
    return columns;
}

// A node's name in a column head: v(out) for a deck's node (j(V1) for a controlling
// current), its number for a native netlist's.
std::string columnName(const circuit::Circuit& c, int k) {
    if (c.nodeNamesWritten.size() == c.nodeNames.size() && !c.nodeNames.empty())
        return cp437::caretControls(c.nodeNamesWritten[k]);
    return std::to_string(k);
}

// The frequency's columns name its unit: f_hz or w_rad_s, and at a complex frequency
// sigma_hz,omega_hz or sigma_rad_s,omega_rad_s.  With --delay, the output node's group
// delay and phase after the values.
std::string csvHeader(const circuit::Circuit& c, const CsvColumns& columns, bool at, bool hertz) {
    std::string out = at ? (hertz ? "sigma_hz,omega_hz" : "sigma_rad_s,omega_rad_s") : (hertz ? "f_hz" : "w_rad_s");
    for (int k : columns.nodes) {
        const bool current = k > c.nodeCount;
        std::string name = (current ? "j" : "v") + columnName(c, k);
        if (!c.nodeNames.empty()) name = (current ? "j(" : "v(") + columnName(c, k) + ")";
        out += "," + name + "_re," + name + "_im";
    }
    // In ngspice's names: vdb(NAME) in dB, vp(NAME) here in degrees.
    if (columns.db)
        for (int k : columns.nodes)
            if (k <= c.nodeCount) out += ",vdb(" + columnName(c, k) + "),vp(" + columnName(c, k) + ")";
    return out + (columns.delay ? ",gd_s,phase_deg\n" : "\n");
}

// values: a whole solution vector, or a block of the store (whose slots it maps).
std::string csvValues(const circuit::Circuit& c, const CsvColumns& columns, const numeric::Complex* values,
                      const response::CurveStore* store = nullptr) {
    auto slot = [&](int k) {
        const int v = circuit::variableOfNode(c, k);
        return store ? store->slot(v) : v;
    };
    std::string out;
    for (int k : columns.nodes) {
        const numeric::Complex& v = response::blockValue(values, slot(k));
        out += "," + csvNumber(v.re) + "," + csvNumber(v.im);
    }
    if (columns.db)
        for (int k : columns.nodes) {
            if (k > c.nodeCount) continue;
            const numeric::Complex& v = response::blockValue(values, slot(k));
            const Real magnitude = std::hypot(v.re, v.im);
            // A node at exactly 0 V has no phase, and its gain is minus infinity.
            const Real db = magnitude > 0 ? 20 * std::log10(magnitude) : -std::numeric_limits<Real>::infinity();
            const Real degrees = magnitude > 0 ? std::atan2(v.im, v.re) * 180 / numeric::pi
                                               : std::numeric_limits<Real>::quiet_NaN();
            out += "," + csvNumber(db) + "," + csvNumber(degrees);
        }
    return out;
}

// The output node's sensitivity to every element value at s, one CSV row each, in the
// order of the element listing.
std::string sensitivityText(ProgramState& st, numeric::ComplexFrequency s) {
    chooseOutput(st.circuit, st.settings, st.plot);
    auto list = analysis::sensitivities(st.circuit, st.ota, st.storage, s, st.settings.outputNode);
    if (!list) shell::errorStop(_("A tensäo neste nó é nula"));
    std::string text = "element,parameter,value,unit,s_re,s_im,db_per_percent,deg_per_percent\n";
    for (const analysis::Sensitivity& x : *list) {
        const circuit::ElementRecord& e = st.circuit.elements[x.element];
        const char* parameter = circuit::entryOf(e.kind).parameterName[x.parameter];
        text += cp437::toUtf8(e.name) + "," + parameter + "," + csvNumber(x.value) + "," +
                std::string(circuit::parameterUnit(parameter)) + "," + csvNumber(x.s.re) + "," + csvNumber(x.s.im) + "," +
                csvNumber(x.dbPerPercent) + "," + csvNumber(x.degreesPerPercent) + "\n";
    }
    return text;
}

// Every pole of the circuit, then every zero of the output node's voltage: one row per
// root (a complex pair as two), in the sweep's unit (hertz with --hz or a deck's .ac).
std::string polesText(ProgramState& st, bool hertz) {
    chooseOutput(st.circuit, st.settings, st.plot);
    const analysis::PoleZeroResult& r = [&]() -> const analysis::PoleZeroResult& {
        shell::ProgressOnStandardError progress(0, {});
        return analysis::polesAndZerosOnce(st.poleZeros, st.circuit, st.ota, st.plot.outputVariable);
    }();
    if (std::string problem = analysis::poleZeroProblem(r); !problem.empty()) shell::errorStop(problem);
    if (r.zerosMissed) shell::errorStop(_("Zeros: a contagem no circuito näo confere com os encontrados"));
    std::string text = "kind,re,im,multiplicity,f0,q,unit\n";
    const std::string unitName(graph::unitName(hertz));
    auto rows = [&](const char* kind, const std::vector<analysis::Root>& roots) {
        for (const analysis::Root& root : roots) {
            Real unit = hertz ? numeric::twoPi : 1;
            text += std::string(kind) + "," + csvNumber(root.s.re / unit) + "," + csvNumber(root.s.im / unit) + "," +
                    std::to_string(root.multiplicity) + "," + csvNumber(analysis::naturalFrequency(root.s) / unit) +
                    "," + csvNumber(analysis::qualityFactor(root.s)) + "," + unitName + "\n";
        }
    };
    rows("pole", r.poles);
    rows("zero", r.zeros);
    return text;
}

int runAt(ProgramState& st, const Options& o) {
    const numeric::ComplexFrequency typed = atOption(*o.at);
    const numeric::ComplexFrequency s = platform::withFpTraps([&] {
        // In hertz with --hz, or for a deck whose .ac made the frequencies hertz.
        return st.settings.frequencyInHertz
                   ? numeric::ComplexFrequency{typed.sigma * numeric::twoPi, typed.omega * numeric::twoPi}
                   : typed;
    });
    // A forced sparse engine takes the solves of their own below (the sensitivities, the
    // delay); the listing stays the classic elimination's, as command A's.
    if (st.settings.solver == numeric::SolverChoice::sparse)
        numeric::chooseSolver(st.storage, st.circuit, st.ota, s, numeric::SolverChoice::sparse);
    if (!response::solveAt(st.circuit, st.ota, st.storage, s)) shell::errorStop(_("Sistema singular"));
    std::vector<numeric::Complex> values(static_cast<std::size_t>(st.circuit.variableCount) + 1);
    for (int k = 1; k <= st.circuit.variableCount; ++k)
        response::blockValue(values.data(), k) = numeric::solutionValue(st.storage, k);
    std::string out;
    if (!o.csv)
        for (const auto& v : response::listedValues(st.circuit, st.storage))
            out += cp437::caretControls(response::valueLine(v, st.circuit.nodeCount, false,
                                   st.circuit.nodeNames.empty() ? "" : st.circuit.nodeNames[v.index])) + "\n";
    // Solves of their own once the values are read: the sensitivities, and the output
    // node's -Re(V'/V) at s (the group delay on the jω axis) and its phase.
    if (o.sensitivity) deliver(*o.sensitivity, sensitivityText(st, s));
    Real delay = 0, degrees = 0;
    if (o.delay) {
        chooseOutput(st.circuit, st.settings, st.plot);
        auto d = numeric::solveNodeWithSlope(st.circuit, st.ota, s, st.storage, st.settings.outputNode);
        if (!d) shell::errorStop(_("Sistema singular"));
        platform::withFpTraps([&] {
            delay = analysis::groupDelay(d->value, d->slope);
            degrees = analysis::principalDegrees(d->value);
        });
    }
    if (o.csv) {
        const CsvColumns columns = csvColumns(o, st.circuit);
        deliver(*o.csv, csvHeader(st.circuit, columns, true, st.settings.frequencyInHertz) + csvNumber(typed.sigma) +
                            "," + csvNumber(typed.omega) + csvValues(st.circuit, columns, values.data()) +
                            (o.delay ? "," + csvNumber(delay) + "," + csvNumber(degrees) : "") + "\n");
        return 0;
    }
    if (o.sensitivity) return 0;
    if (o.delay)
        out += platform::fill(_("Atraso de grupo no nó %1: %2 s\n"),
                              {shell::intToText(st.settings.outputNode),
                               std::isnan(delay) ? std::string(_("indefinido")) : shell::scientificText(delay, 24)});
    toStandardOutput(cp437::toUtf8(out));
    return 0;
}

// Exact points are all or nothing: the store they need (and its slopes with the delay or
// the continuous phase) must fit in free memory, with the same margin as the graph's
// store keeps, or the run ends saying how much it needed.
void fitPoints(const graph::AnalysisSettings& settings, int variableCount) {
    const std::uint64_t points = static_cast<std::uint64_t>(settings.segmentCount) + 1;
    const bool slopes = graph::slopesWanted(settings);
    const std::uint64_t needed = response::storeBytes(points + 63, variableCount, slopes);
    if (platform::freeMemoryBytes() > needed) return;
    shell::errorStop(platform::fill(_("Memoria insuficiente: %1 pontos de %2 variáveis pedem %3 MB"),
                                    {std::to_string(points), std::to_string(variableCount),
                                     std::to_string((needed + (1u << 20) - 1) >> 20)}));
}

// The segment count as the segment question would leave it: lowered to what free memory
// holds with its margin (said on the standard error, since no question shows the top),
// and "Memoria insuficiente" when not even 64 segments fit.
void fitSegments(graph::AnalysisSettings& settings, int variableCount) {
    if (settings.pointsExact) return fitPoints(settings, variableCount);
    int most = response::maxSegmentsFor(platform::freeMemoryBytes(), variableCount);
    if (most < 64) shell::errorStop(_("Memoria insuficiente"));
    if (settings.segmentCount <= most) return;
    settings.segmentCount = most;
    printUtf8(stderr, platform::fill(_("kirvan: memória livre só para %1 segmentos\n"), {std::to_string(most)}));
}

// --level-from: peak (the default), start or absolute.
analysis::LevelFrom levelFromOption(const Options& o) {
    if (!o.levelFrom || *o.levelFrom == "peak") return analysis::LevelFrom::peak;
    if (*o.levelFrom == "start") return analysis::LevelFrom::start;
    if (*o.levelFrom == "absolute") return analysis::LevelFrom::absolute;
    usageError(std::string(_("--level-from espera peak, start ou absolute: ")) + cp437::fromUtf8(*o.levelFrom));
}

// The measurements of the output node, one CSV row each, the value empty when absent.
std::string measureText(graph::Workspace& ws, const Options& o) {
    const Real level = o.level ? realOption("level", *o.level) : 3;
    const analysis::LevelFrom from = levelFromOption(o);
    const analysis::Measurements m = [&] {
        shell::ProgressOnStandardError progress(0, {});
        return graph::measureOutput(ws, level, from);
    }();
    const std::string f(graph::unitName(ws.settings.frequencyInHertz));
    const std::pair<const char*, std::pair<std::optional<Real>, std::string>> rows[] = {
        {"peak_gain_db", {m.peakGainDb, "dB"}},
        {"peak_frequency", {m.peakFrequency, f}},
        {"lower_edge_frequency", {m.lowerEdge, f}},
        {"upper_edge_frequency", {m.upperEdge, f}},
        {"bandwidth", {m.bandwidth, f}},
        {"center_frequency", {m.centreFrequency, f}},
        {"q", {m.q, ""}},
        {"unity_gain_frequency", {m.unityGainFrequency, f}},
        {"phase_crossover_frequency", {m.phaseCrossoverFrequency, f}},
        {"phase_margin_deg", {m.phaseMarginDegrees, "deg"}},
        {"gain_margin_db", {m.gainMarginDb, "dB"}},
        {"notch_frequency", {m.notchFrequency, f}},
        {"notch_depth_db", {m.notchDb, "dB"}},
    };
    std::string text = "measure,value,unit\n";
    for (const auto& [name, row] : rows)
        text += std::string(name) + "," + (row.first ? csvNumber(*row.first) : "") + "," + row.second + "\n";
    return text;
}

analysis::Tolerances toleranceOptions(const Options& o, const circuit::Circuit& c) {
    std::string problem;
    auto t = analysis::parseTolerances(cp437::fromUtf8(*o.tolerance), c, problem);
    if (!t) usageError("--tolerance: " + problem);
    std::optional<int> runs = shell::parseInteger(cp437::fromUtf8(*o.monteCarlo), nullptr, analysis::maxMonteCarloRuns);
    if (!runs || *runs < 1)
        usageError(platform::fill(_("--monte-carlo espera de 1 a %1 rodadas: %2"),
                                  {shell::intToText(analysis::maxMonteCarloRuns), cp437::fromUtf8(*o.monteCarlo)}));
    t->runs = *runs;
    t->gaussian = o.gaussian;
    if (o.seed) {
        auto seed = analysis::parseSeed(*o.seed);
        if (!seed) usageError(std::string(_("--seed espera um inteiro de -2147483648 a 4294967295: ")) + cp437::fromUtf8(*o.seed));
        t->seed = *seed;
    }
    return *t;
}

// The nominal gain and the envelope's at every point of the sweep, in dB.
std::string envelopeText(graph::Workspace& ws) {
    const graph::Envelope& e = ws.plot.envelope;
    std::string text = std::string(ws.settings.frequencyInHertz ? "f_hz" : "w_rad_s") +
                       ",nominal_db,min_db,max_db,p05_db,p95_db\n";
    for (int i = 0; i <= ws.settings.segmentCount; ++i) {
        numeric::Complex v = ws.store.value(i, ws.plot.outputVariable);
        Real m = v.re * v.re + v.im * v.im;
        Real nominal = m > 0 ? 10 * std::log10(m) : -std::numeric_limits<Real>::infinity();
        Real f = platform::withFpTraps([&] { return graph::pointFrequency(ws.plot, ws.settings, i); });
        text += csvNumber(f) + "," + csvNumber(nominal) + "," + csvNumber(e.minDb[i]) + "," + csvNumber(e.maxDb[i]) +
                "," + csvNumber(e.p05Db[i]) + "," + csvNumber(e.p95Db[i]) + "\n";
    }
    return text;
}

// The element of an independent source named so (in any case), for --noise-source.
int sourceNamed(const circuit::Circuit& c, const std::string& value) {
    auto upper = [](std::string t) {
        for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return t;
    };
    const std::string name = upper(cp437::fromUtf8(value));
    for (int k = 1; k <= c.elementCount; ++k)
        if (upper(c.elements[k].name) == name && analysis::isIndependentSource(c.elements[k].kind)) return k;
    usageError(std::string(_("--noise-source: nenhuma fonte independente (I, V, Z) ")) + cp437::fromUtf8(value));
}

// The noise at every point: the frequency in the sweep's unit, the output's density, the
// input-referred one, then each noisy element's share at the output in V²/Hz.
std::string noiseText(graph::Workspace& ws, const analysis::NoiseSetup& setup, const analysis::NoiseSweep& n) {
    const circuit::Circuit& c = ws.circuit;
    std::vector<bool> noisy(static_cast<std::size_t>(c.elementCount) + 1);
    for (const analysis::NoiseSource& source : setup.sources) noisy[source.element] = true;
    std::string text = ws.settings.frequencyInHertz ? "f_hz" : "w_rad_s";
    text += ",onoise_v_per_rthz,inoise_per_rthz";
    for (int k = 1; k <= c.elementCount; ++k)
        if (noisy[k]) text += "," + cp437::toUtf8(cp437::caretControls(c.elements[k].name));
    text += "\n";
    for (int i = 0; i <= ws.settings.segmentCount; ++i) {
        Real f = platform::withFpTraps([&] { return graph::pointFrequency(ws.plot, ws.settings, i); });
        text += csvNumber(f) + "," + csvNumber(std::sqrt(n.output[i])) + "," + csvNumber(std::sqrt(n.input[i]));
        for (int k = 1; k <= c.elementCount; ++k)
            if (noisy[k]) text += "," + csvNumber(n.byElement[i][k]);
        text += "\n";
    }
    return text;
}

// The integrated noise over the sweep in V rms (the input's in its unit), then each noisy
// element's share of the output's.
std::string noiseTotalText(graph::Workspace& ws, const analysis::NoiseSetup& setup, const analysis::NoiseSweep& n) {
    const circuit::Circuit& c = ws.circuit;
    const analysis::NoiseIntegral total =
        analysis::integratedNoise(c, ws.ota, ws.storage, setup, n.hertz, ws.settings.linearScale);
    if (total.singularNodes) shell::errorStop(_("Sistema singular"));
    if (total.unsettledSteps)
        printUtf8(stderr, platform::fill(_("kirvan: %1 passos da integral do ruído abaixo da precisäo pedida (1e-13)\n"),
                                         {std::to_string(total.unsettledSteps)}));
    auto rms = [&](Real p) { return platform::withFpTraps([&] { return std::sqrt(p); }); };
    const circuit::Kind input = setup.input ? c.elements[setup.input].kind : circuit::Kind::V;
    std::string text = "quantity,value,unit\n";
    text += "onoise_total," + csvNumber(rms(total.output)) + ",V\n";
    text += "inoise_total," + csvNumber(rms(total.input)) + "," + (input == circuit::Kind::I ? "A" : "V") + "\n";
    std::vector<bool> noisy(static_cast<std::size_t>(c.elementCount) + 1);
    for (const analysis::NoiseSource& source : setup.sources) noisy[source.element] = true;
    for (int k = 1; k <= c.elementCount; ++k)
        if (noisy[k])
            text += cp437::toUtf8(cp437::caretControls(c.elements[k].name)) + "," + csvNumber(rms(total.byElement[k])) + ",V\n";
    return text;
}

int runNoise(ProgramState& st, const Options& o) {
    graph::Workspace ws = st.workspace();
    chooseOutput(st.circuit, st.settings, st.plot);
    graph::enterCircuit(st.plot, st.layout);
    platform::withFpTraps([&] { graph::setUpScales(st.plot, st.settings, st.layout); });
    const analysis::NoiseSetup setup = graph::noiseSetup(ws);
    const analysis::NoiseSweep n = graph::sweepNoise(ws, setup);
    if (n.singularPoints) shell::errorStop(_("Sistema singular"));
    if (o.noise) deliver(*o.noise, noiseText(ws, setup, n));
    if (o.noiseTotal) deliver(*o.noiseTotal, noiseTotalText(ws, setup, n));
    return 0;
}

// --theme light: a white ground, dark grid and curves, the other colours from Okabe and
// Ito's set, which print well and which readers with any common colour blindness tell
// apart; --theme dark: the classic colours.
void applyTheme(picture::Framebuffer& frame, const std::string& theme) {
    if (theme == "dark") return;
    if (theme != "light") usageError(std::string(_("--theme espera light ou dark: ")) + cp437::fromUtf8(theme));
    const std::pair<int, std::uint32_t> light[] = {
        {0, 0xFFFFFF},  // ground
        {15, 0x000000}, // curves, frame and texts
        {7, 0x9A9A9A},  // grid
        {14, 0xE69F00}, // reference and decade lines: orange
        {11, 0x0072B2}, // delay: blue
        {10, 0x009E73}, // Monte Carlo envelope: bluish green
        {12, 0xD55E00}, // vermillion
        {13, 0xCC79A7}, // reddish purple
        {9, 0x56B4E9},  // sky blue
        {8, 0x555555},
    };
    for (const auto& [number, rgb] : light) frame.palette[number] = rgb;
}

// --size WxH, from 16 x 16 to 8192 x 8192 pixels.
void sizeOption(const std::string& value, int& width, int& height) {
    const std::size_t x = value.find_first_of("xX");
    auto w = x == std::string::npos ? std::nullopt : shell::parseInteger(cp437::fromUtf8(value.substr(0, x)));
    auto h = x == std::string::npos ? std::nullopt : shell::parseInteger(cp437::fromUtf8(value.substr(x + 1)));
    if (!w || !h || *w < 16 || *h < 16 || *w > 8192 || *h > 8192)
        usageError(std::string(_("--size espera LxA entre 16x16 e 8192x8192: ")) + cp437::fromUtf8(value));
    width = *w, height = *h;
}

// A picture named *.svg or *.pdf (in any case) is drawn as a vector picture, any other
// as a PNG.
bool hasExtension(const std::string& name, std::string_view wanted) {
    if (name.size() < wanted.size()) return false;
    std::string ext = name.substr(name.size() - wanted.size());
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == wanted;
}

// The variables a run reads from the store: those of the nodes its outputs show.
std::vector<int> shownVariables(ProgramState& st, const Options& o) {
    std::vector<int> nodes = nodeList(o, st.circuit);
    nodes.push_back(st.settings.outputNode);
    if (o.csv && !o.monteCarlo) {
        const std::vector<int> columns = csvColumns(o, st.circuit).nodes;
        nodes.insert(nodes.end(), columns.begin(), columns.end());
    }
    std::vector<int> variables;
    for (int k : nodes)
        if (const int v = circuit::variableOfNode(st.circuit, k); v != circuit::noVariable) variables.push_back(v);
    std::sort(variables.begin(), variables.end());
    variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
    return variables;
}

// A deck whose store of every variable would not fit keeps only the variables the run
// shows (a table of one node keeps one); empty: the store keeps every variable.
std::vector<int> keptVariables(ProgramState& st, const Options& o) {
    const int all = st.circuit.variableCount;
    if (st.circuit.bounded) return {};
    const std::uint64_t points = static_cast<std::uint64_t>(st.settings.segmentCount) + 1;
    if (platform::freeMemoryBytes() > response::storeBytes(points + 63, all, graph::slopesWanted(st.settings))) return {};
    std::vector<int> shown = shownVariables(st, o);
    if (static_cast<int>(shown.size()) >= all) return {};
    return shown;
}

int runSweep(ProgramState& st, const Options& o) {
    graph::Workspace ws = st.workspace();
    chooseOutput(st.circuit, st.settings, st.plot);
    const std::vector<int> kept = keptVariables(st, o);
    fitSegments(st.settings, kept.empty() ? st.circuit.variableCount : static_cast<int>(kept.size()));
    graph::enterCircuit(st.plot, st.layout);
    platform::withFpTraps([&] { graph::setUpScales(st.plot, st.settings, st.layout); });
    response::Sweep sweep = graph::sweepOf(ws);
    if (o.measure) {
        // The measurements' solves on the sweep's engine (the choice is kept for the sweep).
        response::chooseSweepSolver(sweep);
        deliver(*o.measure, measureText(ws, o));
    }
    if (!o.csv && !o.table && !o.plot) return 0;
    {
        shell::ProgressOnStandardError progress(sweep.grid.segmentCount + 1, "pontos");
        response::computeSweep(sweep, 0, kept);
    }
    if (o.monteCarlo) {
        const analysis::Tolerances t = toleranceOptions(o, st.circuit);
        shell::ProgressOnStandardError progress(t.runs, "rodadas");
        graph::computeEnvelope(ws, t);
    }
    if (o.csv && o.monteCarlo) {
        deliver(*o.csv, envelopeText(ws));
    } else if (o.csv) {
        graph::ResponseCurves rc;
        if (o.delay) {
            std::vector<int> points(static_cast<std::size_t>(st.settings.segmentCount) + 1);
            for (int i = 0; i <= st.settings.segmentCount; ++i) points[i] = i;
            rc = graph::followResponse(ws, points);
        }
        const CsvColumns columns = csvColumns(o, st.circuit);
        std::string text = csvHeader(st.circuit, columns, false, st.settings.frequencyInHertz);
        const int last = st.settings.segmentCount;
        std::vector<Real> frequencies(static_cast<std::size_t>(last) + 1);
        for (int i = 0; i <= last; ++i)
            frequencies[i] = platform::withFpTraps([&] { return graph::pointFrequency(st.plot, st.settings, i); });
        // The rows are independent: the helper threads write them side by side (some
        // 65 ns a number, 200 numbers a row on 100 variables).
        std::vector<std::string> rows(frequencies.size());
        std::atomic<int> next{0};
        // A text larger than memory ends the run plainly, from this thread (a helper
        // may not throw).
        std::atomic<bool> short_{false};
        auto write = [&] {
            try {
                for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) <= last;) {
                    std::string row = csvNumber(frequencies[i]) + csvValues(st.circuit, columns, st.store.curveStore[i], &st.store);
                    if (o.delay) row += "," + csvNumber(rc.delays[i]) + "," + csvNumber(rc.degrees[i]);
                    rows[i] = std::move(row) + "\n";
                }
            } catch (const std::bad_alloc&) {
                short_.store(true);
                next.store(last + 1);
            }
        };
        const double numbers = static_cast<double>(last + 1) * (2 * columns.nodes.size() + 1);
        const platform::HelperWork work{[](void* w, int, char*, std::size_t) { (*static_cast<decltype(write)*>(w))(); },
                                        [](void* w) { (*static_cast<decltype(write)*>(w))(); }, &write};
        platform::runWithHelpers(platform::threadsFor(numbers, 20000, 16), 0, work);
        if (short_.load()) shell::errorStop(_("Memoria insuficiente"));
        std::size_t size = text.size();
        for (const std::string& row : rows) size += row.size();
        try {
            text.reserve(size);
        } catch (const std::bad_alloc&) {
            shell::errorStop(_("Memoria insuficiente"));
        }
        for (std::string& row : rows) {
            text += row;
            std::string().swap(row);  // the rows' memory goes back as the text grows
        }
        deliver(*o.csv, text);
    }
    if (o.table) {
        // One classic table per node of --node, one after another.
        std::vector<int> nodes = nodeList(o, st.circuit);
        if (nodes.empty()) nodes.push_back(st.settings.outputNode);
        const int output = st.settings.outputNode;
        std::string text;
        for (int k : nodes) {
            st.settings.outputNode = k;
            chooseOutput(st.circuit, st.settings, st.plot);
            text += graph::tableText(ws);
        }
        st.settings.outputNode = output;
        chooseOutput(st.circuit, st.settings, st.plot);
        deliver(*o.table, text);
    }
    if (o.plot) {
        // A vector picture, for documents: the same frame with the values along its
        // axes, its texts as text, titled with the netlist and the node.
        const bool pdf = hasExtension(*o.plot, ".pdf");
        const bool svg = pdf || hasExtension(*o.plot, ".svg");
        if (svg) st.settings.valueLabelsOn = true;
        // Several nodes: each further one in its colour, their phases only with --phase.
        const std::vector<int> nodes = nodeList(o, st.circuit);
        for (std::size_t k = 1; k < nodes.size(); ++k) {
            if (std::string_view problem = graph::outputNodeProblem(st.circuit, nodes[k]); !problem.empty())
                shell::errorStop(problem);
            st.plot.moreNodes.push_back(nodes[k]);
            st.plot.moreVariables.push_back(circuit::variableOfNode(st.circuit, nodes[k]));
        }
        if (nodes.size() > 1 && !o.phase) st.settings.phaseCurvesOn = false;
        picture::recordStrokes(svg);
        graph::drawPass(ws);
        picture::recordStrokes(false);
        picture::Framebuffer frame = picture::framebuffer();
        if (o.theme) applyTheme(frame, *o.theme);
        int width = 0, height = 0;
        if (o.size) sizeOption(*o.size, width, height);
        const std::string title = st.netlist.name + st.netlist.ext + " - " +
                                  shell::variableLabel(st.settings.outputNode, st.circuit.nodeCount) +
                                  shell::intToText(st.settings.outputNode);
        if (pdf) {
            const std::string document = picture::encodePdf(frame, title, width, height);
            if (document.empty()) shell::errorStop(_("Näo foi possível compor o PDF"));
            deliver(*o.plot, document);
        } else if (svg)
            deliver(*o.plot, picture::encodeSvg(frame, title, width, height));
        else if (width > 0 && (width != frame.width || height != frame.height))
            deliver(*o.plot, picture::encodePng(picture::scaledFrame(frame, width, height)));
        else
            deliver(*o.plot, picture::encodePng(frame));
    }
    return 0;
}

}  // namespace

int runScripted(const CommandLine& line) {
    platform::useHeadlessConsole();
    if (!line.problem.empty()) usageError(line.problem);
    Options o = gatherOptions(line);
    if (o.help) {
        printUtf8(stdout, helpText());
        return 0;
    }
    if (o.version) {
        printUtf8(stdout, "Kirvan - " + shell::versionLine() + "\n");
        return 0;
    }
    if (o.sensitivity && !o.at) usageError(_("--sensitivity pede --at RE,IM"));
    if (o.monteCarlo && (!o.tolerance || (!o.csv && !o.plot)))
        usageError(_("--monte-carlo pede --tolerance e --csv ou --plot"));
    if (!o.monteCarlo && (o.tolerance || o.gaussian || o.seed)) usageError(_("--tolerance, --gaussian e --seed pedem --monte-carlo"));
    if (o.monteCarlo && o.at) usageError(_("--at näo se combina com --monte-carlo"));
    const bool noise = o.noise || o.noiseTotal;
    if (!o.table && !o.plot && !o.csv && !o.at && !o.measure && !o.poles && !noise)
        usageError(_("nada a fazer: use --table, --csv, --plot, --measure, --poles, --noise ou --at"));
    if (noise && (o.table || o.csv || o.at || o.measure || o.poles || o.monteCarlo))
        usageError(_("--noise e --noise-total näo se combinam com outras saídas além de --plot"));
    if (!noise && (o.noiseSource || o.temp)) usageError(_("--noise-source e --temp pedem --noise ou --noise-total"));
    if (o.at && o.measure) usageError(_("--at näo se combina com --measure"));
    if (o.at && (o.table || o.plot)) usageError(_("--at näo se combina com --table nem com --plot"));
    if (o.levelFrom) levelFromOption(o);
    // Band edges at the peak or above it do not exist.
    if (o.level && realOption("level", *o.level) <= 0)
        usageError(std::string(_("--level espera um nível maior que 0 dB abaixo do pico: ")) + cp437::fromUtf8(*o.level));
    if (line.parameters.size() != 1) usageError(_("indique um arquivo .net"));

    auto state = std::make_unique<ProgramState>();
    ProgramState& st = *state;
    numeric::initSystemStorage(st.storage);
    startGraphics({}, st.layout, st.cursor);
    // The reader is known once the file's content is seen: --node waits for it (a deck's
    // node names).
    applySweepOptions(o, st.settings, nullptr, true);
    bool deck = false;
    {
        platform::File file = openNetlist(line.parameters[0], st.netlist);
        circuit::ReaderChoice choice;
        circuit::chooseReader(file.get(), st.netlist.ext, choice);
        if (!choice.text) throw std::bad_alloc();
        deck = choice.spice;
        showReading(circuit::readChosen(choice, st.circuit, st.ota,
                                        {false, st.netlist.dir + st.netlist.name + st.netlist.ext}));
    }
    if (!deck) applySweepOptions(o, st.settings);
    if (deck) {
        // The deck's .ac gives the defaults; what the command line says stays.
        if (st.circuit.deckSweep.given) {
            applyDeckSweep(st.circuit.deckSweep, st.settings);
            // Exactly ngspice's points, however many.
            const circuit::DeckSweep& d = st.circuit.deckSweep;
            if (d.points >= 1) {
                st.settings.segmentCount = d.points - 1;
                st.settings.endFrequency = d.last;
                st.settings.pointsExact = true;
            }
        }
        // The node the deck's .print (.plot, .probe, .meas) names, unless --node says.
        if (st.circuit.deckOutputNode != 0) st.settings.outputNode = st.circuit.deckOutputNode;
        // For the noise, the deck's .noise line: its sweep and its output.
        if (noise && st.circuit.deckNoise.given) {
            applyDeckSweep(st.circuit.deckNoise.sweep, st.settings);
            st.settings.outputNode = st.circuit.deckNoise.output;
        }
        applySweepOptions(o, st.settings, &st.circuit);
    }
    if (o.noiseSource) st.settings.noiseInput = sourceNamed(st.circuit, *o.noiseSource);
    if (o.temp) {
        st.settings.noiseCelsius = realOption("temp", *o.temp);
        st.settings.noiseTemperatureGiven = true;
        if (!(st.settings.noiseCelsius > -273.15L)) usageError(_("--temp abaixo do zero absoluto"));
    }
    if (!numeric::allocateSystem(st.storage, st.circuit.variableCount, 1)) shell::errorStop(_("Memoria insuficiente"));
    if (o.poles) {
        deliver(*o.poles, polesText(st, st.settings.frequencyInHertz));
        if (!o.table && !o.plot && !o.csv && !o.at && !o.measure) return 0;
    }
    if (noise) {
        runNoise(st, o);
        if (!o.plot) return 0;
        st.settings.noiseCurveOn = true;  // the picture with the noise density
        return runSweep(st, o);
    }
    return o.at ? runAt(st, o) : runSweep(st, o);
}

}  // namespace program
