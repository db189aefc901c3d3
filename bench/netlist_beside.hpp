#pragma once
// The text of a netlist kept beside the benchmarks.
#include <cstdio>
#include <string>

inline std::string netlistBeside(const char* name) {
    std::string path = __FILE__;
    path = path.substr(0, path.rfind('/') + 1) + name;
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}
