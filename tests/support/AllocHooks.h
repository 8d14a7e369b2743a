// Test-only control of the global allocation functions. The counting and the
// failure injection act only in programs that link taluvo_alloc_hooks, which
// replaces operator new and delete; ScopedAllocBypass is always available.
#ifndef TALUVO_TEST_ALLOC_HOOKS_H
#define TALUVO_TEST_ALLOC_HOOKS_H

#include <cstddef>

namespace TaluvoTest {

// Allocations made through operator new since the program started (threads
// inside a ScopedAllocBypass not counted).
size_t AllocationCount();

// Bytes held by blocks from operator new that are not yet deleted (as the
// allocator sized them; every thread, bypass or not).
size_t LiveAllocatedBytes();

// The block that operator new last gave out on the calling thread.
const void *LastAllocation();

// Records, in order, the blocks that operator delete takes back on the calling
// thread while it lives (the first CAPACITY of them).
class ScopedReleaseLog {
public:
    static constexpr size_t CAPACITY = 64;
    static constexpr size_t NOT_RELEASED = static_cast<size_t>(-1);

    ScopedReleaseLog();
    ~ScopedReleaseLog();
    ScopedReleaseLog(const ScopedReleaseLog &) = delete;
    ScopedReleaseLog &operator=(const ScopedReleaseLog &) = delete;

    // Where block came among the releases so far; NOT_RELEASED when it did not.
    size_t PositionOf(const void *block) const;
    // Called by operator delete.
    void Note(const void *block);

private:
    const void *mBlocks[CAPACITY] = {};
    size_t mCount = 0;
};

// Which threads' allocations an armed failure counts.
enum class FailOn { ANY_THREAD, THIS_THREAD };

// Makes the nth allocation from now (n >= 1, of any thread or of the calling
// one only) fail: operator new throws std::bad_alloc, the nothrow forms return
// null. Then allocation works again.
void FailNthAllocation(size_t n, FailOn on = FailOn::ANY_THREAD);
// Disarms a failure that has not happened yet.
void StopFailing();
// Whether the armed failure has happened.
bool InjectedFailureHappened();

// Allocations of the current thread neither count nor fail while one lives;
// the test fixtures' own bookkeeping (the log recorder) uses it.
class ScopedAllocBypass {
public:
    ScopedAllocBypass();
    ~ScopedAllocBypass();
    ScopedAllocBypass(const ScopedAllocBypass &) = delete;
    ScopedAllocBypass &operator=(const ScopedAllocBypass &) = delete;
    static bool Active();
};

// Runs op with the 1st, 2nd, 3rd ... allocation failing in turn until a run
// completes without an injected failure; check(failed) is called after every
// run. Returns the number of runs.
template <typename Op, typename Check>
size_t SweepAllocationFailures(Op op, Check check, FailOn on = FailOn::ANY_THREAD) {
    for (size_t n = 1;; ++n) {
        FailNthAllocation(n, on);
        op();
        const bool failed = InjectedFailureHappened();
        StopFailing();
        check(failed);
        if (!failed) {
            return n;
        }
    }
}

}  // namespace TaluvoTest

#endif
