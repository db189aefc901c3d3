#include "menu/table_file.hpp"


#include <cerrno>
#include <cstring>
#include <cstdio>
#include <vector>

#include "graph/scales.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
#include "platform/whole_file.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "shell/number_text.hpp"
#include "shell/version.hpp"

namespace menu {
namespace {

constexpr std::string_view crlf = "\r\n";

struct TableRow {
    Real frequency, gain, phase, re, im;
};

}  // namespace

std::string writeFailureReason(int error) {
    switch (error) {
    case ENOENT: return std::string("a pasta näo existe"_cp);
    case ENOTDIR: return std::string("o caminho passa por um arquivo que näo é pasta"_cp);
    case EACCES:
    case EPERM: return std::string("acesso negado"_cp);
    case EROFS: return std::string("o disco só permite leitura"_cp);
    case ENOSPC: return std::string("disco cheio"_cp);
    case EDQUOT: return std::string("cota de disco esgotada"_cp);
    case EFBIG: return std::string("arquivo grande demais"_cp);
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST: return std::string("já existe uma pasta com esse nome"_cp);
    case ENAMETOOLONG: return std::string("nome longo demais"_cp);
    case EIO: return std::string("erro de entrada e saída"_cp);
    case EBADF: return std::string("a saída está fechada"_cp);
    case EPIPE: return std::string("quem lia a saída a fechou"_cp);
    case ENXIO:
    case ENODEV: return std::string("o dispositivo näo está lá"_cp);
    case ELOOP: return std::string("links simbólicos em círculo"_cp);
    case EBUSY:
    case ETXTBSY: return std::string("o arquivo está em uso"_cp);
    case EAGAIN: return std::string("a saída näo aceita mais nada agora"_cp);
    case ENOMEM: return std::string("memória insuficiente"_cp);
    case EMFILE:
    case ENFILE: return std::string("arquivos abertos demais"_cp);
    // The system's own words (in English under the C locale), so that no cause is hidden.
    default: return std::string("erro do sistema no. "_cp) + std::to_string(error) + ": " + cp437::fromUtf8(std::strerror(error), '?');
    }
}

namespace {


}  // namespace

std::string defaultTableName(const shell::NetlistPath& netlist) { return netlist.dir + netlist.name + ".ana"; }

std::string tableText(const graph::Workspace& ws) {
    const graph::AnalysisSettings& settings = ws.settings;
    int variable = ws.plot.outputVariable;

    // The numbers first, with the faults trapped; the text is made outside.
    std::vector<TableRow> rows(static_cast<std::size_t>(settings.segmentCount) + 1);
    std::size_t rowCount = platform::withFpTraps([&] {
        std::size_t n = 0;
        for (int i = 0; i <= settings.segmentCount; ++i) {
            if (!ws.store.pointComputed[i]) continue;
            numeric::Complex v = ws.store.value(i, variable);
            rows[n++] = {graph::pointFrequency(ws.plot, settings, i), graph::gainDb(v.re, v.im),
                         graph::phaseDegrees(v.re, v.im), v.re, v.im};
        }
        return n;
    });
    rows.resize(rowCount);

    std::string unit(graph::unitName(settings.frequencyInHertz));
    std::string out = "KirVan - Versao " + std::string(shell::versionNumber) + " - Rede: " + ws.netlist.name + "; No: " +
                      shell::intText(settings.outputNode);
    out += crlf;
    out += crlf;
    out += shell::rightAligned("Freq.(" + unit + ")", 14) + shell::rightAligned("Modulo(dB)", 15) + shell::rightAligned("Fase(graus)", 15) +
           shell::rightAligned("Parte real", 15) + shell::rightAligned("Parte imag.", 15);
    out += crlf;
    out.reserve(out.size() + rows.size() * (14 + 4 * 15 + crlf.size()) + crlf.size());
    for (const TableRow& r : rows) {
        shell::appendFixed(out, r.frequency, 14, 9);
        for (Real x : {r.gain, r.phase, r.re, r.im}) {
            out += ' ';
            shell::appendFixed(out, x, 14, 9);
        }
        out += crlf;
    }
    out += crlf;
    return out;
}

bool writeTableFile(const std::string& path, std::string_view text, std::string& error) {
    int code = 0;
    if (platform::writeWholeFile(path, text, code)) return true;
    error = writeFailureReason(code);
    return false;
}

void printTable(graph::Workspace& ws) {
    std::string name = defaultTableName(ws.netlist);
    for (;;) {
        shell::highlightWrite("Nome do arquivo: ");
        // An empty name would write nowhere useful: the question stays until one is typed.
        bool whole;
        do whole = shell::editName(name);
        while (name.empty());
        shell::lineEnd();
        if (whole) break;
        shell::nameNotWhole();
    }

    std::string text = tableText(ws);
    shell::highlightLine("\nEscrevendo arquivo [" + name + "]...");
    std::string reason;
    if (!writeTableFile(name, text, reason))
        shell::highlightLine(std::string("[*] Näo foi possível escrever ["_cp) + name + "]: " + reason);
}

}  // namespace menu
