/*
 * Tests the printed response table at three levels: the text that graph::tableText makes from the
 * curve store, the replacing of a file by shell::writeOutputFile, and the menu command printTable,
 * which asks for a name and joins the two. The text tests fill the store with known values and
 * compare whole rows, so column widths, signs and line ends all count. The writing tests work in a
 * folder of their own and count its entries to find files left behind.
 */
#include "menu/table_file.hpp"

#include "graph/response_table.hpp"
#include "shell/file_writing.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "menu_fixture.hpp"
#include "platform/cp437.hpp"
#include "platform/program_end.hpp"

namespace {

using menutest::Bench;
using numeric::Complex;
namespace fs = std::filesystem;

// The 14 is a minimum width: shorter numbers are filled with blanks on the left and longer ones
// are written whole.
std::string fixed(long double x) {
    if (x == 0) x = 0;  // a zero is written without a sign
    char buf[64];
    std::snprintf(buf, sizeof buf, "%14.9Lf", x);
    return buf;
}

// The row of one point, worked out here from the definitions: the frequency of a point
// of a logarithmic axis, 20 log10 of the modulus, the angle with -180 kept and +180 not.
std::string expectedRow(const Bench& b, int i, Complex v) {
    long double start = b.settings.startFrequency, end = b.settings.endFrequency, n = b.settings.segmentCount;
    // With the default limits 0.2 and 5 and 64 segments, point 0 gives 0.2, point 32 gives 0.2 *
    // 25^0.5 = 1 and point 64 gives 5. n is a long double, so i / n is not an integer division.
    long double f = start * std::pow(end / start, i / n);
    // Ten times the logarithm of the squared modulus equals 20 log10 of the modulus. A value of
    // zero would give minus infinity here, so this helper is not for zero responses.
    long double gain = 10 * std::log10(v.re * v.re + v.im * v.im);
    long double phase = std::atan2(v.im, v.re) * 180 / 3.14159265358979323846264338327950288L;
    if (phase >= 180) phase -= 360;
    return fixed(f) + " " + fixed(gain) + " " + fixed(phase) + " " + fixed(v.re) + " " + fixed(v.im) + "\r\n";
}

// A response with some variety in modulus and angle, different for each variable.
Complex sample(int i, int k) {
    // Two points reach edge cases. At i = 0 the imaginary part is a negative zero, which must
    // print without its sign. At i = 40 w is about 2, the value is close to -k / 5 on the real
    // axis, and the angle lies at the border between -180 and +180.
    long double w = 0.05L * i;
    long double d = 1 + w * w;
    return {k * (1 - w) / d, -k * w * (2 - w) / d};
}

// Binary mode keeps each CR LF as it is on disk, so comparisons are byte for byte.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct HeadingCase {
    bool hertz;
    const char* heading;
};

class TableHeadings : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(TableHeadings, FileIsLaidOutByteForByte) {
    auto b = menutest::makeBench();
    b->settings.frequencyInHertz = GetParam().hertz;
    b->settings.outputNode = 3;
    // Node 3 must appear in the title while the values come from column 2. Different numbers
    // reveal a mix-up of the two.
    b->plot.outputVariable = 2;
    b->fillStore(64, 3, sample, [](int i) { return i % 2 == 0; });
    // Must follow fillStore, which sets the segment count that the scale is computed from.
    b->setFrequencyScale();

