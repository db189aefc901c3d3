/*
 * Turns the recorded strokes of a frame into bars and polylines. Each stroke is first cut to its
 * own clipping rectangle; what is left of a line joins an open run of the same colour and dotting
 * that ends exactly where it starts, or opens a new one. A bar closes the open runs, so it lies
 * over the lines drawn before it and under those drawn after.
 */
#include "picture/vector_frame.hpp"

#include <algorithm>

namespace picture {

namespace {

// The part of the line from (x1, y1) to (x2, y2) within the stroke's clipping rectangle
// (Liang and Barsky's clipping); false when none of it is.
bool clipLine(double& x1, double& y1, double& x2, double& y2, const FrameStroke& s) {
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - s.clipX1, s.clipX2 - x1, y1 - s.clipY1, s.clipY2 - y1};
    for (int k = 0; k < 4; ++k) {
        // The line runs parallel to this edge: it is wholly inside or outside it, and a division
        // would be by zero.
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        // Entering an edge raises t0, leaving one lowers t1: x from 0 to 10 in a clip of 2..8
        // gives t0 = 0.2 and t1 = 0.8.
        if (p[k] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx, y1 = oy + t0 * dy;
    x2 = ox + t1 * dx, y2 = oy + t1 * dy;
    return true;
}

}  // namespace

std::vector<VectorItem> vectorItems(const Framebuffer& fb) {
    std::vector<VectorItem> out, runs;
    auto flush = [&] {
        for (VectorItem& r : runs) out.push_back(std::move(r));
        runs.clear();
    };
    for (const FrameStroke& s : fb.strokes) {
        if (s.bar) {
            flush();
            VectorItem b{true, std::max(std::min(s.x1, s.x2), s.clipX1), std::max(std::min(s.y1, s.y2), s.clipY1),
                         std::min(std::max(s.x1, s.x2), s.clipX2), std::min(std::max(s.y1, s.y2), s.clipY2), s.colour, false, {}};
            if (b.x1 <= b.x2 && b.y1 <= b.y2) out.push_back(b);
            continue;
        }
        double x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
        if (!clipLine(x1, y1, x2, y2, s)) continue;
        VectorItem* run = nullptr;
        // The exact comparison holds for uncut ends, which are whole coordinates. If several runs
        // end here, the one opened last takes the line.
        for (VectorItem& r : runs)
            if (r.colour == s.colour && r.dotted == s.dotted && r.points[r.points.size() - 2] == x1 &&
                r.points.back() == y1)
                run = &r;
        if (!run) {
            run = &runs.emplace_back();
            run->colour = s.colour;
            run->dotted = s.dotted;
            run->points = {x1, y1};
        }
        run->points.push_back(x2);
        run->points.push_back(y2);
    }
    flush();
    return out;
}

}  // namespace picture
