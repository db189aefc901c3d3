#include "circuit/dc_limit.hpp"

#include "circuit/node_merging.hpp"
#include "circuit/read_failure.hpp"
#include "platform/messages.hpp"

namespace circuit {

namespace {

struct LimitBuilder {
    const Circuit& ac;
    bool slope;
    DcLimit& out;
    Circuit& dc;

    void add(const ElementRecord& e) {
        if (++dc.elementCount >= static_cast<int>(dc.elements.size())) dc.elements.resize(dc.elementCount + 1);
        dc.elements[dc.elementCount] = e;
    }

    // Terminals a and b joined by a short standing for element k.
    bool shortOf(int k, int winding, int a, int b, std::string& reason) {
        const std::string& name = ac.elements[k].name;
        if (dc.columnMap[a] == dc.columnMap[b]) {
            // A loop of shorts: the nodes are one already, and the limit splits the loop's
            // current by the inductances, which no circuit of shorts knows.
            out.slopeKnown = false;
            return true;
        }
        if (dc.rowMap[a] == dc.rowMap[b]) {  // the two ends' currents are one equation: a voltage source's
            if (slope) {
                out.slopeKnown = false;
                return true;
            }
            reason = platform::fill(_("curto de %1 em paralelo com uma fonte de tensäo"), {name});
            return false;
        }
        ElementRecord r;
        r.name = name;
        if (slope) {
            r.kind = Kind::V;
            r.node = {0, a, b};
        } else {
            r.kind = Kind::F;  // gain 0: only its sensing branch, the short, is stamped
            r.node = {0, 0, 0, a, b};
        }
        applyKindMerges(dc, r);
        add(r);
        out.shorts.push_back({k, winding, r.node[5]});
        return true;
    }

    bool element(int k, std::string& reason) {
        const ElementRecord& e = ac.elements[k];
        const auto& n = e.node;
        switch (e.kind) {
            case Kind::C:
                return true;  // open
            case Kind::L:
                return shortOf(k, 1, n[1], n[2], reason);
            case Kind::N:
                return shortOf(k, 1, n[1], n[2], reason) && shortOf(k, 2, n[3], n[4], reason);
            case Kind::T:  // a lossless line passes DC from a to c
                return shortOf(k, 1, n[1], n[3], reason);
            case Kind::U: {  // an RC line is its resistance from a to c
                ElementRecord r = e;
                r.kind = Kind::R;
                r.node = {0, n[1], n[3]};
                r.value = {0, e.value[1]};
                add(r);
                out.recordOf[k] = dc.elementCount;
                return true;
            }
            case Kind::K:  // open beside its windings' shorts, which split no current of their own
                out.slopeKnown = false;
                return true;
            case Kind::A:  // GB/s without bound: a nullor, as kind O
                out.slopeKnown = false;
                if (dc.rowMap[n[3]] == dc.rowMap[0] || dc.columnMap[n[1]] == dc.columnMap[n[2]]) {
                    reason = platform::fill(_("amplificador %1 sem realimentaçäo em DC"), {e.name});
                    return false;
                }
                elementMerge(dc, n[3], 0, n[1], n[2]);
                --dc.variableCount;
                return true;
            case Kind::R: case Kind::I: case Kind::Z: case Kind::Y: case Kind::G: case Kind::Q: case Kind::M:
            case Kind::X: case Kind::V: case Kind::E: case Kind::F: case Kind::H: case Kind::O:
                add(e);  // stamped at s = 0 as it stands
                out.recordOf[k] = dc.elementCount;
                return true;
        }
        return true;
    }
};

}  // namespace

bool dcLimit(const Circuit& c, bool slope, DcLimit& out, std::string& reason) {
    out.circuit = std::make_unique<Circuit>(c);
    out.shorts.clear();
    out.slopeKnown = true;
    out.recordOf.assign(c.elementCount + 1, 0);
    Circuit& dc = *out.circuit;
    dc.elementCount = 0;
    LimitBuilder b{c, slope, out, dc};
    try {
        for (int k = 1; k <= c.elementCount; ++k)
            if (!b.element(k, reason)) return false;
    } catch (const ReadFailure& failure) {
        reason = failure.error.message;
        return false;
    }
    return true;
}

}  // namespace circuit
