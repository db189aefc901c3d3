#include "analysis/pole_zero_memo.hpp"

namespace analysis {

namespace {

template <class T>
void put(std::string& key, const T& x) {
    key.append(reinterpret_cast<const char*>(&x), sizeof x);
}
// The 80 bits of a value, not the padding beside them: equal values give equal keys.
void putReal(std::string& key, Real x) { key.append(reinterpret_cast<const char*>(&x), 10); }

// Everything the stamps read of the circuit, and the output.
std::string keyOf(const circuit::Circuit& c, const circuit::OtaParameters& ota, int outputVariable) {
    std::string key;
    for (int x : {outputVariable, c.nodeCount, c.extendedNodeCount, c.variableCount, c.elementCount}) put(key, x);
    for (const std::vector<int>* map : {&c.rowMap, &c.columnMap}) {
        put(key, map->size());
        key.append(reinterpret_cast<const char*>(map->data()), map->size() * sizeof(int));
    }
    for (int e = 1; e <= c.elementCount; ++e) {
        const circuit::ElementRecord& el = c.elements[e];
        put(key, el.kind);
        put(key, el.node);
        for (Real v : el.value) putReal(key, v);
        put(key, el.name.size());
        key += el.name;
    }
    for (Real v : {ota.otaGin, ota.otaGo, ota.otaCin, ota.otaCo, ota.defaultWp, ota.defaultWz}) putReal(key, v);
    put(key, ota.changeOtaPoleZero);
    return key;
}

}  // namespace

const PoleZeroResult& polesAndZerosOnce(PoleZeroMemo& memo, const circuit::Circuit& c,
                                        const circuit::OtaParameters& ota, int outputVariable) {
    std::string key = keyOf(c, ota, outputVariable);
    if (memo.key.empty() || memo.key != key) {
        memo.key.clear();
        memo.result = polesAndZeros(c, ota, outputVariable);
        // Memory short now may be free at the next call.
        if (memo.result.status != PoleZeroStatus::noMemory) memo.key = std::move(key);
    }
    return memo.result;
}

}  // namespace analysis
