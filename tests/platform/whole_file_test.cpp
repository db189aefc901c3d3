#include "platform/whole_file.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using platform::writeWholeFile;

namespace {

struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/kirvan-whole-XXXXXX";
        path = mkdtemp(name);
        chmod(path.c_str(), 0777);  // a child running as nobody works in it too
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Names left in the folder that a write made for itself.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> out;
        DIR* d = opendir(path.c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind(".kirvan-", 0) == 0) out.push_back(e->d_name);
        closedir(d);
        return out;
    }
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

struct stat lstatOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// The write as the user nobody: returns 0, or the errno it failed with.
int writeAsNobody(const std::string& path, const std::string& bytes) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(200);
        int error = 0;
        _exit(writeWholeFile(path, bytes, error) ? 0 : error);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WEXITSTATUS(status);
}

}  // namespace

TEST(WholeFile, ANewFileAndAReplacedOneKeepingItsPermissions) {
    Folder f;
    int error = 0;
    ASSERT_TRUE(writeWholeFile(f / "t.ana", "um", error));
    EXPECT_EQ(contents(f / "t.ana"), "um");
    put(f / "t.ana", "velho", 0640);
    ino_t before = lstatOf(f / "t.ana").st_ino;
    ASSERT_TRUE(writeWholeFile(f / "t.ana", "novo", error));
    EXPECT_EQ(contents(f / "t.ana"), "novo");
    EXPECT_EQ(lstatOf(f / "t.ana").st_mode & 07777, 0640u);
    EXPECT_NE(lstatOf(f / "t.ana").st_ino, before);  // replaced whole, not rewritten
    EXPECT_TRUE(f.temporaries().empty());
}

TEST(WholeFile, ASymlinkIsFollowedAndStays) {
    Folder f;
    put(f / "alvo.ana", "velho");
    ASSERT_EQ(symlink("alvo.ana", (f / "elo.ana").c_str()), 0);
    int error = 0;
    ASSERT_TRUE(writeWholeFile(f / "elo.ana", "novo", error));
    EXPECT_TRUE(S_ISLNK(lstatOf(f / "elo.ana").st_mode));
    EXPECT_EQ(contents(f / "alvo.ana"), "novo");
    // A link that points nowhere yet makes its target.
    ASSERT_EQ(symlink("feito.ana", (f / "solto.ana").c_str()), 0);
    ASSERT_TRUE(writeWholeFile(f / "solto.ana", "feito", error));
    EXPECT_TRUE(S_ISLNK(lstatOf(f / "solto.ana").st_mode));
    EXPECT_EQ(contents(f / "feito.ana"), "feito");
    EXPECT_TRUE(f.temporaries().empty());
}

TEST(WholeFile, AHardLinkIsNotSevered) {
    Folder f;
    put(f / "a.ana", "velho");
    ASSERT_EQ(link((f / "a.ana").c_str(), (f / "b.ana").c_str()), 0);
    int error = 0;
    ASSERT_TRUE(writeWholeFile(f / "a.ana", "novo", error));
    EXPECT_EQ(contents(f / "b.ana"), "novo");
    EXPECT_EQ(lstatOf(f / "a.ana").st_ino, lstatOf(f / "b.ana").st_ino);
    EXPECT_TRUE(f.temporaries().empty());
}

TEST(WholeFile, AFifoIsWrittenDirectly) {
    Folder f;
    ASSERT_EQ(mkfifo((f / "cano").c_str(), 0644), 0);
    std::string got;
    std::thread reader([&] { got = contents(f / "cano"); });
    int error = 0;
    EXPECT_TRUE(writeWholeFile(f / "cano", "pelo cano", error));
    reader.join();
    EXPECT_EQ(got, "pelo cano");
    EXPECT_TRUE(S_ISFIFO(lstatOf(f / "cano").st_mode));
    EXPECT_TRUE(f.temporaries().empty());
}

TEST(WholeFile, ADeviceNodeStaysADevice) {
    Folder f;
    if (mknod((f / "nulo").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
    int error = 0;
    EXPECT_TRUE(writeWholeFile(f / "nulo", "para lugar nenhum", error));
    EXPECT_TRUE(S_ISCHR(lstatOf(f / "nulo").st_mode));
    EXPECT_TRUE(f.temporaries().empty());
}

TEST(WholeFile, AFolderIsRefused) {
    Folder f;
    int error = 0;
    EXPECT_FALSE(writeWholeFile(f.path, "x", error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_FALSE(writeWholeFile("", "x", error));
    EXPECT_EQ(error, ENOENT);
}

// The permissions as a user meets them: run as nobody (needs root to become nobody).
TEST(WholeFile, PermissionsAsTheUserHasThem) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    Folder f;
    // A file the user may not write, in a folder the user may write: refused, unchanged.
    put(f / "lido.ana", "protegido", 0444);
    EXPECT_EQ(writeAsNobody(f / "lido.ana", "novo"), EACCES);
    EXPECT_EQ(contents(f / "lido.ana"), "protegido");
    // A writable file in a folder the user may not write: written in place.
    std::string closed = f / "fechada";
    mkdir(closed.c_str(), 0755);
    put(closed + "/t.ana", "velho", 0666);
    EXPECT_EQ(writeAsNobody(closed + "/t.ana", "novo"), 0);
    EXPECT_EQ(contents(closed + "/t.ana"), "novo");
    // And a new file there: refused, as the folder says.
    EXPECT_EQ(writeAsNobody(closed + "/n.ana", "novo"), EACCES);
    EXPECT_TRUE(f.temporaries().empty());
}
