#include "numeric/system_storage.hpp"

#include "../platform/address_space.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <numeric>
#include <vector>

#include "numeric/solver.hpp"

using namespace numeric;

namespace {

// A heap of a chosen size that records every block, and can refuse the k-th request
// however much room it has (as malloc does under an address-space limit).
struct TestHeap {
    std::uint64_t capacity = ~std::uint64_t{0};
    std::uint64_t used = 0;
    int refuseTake = 0;  // 1-based; 0 never
    int takes = 0;
    int gives = 0;
    std::map<void*, std::size_t> live;

    BlockHeap hooks() {
        return {[](void* c) {
                    auto* h = static_cast<TestHeap*>(c);
                    return h->capacity - h->used;
                },
                [](std::size_t bytes, void* c) -> void* {
                    auto* h = static_cast<TestHeap*>(c);
                    if (++h->takes == h->refuseTake) return nullptr;
                    void* p = std::malloc(bytes);
                    h->live[p] = bytes;
                    h->used += bytes;
                    return p;
                },
                [](void* p, void* c) {
                    auto* h = static_cast<TestHeap*>(c);
                    ++h->gives;
                    h->used -= h->live.at(p);
                    h->live.erase(p);
                    std::free(p);
                },
                this};
    }
};

SystemStorage storageOn(TestHeap& heap) {
    SystemStorage s;
    s.heap = heap.hooks();
    initSystemStorage(s);
    return s;
}

// Every block an allocation of this shape takes: two tables, their rows, the bookkeeping.
std::uint64_t totalBytes(int rows, int columns) {
    return 2 * (rows + 1) * sizeof(Real*) + 2 * (rows + 1) * (columns + 1) * sizeof(Real) +
           bookkeepingBytes(rows, columns);
}

}  // namespace

TEST(SystemStorage, InitLeavesNothingAllocated) {
    TestHeap heap;
    SystemStorage s = storageOn(heap);
    s.pivotTolerance = 3;
    initSystemStorage(s);
    EXPECT_FALSE(s.systemAllocated);
    EXPECT_EQ(s.pivotTolerance, 0);
    releaseSystem(s);  // nothing held: nothing given back
    EXPECT_EQ(heap.gives, 0);
}

TEST(SystemStorage, RowBlocksOfTheRequestedShape) {
    TestHeap heap;
    SystemStorage s = storageOn(heap);
    ASSERT_TRUE(allocateSystem(s, 4, 1));
    EXPECT_TRUE(s.systemAllocated);
    EXPECT_EQ(s.lastRow, 4);
    EXPECT_EQ(s.lastColumn, 5);
    std::map<std::size_t, int> sizes;
    for (auto& [p, bytes] : heap.live) sizes[bytes]++;
    EXPECT_EQ(sizes[6 * sizeof(Real)], 10);  // five rows in each part
    EXPECT_EQ(heap.used, totalBytes(4, 5));
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(heap.live.count(const_cast<Real*>(s.systemRe.row(i))), 1u);
        EXPECT_EQ(heap.live.count(const_cast<Real*>(s.systemIm.row(i))), 1u);
        EXPECT_NE(s.systemRe.row(i), s.systemIm.row(i));
    }
    releaseSystem(s);
    EXPECT_TRUE(heap.live.empty());
    EXPECT_FALSE(s.systemAllocated);
}

TEST(SystemStorage, RowZeroAndOneRightHandSide) {
    TestHeap heap;
    SystemStorage s = storageOn(heap);
    ASSERT_TRUE(allocateSystem(s, 0, 1));
    EXPECT_EQ(s.lastRow, 0);
    EXPECT_EQ(s.lastColumn, 1);
    setEntry(s, 0, 1, {7, 7});
    EXPECT_TRUE(solveSystem(s));  // nothing to eliminate
    EXPECT_EQ(entry(s, 0, 1).re, 0);
    EXPECT_EQ(entry(s, 0, 1).im, 0);
    releaseSystem(s);
}

TEST(SystemStorage, AllocatingAgainFreesTheFirstStorage) {
    TestHeap heap;
    SystemStorage s = storageOn(heap);
    ASSERT_TRUE(allocateSystem(s, 3, 1));
    auto first = heap.live;
    ASSERT_TRUE(allocateSystem(s, 3, 1));
    EXPECT_TRUE(s.systemAllocated);
    EXPECT_EQ(heap.live.size(), first.size());
    EXPECT_EQ(heap.gives, int(first.size()));
    ASSERT_TRUE(allocateSystem(s, 7, 2));  // a new size: the old sizes are released
    EXPECT_EQ(heap.used, totalBytes(7, 9));
    releaseSystem(s);
    EXPECT_TRUE(heap.live.empty());
}

