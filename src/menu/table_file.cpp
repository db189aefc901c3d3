#include "menu/table_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "graph/scales.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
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
    default: return std::string("erro do sistema no. "_cp) + std::to_string(error);
    }
}

namespace {

// write() until everything is out; false with errno set on failure.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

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
        out += shell::fixedText(r.frequency, 14, 9);
        for (Real x : {r.gain, r.phase, r.re, r.im}) out += " " + shell::fixedText(x, 14, 9);
        out += crlf;
    }
    out += crlf;
    return out;
}

bool writeTableFile(const std::string& path, std::string_view text, std::string& error) {
    auto fail = [&](int code) {
        error = writeFailureReason(code);
        return false;
    };
    if (path.empty()) return fail(ENOENT);
    std::string target = cp437::toUtf8(path);
    struct stat old;
    bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) return fail(EISDIR);
    // The new table goes to a hidden file in the same folder, since rename works only
    // within one file system; its name is short so any folder that takes the table takes it.
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder + ".kirvan-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) return fail(errno);
    }
    // A table written again keeps the permissions the old one had.
    if (replacing && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    // Some file systems report a full disk only when the data reach it: fsync asks.
    bool written = writeAll(fd, text) && (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
    int code = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        code = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return fail(code);
    }
    return true;
}

void printTable(graph::Workspace& ws) {
    std::string name = defaultTableName(ws.netlist);
    shell::highlightWrite("Nome do arquivo: ");
    // An empty name would write nowhere useful: the question stays until one is typed.
    do shell::editLine(name, platform::cursorColumn(), platform::cursorRow(), 1);
    while (name.empty());
    shell::lineEnd();

    std::string text = tableText(ws);
    shell::highlightLine("\nEscrevendo arquivo [" + name + "]...");
    std::string reason;
    if (!writeTableFile(name, text, reason))
        shell::highlightLine(std::string("[*] Näo foi possível escrever ["_cp) + name + "]: " + reason);
}

}  // namespace menu
