// The CSV of a scripted run carries the 80-bit values whole: read back, each equals the
// solver's value to the last bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/netlist_reader.hpp"
#include "response/solve_at.hpp"
#include "numeric/solver.hpp"
#include "numeric/system_storage.hpp"
#include "platform/console.hpp"
#include "program.hpp"
#include "netlist_reading.hpp"

namespace {

// An inverting amplifier feeding a current-controlled source: its virtual ground is not
// listed, two nodes share the column of the controlling short, and the controlling
// current is listed as a j value.
constexpr const char* netlist =
    "5\n"
    "V1 1 0 1 0.5\n"
    "R1 1 2 1000\n"
    "O1 2 0 3\n"
    "R2 2 3 4700\n"
    "C1 2 3 3.3e-8\n"
    "F1 5 0 3 4 2.5\n"
    "R3 4 0 100\n"
    "L1 5 0 0.01\n"
    "R4 5 0 50\n";

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    return cells;
}

TEST(ScriptedCsv, ValuesReadBackBitForBitIntoTheRealType) {
    char dir[] = "/tmp/kirvan-csv-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string net = std::string(dir) + "/mixed.net", csv = std::string(dir) + "/out.csv";
    std::ofstream(net) << netlist;

    const char* argv[] = {"kirvan", "--csv", csv.c_str(), "--at", "-12.5,3170", net.c_str()};
    ASSERT_EQ(program::run(6, argv), 0);

    // The same circuit solved here, at the same frequency.
    platform::useTestConsole();
    auto c = std::make_unique<circuit::Circuit>();
    std::FILE* f = std::fopen(net.c_str(), "r");
    program::showReading(circuit::readNetlist(f, *c, {}, circuit::ReadOptions{false}));
    std::fclose(f);
    numeric::SystemStorage storage;
    numeric::initSystemStorage(storage);
    ASSERT_TRUE(numeric::allocateSystem(storage, c->variableCount, 1));
    ASSERT_TRUE(response::solveAt(*c, {}, storage, {-12.5L, 3170.0L}));

    std::ifstream in(csv);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    auto names = split(header), cells = split(row);
    ASSERT_EQ(names.size(), cells.size());
    EXPECT_EQ(names[0], "sigma_rad_s");
    EXPECT_EQ(std::strtold(cells[1].c_str(), nullptr), 3170.0L);
    int compared = 0;
    for (std::size_t i = 2; i + 1 < names.size(); i += 2) {
        int index = std::atoi(names[i].c_str() + 1);
        EXPECT_EQ(names[i][0], index > c->nodeCount ? 'j' : 'v');
        numeric::Complex v = numeric::solutionValue(storage, circuit::variableOfNode(*c, index));
        EXPECT_EQ(std::strtold(cells[i].c_str(), nullptr), v.re) << names[i];
        EXPECT_EQ(std::strtold(cells[i + 1].c_str(), nullptr), v.im) << names[i + 1];
        ++compared;
    }
    // nodes 1, 3, 4, 5 and the controlling current 7 (V1 took index 6)
    EXPECT_EQ(compared, 5);
    EXPECT_EQ(names.back(), "j7_im");
    numeric::releaseSystem(storage);
    std::remove(net.c_str());
    std::remove(csv.c_str());
    rmdir(dir);
}

}  // namespace
