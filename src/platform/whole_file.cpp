#include "platform/whole_file.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/process_start.hpp"

namespace platform {

namespace {

// write() until everything is out; false with errno set on failure.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Some file systems report a full disk only when the data reach it: fsync asks.  It
// also puts the data on the disk before the rename that replaces an old file, so that a
// crash leaves the old file or the new one, never an empty one.  fdatasync would spare
// nothing (measured: the same 0.4-1.3 ms): the file is new, and its size and blocks are
// what must reach the disk.  A device or a FIFO cannot be synced, which is no failure.
bool synced(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

// Writes into the file (or device) at target as it is: truncated first when regular,
// made first when create (through a link that points nowhere yet).
bool writeInPlace(const std::string& target, bool regular, std::string_view bytes, int& error, bool create = false) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0) | (create ? O_CREAT : 0), 0666);
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool written = writeAll(fd, bytes) && (!regular || synced(fd));
    error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    return written;
}

// The terminating signals a user or the system may send while a temporary file exists.
sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU})
        sigaddset(&set, sig);
    return set;
}

// A new file beside the target (rename works only within one file system), renamed
// over it when complete.  Its name is short so any folder that takes the file takes it.
// Fails with the errno of creating it when the folder refuses one.
bool writeBeside(const std::string& target, const struct stat* old, std::string_view bytes, int& error,
                 bool& noTemporary) {
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    sigset_t ending = endingSignals(), before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder + ".kirvan-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            error = errno;
            noTemporary = true;
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            return false;
        }
    }
    // A file written again keeps the permissions the old one had.
    if (old) ::fchmod(fd, old->st_mode & 07777);
    bool written = writeAll(fd, bytes) && synced(fd);
    error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) ::unlink(temporary.c_str());
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

// The program's own descriptor that a name stands for (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N), or -1.  Such a name leads through /proc to a pipe's
// "pipe:[...]" that no folder holds, or to a file the shell opened, perhaps for appending.
int ownDescriptor(const std::string& name) {
    if (name == "/dev/stdin") return STDIN_FILENO;
    if (name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (name.compare(0, folder.size(), folder) != 0 || name.size() == folder.size() ||
            name.size() > folder.size() + 6)
            continue;
        int fd = 0;
        for (std::size_t k = folder.size(); k < name.size(); ++k) {
            if (name[k] < '0' || name[k] > '9') return -1;
            fd = fd * 10 + (name[k] - '0');
        }
        return fd;
    }
    return -1;
}

}  // namespace

bool writeWholeFile(std::string_view path, std::string_view bytes, int& error) {
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    std::string target = nameToSystem(path);
    // Through the descriptor itself, as "-" writes standard output: where it stands and
    // its append mode hold, and whatever the shell gave it is not replaced.
    if (int fd = ownDescriptor(target); fd >= 0) {
        if (::fcntl(fd, F_GETFD) < 0 || (fd <= STDERR_FILENO && descriptorWasClosed(fd))) {
            error = EBADF;
            return false;
        }
        if (writeAll(fd, bytes)) return true;
        error = errno;
        return false;
    }
    struct stat link {}, old {};
    bool named = ::lstat(target.c_str(), &link) == 0;
    bool exists = ::stat(target.c_str(), &old) == 0;
    // A link to a device, FIFO or socket: written through the link, which needs no
    // resolving (a descriptor's link in /proc names no file).
    if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) return writeInPlace(target, false, bytes, error);
    if (named && S_ISLNK(link.st_mode)) {
        // A link that points nowhere yet: its target is made through it.
        if (!exists) return writeInPlace(target, true, bytes, error, true);
        char resolved[PATH_MAX];
        if (!::realpath(target.c_str(), resolved)) {
            error = errno;
            return false;
        }
        target = resolved;
    }
    if (!exists) {
        bool noTemporary = false;
        return writeBeside(target, nullptr, bytes, error, noTemporary);
    }
    if (S_ISDIR(old.st_mode)) {
        error = EISDIR;
        return false;
    }
    if (!S_ISREG(old.st_mode)) return writeInPlace(target, false, bytes, error);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        error = errno;
        return false;
    }
    if (old.st_nlink > 1) return writeInPlace(target, true, bytes, error);
    bool noTemporary = false;
    if (writeBeside(target, &old, bytes, error, noTemporary)) return true;
    if (noTemporary && (error == EACCES || error == EPERM)) return writeInPlace(target, true, bytes, error);
    return false;
}

}  // namespace platform
