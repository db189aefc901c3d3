// The rooms of src/ include only what the layout table of docs/architecture.md allows
// them: a new include that runs back up, or a folder the table does not know, fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string sourceRoot() {
    const char* root = std::getenv("KIRVAN_SOURCE_DIR");
    return root ? root : fs::path(__FILE__).parent_path().parent_path().string();
}

// What one row of the table allows: whole folders, single headers of a folder
// ("shell/number_parse"), top-level headers ("program.hpp").
struct Allowed {
    std::set<std::string> folders, headers, topLevel;
};

// The table's rooms: "platform" for src/platform/, "program.cpp" for a top-level file
// (its header goes with it).  An unknown word in a rule is an error, so that a typing
// slip in the table cannot allow what it meant to forbid.
struct Rules {
    std::map<std::string, Allowed> rooms;
    std::vector<std::string> problems;
};

std::vector<std::string> splitList(const std::string& cell) {
    std::vector<std::string> out;
    std::stringstream in(cell);
    for (std::string word; std::getline(in, word, ',');) {
        word.erase(0, word.find_first_not_of(' '));
        word.erase(word.find_last_not_of(' ') + 1);
        if (word.size() >= 2 && word.front() == '`' && word.back() == '`') word = word.substr(1, word.size() - 2);
        if (!word.empty()) out.push_back(word);
    }
    return out;
}

Rules parseRules(const std::string& table) {
    Rules rules;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> rows;
    std::set<std::string> folders;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `src/", 0) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream in(line.substr(1));
        for (std::string cell; std::getline(in, cell, '|');) cells.push_back(cell);
        if (cells.size() < 3) {
            rules.problems.push_back("a layout row without its rule: " + line);
            continue;
        }
        std::vector<std::string> rooms;
        for (const std::string& path : splitList(cells[0])) {
            std::string room = path.substr(4);  // "src/"
            if (!room.empty() && room.back() == '/') room.pop_back(), folders.insert(room);
            rooms.push_back(room);
        }
        rows.push_back({rooms, splitList(cells[2])});
    }
    for (const auto& [rooms, words] : rows) {
        Allowed allowed;
        for (const std::string& w : words) {
            if (w == "none") continue;
            if (w == "everything") allowed.folders.insert(folders.begin(), folders.end());
            else if (folders.count(w)) allowed.folders.insert(w);
            else if (w.find('/') != std::string::npos && folders.count(w.substr(0, w.find('/')))) allowed.headers.insert(w);
            else if (w.size() > 4 && w.ends_with(".hpp") && w.find('/') == std::string::npos) allowed.topLevel.insert(w);
            else rules.problems.push_back("the layout table's rule names what is no room: " + w);
        }
        for (const std::string& room : rooms) rules.rooms[room] = allowed;
    }
    return rules;
}

// The room a file of src/ lies in: its folder, or for a top-level file its .cpp name.
std::string roomOf(const std::string& relative) {
    const auto slash = relative.find('/');
    if (slash != std::string::npos) return relative.substr(0, slash);
    return relative.ends_with(".hpp") ? relative.substr(0, relative.size() - 4) + ".cpp" : relative;
}

// Why an include of file (relative to src/) breaks the rules, or empty when it does not.
std::string includeProblem(const Rules& rules, const std::string& file, const std::string& include) {
    const std::string room = roomOf(file);
    const auto it = rules.rooms.find(room);
    if (it == rules.rooms.end()) return file + " lies in " + room + ", which the layout table has no row for";
    const Allowed& allowed = it->second;
    const auto slash = include.find('/');
    if (slash == std::string::npos) {
        if (roomOf(include) == room || allowed.topLevel.count(include)) return {};
        return file + " includes the top-level " + include + ", which its row does not allow";
    }
    const std::string folder = include.substr(0, slash);
    const std::string header = include.substr(0, include.rfind('.'));
    if (folder == room || allowed.folders.count(folder) || allowed.headers.count(header)) return {};
    return file + " includes " + include + ": " + room + " may not include " + folder;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

Rules projectRules() {
    const std::string doc = readAll(fs::path(sourceRoot()) / "docs" / "architecture.md");
    const auto from = doc.find("## Layout");
    return parseRules(from == std::string::npos ? std::string() : doc.substr(from));
}

}  // namespace

TEST(Layering, EveryIncludeOfSrcKeepsToTheLayoutTable) {
    const Rules rules = projectRules();
    EXPECT_TRUE(rules.problems.empty()) << rules.problems.front();
    ASSERT_GE(rules.rooms.size(), 10u) << "the layout table of docs/architecture.md was not found";
    const fs::path src = fs::path(sourceRoot()) / "src";
    const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    int files = 0, includes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".hpp") continue;
        ++files;
        const std::string relative = fs::relative(entry.path(), src).generic_string();
        std::istringstream lines(readAll(entry.path()));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, quoted)) continue;
            ++includes;
            const std::string problem = includeProblem(rules, relative, m[1]);
            EXPECT_TRUE(problem.empty()) << "src/" << relative << ":" << number << ": " << problem;
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_GT(includes, 500);
}

// The checker itself, on a small table: what it must refuse it refuses.
TEST(Layering, TheCheckerRefusesWhatRunsBackUp) {
    const Rules rules = parseRules(
        "| `src/platform/` | x | none |\n"
        "| `src/shell/` | x | platform |\n"
        "| `src/circuit/` | x | shell/number_parse, platform |\n"
        "| `src/graph/` | x | circuit, shell, platform |\n"
        "| `src/program.cpp`, `src/main.cpp` | x | everything, `program.hpp`, `tool.hpp` |\n"
        "| `src/tool.cpp` | x | platform |\n");
    ASSERT_TRUE(rules.problems.empty()) << rules.problems.front();
    const struct {
        const char* file;
        const char* include;
        bool allowed;
    } cases[] = {
        {"graph/a.cpp", "graph/b.hpp", true},          // its own folder
        {"graph/a.cpp", "circuit/c.hpp", true},
        {"circuit/c.cpp", "graph/a.hpp", false},       // back up
        {"platform/p.cpp", "shell/s.hpp", false},
        {"circuit/c.cpp", "shell/number_parse.hpp", true},
        {"circuit/c.cpp", "shell/console.hpp", false},  // one header of a folder, not the rest
        {"graph/a.hpp", "program.hpp", false},         // a room reaching the top
        {"program.cpp", "program.hpp", true},
        {"main.cpp", "graph/a.hpp", true},             // everything
        {"program.cpp", "tool.hpp", true},
        {"tool.cpp", "program.hpp", false},            // the top-level includes run one way too
        {"tool.hpp", "tool.hpp", true},
        {"sound/s.cpp", "platform/p.hpp", false},      // a folder without a row
        {"other.cpp", "platform/p.hpp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(includeProblem(rules, c.file, c.include).empty(), c.allowed) << c.file << " -> " << c.include;
    EXPECT_FALSE(parseRules("| `src/shell/` | x | platfrom |\n").problems.empty());  // a misspelt room
}
