/*
 * Asks for a positive level in dB and the reference it is measured from, has the output node's
 * response measured with them, and lists the results as text. The level and reference live in the
 * workspace settings: they are written there before the measurement runs and put back if the user
 * stops it. The listing is built as plain strings first and printed afterwards, one paged line at
 * a time.
 */
#include "menu/measurements.hpp"

#include "graph/measured_output.hpp"
#include "platform/cp437.hpp"
#include "platform/progress.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/services.hpp"
#include "shell/work_progress.hpp"
#include "platform/messages.hpp"

namespace menu {

namespace {

// An absent value returns early, before it is dereferenced, and so carries no unit. Frequencies
// use scientific notation since they can span many decades; the rest use fixed notation. An empty
// unit, as for Q, adds no trailing space.
std::string line(std::string_view name, const std::optional<Real>& value, std::string_view unit, bool frequency) {
    std::string out = "[" + shell::rightAligned(name, 24) + "]: ";
    if (!value) return out + std::string(_("ausente"));
    out += frequency ? shell::scientificText(*value, 20) : shell::fixedText(*value, 20, 12);
    if (!unit.empty()) out += " " + std::string(unit);
    return out;
}

// The level's question names what it is measured from: the peak (the classic question),
// the gain at the sweep's start or 0 dB.
std::string_view levelQuestion(analysis::LevelFrom from) {
    // The peak case breaks out to the final return, so a value outside the three names also gets
    // the peak question.
    switch (from) {
        case analysis::LevelFrom::start: return _("Nível abaixo do ganho inicial (dB)");
        case analysis::LevelFrom::absolute: return _("Nível abaixo de 0 dB");
        case analysis::LevelFrom::peak: break;
    }
    return _("Nível abaixo do pico (dB)");
}

}  // namespace

// The flag only picks the unit's name. Nothing is converted here, so the frequencies in m must
// already be in that unit.
std::vector<std::string> measurementLines(const analysis::Measurements& m, bool hertz) {
    const std::string_view f = graph::unitName(hertz);
    std::vector<std::string> out = {
        line(_("Ganho de pico"), m.peakGainDb, "dB", false),
        line(_("Freqüência de pico"), m.peakFrequency, f, true),
        line(_("Borda inferior"), m.lowerEdge, f, true),
        line(_("Borda superior"), m.upperEdge, f, true),
        line(_("Largura de banda"), m.bandwidth, f, true),
        line(_("Freqüência central"), m.centreFrequency, f, true),
        line("Q", m.q, "", false),
    };
    // With no crossing, one "ausente" line keeps the entry visible; otherwise each crossing gets
    // its own line under the same name. No crossing gives 13 lines in all, three crossings give
    // 15.
    if (m.unityCrossings.empty()) out.push_back(line(_("Cruzamento de 0 dB"), std::nullopt, f, true));
    for (Real crossing : m.unityCrossings) out.push_back(line(_("Cruzamento de 0 dB"), crossing, f, true));
    out.push_back(line(_("Cruzamento de -180 gr"), m.phaseCrossoverFrequency, f, true));
    out.push_back(line(_("Margem de fase"), m.phaseMarginDegrees, _("gr"), false));
    out.push_back(line(_("Margem de ganho"), m.gainMarginDb, "dB", false));
    out.push_back(line(_("Freqüência do entalhe"), m.notchFrequency, f, true));
    out.push_back(line(_("Ganho no entalhe"), m.notchDb, "dB", false));
    return out;
}

void listMeasurements(graph::Workspace& ws) {
    const Real keptLevel = ws.settings.measureLevelDb;
    const analysis::LevelFrom keptFrom = ws.settings.measureLevelFrom;
    Real level = ws.settings.measureLevelDb;
    // Besides the level, a letter chooses what it is measured from, and the question is
    // asked again in its words.
    constexpr analysis::LevelFrom chosen[] = {analysis::LevelFrom::peak, analysis::LevelFrom::start,
                                              analysis::LevelFrom::absolute};
    for (;;) {
        shell::plainWrite(levelQuestion(ws.settings.measureLevelFrom));
        const int letter = shell::readRealOrLetter(
            level, "PIA", _("[*] Um número (como 1.5), ou P: do pico, I: do ganho inicial, A: de 0 dB"));
        if (letter >= 0) {
            ws.settings.measureLevelFrom = chosen[letter];
            continue;
        }
        // Zero is refused as well as negative levels. The refused number stays in the local
        // variable and never reaches the settings.
        if (level > 0) break;
        // Band edges at the peak or above it do not exist.
        shell::highlightLine(_("[*] O nível deve ser maior que 0 dB"));
    }
    ws.settings.measureLevelDb = level;
    analysis::Measurements m;
    try {
        shell::ProgressOnScreen progress(0, {}, false);
        m = graph::measureOutput(ws, ws.settings.measureLevelDb, ws.settings.measureLevelFrom);
    } catch (const platform::WorkStopped&) {
        // Stopped, B leaves the level as it found it.
        ws.settings.measureLevelDb = keptLevel;
        ws.settings.measureLevelFrom = keptFrom;
        shell::highlightLine(_("[*] Cálculo interrompido: nada mudou"));
        return;
    }
    shell::plainLine(platform::fill(_("Medidas do nó %1:"), {shell::intToText(ws.settings.outputNode)}));
    int counter = 0;
    for (const std::string& text : measurementLines(m, ws.settings.frequencyInHertz)) {
        shell::highlightLine(text);
        shell::pagingPrompt(++counter);
    }
}

}  // namespace menu
