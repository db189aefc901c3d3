// A whole interactive run fed an arbitrary key stream: start-up, the netlist prompt,
// the reader, the menu and the graph, against a few small netlists in a folder of its
// own.  Each byte is one key (see keyOf); a run takes at most maxKeys keys.  Every input
// must end in one of the program's roads: the closing line, an error stop, a run-time
// error report, or the keys running out while the program waits for one.  After each
// run the folder must hold no half-written table, and it is put back as it was so that
// every input runs against the same files; a quarter of the inputs run twice, and the
// second run must end as the first did.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
#include "platform/console_device.hpp"
#include "picture/graphics.hpp"
#include "platform/program_end.hpp"
#include "program.hpp"
#include "shell/runtime_report.hpp"

namespace {

constexpr std::size_t maxKeys = 300;

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "interactive run: %s\n", what);
        std::abort();
    }
}

struct Netlist {
    const char* name;
    const char* text;
};

// Few variables each, so that a whole sweep of 640 points stays cheap.  The command
// line names the first; the others are one letter away at the prompt.
constexpr Netlist netlists[] = {
    // A low-pass RC, an OTA stage and an LR load: every menu command has work to do.
    {"circ.net", "4\r\nV1 1 0 1\r\nR1 1 2 1\r\nC1 2 0 1\r\nG1 3 0 2 0 1 1e6 1e7\r\nR2 3 0 1\r\nL1 3 4 0.5\r\nR3 4 0 2\r\n"},
    // Every kind of element, in a chain that solves.
    {"a.net",
     "14\r\nV1 1 0 1 0\r\nR1 1 2 1\r\nC1 2 0 1\r\nL1 2 3 1\r\nX1 3 0 2\r\nA1 3 0 4 1e6 75\r\nR2 4 3 10\r\n"
     "G1 5 0 4 0 1e-3 1e6 1e7\r\nR3 5 0 1000\r\nE1 6 0 5 0 2\r\nY1 6 0 7 0 1000\r\nR4 7 0 1\r\n"
     "N1 7 0 8 0 1 2 0.5\r\nR5 8 0 1\r\nO1 8 9 10\r\nR6 10 9 3\r\nR7 9 0 1\r\nQ1 11 10 0 100 1000 1e-4 1e-5\r\n"
     "R8 11 0 1000\r\nM1 12 11 0 1e-3 1e-5\r\nR9 12 0 1000\r\nU1 12 13 0 100 1e-3\r\nT1 13 14 0 50 1\r\n"
     "R10 14 0 50\r\nI1 0 13 1 2\r\nZ1 0 14 5 6 7\r\nF1 0 12 14 0 5\r\nH1 0 11 13 0 5\r\n"},
    // Singular at every frequency: nothing reaches node 2.
    {"s.net", "2\r\nI1 0 1 1\r\nR1 1 0 1\r\n"},
    // An unknown element letter: the reader's error stop.
    {"b.net", "2\r\nW1 1 0 1\r\n"},
    // A malformed number.
    {"c.net", "2\r\nR1 1 0 1k\r\n"},
};

std::string folder;
int startFolder = -1;  // where the fuzzer keeps its corpus and artifacts

bool isNetlist(std::string_view name) {
    for (const auto& n : netlists)
        if (name == n.name) return true;
    return false;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, std::string_view text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr, "cannot write a netlist into the work folder");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The table writer's temporary name.  Compared by hand, out of the fuzzer's sight: were
// the fuzzer shown the prefix, it would soon type it as a table name of its own.
__attribute__((no_sanitize("coverage"))) bool isTemporary(const char* name) {
    for (const char* p = ".kirvan-"; *p; ++p, ++name)
        if (*name != *p) return false;
    return true;
}

// The folder as it was: the netlists with their text, nothing else.  A table the run
// wrote (under any name it was given, even a netlist's) goes; a temporary file of the
// table writer must never be found.
void restoreFolder() {
    DIR* d = opendir(".");
    require(d != nullptr, "work folder gone");
    std::vector<std::string> extra;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || isNetlist(name)) continue;
        require(!isTemporary(e->d_name), "a temporary table file was left behind");
        extra.push_back(name);
    }
    closedir(d);
    for (const auto& name : extra) {
        struct stat st {};
        if (lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) rmdir(name.c_str());
        else unlink(name.c_str());
    }
    for (const auto& n : netlists)
        if (fileText(n.name) != n.text) writeFile(n.name, n.text);
}

void makeFolder() {
    // tmpfs where there is one: the table writer's fsync costs nothing there.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/kirvan-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    require(mkdtemp(buffer.data()) != nullptr, "cannot make a work folder");
    folder = buffer.data();
    startFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(startFolder >= 0 && chdir(folder.c_str()) == 0, "cannot enter the work folder");
    for (const auto& n : netlists) writeFile(n.name, n.text);
    require(fchdir(startFolder) == 0, "cannot go back to the start folder");
    std::atexit([] {
        if (chdir(folder.c_str()) == 0) {
            restoreFolder();
            for (const auto& n : netlists) unlink(n.name);
        }
        if (fchdir(startFolder) == 0) rmdir(folder.c_str());
    });
}

