/*
 * Carries the program from process start to exit code, down one of two roads: a scripted run when
 * the command line holds options or a problem, otherwise an interactive session. The session keeps
 * one ProgramState for its whole length, sets up the graphics device and the banner, then loops:
 * choose a netlist, read it, hand the state to the menu. Reading comes before the menu because it
 * sizes the equation storage by the circuit's variable count. An error leaves either road as an
 * exception, which run turns into an exit code and a final report.
 */
#include "program.hpp"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "circuit/spice_reader.hpp"
#include "netlist_reading.hpp"
#include "graph/cursor.hpp"
#include "response/curve_store.hpp"
#include "graph/workspace.hpp"
#include "menu/menu.hpp"
#include "numeric/system_storage.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/messages.hpp"
#include "picture/graphics.hpp"
#include "platform/process_start.hpp"
#include "platform/program_end.hpp"
#include "scripted_options.hpp"
#include "scripted_runs.hpp"
#include "shell/highlight.hpp"
#include "shell/netlist_prompt.hpp"
#include "shell/number_parse.hpp"
#include "shell/runtime_report.hpp"
#include "shell/services.hpp"
#include "shell/version.hpp"

namespace program {

int parameterInteger(const std::string& text) { return shell::parseInteger(text).value_or(0); }

// Detection comes first, and the parameters override it only as a full set: with one, two or four
// of them the detected pair stands. The first parameter is the netlist's path, hence the indices 1
// and 2.
void selectGraphics(const std::vector<std::string>& parameters, int& driver, int& mode) {
    picture::detectGraph(driver, mode);
    if (driver == picture::driverCga) mode = 1;
    if (parameters.size() == 3) {
        driver = parameterInteger(parameters[1]);
        mode = parameterInteger(parameters[2]);
    }
}

void showBanner() {
    // The border stays in the highlight colour from the top line into the middle one;
    // "Kir" and "van" and both vertical bars are highlighted, the rest of the title not.
    shell::highlightLine("[╔═══════════════════════════════════════╗"_cp);
    shell::highlightLine(_("║Kir]chhoff e nós: respostas de [van]guarda[║"));
    shell::highlightLine("╚═══════════════════════════════════════╝]"_cp);
    shell::plainLine(_("Equipe Kirvan - Laboratório de Circuitos Lineares"));
    shell::plainWrite(shell::versionLine());
    shell::lineEnd();
}

void startGraphics(const std::vector<std::string>& parameters, graph::ScreenLayout& layout,
                   graph::CursorSprite& cursor) {
    int driver = 0, mode = 0;
    selectGraphics(parameters, driver, mode);
    picture::initGraph(driver, mode, platform::environmentValue("TPBGI"));
    layout.graphMode = mode;
    if (driver > 0) {
        // The font must be set before textWidth, which measures the left margin as eight W's in
        // it.
        picture::setTextStyle(picture::fontSmall, 0, 4);
        layout.plotLeft = picture::textWidth("WWWWWWWW");
        layout.plotRight = picture::maxX();
        layout.plotTop = 0;
        layout.plotBottom = picture::maxY() - 10;
        layout.readoutX = 8;
        // With maxY at 479, plotBottom is 469 and the readout starts at 412.
        layout.readoutY = layout.plotBottom - layout.plotTop - 57;
        // On CGA the layout keeps the colours it came with; the cursor sprite is made after this
        // choice because it is drawn from two of them.
        if (driver != picture::driverCga) {
            layout.curveColour = 15;
            layout.gridColour = 7;
            layout.accentColour = 14;
            layout.delayColour = 11;
            layout.envelopeColour = 10;
            layout.noiseColour = 13;
        }
        graph::makeCursorSprite(cursor, layout.curveColour, layout.gridColour);
    }
    platform::textMode();
    // The device's result is looked at once the screen is back in text mode, so that the message
    // is not written onto a graphics screen.
    if (int code = picture::graphResult(); code != 0) shell::errorStop(picture::graphErrorMessage(code));
}

void applyDeckSweep(const circuit::DeckSweep& sweep, graph::AnalysisSettings& settings) {
    settings.frequencyInHertz = true;
    settings.linearScale = sweep.linear;
    settings.startFrequency = sweep.from;
    settings.endFrequency = sweep.to;
    settings.segmentCount = sweep.segments;
}

namespace {

void readCircuit(ProgramState& st, std::FILE* file) {
    // The store's blocks were made for the previous circuit's variable count.
    response::releaseCurveStore(st.store);
    readOrStop(file, st.netlist.ext, st.circuit, st.ota,
               {true, st.netlist.dir + st.netlist.name + st.netlist.ext});
    // The settings outlive the circuit: a netlist that gives no sweep, or no output node (0),
    // leaves the present ones standing.
    if (st.circuit.deckSweep.given) applyDeckSweep(st.circuit.deckSweep, st.settings);
    if (st.circuit.deckOutputNode != 0) st.settings.outputNode = st.circuit.deckOutputNode;
    // The variable count is known only after the reading; the free bytes shown next are measured
    // with this storage already taken.
    if (!numeric::allocateSystem(st.storage, st.circuit.variableCount, 1)) shell::errorStop(_("Memoria insuficiente"));
    shell::highlightLine(platform::fill(_("Restam [%1] bytes livres."), {std::to_string(platform::freeMemoryBytes())}));
    shell::plainLine();
}

void interactive(const CommandLine& line) {
    // Owned here, so that the state's destructor frees the stores also when a ProgramEnd passes
    // through, before run makes its exit report.
    auto state = std::make_unique<ProgramState>();
    ProgramState& st = *state;
    platform::consoleStart();
    numeric::initSystemStorage(st.storage);
    startGraphics(line.parameters, st.layout, st.cursor);
    showBanner();
    if (!line.parameters.empty()) {
        // The first parameter becomes the starting path handed to chooseNetlist, which is still
        // called for it.
        auto parts = platform::splitPath(line.parameters[0]);
        st.netlist = {parts.dir, parts.name, parts.ext};
    }
    graph::Workspace ws = st.workspace();
    for (;;) {
        st.sweep.sweepActive = false;  // a sweep never carries over to another netlist
        platform::File file = shell::chooseNetlist(st.netlist);
        readCircuit(st, file.get());
        file.reset();
        st.plot = graph::PlotState{};
        // Any result but terminate goes round again to the choice of a netlist, with the same
        // state and settings.
        if (menu::runMenu(ws) == menu::MenuResult::terminate) break;
    }
    shell::highlightWrite("\n[--//--]");
    shell::lineEnd();
}

}  // namespace

int run(int argc, const char* const* argv) {
    platform::prepareProcess();
    platform::Language language = platform::languageFromEnvironment();
    const std::optional<std::string> asked = languageArgument(argc, argv);
    const bool known = !asked || platform::languageNamed(*asked, language);
    // Set before the first text is looked up with _(), so that even the complaint about --lang
    // comes in the chosen language.
    platform::useLanguage(language);
    CommandLine line = splitCommandLine(argc, argv);
    // A problem found while splitting the command line takes precedence over an unknown language.
    if (!known && line.problem.empty()) line.problem = platform::fill(_("--lang espera pt ou en: %1"), {cp437::fromUtf8(*asked)});
    int code = 0;
    bool reported = false;
    try {
        // A problem alone, without any option, also takes the scripted road, so a faulty command
        // line never opens the interactive screen.
        if (!line.options.empty() || !line.problem.empty()) code = runScripted(line);
        else interactive(line);
    } catch (const platform::ProgramEnd& end) {
        code = end.code;
        // Keeps the report below from being made twice when the error stop has already made it.
        reported = end.reported;
    } catch (const std::bad_alloc&) {
        code = platform::codeHeapOverflow;
    }
    try {
        if (!reported) shell::exitReport(code);
    } catch (const platform::ProgramEnd&) {
        // a break during the report itself changes nothing now
    }
    platform::consoleShutdown();
    return code;
}

}  // namespace program
