/*
 * Runs the netlist file prompt, its help screen and its file listing against a scripted console,
 * then checks the text screen cell by cell. A test first creates files, then hands useTestConsole
 * the keys to be "pressed", calls the function under test and reads back rows, colours and cursor
 * position. The keys must be loaded before the call, because the prompt takes its answers from
 * them, and running out of keys throws KeysExhausted. The file tests share a fixture that moves
 * the process into a temporary folder, so relative names in answers and masks resolve there. Rows
 * and columns count from 1 in screenLine and the cursor functions, but from 0 in the raw cells.
 */
#include "shell/netlist_prompt.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/console.hpp"
#include "platform/console_device.hpp"
#include "platform/cp437.hpp"

using namespace shell;
using platform::screenLine;
namespace fs = std::filesystem;

namespace {

// Expected texts are written in UTF-8 here and turned into CP437 as the screen holds them.
std::string cp(std::string_view utf8) { return cp437::fromUtf8(utf8); }

// Seven of these empty a field that offers "amp.net", one per character; the tests below rely on
// that count.
constexpr int Del = platform::keyExtended + platform::scanDelete;
constexpr int Enter = platform::keyEnter;

// A "\r" at the end of the text is the Enter that finishes the answer. Text typed over an offered
// default replaces it: with "amp.net" in the field, "c.cir\r" answers "c.cir".
std::vector<int> typed(std::string_view s) { return platform::keysFromText(s); }
std::vector<int> keys(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// In CP437 each character is one byte, so question.size() is also its width in columns, and tests
// use it to find where the input field starts. In UTF-8 the accented letters would make it too
// large.
const std::string question = cp("Arquivo com a descriçäo do circuito (.net) ou ?: ");

// Each test runs in a folder of its own, made the current directory.
class NetlistPrompt : public testing::Test {
protected:
    // mkdtemp overwrites the X's with the name it creates, so the pattern has to be a writable
    // array and not a pointer to a literal. The old directory is saved before the change, for
    // TearDown to return to.
    void SetUp() override {
        char pattern[] = "/tmp/kirvan-prompt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        previous = fs::current_path();
        fs::current_path(dir);
    }
    // Leaves the folder before deleting it; otherwise the process would stay in a directory that
    // no longer exists, and relative paths in later tests would fail.
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the prompt runs. A folder in the name must already exist, since ofstream creates none.
    static void file(const std::string& name, const std::string& content = "R1 1 0 1\n") {
        std::ofstream(name) << content;
    }
    // Every screen row, so that a test can look for a line wherever it landed.
    static std::vector<std::string> rows() {
        std::vector<std::string> all;
        for (int r = 1; r <= platform::textRows; ++r) all.push_back(screenLine(r));
        return all;
    }
    // Gives the row counted from 1, which leaves 0 free to mean that no row holds exactly this
    // line.
    static int rowOf(const std::string& line) {
        auto all = rows();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == line) return static_cast<int>(i) + 1;
        return 0;
    }
    // fgets keeps the line end, which is why the expected contents end in "\n". An empty file
    // gives "".
    static std::string firstLine(platform::File& f) {
        char buf[64] = {};
        return std::fgets(buf, sizeof buf, f.get()) ? buf : "";
    }
    fs::path dir, previous;
};

TEST_F(NetlistPrompt, OpensTheFileNamedAndKeepsItsParts) {
    struct Case {
        const char* what;
        NetlistPath start;
        std::vector<int> keys;
        NetlistPath result;
        const char* content;  // the first line of the file that was opened
    };
    const Case cases[] = {
        {"the default accepted", {"sub/", "amp", ".net"}, {Enter}, {"sub/", "amp", ".net"}, "sub\n"},
        {"a name without extension gets .net", {"", "", ""}, typed("amp\r"), {"", "amp", ".net"}, "amp\n"},
        {"an extension of its own is kept", {"", "amp", ".net"}, typed("c.cir\r"), {"", "c", ".cir"}, "cir\n"},
        {"a long name is not cut", {}, typed("averylongname\r"), {"", "averylongname", ".net"}, "long\n"},
        {"a directory part", {}, typed("sub/amp\r"), {"sub/", "amp", ".net"}, "sub\n"},
    };
    fs::create_directory("sub");
    file("sub/amp.net", "sub\n");
    file("amp.net", "amp\n");
    file("c.cir", "cir\n");
    // A decoy: it would be opened if ".net" were added to a name that already has an extension.
    file("c.cir.net", "wrong\n");
    file("averylongname.net", "long\n");
    // Another decoy, the long name cut to its first eight characters. The differing contents show
    // which file was really opened, where the path parts alone could not.
    file("averylon.net", "cut\n");
    for (const auto& c : cases) {
        platform::useTestConsole(c.keys);
        // A copy, because chooseNetlist takes the path as the default to offer and writes the
        // accepted answer back into it.
        NetlistPath p = c.start;
        platform::File f = chooseNetlist(p);
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(p.dir, c.result.dir) << c.what;
        EXPECT_EQ(p.name, c.result.name) << c.what;
        EXPECT_EQ(p.ext, c.result.ext) << c.what;
        EXPECT_EQ(firstLine(f), c.content) << c.what;
    }
}

TEST_F(NetlistPrompt, QuestionOnANewLineWithTheDefaultInTheField) {
    file("amp.net");
    platform::useTestConsole({Enter});
    // Leaves the cursor in column 4 of row 1, so that a plain line feed can be told from a full
    // line end.
    platform::writeText("abc");
    NetlistPath p{"", "amp", ".net"};
    platform::File f = chooseNetlist(p);
    ASSERT_TRUE(f);
    // a line feed only: the question starts below, in the column where the text ended
    EXPECT_EQ(screenLine(2), "   " + question + "amp.net");
    // cells[1] is screen row 2, and index 3 is the first character of the question, behind the
    // three blanks. The field begins question.size() cells later, in its own colour 14 against 7
    // for the question.
    const auto& row = platform::textScreen().cells[1];
    EXPECT_EQ(row[3].attr, 7);
    EXPECT_EQ(row[3 + question.size()].attr, 14);
    EXPECT_EQ(platform::cursorRow(), 3);
    EXPECT_EQ(platform::cursorColumn(), 1);
}

TEST_F(NetlistPrompt, MissingFileIsReportedAndAskedAgainWithTheCorrectedPath) {
    file("amp.net");
    // On Linux a directory can be opened for reading with fopen, so a successful open alone would
    // not prove that the name is a file.
    fs::create_directory("d.net");  // a directory is no netlist
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::string looked;     // the path of the message
        NetlistPath afterwards;  // and the default offered next
    };
    const Case cases[] = {
        {"a missing name", typed("nada\r"), "nada.net", {"", "nada", ".net"}},
        {"an empty answer looks for .net", {Del, Del, Del, Del, Del, Del, Del, Enter}, ".net", {"", "", ".net"}},
        {"? with blanks is a path", typed(" ? \r"), " ? .net", {"", " ? ", ".net"}},
        {"a directory", typed("d\r"), "d.net", {"", "d", ".net"}},
        {"an extension of its own gets no .net", typed("amp.cir\r"), "amp.cir", {"", "amp", ".cir"}},
        {"a missing folder", typed("no/amp\r"), "no/amp.net", {"no/", "amp", ".net"}},
    };
    for (const auto& c : cases) {
        platform::useTestConsole(c.keys);
        NetlistPath p{"", "amp", ".net"};
        // Each case holds the keys of one answer only. When the prompt asks again there is nothing
        // left to read, and the exception ends the loop with the screen and the corrected path
        // still there to be checked.
        EXPECT_THROW(chooseNetlist(p), platform::KeysExhausted) << c.what;
        // The bars keep the parts apart: an empty name with extension ".net" gives "||.net", while
        // a name ".net" without extension would give "|.net|".
        EXPECT_EQ(p.dir + "|" + p.name + "|" + p.ext,
                  c.afterwards.dir + "|" + c.afterwards.name + "|" + c.afterwards.ext) << c.what;
        // row 2 the question, row 3 empty (a line feed in column 1), row 4 the message,
        // row 5 the question again with the corrected default
        EXPECT_EQ(screenLine(4), "* Arquivo " + c.looked + " inexistente.") << c.what;
        // The message on row 4 ends its line, and the line feed before the question skips row 5,
        // so the second question stands on row 6.
        EXPECT_EQ(screenLine(6), question + c.looked) << c.what;
        // "* Arquivo " is ten characters long, so the path starts at index 10 and the cell right
        // behind it is back in colour 7.
        const auto& msg = platform::textScreen().cells[3];
        EXPECT_EQ(msg[0].attr, 14) << c.what;   // "*"
        EXPECT_EQ(msg[1].attr, 7) << c.what;
        EXPECT_EQ(msg[10].attr, 14) << c.what;  // the path
        EXPECT_EQ(msg[10 + c.looked.size()].attr, 7) << c.what;
        EXPECT_EQ(rowOf("Programa Kirvan:"), 0) << c.what;
    }
}