// Extended keys, the bytes 0x80..0x9F.  Several scan codes equal command letters (72 is
// "H", 80 "P", 82 "R", 83 "S"), which the menu and the prompts must not take as such.
constexpr int extendedScans[32] = {
    platform::scanUp,     platform::scanDown,    platform::scanLeft,     platform::scanRight,
    platform::scanHome,   platform::scanEnd,     platform::scanInsert,   platform::scanDelete,
    platform::scanCtrlLeft, platform::scanCtrlRight, platform::scanPageUp, platform::scanPageDown,
    59 /* F1 */, 65 /* F7 */, 78 /* grey + */, 74 /* grey - */, 141 /* Ctrl+up */, 145 /* Ctrl+down */,
    119 /* Ctrl+Home */, 117 /* Ctrl+End */, 15 /* Shift+Tab */, 30 /* Alt+A */, 19 /* Alt+R */, 45 /* Alt+X */,
    platform::scanLeft,   platform::scanRight,   platform::scanLeft,     platform::scanRight,
    platform::scanUp,     platform::scanDown,    platform::scanHome,     platform::scanEnd,
};

// Bytes read as keys, so that a seed is a readable key sequence: CR is Enter, ESC is Esc,
// BS and DEL are Backspace, other control bytes are Enter too (Enter is what moves a run
// on); 0x80..0x9F are the extended keys above; "/" becomes "\" so that no typed path can
// leave the work folder; everything else is its own CP437 character.
int keyOf(std::uint8_t b) {
    if (b == platform::keyEsc || b == platform::keyBackspace) return b;
    if (b == 0x7F) return platform::keyBackspace;
    if (b < 0x20) return platform::keyEnter;
    if (b >= 0x80 && b < 0xA0) return platform::keyExtended + extendedScans[b - 0x80];
    if (b == '/') return '\\';
    return b;
}

bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

struct Outcome {
    bool exhausted = false;
    int code = -1;
    std::string screen;  // the free-memory figures taken out: they follow the machine
    picture::PixelPlane pixels;
};

std::string withoutFreeBytes(std::string text) {
    for (std::size_t at = 0; (at = text.find("Restam ", at)) != std::string::npos;) {
        at += 7;
        std::size_t end = at;
        while (end < text.size() && (text[end] == '[' || (text[end] >= '0' && text[end] <= '9'))) ++end;
        text.erase(at, end - at);
    }
    return text;
}

Outcome runOnce(const std::vector<int>& keys) {
    Outcome o;
    platform::useTestConsole(keys);
    const char* argv[] = {"kirvan", "circ.net", nullptr};
    try {
        o.code = program::run(2, argv);
    } catch (const platform::KeysExhausted&) {
        o.exhausted = true;
    }
    o.screen = withoutFreeBytes(platform::screenDump());
    o.pixels = picture::framebuffer().pixels;
    return o;
}

void checkRoad(const Outcome& o) {
    if (o.exhausted) return;
    switch (o.code) {
    case 0:
        require(contains(o.screen, "--//--"), "normal end without the closing line");
        break;
    case platform::codeErrorStop:
        require(contains(o.screen, "Erro") && contains(o.screen, "Toque uma tecla..."), "error stop without its message");
        break;
    case platform::codeBadNumber:
    case platform::codeDivisionByZero:
    case platform::codeFloatOverflow:
    case platform::codeInvalidOperation:
        // The report clears the screen and writes its message alone on the first row.
        require(platform::screenLine(1) == shell::runtimeMessage(o.code), "run-time error without its report");
        // Then at most the one line that says where (a netlist's file and line, the
        // division's element), and nothing after it.
        require(platform::screenLine(2).empty() || platform::screenLine(3).empty(), "run-time report followed by more text");
        break;
    default:
        std::fprintf(stderr, "interactive run: exit code %d\n", o.code);
        require(false, "an exit code that no road of the program gives");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<int> keys;
    for (std::size_t i = 0; i < size && keys.size() < maxKeys; ++i) keys.push_back(keyOf(data[i]));

    // The run works in its own folder; the fuzzer's relative paths are for the start one
    // (a crash inside the run leaves its artifact in the work folder unless the fuzzer
    // was given an absolute -artifact_prefix).
    require(chdir(folder.c_str()) == 0, "cannot enter the work folder");
    Outcome first = runOnce(keys);
    checkRoad(first);
    restoreFolder();
    // Runs share one process as the program never does: whatever a run leaves behind
    // must not change the next one.  A quarter of the inputs run again, right after
    // themselves, and must end the same way on the same screens.
    if (size % 4 == 0) {
        Outcome again = runOnce(keys);
        restoreFolder();
        require(again.exhausted == first.exhausted && again.code == first.code, "a second run ended otherwise");
        require(again.screen == first.screen, "a second run left another text screen");
        require(again.pixels == first.pixels, "a second run left another picture");
    }
    require(fchdir(startFolder) == 0, "cannot go back to the start folder");
    return 0;
}
