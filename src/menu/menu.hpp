#pragma once
// Room menu/: the analysis menu, one file per command; uses every room below it.
// The analysis menu: the graph questions, the graph, and the one-key command menu.
#include <span>
#include <string_view>

#include "graph/workspace.hpp"

namespace menu {

enum class MenuResult { restart, terminate };

// Where the menu goes on after a command: the prompt again, the menu's lines first, the
// graph, the vertical or the horizontal questions (and on from there), or out.
enum class Resume { prompt, menu, graph, vertical, horizontal, restart, terminate };

// Where the menu screen lists a command's help line: a line of its own (the classic
// commands), or the second column beside the first lines (those of our own).
enum class Listed { menuLine, secondColumn };

// The menu's commands as one table: a new command is a row, and the menu screen prints
// its lines from it.
struct MenuCommand {
    int key;  // upper-cased
    Resume (*action)(graph::Workspace&);
    std::string_view help;  // CP437, highlighted: its entry on the menu screen
    Listed listed;
    bool (*shown)(const graph::Workspace&) = nullptr;  // listed only when this holds; null: always
};
// In the order of the menu screen's lines, each column in its own order.
std::span<const MenuCommand> menuCommands();
const MenuCommand* findMenuCommand(int key);  // null for a key with no command

MenuResult runMenu(graph::Workspace& ws);

// The first of the horizontal questions: the segment count, within what free memory
// allows (64 at least, or the program ends with "Memoria insuficiente" before asking),
// then the store made for it and reported.  A store still refused ends the program with
// the heap overflow error.
void askSegments(response::CurveStore& store, graph::AnalysisSettings& settings, int variableCount);

}  // namespace menu
