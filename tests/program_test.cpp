// Start-up: the command line and the choice of graphics driver and mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.hpp"
#include "picture/graphics.hpp"
#include "program.hpp"

namespace {

struct Selection {
    std::vector<std::string> parameters;
    int driver, mode;
};

TEST(StartUp, DriverAndModeFollowTheThreeParameterRule) {
    const Selection cases[] = {
        {{}, picture::driverVga, 2},                        // detected
        {{"a.net"}, picture::driverVga, 2},                 // one parameter: detected
        {{"a.net", "1"}, picture::driverVga, 2},            // a second alone changes nothing
        {{"a.net", "1", "4"}, picture::driverCga, 4},       // CGA 640 x 200
        {{"a.net", "  9", "1"}, picture::driverVga, 1},     // leading blanks skipped
        {{"a.net", "x", "4"}, 0, 4},                         // not an integer: 0, detect
        {{"a.net", "9", "2x"}, picture::driverVga, 0},
        {{"a.net", "1", "4", "extra"}, picture::driverVga, 2},  // four: ignored
    };
    for (const auto& c : cases) {
        int driver = -1, mode = -1;
        program::selectGraphics(c.parameters, driver, mode);
        EXPECT_EQ(driver, c.driver) << c.parameters.size();
        EXPECT_EQ(mode, c.mode) << c.parameters.size();
    }
}

TEST(StartUp, OptionsAreTakenOutBeforeTheParametersAreCounted) {
    const char* argv[] = {"kirvan", "--hz", "a.net", "--table", "out.ana", "1", "--from=2", "4"};
    auto line = program::splitCommandLine(8, argv);
    EXPECT_EQ(line.parameters, (std::vector<std::string>{"a.net", "1", "4"}));
    ASSERT_EQ(line.options.size(), 3u);
    EXPECT_EQ(line.options[1].name, "table");
    EXPECT_EQ(line.options[1].value, "out.ana");
    EXPECT_EQ(line.options[2].value, "2");
    EXPECT_TRUE(line.problem.empty());

    const char* bad[] = {"kirvan", "--plot"};
    EXPECT_FALSE(program::splitCommandLine(2, bad).problem.empty());
    const char* unknown[] = {"kirvan", "--hz=1", "a.net"};
    EXPECT_FALSE(program::splitCommandLine(3, unknown).problem.empty());
}

TEST(StartUp, TheBannerCarriesTheHighlightFromLineToLine) {
    platform::useTestConsole();
    program::showBanner();
    const auto& cells = platform::textScreen().cells;
    EXPECT_EQ(platform::screenLine(1).size(), 41u);
    for (int col : {0, 20, 40}) {
        EXPECT_EQ(cells[0][col].attr, 14);
        EXPECT_EQ(cells[2][col].attr, 14);
    }
    // "Kir" and the bars in the highlight colour, "chhoff" not
    EXPECT_EQ(cells[1][0].attr, 14);
    EXPECT_EQ(cells[1][3].attr, 14);
    EXPECT_EQ(cells[1][4].attr, 7);
    EXPECT_EQ(cells[1][40].attr, 14);
    // the bottom line's "]" returns to the normal colour for the credit line
    EXPECT_EQ(cells[3][0].attr, 7);
    EXPECT_EQ(platform::textScreen().attr, 7);
}

}  // namespace
