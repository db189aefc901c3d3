#pragma once
// The whole sweep at once, for runs that want every point before anything is shown.
#include <functional>
#include <vector>

#include "response/point_solve.hpp"

namespace response {

// Allocates the curve store's blocks for the grid's segmentCount (a store refused ends
// the program with the heap overflow error) and solves every point into it, sharing the points among threads: as many as the work is worth (a small
// circuit on this thread alone), or the count given.  The values are those an
// interactive pass stores, to the bit, whatever the count; the first failing point in
// sweep order ends the program as it would end a pass.  The store must be released.
// kept: the only variables the store holds (allocateCurveStore), or empty for all.
void computeSweep(Sweep& sweep, int threads = 0, const std::vector<int>& kept = {});

// The points 0, step, 2·step … of the sweep in order, each solved into the store (and
// marked computed) just before drawn(point) is called, until drawn returns false.  When
// the points to solve are worth it, helpers solve them ahead into a buffer of their own:
// only the points handed to drawn are stored and marked, a failing point is solved again
// here and reported in sweep order, as a pass on one thread reports it.  threads as for
// computeSweep.
void passInOrder(Sweep& sweep, int step, const std::function<bool(int)>& drawn, int threads = 0);

}  // namespace response
