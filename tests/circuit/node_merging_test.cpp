#include "circuit/node_merging.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "circuit/catalogue.hpp"
#include "circuit/read_failure.hpp"
#include "circuit/reader_fixture.hpp"
#include "platform/cp437.hpp"

using namespace circuit;
using namespace circuit_test;

namespace {

using Map = std::vector<int>;

// last is inclusive, hence the + 1: head(m, 7) gives eight entries. It must not pass maxNodeIndex.
std::vector<int> head(const Map& m, int last) { return std::vector<int>(m.begin(), m.begin() + last + 1); }

// resetMaps works on a whole Circuit, so one is made here and its row map is returned as a copy
// that each case can change.
Map identity() {
    Circuit c;
    resetMaps(c);
    return c.rowMap;
}

TEST(MergeEntries, SmallerSurvivesAndTheGapCloses) {
    struct Case {
        std::vector<std::pair<int, int>> merges;
        std::vector<int> first8;  // entries 0..7 afterwards
        // Entry 200 lies far beyond the first eight, so it shows that the renumbering runs on
        // through the map: it falls by one for each merge, unless it is itself merged, as in the
        // last case.
        int entry200;
    } cases[] = {
        {{{3, 5}}, {0, 1, 2, 3, 4, 3, 5, 6}, 199},
        {{{5, 3}}, {0, 1, 2, 3, 4, 3, 5, 6}, 199},
        {{{4, 0}}, {0, 1, 2, 3, 0, 4, 5, 6}, 199},
        {{{0, 7}}, {0, 1, 2, 3, 4, 5, 6, 0}, 199},
        {{{1, 2}, {2, 3}}, {0, 1, 1, 1, 2, 3, 4, 5}, 198},
        {{{6, 7}, {1, 6}}, {0, 1, 2, 3, 4, 5, 1, 1}, 198},
        {{{200, 1}}, {0, 1, 2, 3, 4, 5, 6, 7}, 1},
    };
    for (const auto& c : cases) {
        Map m = identity();
        // The arguments are positions in the map, not values. With {1, 2} the map becomes 0 1 1 2
        // 3 and so on; {2, 3} then finds the values 1 and 2 there and gives 0 1 1 1 2 3 4 5.
        for (auto [a, b] : c.merges) mergeEntries(m, a, b);
        EXPECT_EQ(head(m, 7), c.first8);
        EXPECT_EQ(m[200], c.entry200);
    }
}

TEST(MergeEntries, EqualEntriesFailTheReading) {
    struct Case {
        std::vector<std::pair<int, int>> before;
        std::pair<int, int> last;
    } cases[] = {
        {{}, {0, 0}},
        {{}, {3, 3}},
        {{{2, 0}}, {0, 2}},
        {{{1, 2}, {2, 3}}, {1, 3}},
    };
    for (const auto& c : cases) {
        Map m = identity();
        for (auto [a, b] : c.before) mergeEntries(m, a, b);
        std::string message;
        try {
            mergeEntries(m, c.last.first, c.last.second);
        } catch (const ReadFailure& failure) {
            message = failure.error.message;
        }
        EXPECT_EQ(message, "Circuito inválido"_cp);
    }
}

// The maps after one element line, as read through the reader.
TEST(KindMerges, MapsOfSingleElements) {
    struct Case {
        const char* netlist;
        std::vector<int> rows, columns;  // entries from 0 on
        // In the V1 case the source adds index 3. Its rows merge node 1 with ground and its
        // columns merge index 3 with ground, which leaves 2 variables for 3 indices. The op amp
        // changes the maps but adds no index and takes no place in the element table.
        int variableCount, extendedNodeCount, elementCount;
    } cases[] = {
        {"3\r\nO1 1 2 3\r\n", {0, 1, 2, 0, 3}, {0, 1, 1, 2, 3}, 2, 3, 0},
        {"2\r\nV1 1 0 1\r\n", {0, 0, 1, 2}, {0, 1, 2, 0}, 2, 3, 1},
        {"2\r\nF1 2 0 1 0 5\r\n", {0, 1, 2, 0}, {0, 0, 1, 2}, 2, 3, 1},
        {"2\r\nE1 2 0 1 0 10\r\n", {0, 1, 0, 2}, {0, 1, 2, 0}, 2, 3, 1},
        {"2\r\nH1 2 0 1 0 5\r\n", {0, 1, 0, 0, 2}, {0, 0, 1, 2, 0}, 2, 4, 1},
        {"2\r\nR1 1 2 1\r\n", {0, 1, 2}, {0, 1, 2}, 2, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.netlist);
        auto run = readText(c.netlist);
        ASSERT_TRUE(run.finished());
        const Circuit& ci = *run.circuit;
        EXPECT_EQ(ci.extendedNodeCount, c.extendedNodeCount);
        EXPECT_EQ(head(ci.rowMap, int(c.rows.size()) - 1), c.rows);
        EXPECT_EQ(head(ci.columnMap, int(c.columns.size()) - 1), c.columns);
        EXPECT_EQ(ci.variableCount, c.variableCount);
        EXPECT_EQ(ci.elementCount, c.elementCount);
    }
}

TEST(KindMerges, ExtraIndicesInNodeFiveAndSix) {
    auto run = readText("3\r\nV1 1 0 1\r\nE1 2 0 1 0 2\r\nF1 3 0 2 0 1\r\nH1 3 2 1 0 1\r\nR1 1 2 1\r\n");
    ASSERT_TRUE(run.finished());
    const auto& e = run.circuit->elements;
    EXPECT_EQ(e[1].node[5], 4);
    EXPECT_EQ(e[2].node[5], 5);
    EXPECT_EQ(e[3].node[5], 6);
    EXPECT_EQ(e[4].node[5], 7);
    EXPECT_EQ(e[4].node[6], 8);
    EXPECT_EQ(e[5].node[5], 0);
    EXPECT_EQ(e[5].node[6], 0);
    // Three nodes, one index each for V1, E1 and F1, and two for H1.
    EXPECT_EQ(run.circuit->extendedNodeCount, 8);
    EXPECT_TRUE(rowShows(firstListingRow + 3, "[H1]: [7](jctrl) [3](V+) [2](V-) [1](i+) [0](i-) Rm:1 "));
}

// Whatever mix of merges, the indices 0..extendedNodeCount take every row and every
// column from 0 to variableCount, and entry 0 stays 0.
TEST(KindMerges, RowsAndColumnsStayWithoutGaps) {
    const char* netlists[] = {
        "6\r\nV1 1 0 1\r\nO1 2 3 4\r\nE1 5 0 4 0 3\r\nF1 6 0 5 6 2\r\nH1 3 0 6 0 1\r\nR1 1 2 1\r\n",
        "5\r\nO1 0 1 2\r\nO2 1 3 4\r\nV1 5 3 1\r\nH1 5 0 2 4 7\r\n",
        "4\r\nF1 1 0 2 3 1\r\nF2 2 0 3 4 1\r\nE1 4 1 2 0 1\r\nO1 0 1 3\r\n",
    };
    for (const char* netlist : netlists) {
        SCOPED_TRACE(netlist);
        auto run = readText(netlist);
        ASSERT_TRUE(run.finished()) << platform::screenDump();
        const Circuit& c = *run.circuit;
        int opAmps = 0;
        for (const char* p = netlist; *p; ++p) opAmps += (*p == 'O' && (p == netlist || p[-1] == '\n'));
        // V, E and F add one index and merge one pair in each map, and H does both twice, so they
        // cancel out. An op amp merges without adding: the first netlist has 6 nodes and one op
        // amp, hence 5 variables.
        EXPECT_EQ(c.variableCount, c.nodeCount - opAmps);
        for (const Map* m : {&c.rowMap, &c.columnMap}) {
            EXPECT_EQ((*m)[0], 0);
            std::set<int> seen((*m).begin(), (*m).begin() + c.extendedNodeCount + 1);
            std::set<int> all;
            for (int v = 0; v <= c.variableCount; ++v) all.insert(v);
            // Equal sets rule out both a gap in the numbering and a value above variableCount.
            EXPECT_EQ(seen, all);
        }
    }
}

// An ideal op amp's virtual ground has no variable and the next node takes its place:
// node 2 is virtual ground here, so node 3's voltage is variable 2.  The ground and every
// number outside the node range have no variable either, nor V1's extra index 4 (it
// gives the source's voltage relation a row, but has no column).
TEST(NodeVariables, AVirtualGroundHasNoneAndTheNextNodeTakesItsPlace) {
    auto run = readText("3\r\nV1 1 0 1\r\nR1 1 2 1\r\nR2 2 3 2\r\nO1 2 0 3\r\n");
    ASSERT_TRUE(run.finished()) << platform::screenDump();
    const Circuit& c = *run.circuit;
    // The map has maxNodeIndex + 1 entries, so -1 and maxNodeIndex + 1 must be turned away before
    // the map is indexed.
    const std::pair<int, int> cases[] = {{0, noVariable}, {1, 1}, {2, noVariable}, {3, 2}, {4, noVariable},
                                         {-1, noVariable}, {maxNodeIndex + 1, noVariable}, {255, noVariable}};
    for (auto [node, variable] : cases) EXPECT_EQ(variableOfNode(c, node), variable) << node;
}

TEST(Catalogue, LettersSelectTheKindsInCatalogueOrder) {
    const char letters[] = "RCLIZAOYGNQMUTXVEFHK";
    ASSERT_EQ(kindCount, 20);
    for (int k = 0; k < kindCount; ++k) EXPECT_EQ(kindOfLetter(letters[k]), static_cast<Kind>(k)) << letters[k];
    for (char other : {'B', 'D', 'J', 'P', 'S', 'W', 'r', '1', '\r', '\0'})
        EXPECT_EQ(kindOfLetter(other), std::nullopt) << int(other);
}

}  // namespace

// The catalogue row's extra rows and columns are the indices the merges add: a kind whose
// row says it has a source row or a control column gets one extra index for each.
TEST(KindMerges, ExtraIndicesAreThoseTheCatalogueRowNames) {
    for (const CatalogueEntry& entry : catalogue) {
        if (entry.kind == Kind::O) continue;  // merges its nodes and adds nothing
        Circuit c;
        resetMaps(c);
        c.nodeCount = c.extendedNodeCount = 4;
        c.variableCount = 4;
        ElementRecord e;
        e.kind = entry.kind;
        for (int k = 1; k <= entry.terminalCount; ++k) e.node[k] = static_cast<std::uint8_t>(k);
        applyKindMerges(c, e);
        EXPECT_EQ(c.extendedNodeCount - 4, int(entry.sourceRow) + int(entry.controlColumn)) << entry.letter;
    }
}
