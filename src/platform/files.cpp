#include "platform/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/cp437.hpp"

namespace platform {

PathParts splitPath(std::string_view path) {
    PathParts parts;
    std::size_t slash = path.rfind('/');
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    parts.dir = std::string(path.substr(0, nameStart));
    std::string_view file = path.substr(nameStart);
    std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name = std::string(file);
    } else {
        parts.name = std::string(file.substr(0, dot));
        parts.ext = std::string(file.substr(dot));
    }
    return parts;
}

namespace {

unsigned char fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// A bracket set at mask[i] ("[" already seen at i - 1).  Returns the index after the
// closing "]", or npos when the set is not closed (then "[" is an ordinary character).
std::size_t matchSet(std::string_view mask, std::size_t i, unsigned char c, bool& hit) {
    bool negate = i < mask.size() && (mask[i] == '!' || mask[i] == '^');
    if (negate) ++i;
    bool found = false;
    bool first = true;
    while (i < mask.size() && (mask[i] != ']' || first)) {
        first = false;
        unsigned char lo = fold(static_cast<unsigned char>(mask[i]));
        unsigned char hi = lo;
        if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
            hi = fold(static_cast<unsigned char>(mask[i + 2]));
            i += 2;
        }
        if (c >= lo && c <= hi) found = true;
        ++i;
    }
    if (i >= mask.size()) return std::string_view::npos;
    hit = found != negate;
    return i + 1;
}

// Shell wildcards: "*" any run, "?" one character, "[a-z]" / "[!a-z]" a set.  Letters
// match in either case: the listing is for finding a file, and a mask typed in
// capitals (*.NET) should still find circuit.net.
bool wildcardMatch(std::string_view mask, std::string_view name) {
    std::size_t m = 0, n = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        auto c = fold(static_cast<unsigned char>(name[n]));
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
            continue;
        }
        if (m < mask.size()) {
            if (mask[m] == '?') { ++m; ++n; continue; }
            if (mask[m] == '[') {
                bool hit = false;
                std::size_t after = matchSet(mask, m + 1, c, hit);
                if (after != std::string_view::npos) {
                    if (hit) { m = after; ++n; continue; }
                } else if (c == '[') { ++m; ++n; continue; }
            } else if (fold(static_cast<unsigned char>(mask[m])) == c) {
                ++m; ++n; continue;
            }
        }
        if (starMask == std::string_view::npos) return false;
        m = starMask + 1;
        n = ++starName;
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

// Names the system gave whose characters CP437 lacks, by what they show as: each
// component (and its part before the last ".", so that a table named after a netlist
// finds its way back) with the bytes it really has.
struct ForeignNames {
    std::map<std::string, std::string> components, stems;
};
ForeignNames& foreignNames() {
    static ForeignNames names;
    return names;
}

// One component: CP437 with "?" for every character (or stray byte) CP437 lacks.
std::string componentToCp437(std::string_view utf8, bool& lossy) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t payload;
        int extra;
        std::size_t len = cp437::utf8Lead(static_cast<unsigned char>(utf8[i]), payload, extra) ? extra + 1 : 1;
        // A byte that is no UTF-8 (a Latin-1 name) stands alone.
        for (std::size_t k = 1; k < len; ++k)
            if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) len = 1;
        std::string one = cp437::fromUtf8(utf8.substr(i, len));
        if (one.size() == 1 && cp437::toUtf8(one) == utf8.substr(i, len)) {
            out += one;
        } else {
            out += '?';
            lossy = true;
        }
        i += len;
    }
    return out;
}

