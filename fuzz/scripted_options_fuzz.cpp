// Arbitrary command lines through the scripted runs: every option of the table (and
// some that are not), each with a value from the input, on a few small circuits.  Every
// run must end in one of the program's codes, a wrong command line always in the usage
// code, and an output named must exist after a run that succeeded.
//
// The values of the output options are one of a few names inside a scratch folder (or a
// device), never the input's own text: the fuzzer must write no file of anyone's.
// Standard output goes to /dev/null, standard error too while a run lasts (the
// sanitizers report on a copy of it).
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program.hpp"
#include "scripted_options.hpp"
#include "shell/number_parse.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

int realStderr = -1, devNull = -1;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool empty() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string text() {
        std::size_t n = byte() % 24;
        std::string s;
        while (n-- && at < size) s += static_cast<char>(data[at++]);
        return s;
    }
};

const char* const netlists[] = {"rc.net", "deck.cir", "ladder.net", "missing.net", "sub/none.cir"};
const char* const outputs[] = {"-", "out.csv", "out.png", "out.svg", "out.pdf", "sub/out.csv", ".", "/dev/null", "/dev/full"};

// Every option whose value the help names a file (ARQ, ARQ.png) writes one, so that an
// output option added later is kept in the scratch folder too.
bool isOutput(const program::OptionSpec& o) { return o.valueName.substr(0, 3) == "ARQ"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kirvan-options-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    static const std::filesystem::path scratch = dir;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    });
    std::ofstream("rc.net") << "2\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 1e-6\n";
    std::ofstream("ladder.net") << "3\nZ1 0 1 1\nC1 1 0 0.618034\nL2 1 2 1.618034\nC3 2 0 2\nL4 2 3 1.618034\n"
                                   "C5 3 0 0.618034\nRL 3 0 1\n";
    std::ofstream("deck.cir") << "names\nV1 in 0 AC 1\nR1 in mid 1k\nC1 mid 0 100n\nR2 mid out 2k\nC2 out 0 10n\n"
                                 ".ac dec 10 10 100k\n.noise v(out,mid) V1 dec 10 10 100k\n.temp 50\n.end\n";
    devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    realStderr = dup(STDERR_FILENO);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(realStderr)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    std::vector<std::string> args{"kirvan"};
    const auto table = program::optionTable();
    while (!in.empty() && args.size() < 24) {
        const std::uint8_t pick = in.byte();
        const std::size_t k = pick % (table.size() + 4);
        if (k < table.size()) {
            const program::OptionSpec& o = table[k];
            std::string arg = "--" + std::string(o.name);
            if (o.value) {
                std::string value = isOutput(o) ? outputs[in.byte() % std::size(outputs)] : in.text();
                // A run count that would keep one input busy for seconds: its bound is
                // the unit tests' to hold.
                if (o.name == "monte-carlo") {
                    auto n = shell::parseInteger(value);
                    if (n && *n > 20) value = "20";
                }
                if (pick & 0x80) {
                    args.push_back(arg + "=" + value);
                } else {
                    args.push_back(arg);
                    // A missing value takes the next argument in its place: never for an
                    // output, whose name would then be the input's text.
                    if (isOutput(o) || in.byte() & 1) args.push_back(value);
                }
            } else {
                args.push_back(pick & 0x80 ? arg + "=" + in.text() : arg);  // a flag with a value is wrong
            }
        } else if (k == table.size()) {
            args.push_back("--" + in.text());  // an option that may not exist
        } else {
            args.push_back(netlists[in.byte() % std::size(netlists)]);
        }
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const program::CommandLine line = program::splitCommandLine(static_cast<int>(argv.size()), argv.data());
    // Without options the program is interactive and would wait for keys.
    if (line.options.empty() && line.problem.empty()) return 0;
    std::filesystem::remove("out.csv");

    dup2(devNull, STDERR_FILENO);
    const int code = program::run(static_cast<int>(argv.size()), argv.data());
    dup2(realStderr, STDERR_FILENO);

    check(code == 0 || code == 1 || code == 2 || code == 106 || code == 200 || code == 203 || code == 205 ||
          code == 207);
    const program::Options o = program::gatherOptions(line);
    if (!line.problem.empty()) check(code == 2);
    else if (!o.help && !o.version && line.parameters.size() != 1) check(code == 2);
    if (code == 0 && o.csv == "out.csv" && !o.help && !o.version) check(std::filesystem::exists("out.csv"));
    return 0;
}
