/*
 * Asks for a file name, starting from one derived from the netlist, then builds the whole response
 * table in memory and writes it out.
 */
#include "menu/table_file.hpp"

#include "graph/response_table.hpp"
#include "platform/console.hpp"
#include "shell/file_writing.hpp"
#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "platform/messages.hpp"

namespace menu {

// No separator is added, so dir must already end in one: "nets/" and "filter" give
// "nets/filter.ana".
std::string defaultTableName(const shell::NetlistPath& netlist) { return netlist.dir + netlist.name + ".ana"; }

void printTable(graph::Workspace& ws) {
    std::string name = defaultTableName(ws.netlist);
    for (;;) {
        shell::highlightWrite(_("Nome do arquivo: "));
        // An empty name would write nowhere useful: the question stays until one is typed.
        bool whole;
        do whole = shell::editName(name);
        while (name.empty());
        shell::lineEnd();
        // A name that is not whole brings a notice and the question again, with name as the editor
        // left it.
        if (whole) break;
        shell::nameNotWhole();
    }

    std::string text = graph::tableText(ws);
    shell::highlightLine(platform::fill(_("\nEscrevendo arquivo [%1]..."), {name}));
    std::string reason;
    if (!shell::writeOutputFile(name, text, reason))
        shell::highlightLine(platform::fill(_("[*] Näo foi possível escrever [%1]: %2"), {name, reason}));
}

}  // namespace menu
