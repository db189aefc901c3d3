#include "shell/runtime_report.hpp"

#include <cstdio>

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"
#include "shell/highlight.hpp"
#include "shell/services.hpp"
#include "platform/messages.hpp"

namespace shell {

// File errors reach this report with the classic I/O codes (platform::ioErrorCode maps
// the system's errno onto them): 2 file not found, 3 path not found, 5 access denied,
// 100 read error, 101 write error.  They have no text of their own and show as
// "Erro no. " and the code.
std::string runtimeMessage(int code) {
    switch (code) {
        case platform::codeBadNumber: return std::string(_("Formato numérico impróprio"));
        case platform::codeDivisionByZero: return std::string(_("Divisäo por zero"));
        case platform::codeStackOverflow: return "\"Stack overflow\"";
        case platform::codeHeapOverflow: return "\"Heap overflow\"";
        case platform::codeFloatOverflow: return "\"Overflow\"";
        case platform::codeInvalidOperation: return std::string(_("Operaçäo numérica inválida"));
        case platform::codeBreak: return std::string(_("Interrompido"));
        default: return platform::fill(_("Erro no. %1"), {std::to_string(code)});
    }
}

namespace {

std::string faultWhere;     // the line the report adds, for this end
std::string divisionWhere;  // the line a division by zero adds

}  // namespace

void exitReport(int code) {
    // 0 is the user's own end; 1 is the error stop, whose message is already out.
    if (code == 0 || code == platform::codeErrorStop) return;
    std::string where = !faultWhere.empty() ? faultWhere : code == platform::codeDivisionByZero ? divisionWhere : "";
    if (platform::consoleHeadless()) {
        std::string text = cp437::toUtf8(runtimeMessage(code));
        if (!where.empty()) text += "\n" + cp437::toUtf8(cp437::caretControls(where));
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        return;
    }
    platform::textMode();
    platform::highIntensity();
    plainWrite(runtimeMessage(code));
    lineEnd();
    if (!where.empty()) {
        plainWrite(withoutControls(where));
        lineEnd();
    }
    lineEnd();
}

void runtimeError(int code) { platform::endProgram(code); }

void runtimeError(int code, std::string_view where) {
    faultWhere = where;
    platform::endProgram(code);
}

void setDivisionDetail(std::string_view where) { divisionWhere = where; }

}  // namespace shell
