/*
 * Looks a name up in two passes: the first match among the written names settles it, otherwise
 * every match among the shown names is returned.
 */
#include "circuit/node_names.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace circuit {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Without the cast, a byte above 127 could reach tolower as a negative value, which is
    // undefined.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

std::vector<int> nodesNamed(const Circuit& c, std::string_view written, std::string_view shown) {
    std::vector<int> found;
    // With no names stored this is -1, so neither loop runs and the result is empty.
    const int last = std::min<int>(c.nodeCount, static_cast<int>(c.nodeNames.size()) - 1);
    // The bound comes from nodeNames, so equal sizes keep k inside nodeNamesWritten.
    if (c.nodeNamesWritten.size() == c.nodeNames.size())
        for (int k = 1; k <= last; ++k)
            if (sameIgnoringCase(c.nodeNamesWritten[k], written)) return {k};
    for (int k = 1; k <= last; ++k)
        if (sameIgnoringCase(c.nodeNames[k], shown)) found.push_back(k);
    return found;
}

}  // namespace circuit