    std::string expected = "KirVan - Versao 3.1 de 23/03/2004 - Rede: FILTRO; No: 3\r\n\r\n";
    expected += GetParam().heading;
    expected += "\r\n";
    // Only even points were marked computed, so 33 rows are expected and the odd points leave no
    // gap.
    for (int i = 0; i <= 64; i += 2) expected += expectedRow(*b, i, sample(i, 2));
    expected += "\r\n";
    EXPECT_EQ(graph::tableText(b->ws), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Units, TableHeadings,
    ::testing::Values(
        HeadingCase{false, "  Freq.(rad/s)     Modulo(dB)    Fase(graus)     Parte real    Parte imag."},
        HeadingCase{true, "     Freq.(Hz)     Modulo(dB)    Fase(graus)     Parte real    Parte imag."}));

// The numbers can be checked by hand: 0.25 + 0.25 = 0.5, 10 log10(0.5) = -3.0103 dB, and the angle
// is -45 degrees. The row is written out in full, so it does not rest on the helpers above.
TEST(TableText, RowForTheFirstPointMatchesTheWrittenForm) {
    auto b = menutest::makeBench();
    b->plot.outputVariable = 1;
    b->fillStore(64, 1, [](int, int) { return Complex{0.5L, -0.5L}; }, [](int i) { return i == 0; });
    b->setFrequencyScale();
    std::string text = graph::tableText(b->ws);
    EXPECT_NE(text.find("\r\n   0.200000000   -3.010299957  -45.000000000    0.500000000   -0.500000000\r\n\r\n"),
              std::string::npos)
        << text;
}

TEST(TableText, WideNumbersWidenTheirFieldAndShiftTheRest) {
    auto b = menutest::makeBench();
    b->plot.outputVariable = 1;
    // -1 + j0: phase -180 exactly; a real part of 19 characters pushes the last column.
    b->fillStore(64, 1, [](int, int) { return Complex{-12345678.5L, 0}; }, [](int i) { return i == 0; });
    b->setFrequencyScale();
    std::string text = graph::tableText(b->ws);
    // The real part takes 19 characters instead of 14 and the last column simply moves 5 to the
    // right; nothing is cut.
    EXPECT_NE(text.find("\r\n   0.200000000  141.830299262 -180.000000000 -12345678.500000000    0.000000000\r\n"),
              std::string::npos)
        << text;
}

TEST(TableText, WithNoPointComputedHoldsOnlyTheFrame) {
    auto b = menutest::makeBench();
    b->settings.outputNode = 12;
    b->plot.outputVariable = 1;
    b->fillStore(64, 1, sample, [](int) { return false; });
    b->setFrequencyScale();
    EXPECT_EQ(graph::tableText(b->ws),
              "KirVan - Versao 3.1 de 23/03/2004 - Rede: FILTRO; No: 12\r\n\r\n"
              "  Freq.(rad/s)     Modulo(dB)    Fase(graus)     Parte real    Parte imag.\r\n\r\n");
}

// The logarithm of zero has no finite value, so the table shows a floor of -380 dB. The computed
// point is the last one, which also checks that the axis ends at 5.
TEST(TableText, ZeroValueGivesTheFloorGainAndZeroPhase) {
    auto b = menutest::makeBench();
    b->plot.outputVariable = 1;
    b->fillStore(64, 1, [](int, int) { return Complex{}; }, [](int i) { return i == 64; });
    b->setFrequencyScale();
    std::string text = graph::tableText(b->ws);
    EXPECT_NE(text.find("\r\n   5.000000000 -380.000000000    0.000000000    0.000000000    0.000000000\r\n"),
              std::string::npos)
        << text;
}

// The netlist's own extension is dropped and ".ana" added. A dot inside the base name is not taken
// for an extension, so "a.b" stays whole.
TEST(TableName, DefaultIsBesideTheNetlist) {
    EXPECT_EQ(menu::defaultTableName({"/home/ana/circ/", "FILTRO", ".net"}), "/home/ana/circ/FILTRO.ana");
    EXPECT_EQ(menu::defaultTableName({"", "a.b", ".net"}), "a.b.ana");
}

// --- writing ------------------------------------------------------------------------

class TableWriting : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // Short, so that a name shown on the screen fits one line.
        static int count = 0;
        // The process number separates test programs running at the same time, and the counter
        // separates tests within one process. The folder is removed first in case an earlier
        // process with the same number left one.
        dir = fs::path("/tmp") / ("kvt" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::size_t entries() const { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
};

// The earlier content is far longer than the new one, so any part of it that survived would show
// after the six new bytes.
TEST_F(TableWriting, ReplacesAnEarlierTableWhole) {
    fs::path target = dir / "t.ana";
    std::ofstream(target) << std::string(5000, 'x');
    std::string error;
    ASSERT_TRUE(shell::writeOutputFile(target.string(), "novo\r\n", error)) << error;
    EXPECT_EQ(slurp(target), "novo\r\n");
    EXPECT_EQ(entries(), 1u);  // no temporary file left beside it
}

TEST_F(TableWriting, KeepsThePermissionsOfTheTableItReplaces) {
    fs::path target = dir / "t.ana";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(shell::writeOutputFile(target.string(), "new", error)) << error;
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(TableWriting, NameIsCp437InsideAndUtf8OnDisk) {
    std::string name = (dir / "").string() + std::string("saída.ana"_cp);
    std::string error;
    ASSERT_TRUE(shell::writeOutputFile(name, "x", error)) << error;
    // The literal is split because a hex escape takes in all the hex digits that follow: in
    // "\xadda" the letters d and a would become part of the number.
    EXPECT_TRUE(fs::exists(dir / "sa\xc3\xad" "da.ana"));
}

TEST_F(TableWriting, AFailureHalfWayLeavesTheEarlierTableIntact) {
    fs::path target = dir / "t.ana";
    std::string earlier = "KirVan - tabela anterior\r\n";
    std::ofstream(target) << earlier;
    // A file-size limit makes the write fail after the first 1000 bytes, as a full disk would.
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    // The default action of this signal ends the process. Ignored, it lets the write fail with an
    // error that the function can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again afterwards.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The result is kept and checked after the limit and the handler are restored, so the checks
    // do not run under the limit.
    bool ok = shell::writeOutputFile(target.string(), std::string(100000, 'y'), error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "arquivo grande demais");
    EXPECT_EQ(slurp(target), earlier);
    EXPECT_EQ(entries(), 1u);  // the partial file is gone
}

struct FailureCase {
    const char* name;  // relative to the test folder
    const char* reason;
};

class TableWritingFails : public TableWriting, public ::testing::WithParamInterface<FailureCase> {};

// The plain file "arquivo" serves the case of a path that runs through a file. It must remain the
// only entry, so a failed write leaves nothing behind.
TEST_P(TableWritingFails, ReportsTheReasonInPortuguese) {
    std::ofstream(dir / "arquivo") << "not a folder";
    std::string error;
    EXPECT_FALSE(shell::writeOutputFile((dir / GetParam().name).string(), "x", error));
    EXPECT_EQ(error, cp437::fromUtf8(GetParam().reason));
    EXPECT_EQ(entries(), 1u);
}

// An empty name joined to the test folder gives the folder itself, which cannot be replaced by a
// file.
INSTANTIATE_TEST_SUITE_P(Reasons, TableWritingFails,
                         ::testing::Values(FailureCase{"naoexiste/t.ana", "a pasta näo existe"},
                                           FailureCase{"arquivo/t.ana", "o caminho passa por um arquivo que näo é pasta"},
                                           FailureCase{"", "já existe uma pasta com esse nome"}));

}  // namespace

// --- the command at the menu --------------------------------------------------------

namespace {

class TableCommand : public TableWriting {
protected:
    std::unique_ptr<Bench> b = menutest::makeBench();
    void SetUp() override {
        // The base SetUp is called explicitly because this override replaces it, and the commands
        // need the folder it makes.
        TableWriting::SetUp();
        b->plot.outputVariable = 1;
        b->fillStore(64, 1, sample, [](int i) { return i < 10; });
        b->setFrequencyScale();
    }
};

TEST_F(TableCommand, AcceptingTheDefaultWritesBesideTheNetlist) {
    // The folder and the file name are joined without a separator, so dir must end with a slash.
    b->netlist.dir = dir.string() + "/";
    platform::useTestConsole({platform::keyEnter});
    menu::printTable(b->ws);
    std::string name = b->netlist.dir + "FILTRO.ana";
    EXPECT_EQ(platform::screenLine(1), "Nome do arquivo: " + name);
    EXPECT_EQ(platform::screenLine(2), "");
    EXPECT_EQ(platform::screenLine(3), "Escrevendo arquivo " + name + "...");
    EXPECT_EQ(platform::screenLine(4), "");
    // The name shows highlighted in the message.
    EXPECT_EQ(platform::textScreen().cells[2][19].attr, platform::colourHighlight);
    EXPECT_EQ(platform::textScreen().cells[2][18].attr, platform::colourNormal);
    EXPECT_EQ(slurp(dir / "FILTRO.ana"), graph::tableText(b->ws));
}

// The default is offered in the field, but text typed at once takes its place without any
// deleting. The extension typed is kept and no ".ana" is added.
TEST_F(TableCommand, ATypedNameIsUsedAsTyped) {
    b->netlist.dir = dir.string() + "/";
    std::string typed = dir.string() + "/saida.txt";
    auto keys = platform::keysFromText(typed + "\r");
    platform::useTestConsole(keys);
    menu::printTable(b->ws);
    EXPECT_TRUE(fs::exists(dir / "saida.txt"));
    EXPECT_FALSE(fs::exists(dir / "FILTRO.ana"));
    EXPECT_FALSE(fs::exists(dir / "saida.txt.ana"));
}

TEST_F(TableCommand, AnEmptyNameIsAskedAgain) {
    b->netlist.dir = dir.string() + "/";
    // Delete the whole default with the first key, then Enter on the empty name, then a name.
    std::vector<int> keys{0x100 + platform::scanHome};
    // Home puts the cursor at the start, and each Delete then removes one character. The 10 is the
    // length of "FILTRO.ana", which follows the folder in the default name.
    for (std::size_t i = 0; i < b->netlist.dir.size() + 10; ++i) keys.push_back(0x100 + platform::scanDelete);
    keys.push_back(platform::keyEnter);
    for (int k : platform::keysFromText(dir.string() + "/b.ana\r")) keys.push_back(k);
    platform::useTestConsole(keys);
    menu::printTable(b->ws);
    EXPECT_TRUE(fs::exists(dir / "b.ana"));
    // The Enter on the empty name wrote no file.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TableCommand, AFolderThatDoesNotExistIsReportedAndTheMenuGoesOn) {
    b->netlist.dir = dir.string() + "/nada/";
    platform::useTestConsole({platform::keyEnter});
    // Must return normally: no ProgramEnd, no run-time error report.
    ASSERT_NO_THROW(menu::printTable(b->ws));
    std::string name = b->netlist.dir + "FILTRO.ana";
    EXPECT_EQ(platform::screenLine(4), std::string("* Näo foi possível escrever "_cp) + name + std::string(": a pasta näo existe"_cp));
    const auto& row = platform::textScreen().cells[3];
    EXPECT_EQ(row[0].attr, platform::colourHighlight);  // "*"
    EXPECT_EQ(row[1].attr, platform::colourNormal);
    EXPECT_EQ(row[28].attr, platform::colourHighlight);  // the name
    // The colour must be normal again after the highlighted name, or later menu text would be
    // written in the wrong one.
    EXPECT_EQ(platform::textScreen().attr, platform::colourNormal);
    // The missing folder is not created either.
    EXPECT_EQ(entries(), 0u);
}

}  // namespace
