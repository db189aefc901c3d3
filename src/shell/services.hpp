#pragma once
// Room shell/: the console services every room uses; uses platform/.
// Console services every room uses.
#include <string>
#include <string_view>

namespace shell {

// "[Erro]: " and the message on the highlight writer (cut to 255 characters with the
// CR LF before it), "Toque uma tecla...", one key, then the program ends with code 1,
// so that a failed run never looks like a success.  In a scripted run the message goes
// to standard error (UTF-8, markers removed) without waiting.
[[noreturn]] void errorStop(std::string_view message);
// The same with one more line after the message, on plain output: where the error lies
// ("w.net:3: R1 1 2 10k").
[[noreturn]] void errorStop(std::string_view message, std::string_view where);

// Control bytes as "?", so that a line quoted from a file cannot move the cursor.
std::string withoutControls(std::string_view text);

// When counter is a multiple of 16: "Mais..." and a key (nothing in a scripted run).
void pagingPrompt(int counter);
// The pages of a listing that may run to thousands of lines (a SPICE deck's nodes and
// elements): where it is skippable, Esc at the pause shows the rest of the listing
// without pausing, and the pause says so; otherwise the classic pause.
struct Paging {
    bool skippable = false;
    bool skipping = false;
};
void pagingPrompt(int counter, Paging& paging);

// "j:  " above nodeCount (a controlling current), else "No: ".
std::string variableLabel(int index, int nodeCount);

std::string intToText(int value);

}  // namespace shell
