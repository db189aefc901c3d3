#pragma once
// Helpers for tests that fill the system matrix by hand and compare results bit for bit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "numeric/complex.hpp"
#include "numeric/system_storage.hpp"

namespace numeric::testing {

// A heap that never runs short, without asking the system how much memory is free.
inline BlockHeap plentifulHeap() {
    return {[](void*) { return std::numeric_limits<std::uint64_t>::max(); },
            [](std::size_t bytes, void*) { return std::malloc(bytes); },
            [](void* block, void*) { std::free(block); }, nullptr};
}

struct OwnedSystem {
    SystemStorage s;
    OwnedSystem(int rows, int extraColumns) {
        s.heap = plentifulHeap();
        initSystemStorage(s);
        if (!allocateSystem(s, rows, extraColumns)) std::abort();
    }
    ~OwnedSystem() { releaseSystem(s); }
    OwnedSystem(const OwnedSystem&) = delete;
    OwnedSystem& operator=(const OwnedSystem&) = delete;
    void set(int i, int k, Complex v) { setEntry(s, i, k, v); }
    Complex at(int i, int k) const { return entry(s, i, k); }
    void clear() {
        for (int i = 0; i <= s.lastRow; ++i)
            for (int k = 0; k <= s.lastColumn; ++k) set(i, k, {0, 0});
    }
};

// The 80 bits of the value; the 6 bytes of padding are not part of it.
inline bool sameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

inline void copyMatrix(const SystemStorage& from, SystemStorage& to) {
    for (int i = 0; i <= from.lastRow; ++i)
        for (int k = 0; k <= from.lastColumn; ++k) setEntry(to, i, k, entry(from, i, k));
}

}  // namespace numeric::testing
