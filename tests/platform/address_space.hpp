#pragma once
// For tests that run out of memory on purpose, in a child process: an address-space
// limit that leaves room bytes beyond what the process maps now.
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport {

inline bool limitAddressSpace(std::uint64_t room) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t mapped = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) mapped = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    rlimit limit{mapped + room, mapped + room};
    return mapped > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace testsupport
