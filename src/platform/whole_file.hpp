#pragma once
// Writing a whole file (a table, a CSV, a picture) so that it never ends half written
// where that can be helped, by the file system's rules:
// - a new file, or a regular file the user may write with no other hard link, is made
//   beside the target and renamed over it only when complete, keeping the old one's
//   permissions; a failure leaves the old file as it was and nothing beside it;
// - a symbolic link is followed: its target is written and the link stays;
// - a device, FIFO or socket is written directly, as a shell's redirection would, and
//   /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N through the program's own
//   descriptor, as "-" is (EBADF when it is closed);
// - a regular file with other hard links, or in a folder the user cannot write, is
//   written in place (the links stay one file; a failure may leave it cut short);
// - a regular file the user may not write is refused (EACCES), even by a folder that
//   would let it be replaced.
// Terminating signals wait while a temporary file exists, so none is left behind.
#include <string_view>

namespace platform {

// path: CP437, as every name inside the program.  false with error set to the system
// error number on failure.
bool writeWholeFile(std::string_view path, std::string_view bytes, int& error);

}  // namespace platform
