#pragma once
// What the process sets up before anything else opens a file or writes a byte.

namespace platform {

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, in that order, so
// that no file, pipe or terminal the program opens later lands on one of them and
// takes output or input meant for another.  A file size limit (ulimit -f) makes a
// write fail with EFBIG, reported as any failed write, instead of ending the program
// by SIGXFSZ in the middle of it.
void prepareProcess();
// Whether descriptor 0, 1 or 2 was closed when the process started: output asked of a
// closed standard output fails as a write to it would.
bool descriptorWasClosed(int fd);

bool inputIsTerminal();

}  // namespace platform
