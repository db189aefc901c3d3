#include "shell/netlist_prompt.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "platform/messages.hpp"

namespace shell {

namespace {

std::string joined(const NetlistPath& p) { return p.dir + p.name + p.ext; }

constexpr std::size_t cellWidth = 13;
constexpr std::size_t lineCells = 3;

// One cell of the listing: the name before its first "." right-aligned in 9, the dot,
// the rest right-aligned in 3.  A name or an extension too long for that would touch its
// neighbour, so it takes as many whole cells as it needs behind a blank, right-aligned
// in them: a name of 9 to 20 characters then keeps its dot under the next cell's dot.
std::string listingCell(std::string_view entry) {
    std::size_t dot = entry.find('.');
    std::string_view name = entry.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : entry.substr(dot + 1);
    std::string cell = rightAligned(name, 9) + "." + rightAligned(ext, 3);
    if (cell.size() <= cellWidth && cell.front() == ' ') return cell;
    std::size_t needed = 1 + name.size() + 1 + std::max<std::size_t>(ext.size(), 3);
    std::size_t cells = (needed + cellWidth - 1) / cellWidth;
    return rightAligned(std::string(name) + "." + rightAligned(ext, 3), cells * cellWidth);
}

// The listing's layout: cells of 13 columns, three to a line, a wide one on a line of
// its own.
void writeListing(const std::vector<std::string>& entries) {
    const std::size_t lineWidth = lineCells * cellWidth;
    for (const std::string& entry : entries) {
        std::string cell = listingCell(entry);
        std::size_t used = static_cast<std::size_t>(platform::cursorColumn() - 1);
        if (used > 0 && used + cell.size() > lineWidth) lineEnd();
        plainWrite(cell);
        if (platform::cursorColumn() > 30 || cell.size() > lineWidth) lineEnd();
    }
    if (platform::cursorColumn() != 1) lineEnd();
}

// Tab at the netlist prompt: the part before the cursor is a folder and the start of a
// name in it.  One name that starts so is completed (a folder's with its "/"), several
// are completed as far as they agree, and a second Tab lists them under the question,
// which is then asked again.
void completeName(std::string& text, int& place, bool again, int& column, int& row, std::string_view question) {
    const std::string typed = text.substr(0, static_cast<std::size_t>(place - 1)), rest = text.substr(typed.size());
    const std::size_t slash = typed.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : typed.substr(0, slash + 1);
    const std::string start = typed.substr(dir.size());
    std::vector<std::string> names;
    for (std::string& entry : platform::directorySearch(dir + "*"))
        if (entry != "." && entry != ".." && entry.compare(0, start.size(), start) == 0 &&
            (!start.empty() || entry.front() != '.'))
            names.push_back(std::move(entry));
    if (names.empty()) return;
    std::string common = names.front();
    for (const std::string& n : names) {
        std::size_t k = 0;
        while (k < common.size() && k < n.size() && common[k] == n[k]) ++k;
        common.resize(k);
    }
    if (names.size() == 1 && platform::isDirectory(dir + common)) common += '/';
    if (common.size() > start.size()) {
        text = dir + common + rest;
        place = static_cast<int>(dir.size() + common.size()) + 1;
        return;
    }
    if (!again || names.size() == 1) return;
    platform::moveCursor(1, row);
    lineEnd();
    lineEnd();
    writeListing(names);
    highlightWrite("\n");  // as after the "?" listing
    highlightWrite(question);
    column = platform::cursorColumn();
    row = platform::cursorRow();
}

}  // namespace

platform::File chooseNetlist(NetlistPath& path) {
    for (;;) {
        std::string text = joined(path);
        const std::string_view question = _("Arquivo com a descriçäo do circuito (.net) ou ?: ");
        highlightWrite("\n");
        highlightWrite(question);
        const TabKey tab{[&](std::string& t, int& place, bool again, int& column, int& row) {
            completeName(t, place, again, column, row, question);
        }};
        bool whole = editName(text, &tab);
        lineEnd();
        if (!whole) {
            nameNotWhole();
            continue;
        }
        if (text == "?") {
            platform::clearScreen();
            showHelpScreen();
            runFileSelection();
            continue;
        }
        platform::PathParts parts = platform::splitPath(text);
        path.dir = parts.dir;
        path.name = parts.name;
        path.ext = parts.ext.empty() ? std::string(".net") : parts.ext;
        text = joined(path);
        if (platform::File f = platform::openForReading(text)) return f;
        // The path is shown as it is, even when it holds a "[" or "]".
        highlightWrite(_("\n[*] Arquivo ["));
        plainWrite(text);
        highlightWrite(_("] inexistente."));
        lineEnd();
    }
}

void showHelpScreen() {
    static constexpr std::string_view lines[] = {
        N_("Programa [Kirvan]:"),
        N_("O programa calcula respostas em freqüência no estado permanente senoidal,"),
        N_("usando uma forma compacta de análise nodal modificada."),
        N_("A descriçäo do circuito a analisar pode ser gerada pelo programa [ZeNet]."),
        N_("Os componentes aceitos, com suas letras iniciais no Zenet indicadas, säo:"),
        N_("Resistor ([R]); Capacitor ([C]); Indutor ([L]); Resistor imaginário ([X]);"),
        N_("Amp. Op. com Av=GB/s e resistência de saída ([A]); Amp. Op. ideal ([O]);"),
        N_("Transistor MOS, com Gm e Gds ([M]);"),
        N_("Transistor bipolar com modelo híbrido h completo ([Q]); Girador ([Y]);"),
        N_("Transformador ([N]), com L11, L22 e k12 dados;"),
        N_("Linha de transmissäo RC, ou URC ([U]); Linha de transmissäo LC, sem perdas ([T]);"),
        N_("Fonte de corrente ([I]); Fonte de tensäo ([V]);"),
        N_("Fonte de tensäo com resistor serie ([Z]);"),
        N_("Fontes controladas: VCVS ([E]); CCCS ([F]); VCCS ([G]); CCVS ([H]);"),
        N_("Para a VCCS (OTA) podem ser especificados Gm, pólo, zero (para cada um),"),
        N_("Gin, Go, Cin e Co (para todos). O pólo e o zero podem vir no netlist."),
        N_("O programa calcula todas as tensoes nodais, e tambem as correntes de controle"),
        N_("da CCCS e da CCVS."),
        N_("As fontes [V], [I] e [Z] podem ter valores de sinal complexos [re] [im]."),
        N_("Netlist SPICE ([.cir], [.sp], [.spi], [.spice], [.ckt]): o subconjunto linear."),
        N_("Termo mútuo de enrolamentos acoplados ([K]), 1/(s·Lw) entre dois enrolamentos;"),
        N_("A linha de cada componente, com exemplos: [man kirvan] (NETLIST FORMAT)."),
    };
    for (std::string_view line : lines) highlightLine(platform::translate(line));
}

void runFileSelection() {
    platform::lowIntensity();
    lineEnd();
    plainWrite(_("Máscara para diretório: "));
    std::string mask = "*.*";
    editLine(mask, platform::cursorColumn(), platform::cursorRow(), 1);
    lineEnd();
    lineEnd();
    writeListing(platform::directorySearch(mask));
}

}  // namespace shell
