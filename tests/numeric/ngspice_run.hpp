#pragma once
// ngspice run in batch mode on a deck in a folder of its own; the rows its wrdata wrote
// to oracle.txt (the frequency, then the real and imaginary part of each vector).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/complex.hpp"

namespace numeric::testing {

struct Row {
    long double hertz;
    std::vector<Complex> values;
};

inline std::vector<Row> runNgspice(const std::string& deck, const std::string& tag) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kirvan-oracle-" + std::to_string(getpid()) + "-" + tag);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "deck.cir") << deck;
    std::string cmd = "cd '" + dir.string() + "' && ngspice -b deck.cir > log.txt 2>&1";
    int rc = std::system(cmd.c_str());
    std::vector<Row> rows;
    std::ifstream out(dir / "oracle.txt");
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream w(line);
        Row r;
        std::string f;
        if (!(w >> f)) continue;
        r.hertz = std::strtold(f.c_str(), nullptr);
        std::string re, im;
        while (w >> re >> im) r.values.push_back({std::strtold(re.c_str(), nullptr), std::strtold(im.c_str(), nullptr)});
        rows.push_back(r);
    }
    if (rc != 0 || rows.empty()) {
        std::ifstream log(dir / "log.txt");
        std::stringstream all;
        all << log.rdbuf();
        ADD_FAILURE() << "ngspice failed (" << rc << "):\n" << all.str() << "\n" << deck;
    } else {
        std::filesystem::remove_all(dir);
    }
    return rows;
}

}  // namespace numeric::testing
