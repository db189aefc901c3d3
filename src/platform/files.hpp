#pragma once
// Files, paths, the environment, the command line and free memory.  Names inside the
// program are CP437; they are turned into UTF-8 at the system call.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PathParts {
    std::string dir;   // through the last "/", empty when there is none
    std::string name;  // the file name up to its last "."
    std::string ext;   // from the last "." of the file name, empty when there is none
};
// "/" separates directories; the extension starts at the last "." of the file name,
// even when that "." is its first character: ".net" is a netlist with an empty name, so
// the netlist prompt's empty answer (which becomes ".net") reads back the same way.
// dir + name + ext is always the path again.  Nothing is cut.
PathParts splitPath(std::string_view path);

// Directory entries that match the mask's file part in the mask's directory ("." when
// it has none), in name order, "." and ".." included when they match.  Wildcards as in
// the shell ("*", "?", "[a-z]", "[!a-z]"), letters in either case; "NAME.*" also matches
// NAME without a dot, so "*.*" matches every name.  An empty file part ("dir/") lists
// everything.  Names come back in CP437, "?" for a character CP437 lacks.
std::vector<std::string> directorySearch(std::string_view mask);
// Whether the path (CP437) names a directory, a link to one included.
bool isDirectory(std::string_view cp437Path);

// A name from the system (the command line, a listing) in CP437: a character CP437
// lacks (or a byte that is no UTF-8) shows as "?", and the name is remembered, so that
// nameToSystem gives the system the bytes it really has, for the same name and for
// its part before the last "." with another extension (the table of a netlist).
std::string nameFromSystem(std::string_view utf8);
// A CP437 name as the system call takes it (UTF-8), remembered names restored.
std::string nameToSystem(std::string_view cp437Path);
bool maskMatches(std::string_view mask, std::string_view name);

std::string environmentValue(const char* name);  // empty when not set

// Free memory for the process: the system's available memory, bounded by the room left
// under an address-space limit when one is set.
std::uint64_t freeMemoryBytes();
// The processors this process may run on (its affinity mask), at least 1.
int usableProcessors();
// Zeroed memory in whole pages straight from the system, outside the heap: a thread
// that takes its memory so asks the system once, rather than growing a heap of its own
// step by step while other threads wait on the same address space.  Null when refused.
void* takePages(std::size_t bytes);
void givePages(void* block, std::size_t bytes);
// Makes whole pages of such a block inaccessible (a stack's guard); false when refused.
bool guardPages(void* block, std::size_t bytes);

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading; null (errno set) on any failure: a directory gives
// EISDIR, any other kind of entry EACCES.
File openForReading(std::string_view cp437Path);
// Creates (or replaces) a file for writing; null (errno set) on failure.
File createForWriting(std::string_view cp437Path);

// Classic I/O error codes for a system error number: 2 file not found; 3 path not found
// (a part of the path is not a directory, too long, a loop); 4 too many open files;
// 5 access denied (a directory or busy file included); 6 bad handle; 150 read-only file
// system; 101 disk full or file too large; any other error 100 reading, 101 writing.
int ioErrorCode(int systemErrno, bool writing);

}  // namespace platform
