#include "menu/table_file.hpp"

#include "graph/response_table.hpp"
#include "platform/console.hpp"
#include "shell/file_writing.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"

namespace menu {

std::string defaultTableName(const shell::NetlistPath& netlist) { return netlist.dir + netlist.name + ".ana"; }

void printTable(graph::Workspace& ws) {
    std::string name = defaultTableName(ws.netlist);
    for (;;) {
        shell::highlightWrite("Nome do arquivo: ");
        // An empty name would write nowhere useful: the question stays until one is typed.
        bool whole;
        do whole = shell::editName(name);
        while (name.empty());
        shell::lineEnd();
        if (whole) break;
        shell::nameNotWhole();
    }

    std::string text = graph::tableText(ws);
    shell::highlightLine("\nEscrevendo arquivo [" + name + "]...");
    std::string reason;
    if (!shell::writeOutputFile(name, text, reason))
        shell::highlightLine(std::string("[*] Näo foi possível escrever ["_cp) + name + "]: " + reason);
}

}  // namespace menu
