#pragma once
// The last word of every run that ends with a code other than 0 or 1: text mode, high
// intensity, the Portuguese message for the code and an empty line.
#include <string>
#include <string_view>

namespace shell {

std::string runtimeMessage(int code);  // CP437, "Erro no. 2" for codes without a text
void exitReport(int code);             // nothing for 0 and for the error stop's 1
[[noreturn]] void runtimeError(int code);
// The same with one more line after the message: where the fault lies.
[[noreturn]] void runtimeError(int code, std::string_view where);
// The line the report adds when a division by zero ends the run (a netlist line that
// left a value out, which then reads as 0); empty for none.
void setDivisionDetail(std::string_view where);

}  // namespace shell
