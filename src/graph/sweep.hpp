#pragma once
// The whole sweep at once, for runs that want every point before anything is shown.
#include "graph/workspace.hpp"

namespace graph {

// Allocates the curve store's blocks for settings.segmentCount and solves every point
// into it, sharing the points among threads: as many as the work is worth (a small
// circuit on this thread alone), or the count given.  The values are those an
// interactive pass stores, to the bit, whatever the count; the first failing point in
// sweep order ends the program as it would end a pass.  The store must be released.
void computeSweep(Workspace& ws, int threads = 0);

}  // namespace graph
