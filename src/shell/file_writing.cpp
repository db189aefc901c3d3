/*
 * Saves text through platform::writeWholeFile and, when that fails, turns the error number it
 * hands back into a short Portuguese clause. The number travels in a local variable, not through
 * errno, so a later library call cannot change it before the switch reads it.
 */
#include "shell/file_writing.hpp"

#include <cerrno>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/whole_file.hpp"
#include "platform/messages.hpp"

namespace shell {

// On success error keeps whatever it held before, so only the return value tells the outcome.
bool writeOutputFile(const std::string& path, std::string_view text, std::string& error) {
    int code = 0;
    if (platform::writeWholeFile(path, text, code)) return true;
    error = writeFailureReason(code);
    return false;
}

std::string writeFailureReason(int error) {
    switch (error) {
    case ENOENT: return std::string(_("a pasta näo existe"));
    case ENOTDIR: return std::string(_("o caminho passa por um arquivo que näo é pasta"));
    case EACCES:
    case EPERM: return std::string(_("acesso negado"));
    case EROFS: return std::string(_("o disco só permite leitura"));
    case ENOSPC: return std::string(_("disco cheio"));
    case EDQUOT: return std::string(_("cota de disco esgotada"));
    case EFBIG: return std::string(_("arquivo grande demais"));
    // POSIX lets a rename onto a non-empty directory fail with either ENOTEMPTY or EEXIST, so both
    // share the text of EISDIR.
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST: return std::string(_("já existe uma pasta com esse nome"));
    case ENAMETOOLONG: return std::string(_("nome longo demais"));
    case EIO: return std::string(_("erro de entrada e saída"));
    case EBADF: return std::string(_("a saída está fechada"));
    case EPIPE: return std::string(_("quem lia a saída a fechou"));
    case ENXIO:
    case ENODEV: return std::string(_("o dispositivo näo está lá"));
    case ELOOP: return std::string(_("links simbólicos em círculo"));
    case EBUSY:
    case ETXTBSY: return std::string(_("o arquivo está em uso"));
    case EAGAIN: return std::string(_("a saída näo aceita mais nada agora"));
    case ENOMEM: return std::string(_("memória insuficiente"));
    // EMFILE is the process's own limit and ENFILE the whole system's; one text serves both.
    case EMFILE:
    case ENFILE: return std::string(_("arquivos abertos demais"));
    // The system's own words (in English under the C locale), so that no cause is hidden.
    default: return platform::fill(_("erro do sistema no. %1: %2"), {std::to_string(error), cp437::fromUtf8(std::strerror(error), '?')});
    }
}

}  // namespace shell
