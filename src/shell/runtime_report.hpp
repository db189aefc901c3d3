#pragma once
// The last word of every run that ends with a code other than 0 or 1: text mode, high
// intensity, the Portuguese message for the code and an empty line.
#include <string>

namespace shell {

std::string runtimeMessage(int code);  // CP437, "Erro no. 2" for codes without a text
void exitReport(int code);             // nothing for 0 and for the error stop's 1
[[noreturn]] void runtimeError(int code);

}  // namespace shell
