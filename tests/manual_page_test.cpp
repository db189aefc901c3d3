// The manual page docs/kirvan.1 names every option of the scripted runs and every key of
// the graph screen: a new one in either table needs its paragraph there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/graph_commands.hpp"
#include "menu/menu.hpp"
#include "platform/console_device.hpp"
#include "scripted_options.hpp"

namespace {

std::string manualPage() {
    const char* root = std::getenv("KIRVAN_SOURCE_DIR");
    std::string base = root ? root : std::filesystem::path(__FILE__).parent_path().parent_path().string();
    std::ifstream in(base + "/docs/kirvan.1");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The tag lines (the line after each .TP) of one section (.SH name up to the next .SH).
std::vector<std::string> tagLines(const std::string& page, const std::string& section) {
    std::vector<std::string> tags;
    std::istringstream lines(page);
    std::string line;
    bool inside = false, tagNext = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".SH ", 0) == 0) inside = line == ".SH " + section;
        else if (inside && tagNext) tags.push_back(line);
        tagNext = inside && line == ".TP";
    }
    return tags;
}

// A hyphen is \- in roff, so that it prints as the minus an option needs.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

bool anyHas(const std::vector<std::string>& tags, const std::string& token, bool wholeWord) {
    for (const auto& t : tags)
        for (std::size_t at = t.find(token); at != std::string::npos; at = t.find(token, at + 1)) {
            std::size_t end = at + token.size();
            if (!wholeWord || end == t.size() || t[end] == ' ' || t[end] == '"') return true;
        }
    return false;
}

std::string keyName(const graph::GraphKey& k) {
    if (!k.extended) return k.key == ' ' ? "Space" : roff(std::string(1, static_cast<char>(k.key)));
    switch (k.key) {
        case platform::scanRight: return "Right arrow";
        case platform::scanLeft: return "Left arrow";
        case platform::scanUp: return "Up arrow";
        case platform::scanDown: return "Down arrow";
        default: return "scan code " + std::to_string(k.key) + " (give it a name here)";
    }
}

TEST(ManualPage, NamesEveryScriptedOption) {
    const std::string page = manualPage();
    ASSERT_FALSE(page.empty()) << "docs/kirvan.1 not found";
    auto tags = tagLines(page, "OPTIONS");
    ASSERT_FALSE(tags.empty());
    for (const auto& o : program::optionTable())
        EXPECT_TRUE(anyHas(tags, "\\-\\-" + roff(o.name), true))
            << "--" << o.name << " needs a .TP paragraph under OPTIONS in docs/kirvan.1";
}

TEST(ManualPage, NamesEveryGraphKey) {
    const std::string page = manualPage();
    auto tags = tagLines(page, "GRAPH KEYS");
    ASSERT_FALSE(tags.empty());
    for (const auto& k : graph::graphKeys())
        EXPECT_TRUE(anyHas(tags, "\\fB" + keyName(k) + "\\fR", false))
            << keyName(k) << " needs a .TP paragraph under GRAPH KEYS in docs/kirvan.1";
    EXPECT_TRUE(anyHas(tags, "\\fBEsc\\fR", false));
}

// The classic commands are the menu screen's own lines; those of our own need a paragraph.
TEST(ManualPage, NamesEveryMenuCommandOfOurOwn) {
    const std::string page = manualPage();
    auto tags = tagLines(page, "MENU COMMANDS");
    ASSERT_FALSE(tags.empty());
    for (const auto& c : menu::menuCommands())
        if (c.listed == menu::Listed::secondColumn)
            EXPECT_TRUE(anyHas(tags, "\\fB" + std::string(1, char(c.key)) + "\\fR", false))
                << char(c.key) << " needs a .TP paragraph under MENU COMMANDS in docs/kirvan.1";
}

}  // namespace