TEST_F(NetlistPrompt, EmptyAnswerTwiceStillLooksForDotNet) {
    file("amp.net");
    // The first Enter answers with the emptied field, the second accepts the ".net" then offered,
    // which must not become ".net.net". One round takes four rows, so the messages stand on rows 4
    // and 8. The last answer ends the loop with a file that exists.
    platform::useTestConsole(keys({{Del, Del, Del, Del, Del, Del, Del, Enter, Enter}, typed("amp\r")}));
    NetlistPath p{"", "amp", ".net"};
    platform::File f = chooseNetlist(p);
    ASSERT_TRUE(f);
    EXPECT_EQ(screenLine(4), "* Arquivo .net inexistente.");
    EXPECT_EQ(screenLine(8), "* Arquivo .net inexistente.");
    EXPECT_EQ(p.name + p.ext, "amp.net");
}

TEST_F(NetlistPrompt, HiddenDotNetFileOpensForTheEmptyAnswer) {
    file(".net", "hidden\n");
    // The emptied field still gets the extension, so the path looked up is ".net", which this time
    // exists.
    platform::useTestConsole({Del, Del, Del, Del, Del, Del, Del, Enter});
    NetlistPath p{"", "amp", ".net"};
    platform::File f = chooseNetlist(p);
    ASSERT_TRUE(f);
    EXPECT_EQ(firstLine(f), "hidden\n");
}