// A "Key:   123 kB" line of a /proc file, in bytes; 0 when absent.  The file is read in
// one go: both files asked are a page or two.
std::uint64_t kilobytesField(const char* file, std::string_view key) {
    int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[16384];
    std::size_t size = 0;
    for (ssize_t n; size < sizeof text - 1 && (n = ::read(fd, text + size, sizeof text - 1 - size)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text[size] = '\0';
    for (std::string_view rest(text, size); !rest.empty();) {
        if (rest.substr(0, key.size()) == key) return std::strtoull(rest.data() + key.size(), nullptr, 10) * 1024;
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return 0;
}

// The system's available memory, read again once it is 20 ms old: a scripted run asks
// three times within a millisecond (the system storage, the segments, the helpers) and
// each reading makes the kernel write all of /proc/meminfo.  Per thread, so that helpers
// sizing their own systems share nothing.
std::uint64_t systemAvailableBytes() {
    thread_local std::uint64_t available = 0;
    thread_local timespec readAt{};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ageNs = (now.tv_sec - readAt.tv_sec) * 1'000'000'000LL + (now.tv_nsec - readAt.tv_nsec);
    if (readAt.tv_sec != 0 && ageNs < 20'000'000) return available;
    available = kilobytesField("/proc/meminfo", "MemAvailable:");
    if (available == 0) {
        long pages = sysconf(_SC_AVPHYS_PAGES);
        long size = sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0) available = static_cast<std::uint64_t>(pages) * size;
    }
    readAt = now;
    return available;
}

}  // namespace

std::string nameFromSystem(std::string_view utf8) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = utf8.find('/', start);
        std::string_view part = utf8.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        bool lossy = false;
        std::string shown = componentToCp437(part, lossy);
        if (lossy) {
            ForeignNames& names = foreignNames();
            names.components[shown] = std::string(part);
            std::size_t dot = part.rfind('.'), shownDot = shown.rfind('.');
            if (dot != std::string_view::npos && shownDot != std::string::npos)
                names.stems[shown.substr(0, shownDot)] = std::string(part.substr(0, dot));
        }
        out += shown;
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::string nameToSystem(std::string_view cp437Path) {
    const ForeignNames& names = foreignNames();
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = cp437Path.find('/', start);
        std::string part(cp437Path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        std::size_t dot = part.rfind('.');
        if (auto c = names.components.find(part); c != names.components.end()) {
            out += c->second;
        } else if (auto s = dot == std::string::npos ? names.stems.end() : names.stems.find(part.substr(0, dot));
                   s != names.stems.end()) {
            out += s->second + cp437::toUtf8(part.substr(dot));
        } else {
            out += cp437::toUtf8(part);
        }
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

bool maskMatches(std::string_view mask, std::string_view name) {
    if (wildcardMatch(mask, name)) return true;
    // "NAME.*" also matches NAME with no extension at all, so "*.*" lists every entry.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*")
        return name.find('.') == std::string_view::npos &&
               wildcardMatch(mask.substr(0, mask.size() - 2), name);
    return false;
}

std::vector<std::string> directorySearch(std::string_view mask) {
    PathParts parts = splitPath(mask);
    // "dir/" lists the whole directory.
    std::string pattern = parts.name.empty() && parts.ext.empty() ? std::string(1, '*') : parts.name + parts.ext;
    std::string dir = parts.dir.empty() ? std::string(".") : nameToSystem(parts.dir);
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        std::string name = nameFromSystem(e->d_name);
        if (maskMatches(pattern, name)) found.push_back(std::move(name));
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

bool isDirectory(std::string_view cp437Path) {
    struct stat st{};
    return ::stat(nameToSystem(cp437Path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string environmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? cp437::fromUtf8(v) : std::string();
}

std::uint64_t freeMemoryBytes() {
    std::uint64_t available = systemAvailableBytes();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        std::uint64_t used = kilobytesField("/proc/self/status", "VmSize:");
        std::uint64_t room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
        available = std::min(available, room);
    }
    return available;
}

int usableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(CPU_COUNT(&set), 1);
}

void* takePages(std::size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void givePages(void* block, std::size_t bytes) {
    if (block) munmap(block, bytes);
}

bool guardPages(void* block, std::size_t bytes) { return mprotect(block, bytes, PROT_NONE) == 0; }

File openForReading(std::string_view cp437Path) {
    std::string path = nameToSystem(cp437Path);
    // Non-blocking so that a FIFO named by mistake cannot hang the prompt.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        close(fd);
        errno = err;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return File(f);
}

File createForWriting(std::string_view cp437Path) {
    return File(std::fopen(nameToSystem(cp437Path).c_str(), "wb"));
}

int ioErrorCode(int systemErrno, bool writing) {
    switch (systemErrno) {
        case ENOENT: return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
        case EEXIST: return 5;
        case EBADF: return 6;
        case EROFS: return 150;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return 101;
        default: return writing ? 101 : 100;
    }
}

}  // namespace platform
