#pragma once
// The options of the scripted runs as one table (name, value, help line): the command
// line splitter learns from it which options exist and which take a value, --help is
// printed from it, and the Options record is filled from it.  A new option is a field
// of Options, a row of the table, its use in the run (scripted_runs.cpp) and its
// paragraph in docs/kirvan.1 (the manual page test fails without one); nothing more.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vector>

namespace program {

struct Option {
    std::string name;   // without the leading "--"
    std::string value;  // empty for a flag
};

struct CommandLine {
    std::vector<std::string> parameters;  // CP437, options taken out
    std::vector<Option> options;
    std::string problem;                  // CP437: an unknown option or a missing value
    std::optional<std::string> language;  // --lang's value, as typed: a setting, no scripted run
};
// Arguments that begin with "--" are options, taken out before the parameters are
// counted; the options that need a value take the next argument (or "--name=value").
CommandLine splitCommandLine(int argc, const char* const* argv);
// The value of the last --lang, before the line is split (the splitting's own messages
// are in that language).
std::optional<std::string> languageArgument(int argc, const char* const* argv);


// The options as given: the text of a value option (UTF-8, as typed), or whether a flag
// was there.
struct Options {
    std::optional<std::string> table, plot, csv, at;
    bool hz = false, linear = false, noGrid = false, noPhase = false, help = false, version = false;
    std::optional<std::string> from, to, segments, points, node, minDb, maxDb;
    std::optional<std::string> measure, level, levelFrom, solver;
    std::optional<std::string> sensitivity;
    std::optional<std::string> poles;
    std::optional<std::string> monteCarlo, tolerance, seed;
    bool gaussian = false;
    bool delay = false, unwrap = false, labels = false;
    bool db = false, phase = false;
    std::optional<std::string> theme, size;
    std::optional<std::string> noise, noiseTotal, noiseSource, temp;
    std::optional<std::string> lang;  // taken out by the splitting (CommandLine::language)
};

struct OptionSpec {
    std::string_view name;                        // without the leading "--"
    std::string_view valueName;                   // how --help names the value; empty for a flag
    std::optional<std::string> Options::*value;   // a value option's field, else null
    bool Options::*flag;                          // a flag's field, else null
    std::string_view help;     // CP437; empty when the next row's line names this option too
    std::string_view heading;  // CP437 lines --help prints before this option's line
    char shortName = '\0';     // the one-letter form ("-h"), if any
};

std::span<const OptionSpec> optionTable();
// The row of the option with this name (without "--"), or null.
const OptionSpec* findOption(std::string_view name);
// The row whose one-letter form this whole word is ("-h"), or null.
const OptionSpec* findShortOption(std::string_view word);
// The options of a command line whose splitting found no problem.
Options gatherOptions(const CommandLine& line);
// The text of --help, CP437.
std::string helpText();

}  // namespace program
