// Replacement of the global allocation functions for counting allocations and
// failing a chosen one.
#include "AllocHooks.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace TaluvoTest {

namespace {
std::atomic<size_t> gCount{0};
// Blocks are added and subtracted by their usable size, not the requested one, so both sides agree
// without a stored size.
std::atomic<size_t> gLiveBytes{0};
// Allocations left before the armed failure; 0 means disarmed.
std::atomic<size_t> gCountdown{0};
std::atomic<bool> gFailed{false};
// The one thread whose allocations the armed failure counts; null for any.
// A thread is known by the address of its own copy of tThreadMark.
std::atomic<const void *> gFailingThread{nullptr};
thread_local const char tThreadMark = 0;
thread_local const void *tLastAllocation = nullptr;
thread_local ScopedReleaseLog *tReleaseLog = nullptr;

// Whether this allocation is the one to fail.
bool ShouldFail() {
    // Comes before the tally and the countdown, so a bypassed allocation uses up neither; its
    // bytes still go into gLiveBytes.
    if (ScopedAllocBypass::Active()) {
        return false;
    }
    gCount.fetch_add(1, std::memory_order_relaxed);
    const void *only = gFailingThread.load(std::memory_order_acquire);
    if (only != nullptr && only != &tThreadMark) {
        return false;
    }
    size_t left = gCountdown.load(std::memory_order_relaxed);
    // Armed with 2, the first counted allocation goes from 2 to 1 and succeeds, the second goes
    // from 1 to 0 and fails, and 0 then lets later ones through. A lost exchange reloads left, so
    // two threads cannot take the same step.
    while (left != 0) {
        if (gCountdown.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) {
            if (left == 1) {
                gFailed.store(true, std::memory_order_release);
                return true;
            }
            return false;
        }
    }
    return false;
}

void *Allocate(size_t size, size_t align) {
    if (ShouldFail()) {
        return nullptr;
    }
    // malloc may return null for zero bytes, which would pass for a failure; operator new has to
    // give a real block.
    if (size == 0) {
        size = 1;
    }
    // malloc already gives this alignment; only stricter requests need posix_memalign, whose
    // blocks free accepts too.
    if (align <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    void *p = nullptr;
    return posix_memalign(&p, align, size) == 0 ? p : nullptr;
}

// A failed allocation sets the last allocation to null and adds 0 bytes, as malloc_usable_size of
// null is 0.
void *AllocateCounted(size_t size, size_t align) {
    void *p = Allocate(size, align);
    tLastAllocation = p;
    gLiveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

// The block is measured before free, while its size can still be asked. Null needs no branch of
// its own: its size is 0 and free ignores it.
void Release(void *p) {
    if (tReleaseLog != nullptr && p != nullptr) {
        tReleaseLog->Note(p);
    }
    gLiveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

void *AllocateOrThrow(size_t size, size_t align) {
    void *p = AllocateCounted(size, align);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
}  // namespace

const void *LastAllocation() {
    return tLastAllocation;
}

ScopedReleaseLog::ScopedReleaseLog() {
    tReleaseLog = this;
}

ScopedReleaseLog::~ScopedReleaseLog() {
    tReleaseLog = nullptr;
}

// An address released more than once, as when the allocator reuses it, gives its first position.
size_t ScopedReleaseLog::PositionOf(const void *block) const {
    for (size_t i = 0; i < mCount && i < CAPACITY; ++i) {
        if (mBlocks[i] == block) {
            return i;
        }
    }
    return NOT_RELEASED;
}

// Writes to a fixed array, so noting a block inside operator delete allocates nothing. mCount goes
// on past CAPACITY: after 70 releases it is 70 with 64 stored, hence the two bounds in PositionOf.
void ScopedReleaseLog::Note(const void *block) {
    if (mCount < CAPACITY) {
        mBlocks[mCount] = block;
    }
    ++mCount;
}

size_t LiveAllocatedBytes() {
    return gLiveBytes.load(std::memory_order_relaxed);
}

size_t AllocationCount() {
    return gCount.load(std::memory_order_relaxed);
}

void FailNthAllocation(size_t n, FailOn on) {
    gFailed.store(false);
    gFailingThread.store(on == FailOn::THIS_THREAD ? &tThreadMark : nullptr);
    // Stored last: the thread that takes this countdown to 0 sets gFailed after the reset above,
    // so its report is not wiped out.
    gCountdown.store(n);
}

// Leaves gFailed as it is, so InjectedFailureHappened can still be asked afterwards.
void StopFailing() {
    gCountdown.store(0);
}

bool InjectedFailureHappened() {
    return gFailed.load(std::memory_order_acquire);
}

}  // namespace TaluvoTest

using TaluvoTest::AllocateCounted;
using TaluvoTest::AllocateOrThrow;
using TaluvoTest::Release;

constexpr size_t DEFAULT_ALIGN = alignof(std::max_align_t);

void *operator new(size_t size) {
    return AllocateOrThrow(size, DEFAULT_ALIGN);
}
void *operator new[](size_t size) {
    return AllocateOrThrow(size, DEFAULT_ALIGN);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
    return AllocateCounted(size, DEFAULT_ALIGN);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    return AllocateCounted(size, DEFAULT_ALIGN);
}
void *operator new(size_t size, std::align_val_t align) {
    return AllocateOrThrow(size, static_cast<size_t>(align));
}
void *operator new[](size_t size, std::align_val_t align) {
    return AllocateOrThrow(size, static_cast<size_t>(align));
}
void *operator new(size_t size, std::align_val_t align, const std::nothrow_t &) noexcept {
    return AllocateCounted(size, static_cast<size_t>(align));
}
void *operator new[](size_t size, std::align_val_t align, const std::nothrow_t &) noexcept {
    return AllocateCounted(size, static_cast<size_t>(align));
}

// The delete forms all end in Release and drop any size or alignment: free needs neither, and the
// live bytes come from the block itself.
void operator delete(void *p) noexcept {
    Release(p);
}
void operator delete[](void *p) noexcept {
    Release(p);
}
void operator delete(void *p, size_t) noexcept {
    Release(p);
}
void operator delete[](void *p, size_t) noexcept {
    Release(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    Release(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    Release(p);
}
void operator delete(void *p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void *p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void *p, size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void *p, size_t, std::align_val_t) noexcept {
    Release(p);
}