TEST_F(NetlistPrompt, QuestionMarkShowsHelpAndListingThenTheSameDefault) {
    file("amp.net");
    // The first Enter ends the "?" answer, the second accepts the mask "*.*" and the third accepts
    // the default, which the help must have left as it was.
    platform::useTestConsole({'?', Enter, Enter, Enter});
    NetlistPath p{"", "amp", ".net"};
    platform::File f = chooseNetlist(p);
    ASSERT_TRUE(f);
    EXPECT_EQ(p.dir + p.name + p.ext, "amp.net");
    // cleared screen: help, the mask question, the listing, the question again; the
    // line end after the last answer scrolled the screen up by four rows
    EXPECT_EQ(screenLine(1), cp("Os componentes aceitos, com suas letras iniciais no Zenet indicadas, säo:"));
    // With the scroll of four rows, this is row 19 of the help screen as the HelpScreen test sees
    // it; its rows 1 to 4 have left the screen.
    EXPECT_EQ(screenLine(15), cp("As fontes V, I e Z podem ter valores de sinal complexos re im."));
    EXPECT_EQ(screenLine(16), cp("Netlist SPICE (.cir, .sp, .spi, .spice, .ckt): o subconjunto linear."));
    EXPECT_EQ(screenLine(17), cp("Termo mútuo de enrolamentos acoplados (K), 1/(s·Lw) entre dois enrolamentos;"));
    EXPECT_EQ(screenLine(18), cp("A linha de cada componente, com exemplos: man kirvan (NETLIST FORMAT)."));
    EXPECT_EQ(screenLine(19), "");
    EXPECT_EQ(screenLine(20), cp("Máscara para diretório: *.*"));
    EXPECT_EQ(screenLine(21), "");
    EXPECT_EQ(screenLine(22), "         .            .  .      amp.net");
    EXPECT_EQ(screenLine(23), "");
    EXPECT_EQ(screenLine(24), question + "amp.net");
    EXPECT_EQ(screenLine(25), "");
}

TEST(HelpScreen, NineteenLinesWithTheLettersHighlightedThenTheSpiceDecksAndTheManual) {
    platform::useTestConsole();
    showHelpScreen();
    EXPECT_EQ(platform::cursorRow(), 23);
    EXPECT_EQ(platform::cursorColumn(), 1);
    EXPECT_EQ(screenLine(2), cp("O programa calcula respostas em freqüência no estado permanente senoidal,"));
    EXPECT_EQ(screenLine(11), cp("Linha de transmissäo RC, ou URC (U); Linha de transmissäo LC, sem perdas (T);"));
    EXPECT_EQ(screenLine(17), "O programa calcula todas as tensoes nodais, e tambem as correntes de controle");
    EXPECT_EQ(screenLine(18), "da CCCS e da CCVS.");
    // highlighted cells of each line, as a string of the letters that show in colour 14
    auto lit = [](int row) {
        std::string s;
        for (const auto& cell : platform::textScreen().cells[row - 1])
            if (cell.attr == 14) s += static_cast<char>(cell.ch);
        return s;
    };
    // The lit cells are joined from left to right without the text between them, so "VIZreim"
    // comes from separate places in one line. A blank shows up only if it is lit itself, as in
    // "man kirvan", and "" means that the line has no highlight.
    const std::pair<int, const char*> highlighted[] = {
        {1, "Kirvan"}, {2, ""}, {4, "ZeNet"}, {6, "RCLX"}, {7, "AO"}, {8, "M"}, {9, "QY"}, {10, "N"},
        {11, "UT"}, {12, "IV"}, {13, "Z"}, {14, "EFGH"}, {16, ""}, {19, "VIZreim"}, {20, ".cir.sp.spi.spice.ckt"},
        {21, "K"}, {22, "man kirvan"},
    };
    for (auto [row, letters] : highlighted) EXPECT_EQ(lit(row), letters) << row;
    // The current colour must be back to normal, or text written after the help would come out
    // highlighted.
    EXPECT_EQ(platform::textScreen().attr, 7);
}

