#pragma once
// The program's version, written once: the banner, --version and the table file's head
// all show it.
#include <string>
#include <string_view>

#include "platform/cp437.hpp"
#include "platform/messages.hpp"

namespace shell {

constexpr std::string_view versionRelease = "3.1", versionDate = "23/03/2004";
constexpr std::string_view versionNumber = "3.1 de 23/03/2004";

// "Versäo 3.1 de 23/03/2004 - Precisäo extendida - Modo real", CP437, in the program's
// language: the banner's line, and --version after "Kirvan - ".  (The table file's head
// keeps its classic words.)
inline std::string versionLine() {
    return platform::fill(_("Versäo %1 - Precisäo extendida - Modo real"), {platform::fill(_("%1 de %2"), {versionRelease, versionDate})});
}

}  // namespace shell
