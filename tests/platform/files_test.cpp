/*
 * Checks the handling of paths, wildcard masks, directory listings, file opening, error codes,
 * environment values and free memory. Path, mask and error-code tests walk tables of cases, while
 * listing and opening tests build real entries in a TempFolder. Names are put on disk as UTF-8
 * bytes but passed and returned as CP437, so the temporary root goes through cp437::fromUtf8
 * first. The memory tests compare against figures read from /proc, and the limit test runs in a
 * forked child that answers through its exit status.
 */
#include "platform/files.hpp"

#include "address_space.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/cp437.hpp"

using namespace platform;
namespace fs = std::filesystem;

TEST(SplitPath, DirectoryNameAndExtension) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"", "", "", ""},
        {"filtro", "", "filtro", ""},
        {"filtro.net", "", "filtro", ".net"},
        {"circuitos/filtro.net", "circuitos/", "filtro", ".net"},
        {"/home/u/a.b/filtro", "/home/u/a.b/", "filtro", ""},  // a dot in the directory is not an extension
        {"arquivo.tar.net", "", "arquivo.tar", ".net"},         // the last dot decides
        {"umnomemuitolongo.extensao", "", "umnomemuitolongo", ".extensao"},  // nothing is cut
        {".net", "", "", ".net"},
        {"dir/.net", "dir/", "", ".net"},
        {"filtro.", "", "filtro", "."},
        {"dir/", "dir/", "", ""},
        {"/", "/", "", ""},
        {"C:\\DOS\\X.NET", "", "C:\\DOS\\X", ".NET"},  // a backslash is an ordinary character here
    };
    for (const auto& c : cases) {
        PathParts p = splitPath(c.path);
        EXPECT_EQ(p.dir, c.dir) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        EXPECT_EQ(p.ext, c.ext) << c.path;
        // Joining the parts must give the path back unchanged: the slash stays with dir and the
        // dot with ext, as in "circuitos/" + "filtro" + ".net". Callers can therefore swap one
        // part and concatenate.
        EXPECT_EQ(p.dir + p.name + p.ext, c.path);
    }
}

TEST(SplitPath, TheEmptyNetlistAnswerReadsBackTheSame) {
    // The prompt adds ".net" to an answer without an extension; offering ".net" again
    // and accepting it must not grow it to ".net.net".
    PathParts first = splitPath("");
    ASSERT_TRUE(first.ext.empty());
    // The joined path is just ".net". It must come back as an extension with an empty name,
    // because a non-empty ext is what stops a second ".net" from being added.
    PathParts again = splitPath(first.dir + first.name + ".net");
    EXPECT_EQ(again.name, "");
    EXPECT_EQ(again.ext, ".net");
}

