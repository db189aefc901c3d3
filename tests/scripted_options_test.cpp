#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program.hpp"
#include "scripted_options.hpp"

namespace {

// Every row of the table is one the splitter accepts and gatherOptions fills: a value
// option by its following argument and by "=", a flag alone; a flag given a value is
// refused.
TEST(ScriptedOptions, EveryRowIsParsedIntoItsOwnField) {
    for (const program::OptionSpec& row : program::optionTable()) {
        SCOPED_TRACE(std::string(row.name));
        // Exactly one of the two member pointers is set. The else branch below relies on this when
        // it reads through row.flag.
        ASSERT_NE(!row.value, !row.flag);
        EXPECT_EQ(row.valueName.empty(), row.value == nullptr);
        // This compares addresses, so if two rows shared a name, the one that is not found would
        // fail here.
        EXPECT_EQ(program::findOption(row.name), &row);
        const std::string word = "--" + std::string(row.name);
        if (row.value) {
            for (const std::vector<std::string>& args :
                 {std::vector<std::string>{"kirvan", word, "v1", "a.net"}, {"kirvan", word + "=v1", "a.net"}}) {
                std::vector<const char*> argv;
                for (const auto& a : args) argv.push_back(a.c_str());
                auto line = program::splitCommandLine(int(argv.size()), argv.data());
                ASSERT_TRUE(line.problem.empty()) << line.problem;
                EXPECT_EQ(line.parameters, std::vector<std::string>{"a.net"});
                program::Options o = program::gatherOptions(line);
                EXPECT_EQ(o.*row.value, std::optional<std::string>("v1"));
            }
            program::Options none = program::gatherOptions({});
            EXPECT_FALSE(none.*row.value);
        } else {
            const char* argv[] = {"kirvan", word.c_str()};
            auto line = program::splitCommandLine(2, argv);
            ASSERT_TRUE(line.problem.empty()) << line.problem;
            EXPECT_TRUE(program::gatherOptions(line).*row.flag);
            EXPECT_FALSE(program::gatherOptions({}).*row.flag);
            const std::string withValue = word + "=1";
            const char* bad[] = {"kirvan", withValue.c_str()};
            EXPECT_FALSE(program::splitCommandLine(2, bad).problem.empty());
        }
    }
    EXPECT_EQ(program::findOption("tables"), nullptr);
    EXPECT_EQ(program::findOption(""), nullptr);
}

// --help names every option with its value, once, and the help of every option line
// starts in column 20, or three blanks after option words that reach beyond it.
TEST(ScriptedOptions, HelpNamesEveryOptionWithItsValue) {
    const std::string help = program::helpText();
    for (const program::OptionSpec& row : program::optionTable()) {
        std::string words = "--" + std::string(row.name);
        if (!row.valueName.empty()) words += " " + std::string(row.valueName);
        auto at = help.find(words);
        ASSERT_NE(at, std::string::npos) << words;
        char after = help[at + words.size()];
        // A blank or a comma must follow, so a longer option that merely begins with these words
        // is not taken for this one.
        EXPECT_TRUE(after == ' ' || after == ',') << words;
        EXPECT_EQ(help.find(words + " ", at + 1), std::string::npos) << words;
    }
    std::size_t start = 0;
    int optionLines = 0;
    while (start < help.size()) {
        std::size_t end = help.find('\n', start);
        std::string line = help.substr(start, end - start);
        if (line.rfind("  --", 0) == 0) {
            ++optionLines;
            // The search starts behind the two leading blanks, so gap is the index just after the
            // option words.
            std::size_t gap = line.find("   ", 2);
            ASSERT_NE(gap, std::string::npos) << line;
            // With gap 8 the help starts at index 19, which is column 20; with gap 25 it starts at
            // index 28.
            EXPECT_EQ(line.find_first_not_of(' ', gap), std::max<std::size_t>(19, gap + 3)) << line;
        }
        start = end + 1;
    }
    // Two options may share one line, so there can be one line fewer than there are rows.
    EXPECT_GE(optionLines, int(program::optionTable().size()) - 1);
}

// "-h" and "-V" are --help and --version; any other word of one dash stays a netlist
// name, as it always was.
TEST(ScriptedOptions, OneLetterFormsOfHelpAndVersion) {
    struct Case { const char* word; bool help, version; };
    for (const Case& c : {Case{"-h", true, false}, Case{"-V", false, true}, Case{"-H", false, false},
                          Case{"-v", false, false}, Case{"-hV", false, false}, Case{"-", false, false}}) {
        SCOPED_TRACE(c.word);
        const char* argv[] = {"kirvan", c.word};
        auto line = program::splitCommandLine(2, argv);
        ASSERT_TRUE(line.problem.empty()) << line.problem;
        program::Options o = program::gatherOptions(line);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(line.parameters.empty(), c.help || c.version);
    }
    EXPECT_NE(program::helpText().find("--help, -h "), std::string::npos);
    EXPECT_NE(program::helpText().find("--version, -V "), std::string::npos);
}

// A value option followed by another option has lost its value: that option is not taken
// as a file name.  A value that only looks like an option (a negative number, a word
// no option has) is still a value.
TEST(ScriptedOptions, AnOptionIsNeverTakenAsTheValueBeforeIt) {
    struct Case { std::vector<const char*> args; bool refused; const char* csv; };
    for (const Case& c : {Case{{"--csv", "--delay", "x.net"}, true, ""},
                          Case{{"--csv", "--node=3", "x.net"}, true, ""},
                          Case{{"--csv", "--csv", "x.net"}, true, ""},
                          Case{{"--csv", "--notanoption", "x.net"}, false, "--notanoption"},
                          Case{{"--csv", "-", "x.net"}, false, "-"},
                          Case{{"--csv=--delay", "x.net"}, false, "--delay"}}) {
        std::vector<const char*> argv{"kirvan"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[1]);
        auto line = program::splitCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(!line.problem.empty(), c.refused) << line.problem;
        if (!c.refused) {
            program::Options o = program::gatherOptions(line);
            ASSERT_TRUE(o.csv.has_value());
            EXPECT_EQ(*o.csv, c.csv);
        }
    }
}

}  // namespace
