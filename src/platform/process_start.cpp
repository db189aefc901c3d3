#include "platform/process_start.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
bool closedAtStart[3] = {};
}

void prepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closedAtStart[fd] = true;
        // open gives the lowest free descriptor: this one, since those below are open.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) close(got);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

bool descriptorWasClosed(int fd) { return fd >= 0 && fd <= 2 && closedAtStart[fd]; }

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace platform