// A mask has to cover the whole name, so "*.net" rejects "filtro.net.bak", and letter case is
// ignored. A ".*" ending also accepts a name without a dot: "filtro.*" takes "filtro" but not
// "filtros".
TEST(MaskMatches, ShellWildcards) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "filtro.net", true},
        {"*.*", "semextensao", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*.*", ".oculto", true},
        {"*", "a.b.c", true},
        {"*.net", "filtro.net", true},
        {"*.net", "filtro.NET", true},
        {"*.NET", "filtro.net", true},
        {"*.net", "filtro.net.bak", false},
        {"*.net", "filtronet", false},
        {"f*.net", "g.net", false},
        {"filtro.*", "filtro", true},
        {"filtro.*", "filtro.ana", true},
        {"filtro.*", "filtros", false},
        {"?.net", "a.net", true},
        {"?.net", "ab.net", false},
        {"??", "a", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"[ab]*.net", "b1.net", true},
        {"[ab]*.net", "c1.net", false},
        {"[!ab]*", "c1.net", true},
        {"[!ab]*", "a1.net", false},
        {"[0-9].net", "7.net", true},
        {"[0-9].net", "x.net", false},
        {"[.net", "[.net", true},  // an unclosed "[" is an ordinary character
        {"", "", true},
        {"", "a", false},
        {"\x87*", "\x87" "ao.net", true},  // CP437 letters are plain bytes
    };
    for (const auto& c : cases) EXPECT_EQ(maskMatches(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

namespace {
// Owns a fresh directory for one test. The destructor deletes the whole tree, so it also goes when
// a failed ASSERT returns early; a copy would delete the same tree.
struct TempFolder {
    fs::path root;
    TempFolder() {
        char tmpl[] = "/tmp/kirvan_files_XXXXXX";
        // mkdtemp writes the final name over the X's, so tmpl has to be a writable array rather
        // than a pointer to a literal.
        root = mkdtemp(tmpl);
    }
    ~TempFolder() { fs::remove_all(root); }
    void file(const std::string& name, const std::string& text = "x") {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the next step of the test looks at it.
        std::ofstream(root / name) << text;
    }
};

// Only the root is converted here. The mask goes through as it stands, so callers write it in
// CP437 and may put a subdirectory in front of it.
std::vector<std::string> inDirectory(const TempFolder& t, const std::string& mask) {
    return directorySearch(cp437::fromUtf8(t.root.string()) + "/" + mask);
}
}  // namespace

TEST(DirectorySearch, ListsEveryKindOfEntryInNameOrder) {
    TempFolder t;
    t.file("zeta.net");
    t.file("alfa.net");
    t.file("LEIAME");
    t.file(".oculto");
    t.file("um_nome_bem_mais_longo_que_oito.net");
    t.file("ma\xC3\xA7\xC3\xA3.net");     // "maçã": ã has no CP437 form
    fs::create_directory(t.root / "sub.d");
    symlink("nao_existe", (t.root / "quebrado").c_str());  // a dangling link is an entry too
    // The order is by byte value: "." (0x2E) comes before "L" (0x4C), which comes before "a"
    // (0x61). The two UTF-8 bytes of ç become the single byte 0x87, and ã becomes "?".
    std::vector<std::string> expected = {".", "..", ".oculto", "LEIAME", "alfa.net", "ma\x87?.net",
                                         "quebrado", "sub.d", "um_nome_bem_mais_longo_que_oito.net",
                                         "zeta.net"};
    EXPECT_EQ(inDirectory(t, "*.*"), expected);
    // An empty mask lists everything, although maskMatches("", "a") is false, so directorySearch
    // has to treat this case apart from plain matching.
    EXPECT_EQ(inDirectory(t, ""), expected);
    EXPECT_EQ(inDirectory(t, "*.net"),
              (std::vector<std::string>{"alfa.net", "ma\x87?.net", "um_nome_bem_mais_longo_que_oito.net",
                                        "zeta.net"}));
    EXPECT_EQ(inDirectory(t, "*.d"), std::vector<std::string>{"sub.d"});
    EXPECT_TRUE(inDirectory(t, "*.xyz").empty());
}

TEST(DirectorySearch, AMaskWithoutDirectoryLooksInTheCurrentOne) {
    TempFolder t;
    t.file("atual.net");
    // With a null buffer getcwd allocates the result, hence the free below.
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(t.root.c_str()), 0);
    auto found = directorySearch("*.net");
    // The working directory belongs to the whole process, so it is restored before the result is
    // checked and before the folder is deleted.
    ASSERT_EQ(chdir(old), 0);
    std::free(old);
    EXPECT_EQ(found, std::vector<std::string>{"atual.net"});
}

TEST(DirectorySearch, ADirectoryNamedInCp437IsFoundByItsUtf8Name) {
    TempFolder t;
    fs::create_directory(t.root / "circu\xC3\xA7os");  // "circuços"
    std::ofstream(t.root / "circu\xC3\xA7os" / "a.net") << "x";
    // The directory part needs converting too: byte 0x87 must reach the system as C3 A7, or the
    // folder is not found.
    EXPECT_EQ(inDirectory(t, "circu\x87os/*.net"), std::vector<std::string>{"a.net"});
    EXPECT_TRUE(inDirectory(t, "nao_existe/*.*").empty());
}

TEST(OpenForReading, RegularFilesOnly) {
    TempFolder t;
    t.file("filtro.net", "R1 1 0 1\n");
    fs::create_directory(t.root / "pasta.net");
    mkfifo((t.root / "fila.net").c_str(), 0600);
    std::string base = cp437::fromUtf8(t.root.string()) + "/";

    File f = openForReading(base + "filtro.net");
    ASSERT_TRUE(f);
    char buf[16] = {};
    // "R1 1 0 1\n" is 9 bytes; asking for 16 shows that nothing follows them.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f.get()), 9u);

    // errno is cleared before each refusal so that the value checked comes from that call. A
    // read-only open of a directory succeeds on Linux, so refusing one takes a check beyond the
    // open itself.
    errno = 0;
    EXPECT_FALSE(openForReading(base + "pasta.net"));
    EXPECT_EQ(errno, EISDIR);
    errno = 0;
    EXPECT_FALSE(openForReading(base + "fila.net"));  // must not wait for a writer
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    EXPECT_FALSE(openForReading(base + "nada.net"));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(openForReading(base + "filtro.net/x"));
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(OpenForReading, Cp437NamesReachTheSystemAsUtf8) {
    TempFolder t;
    t.file("descri\xC3\xA7\xC3\xA4o.net", "ok");
    EXPECT_TRUE(openForReading(cp437::fromUtf8(t.root.string()) + "/" + std::string("descriçäo.net"_cp)));
    EXPECT_FALSE(openForReading(cp437::fromUtf8(t.root.string()) + "/descricao.net"));
}

TEST(CreateForWriting, ReplacesTheFile) {
    TempFolder t;
    t.file("tabela.ana", "um texto antigo e longo");
    std::string path = cp437::fromUtf8(t.root.string()) + "/tabela.ana";
    {
        // The inner scope closes the File, which flushes the buffered text before it is read back.
        File f = createForWriting(path);
        ASSERT_TRUE(f);
        std::fputs("novo\r\n", f.get());
    }
    std::ifstream in(t.root / "tabela.ana", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The new text is shorter than the old, so leftovers would show if the file were not
    // truncated. Reading in binary keeps the "\r\n" visible.
    EXPECT_EQ(all, "novo\r\n");
    errno = 0;
    EXPECT_FALSE(createForWriting(cp437::fromUtf8(t.root.string()) + "/nao_existe/t.ana"));
    EXPECT_EQ(ioErrorCode(errno, true), 2);
}

// EIO and 0 appear twice because the writing flag picks their code: 100 when reading, 101 when
// writing.
TEST(IoErrorCode, ClassicCodes) {
    struct Case {
        int err;
        bool writing;
        int code;
    } cases[] = {
        {ENOENT, false, 2}, {ENOTDIR, false, 3}, {ENAMETOOLONG, true, 3}, {ELOOP, false, 3},
        {EMFILE, false, 4}, {ENFILE, true, 4}, {EACCES, false, 5}, {EPERM, true, 5},
        {EISDIR, false, 5}, {EBADF, true, 6}, {EROFS, true, 150}, {ENOSPC, true, 101},
        {EDQUOT, true, 101}, {EFBIG, true, 101}, {EIO, false, 100}, {EIO, true, 101},
        {0, false, 100}, {0, true, 101},
    };
    for (const auto& c : cases) EXPECT_EQ(ioErrorCode(c.err, c.writing), c.code) << c.err << " " << c.writing;
}

TEST(EnvironmentValue, UnsetIsEmptyAndUtf8BecomesCp437) {
    unsetenv("KIRVAN_TEST_VAR");
    EXPECT_EQ(environmentValue("KIRVAN_TEST_VAR"), "");
    // The literal is split after \xA1 because the "f" that follows would otherwise be taken as
    // another hex digit of the escape.
    setenv("KIRVAN_TEST_VAR", "/opt/gr\xC3\xA1" "ficos", 1);
    EXPECT_EQ(environmentValue("KIRVAN_TEST_VAR"), "/opt/gráficos"_cp);
    unsetenv("KIRVAN_TEST_VAR");
}

namespace {
// Reads /proc/meminfo key by key, skipping the rest of each line that is not wanted, and turns the
// kilobyte figure into bytes. It returns 0 if the key is not found, which the test below rejects.
std::uint64_t memAvailable() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    while (in >> key) {
        if (key == "MemAvailable:") {
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}
}  // namespace

TEST(FreeMemory, IsTheSystemsAvailableMemoryInFull) {
    std::uint64_t sys = memAvailable();
    ASSERT_GT(sys, 0u);
    std::uint64_t ours = freeMemoryBytes();
    // Other processes move the figure a little between the two reads.
    EXPECT_NEAR(static_cast<double>(ours), static_cast<double>(sys), sys * 0.05);
}

TEST(FreeMemory, IsBoundedByAnAddressSpaceLimit) {
    // In a child, so that the limit does not stay on the test process.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it does not run the parent's exit handlers or flush its
    // copied buffers. Status 3 means the limit could not be set, 1 that the figure was out of
    // range.
    if (pid == 0) {
        // 64 MiB of room: the answer must be above 32 MiB and at most 64 MiB plus 64 KiB.
        const std::uint64_t room = 64u << 20;
        if (!testsupport::limitAddressSpace(room)) _exit(3);
        std::uint64_t free = freeMemoryBytes();
        // The limit was set while the status file was open: its pages, given back since,
        // may leave a few kilobytes more room than the limit's own.
        _exit(free <= room + (64u << 10) && free > room / 2 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status, so this is checked before reading one.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Files, NamesFromTheSystemGoBackAsTheyWere) {
    struct Case {
        const char* system;  // UTF-8, or bytes that are none
        const char* shown;   // CP437
    } cases[] = {
        {"medidas\xE2\x82\xAC.ana", "medidas?.ana"},
        {"\xC3\x81rea de Trabalho/c\xC3\xA7\xC3\xA3o.net", "?rea de Trabalho/c\x87?o.net"},
        {"latin1-\xE9.net", "latin1-?.net"},
        {"plain/caf\xC3\xA9.net", "plain/caf\x82.net"},  // é is in CP437: nothing to remember
    };
    // Each name must pass through nameFromSystem first, since "?" alone cannot tell which bytes it
    // replaced: it stands for the two bytes of Á in one case and the lone byte E9 in another. The
    // ".ana" check after the loop relies on the second case having been remembered here.
    for (const Case& c : cases) {
        std::string shown = platform::nameFromSystem(c.system);
        EXPECT_EQ(shown, c.shown) << c.system;
        EXPECT_EQ(platform::nameToSystem(shown), c.system) << c.system;
    }
    // The table of a remembered netlist: the same folder and name, another extension.
    EXPECT_EQ(platform::nameToSystem("?rea de Trabalho/c\x87?o.ana"), "\xC3\x81rea de Trabalho/c\xC3\xA7\xC3\xA3o.ana");
    // A "?" typed in a name nobody gave stays a "?".
    EXPECT_EQ(platform::nameToSystem("a?b.net"), "a?b.net");
}
