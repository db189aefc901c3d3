// Every text the program holds is code page 437, and the console, standard error and the
// files turn it into UTF-8 on the way out.  A literal with a character beyond ASCII that
// is left in UTF-8 (no _cp) is turned a second time and shows as mojibake
// ("toler├óncia"): no literal of the sources may be one.  A literal marked for the
// message catalogue, _("...") or N_("..."), is encoded by its marker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path sourceRoot() {
    const char* root = std::getenv("KIRVAN_SOURCE_DIR");
    return root ? std::filesystem::path(root) : std::filesystem::path(__FILE__).parent_path().parent_path();
}

struct Literal {
    int line;
    std::string text;  // the pieces of one run of adjacent literals, as written
    bool encoded;      // a piece of the run carries _cp, which encodes the whole run
    bool marked = false;  // the run is a message of the catalogue: _("...") or N_("...")
};

// The string literals of a C++ source, adjacent ones joined as the compiler joins them;
// comments and character literals are skipped.
std::vector<Literal> literalsOf(const std::string& s) {
    std::vector<Literal> out;
    bool joining = false;  // only blanks and comments since the last literal
    int line = 1;
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '\n') ++line;
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            std::size_t end = s.find("*/", i + 2);
            for (std::size_t k = i; k < std::min(end, s.size()); ++k) line += s[k] == '\n';
            i = end == std::string::npos ? s.size() : end + 2;
        } else if (c == '\'') {
            for (++i; i < s.size() && s[i] != '\''; ++i)
                if (s[i] == '\\') ++i;
            ++i;
            joining = false;
        } else if (c == '"') {
            const std::size_t start = i;
            std::string text;
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] == '\\') text += s[i++];
                text += s[i];
            }
            ++i;
            // _("...") and N_("...") encode their literal as _cp does.
            std::size_t before = s.find_last_not_of(" \t\n", start - 1);
            const bool marked = before != std::string::npos && before >= 1 && s[before] == '(' &&
                                s[before - 1] == '_' &&
                                (before < 2 || !(std::isalnum(static_cast<unsigned char>(s[before - 2])) ||
                                                 s[before - 2] == '_') || s[before - 2] == 'N');
            const bool encoded = s.compare(i, 3, "_cp") == 0 || (marked && !joining);
            if (joining) {
                out.back().text += text;
                out.back().encoded = out.back().encoded || encoded;
            } else {
                out.push_back({line, text, encoded, marked});
            }
            joining = true;
        } else {
            if (!std::isspace(static_cast<unsigned char>(c))) joining = false;
            ++i;
        }
    }
    return out;
}

bool beyondAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

}  // namespace

TEST(TextLiterals, TheScannerJoinsAdjacentPiecesAndSkipsComments) {
    auto found = literalsOf("a(\"é\"\n  \"x\"_cp); // \"ü\"\n/* \"ö\" */ b('\"', \"ç\");\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].encoded);
    EXPECT_EQ(found[0].text, "éx");
    EXPECT_FALSE(found[1].encoded);
    EXPECT_EQ(found[1].line, 3);
    auto marked = literalsOf("a(_(\"é\" \"x\"), N_( \"ü\"), f_(\"ö\"), x(\"ç\"));");
    ASSERT_EQ(marked.size(), 4u);
    EXPECT_TRUE(marked[0].encoded);
    EXPECT_TRUE(marked[1].encoded);
    EXPECT_FALSE(marked[2].encoded);
    EXPECT_FALSE(marked[3].encoded);
    EXPECT_TRUE(marked[0].marked && marked[1].marked);
    EXPECT_FALSE(marked[2].marked || marked[3].marked);
}

namespace {

// A text in words that does not go through the message catalogue: a _cp literal with a
// word in it, or a plain one with a Portuguese word between blanks.  English screens
// would show it in Portuguese.
bool unmarkedWords(const Literal& l) {
    if (l.marked) return false;
    std::string padded = " " + l.text + " ";
    for (const char* word : {" de ", " do ", " da ", " dos ", " das ", " ou ", " em ", " com ", " para ", " sem ", " por "})
        if (padded.find(word) != std::string::npos) return true;
    if (!l.encoded) return false;
    // Three letters in a row, ASCII or accented Latin (the source is UTF-8: "ç" is
    // C3 A7, while "√" and the box lines are no letters).
    int letters = 0;
    for (std::size_t i = 0; i < l.text.size(); ++i) {
        const unsigned char c = l.text[i];
        bool letter = std::isalpha(c);
        if (c == 0xC3 && i + 1 < l.text.size()) letter = true, ++i;  // U+00C0 to U+00FF
        else if (c >= 0x80) while (i + 1 < l.text.size() && (static_cast<unsigned char>(l.text[i + 1]) & 0xC0) == 0x80) ++i;
        letters = letter ? letters + 1 : 0;
        if (letters >= 3) return true;
    }
    return false;
}

}  // namespace

TEST(TextLiterals, EveryTextInWordsGoesThroughTheCatalogue) {
    EXPECT_TRUE(unmarkedWords({1, "Näo foi possível", true}));
    EXPECT_TRUE(unmarkedWords({1, "falta o nome do arquivo", false}));
    EXPECT_FALSE(unmarkedWords({1, "Näo foi possível", true, true}));
    EXPECT_FALSE(unmarkedWords({1, "V/√Hz", true}));
    EXPECT_FALSE(unmarkedWords({1, "quantity,value,unit", false}));
    // What is no message: the test pattern's sample of glyphs, and the version as the
    // table file's head writes it (a layout other programs read).
    const std::set<std::string> exempt = {"src/picture/test_pattern.cpp", "src/shell/version.hpp"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceRoot() / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".hpp") continue;
        const std::string relative = std::filesystem::relative(entry.path(), sourceRoot()).string();
        if (exempt.count(relative)) continue;
        std::ifstream in(entry.path());
        std::stringstream all;
        all << in.rdbuf();
        for (const Literal& l : literalsOf(all.str()))
            EXPECT_FALSE(unmarkedWords(l)) << relative << ":" << l.line << ": \"" << l.text
                                           << "\" is a text: write it _(\"...\") with its English entry in po/en.po";
    }
}

TEST(TextLiterals, EveryLiteralBeyondAsciiIsCodePage437) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceRoot() / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".hpp") continue;
        std::ifstream in(entry.path());
        std::stringstream all;
        all << in.rdbuf();
        ++files;
        for (const Literal& l : literalsOf(all.str()))
            EXPECT_TRUE(l.encoded || !beyondAscii(l.text))
                << entry.path().string() << ":" << l.line << ": \"" << l.text << "\" needs _cp";
    }
    EXPECT_GT(files, 50);
}