TEST(SystemStorage, TheFreeMemoryTestIsStrict) {
    for (int rows : {0, 1, 5, 100}) {
        TestHeap exact;
        exact.capacity = totalBytes(rows, rows + 1);
        SystemStorage a = storageOn(exact);
        EXPECT_FALSE(allocateSystem(a, rows, 1)) << rows;
        EXPECT_TRUE(exact.live.empty()) << rows;
        EXPECT_FALSE(a.systemAllocated);

        TestHeap roomy;
        roomy.capacity = totalBytes(rows, rows + 1) + 1;
        SystemStorage b = storageOn(roomy);
        EXPECT_TRUE(allocateSystem(b, rows, 1)) << rows;
        releaseSystem(b);
    }
}

TEST(SystemStorage, ImaginaryPartShortLeavesNoBlockOfEither) {
    const int rows = 10;
    const std::uint64_t realPart = (rows + 1) * sizeof(Real*) + (rows + 1) * (rows + 2) * sizeof(Real);
    // Room for the real part, the imaginary table and a few of its rows.
    TestHeap heap;
    heap.capacity = realPart + (rows + 1) * sizeof(Real*) + 4 * (rows + 2) * sizeof(Real) + 1;
    SystemStorage s = storageOn(heap);
    EXPECT_FALSE(allocateSystem(s, rows, 1));
    EXPECT_FALSE(s.systemAllocated);
    EXPECT_TRUE(heap.live.empty());
    EXPECT_EQ(heap.used, 0u);
    EXPECT_EQ(heap.takes, (1 + (rows + 1)) + (1 + 4));  // the fifth imaginary row fails its test
    EXPECT_FALSE(s.systemRe.allocated());
    EXPECT_FALSE(s.systemIm.allocated());
}

TEST(SystemStorage, FirstRowBlockShortFreesTheTableOnly) {
    TestHeap heap;
    heap.capacity = 101 * sizeof(Real*) + 1;  // the table, not a row of 102 reals
    SystemStorage s = storageOn(heap);
    EXPECT_FALSE(allocateSystem(s, 100, 1));
    EXPECT_EQ(heap.takes, 1);
    EXPECT_EQ(heap.gives, 1);
    EXPECT_TRUE(heap.live.empty());
    EXPECT_FALSE(s.systemRe.allocated());
}

TEST(SystemStorage, ARefusalAtAnyBlockLeavesNothing) {
    const int rows = 6;
    const int blocks = 2 * (rows + 2) + 1;
    for (int k = 1; k <= blocks + 1; ++k) {
        TestHeap heap;
        heap.refuseTake = k;
        SystemStorage s = storageOn(heap);
        bool ok = allocateSystem(s, rows, 1);
        EXPECT_EQ(ok, k > blocks) << k;
        EXPECT_EQ(s.systemAllocated, ok) << k;
        if (!ok) {
            EXPECT_TRUE(heap.live.empty()) << k;
            EXPECT_EQ(heap.gives, k - 1) << k;  // each block this call took, given back once
        }
        releaseSystem(s);
        EXPECT_TRUE(heap.live.empty()) << k;
    }
}

TEST(SystemStorage, AFailedReallocationHoldsNothingOfTheOldOne) {
    TestHeap heap;
    SystemStorage s = storageOn(heap);
    ASSERT_TRUE(allocateSystem(s, 5, 1));
    heap.capacity = heap.used + 10;  // after the release there is room for the old size only
    EXPECT_FALSE(allocateSystem(s, 50, 1));
    EXPECT_FALSE(s.systemAllocated);
    EXPECT_TRUE(heap.live.empty());
}

TEST(SystemStorage, NegativeSizesAreRefused) {
    TestHeap heap;
    SystemStorage s = storageOn(heap);
    EXPECT_FALSE(allocateSystem(s, -1, 1));
    EXPECT_FALSE(allocateSystem(s, 2, -1));
    EXPECT_EQ(heap.takes, 0);
}

TEST(SystemStorage, TheProgramHeapGivesAFullSizeSystem) {
    SystemStorage s;
    initSystemStorage(s);
    ASSERT_TRUE(allocateSystem(s, 100, 1));
    EXPECT_EQ(s.lastColumn, 101);
    setEntry(s, 100, 101, {1, 0});  // every block is usable to its end
    setEntry(s, 0, 0, {0, 1});
    releaseSystem(s);
    EXPECT_FALSE(s.systemAllocated);
}

TEST(SystemStorage, UnderAnAddressSpaceLimitTheAllocationFailsCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its heap up front: the room left does not shrink as blocks are taken";
#endif
    // In a child, so that the limit does not stay on the test process: room for part of
    // a system of 100 variables (some 530 KB with the bookkeeping), not for all of it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!testsupport::limitAddressSpace(400u << 10)) _exit(3);
        try {
            SystemStorage s;
            initSystemStorage(s);
            bool ok = allocateSystem(s, 100, 1);
            _exit(!ok && !s.systemAllocated && !s.systemRe.allocated() && !s.systemIm.allocated() ? 0 : 1);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
