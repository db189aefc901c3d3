#pragma once
// The s-plane map of command Z: × for each pole, ○ for each zero, both axes labelled
// in the unit of the axis, and a cursor that steps from root to root showing its values.
#include <string>
#include <vector>

#include "analysis/poles_zeros.hpp"
#include "graph/analysis_settings.hpp"

namespace graph {

// Poles first, then zeros, in the order of the result (a pair as its two members).
struct MapRoot {
    analysis::Root root;
    bool pole;
};
std::vector<MapRoot> mapRoots(const analysis::PoleZeroResult& r);

// The window of the s-plane shown (in the unit of the axis): every root inside with a
// margin, and the jω axis and the real axis always in it.
struct MapWindow {
    Real left, right, bottom, top;
};
MapWindow mapWindow(const std::vector<MapRoot>& roots, Real unit);

// The whole window made zoom times smaller about a root (zoom 1: the whole window).
MapWindow zoomedWindow(const MapWindow& whole, numeric::Complex about, Real unit, Real zoom);

// The read-out of the cursor's root: "Pólo 2: -3.2847E+0003 +j 6.5654E+0003 f0 ... Q ...".
std::string mapReadout(const MapRoot& m, int index, Real unit);

// One frame of the map with the cursor on roots[selected] (none when there is no root),
// zoomed about it.
void drawPoleZeroMap(const ScreenLayout& l, const std::vector<MapRoot>& roots, int selected, bool hertz, Real zoom = 1);

// Until Esc: the arrows step the cursor, + and - zoom in and out about the cursor's root
// (by 2, back to the whole plane); returns with the console in cleared text mode.
void showPoleZeroMap(const ScreenLayout& l, const analysis::PoleZeroResult& r, bool hertz);

}  // namespace graph
