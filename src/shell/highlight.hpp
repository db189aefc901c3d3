#pragma once
// The highlight writer: "[" switches the console's text colour to 14 and "]" to 7, and
// neither is shown; every other character goes to plain output in the colour in force.
// The colour belongs to the console, so a "[" left open colours plain output too.
#include <string_view>

namespace shell {

void highlightWrite(std::string_view text);
void highlightLine(std::string_view text = {});  // the text, then CR LF
void plainWrite(std::string_view text);          // markers shown as typed
void plainLine(std::string_view text = {});      // the text, then CR LF
void lineEnd();                                  // CR LF on plain output

}  // namespace shell