TEST_F(NetlistPrompt, ListingInCellsOf13ThreePerLine) {
    for (const char* n : {"a.net", "bb.txt", "readme", "verylongname.netlist", "x.y.z", ".hidden"}) file(n);
    fs::create_directory("sub");
    platform::useTestConsole({Enter});
    // Sets the intensity bit beforehand, so that the check for attribute 7 below can only pass if
    // the selection clears it.
    platform::highIntensity();
    runFileSelection();
    EXPECT_EQ(screenLine(1), "");
    EXPECT_EQ(screenLine(2), cp("Máscara para diretório: *.*"));
    EXPECT_EQ(platform::textScreen().cells[1][0].attr, 7);  // intensity bit cleared
    EXPECT_EQ(screenLine(3), "");
    // a name or extension longer than its cell takes whole cells behind a blank
    EXPECT_EQ(screenLine(4), "         .            .  .      .hidden");
    // The dot stands at index 9 of a cell, with the name right-aligned before it and three columns
    // for the extension behind it. An entry without an extension still shows its dot, as in
    // "readme." and "sub.".
    EXPECT_EQ(screenLine(5), "        a.net       bb.txt   readme.");
    EXPECT_EQ(screenLine(6), "      sub.         verylongname.netlist");
    // The name is split at its first dot: "x" goes before the dot column and "y.z" fills the three
    // extension columns.
    EXPECT_EQ(screenLine(7), "        x.y.z");
    EXPECT_EQ(screenLine(8), "");
    EXPECT_EQ(platform::cursorRow(), 8);
    EXPECT_EQ(platform::cursorColumn(), 1);
}

// Long names never run into their neighbours: each keeps a blank before it, in whole
// cells of 13, and one wider than a line's three cells stands on a line of its own.
TEST_F(NetlistPrompt, LongNamesKeepABlankBetweenEntries) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> listing;
    };
    // 54 characters and the blank before them need five cells of 13, so the entry is right-aligned
    // in 65 columns: 11 blanks, then the name.
    const std::string huge = std::string(50, 'h') + ".net";
    const Case cases[] = {
        {{"a.net", "abcdefghij.net"}, {"        a.net            abcdefghij.net"}},
        // nine characters fill the classic cell to its first column
        {{"a.net", "abcdefghi.net", "c.net"}, {"        a.net             abcdefghi.net", "        c.net"}},
        // two wide cells do not fit one line's 39 columns
        {{"abcdefghij.net", "abcdefghik.net"}, {"            abcdefghij.net", "            abcdefghik.net"}},
        {{"a.net", "b.html", "c.net"}, {"        a.net       b.html        c.net"}},
        {{"a.net", huge, "z.net"}, {"        a.net", std::string(11, ' ') + huge, "        z.net"}},
    };
    for (const auto& c : cases) {
        // The cases share one folder, so the files of the previous case must go or they would
        // appear in this listing.
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        for (const auto& n : c.names) file(n);
        platform::useTestConsole(typed("*t*\r"));  // leaves out "." and ".."
        runFileSelection();
        int row = 4;
        for (const auto& line : c.listing) EXPECT_EQ(screenLine(row++), line) << c.names[1];
        EXPECT_EQ(screenLine(row), "");
        EXPECT_EQ(platform::cursorRow(), row);
        EXPECT_EQ(platform::cursorColumn(), 1);
    }
}

TEST_F(NetlistPrompt, ListingWithAMaskAndADirectoryPart) {
    fs::create_directory("sub");
    for (const char* n : {"sub/f1.net", "sub/F2.NET", "sub/g.txt", "top.net"}) file(n);
    struct Case {
        std::vector<int> keys;
        std::vector<std::string> listing;
    };
    // The mask ignores case, as "*.NET" also finds f1.net, but the order is by character code,
    // with F2 before f1. The folder part selects where to look and is not shown in the entries. A
    // mask that matches nothing prints no row, so the cursor stays on row 4.
    const Case cases[] = {
        {typed("sub/*.NET\r"), {"       F2.NET       f1.net"}},
        {typed("*.net\r"), {"      top.net"}},
        {typed("sub/*.*\r"), {"         .            .  .       F2.NET", "       f1.net        g.txt"}},
        {typed("nothing*\r"), {}},
    };
    for (const auto& c : cases) {
        platform::useTestConsole(c.keys);
        runFileSelection();
        int row = 4;
        for (const auto& line : c.listing) EXPECT_EQ(screenLine(row++), line);
        EXPECT_EQ(screenLine(row), "");
        EXPECT_EQ(platform::cursorRow(), row);
        EXPECT_EQ(platform::cursorColumn(), 1);
    }
}

}  // namespace
