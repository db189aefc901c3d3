#pragma once
// Everything a menu command works on, owned in one place, with helpers to read a test
// circuit and to fill the curve store with values of a test's own choosing.
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/netlist_reader.hpp"
#include "graph/cursor.hpp"
#include "response/curve_store.hpp"
#include "graph/workspace.hpp"
#include "numeric/system_storage.hpp"
#include "platform/console.hpp"
#include "picture/graphics.hpp"
#include "platform/program_end.hpp"
#include "program.hpp"
#include "netlist_reading.hpp"

namespace menutest {

// A cleared test screen with keys that a graph pass does not see waiting.
inline void usePatientKeys(const std::vector<int>& keys) { platform::useTestConsole(keys, platform::keysNeverWaiting); }

// Keys from several pieces of CP437 text and single key codes.
struct Keys {
    std::vector<int> keys;
    Keys& text(std::string_view typed) {
        for (int k : platform::keysFromText(typed)) keys.push_back(k);
        return *this;
    }
    Keys& key(int k) {
        keys.push_back(k);
        return *this;
    }
    operator std::vector<int>() const { return keys; }
};

// The questions the menu asks for a circuit, in their order: Enter at the segment
// question, the five horizontal, the two gain and the node questions takes every
// default; fewer stop before the node question.
constexpr int startQuestions = 9;
inline Keys startDefaults(int questions = startQuestions) {
    Keys k;
    for (int i = 0; i < questions; ++i) k.key(platform::keyEnter);
    return k;
}

// The program's own state, with the menu's view of it.
struct Bench : program::ProgramState {
    Bench() { netlist = {"", "FILTRO", ".net"}; }
    graph::Workspace ws = workspace();
    std::vector<std::vector<numeric::Complex>> blocks;  // the store's blocks when a test fills it


    // Reads a netlist text (lines ended by CR LF) without its listing.
    void read(std::string_view text) {
        std::string copy(text);
        std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
        program::showReading(circuit::readNetlist(f, circuit, ota, circuit::ReadOptions{false}));
        std::fclose(f);
    }
    // Start-up's own graphics part (VGA 640 x 480 here): device, measurements, cursor image.
    void startGraphics() { program::startGraphics({}, layout, cursor); }

    // Then the system storage for it, as the main loop makes it.
    void allocateSystem() { numeric::allocateSystem(storage, circuit.variableCount, 1); }

    // A store of segmentCount + 1 points of variables values each, filled by value(i, k);
    // only the points for which computed(i) holds are marked computed.
    void fillStore(int segmentCount, int variables, const std::function<numeric::Complex(int, int)>& value,
                   const std::function<bool(int)>& computed = [](int) { return true; }) {
        settings.segmentCount = segmentCount;
        blocks.assign(segmentCount + 1, std::vector<numeric::Complex>(variables));
        store = response::CurveStore{};
        for (int i = 0; i <= segmentCount; ++i) {
            for (int k = 1; k <= variables; ++k) blocks[i][k - 1] = value(i, k);
            store.curveStore[i] = blocks[i].data();
            store.pointComputed[i] = computed(i);
        }
        store.blockValues = variables;
    }

    // The scale coefficients of a redraw of the present frequency axis.
    void setFrequencyScale() {
        Real start = settings.startFrequency, end = settings.endFrequency;
        if (settings.linearScale) {
            plot.pointsPerUnit = settings.segmentCount / (end - start);
            plot.pointAtZero = -plot.pointsPerUnit * start;
        } else {
            plot.pointsPerUnit = settings.segmentCount / std::log(end / start);
            plot.pointAtZero = -plot.pointsPerUnit * std::log(start);
        }
    }
};

inline std::unique_ptr<Bench> makeBench() { return std::make_unique<Bench>(); }

// The whole screen, rows joined by "\n".
inline std::string screen() { return platform::screenDump(); }

}  // namespace menutest
