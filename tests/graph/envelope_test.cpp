#include "graph/envelope.hpp"

#include <gtest/gtest.h>

#include "graph/graph_commands.hpp"
#include "graph_rig.hpp"

using namespace graphtest;

namespace {

int pixelsOf(const Rig& r, int colour) {
    int n = 0;
    for (int y = 0; y <= r.height(); ++y)
        for (int x = 0; x <= r.width(); ++x) n += r.at(x, y) == colour;
    return n;
}

analysis::Tolerances tolerances(const circuit::Circuit& c, const char* text, int runs) {
    std::string problem;
    auto t = analysis::parseTolerances(text, c, problem);
    t->runs = runs;
    return *t;
}

}  // namespace

TEST(Envelope, DrawnInItsColourForTheSweepItWasMadeForOnly) {
    auto r = makeRig();
    r->load(butterworth5, 3);
    r->show();
    const int colour = r->layout.envelopeColour;
    EXPECT_EQ(pixelsOf(*r, colour), 0);  // the classic frame has none of it

    graph::computeEnvelope(r->ws, tolerances(r->ws.circuit, "C=5,L=5", 50));
    ASSERT_TRUE(graph::envelopeFits(r->ws));
    r->show();
    const int drawn = pixelsOf(*r, colour);
    EXPECT_GT(drawn, 500);
    // Between its lowest and highest curve beyond the corner lies the nominal one (in the
    // pass band a doubly terminated ladder is at its most, which no run passes).
    const graph::Envelope& e = r->plot.envelope;
    for (int i = 200; i <= 320; i += 20) {
        auto v = r->store.value(i, r->plot.outputVariable);
        EXPECT_LE(e.minDb[i], graph::gainDb(v) + 1e-9L) << i;
        EXPECT_GE(e.maxDb[i], graph::gainDb(v) - 1e-9L) << i;
    }

    // Zoomed in, the sweep is another one: the envelope waits, then shows again.
    graph::applyGraphCommand(r->ws, 'A');
    EXPECT_FALSE(graph::envelopeFits(r->ws));
    r->show();
    EXPECT_EQ(pixelsOf(*r, colour), 0);
    graph::applyGraphCommand(r->ws, 'R');
    r->show();
    EXPECT_EQ(pixelsOf(*r, colour), drawn);
}
