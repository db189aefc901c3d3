#pragma once
// The program's version, written once: the banner, --version and the table file's head
// all show it.
#include <string>
#include <string_view>

#include "platform/cp437.hpp"

namespace shell {

constexpr std::string_view versionNumber = "3.1 de 23/03/2004";

// "Versäo 3.1 de 23/03/2004 - Precisäo extendida - Modo real", CP437: the banner's line,
// and --version after "Kirvan - ".
inline std::string versionLine() {
    return std::string("Versäo "_cp) + std::string(versionNumber) + std::string(" - Precisäo extendida - Modo real"_cp);
}

}  // namespace shell
