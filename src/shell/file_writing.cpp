#include "shell/file_writing.hpp"

#include <cerrno>
#include <cstring>

#include "platform/cp437.hpp"
#include "platform/whole_file.hpp"

namespace shell {

bool writeOutputFile(const std::string& path, std::string_view text, std::string& error) {
    int code = 0;
    if (platform::writeWholeFile(path, text, code)) return true;
    error = writeFailureReason(code);
    return false;
}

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

}  // namespace shell
