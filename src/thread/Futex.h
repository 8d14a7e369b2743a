// Sleeping on a 32-bit word until another thread changes it (Linux futexes),
// with deadlines on the monotonic clock.
#ifndef TALUVO_SRC_THREAD_FUTEX_H
#define TALUVO_SRC_THREAD_FUTEX_H

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>

namespace Vendor {
namespace Taluvo {

class Futex {
public:
    static constexpr int64_t NO_DEADLINE = std::numeric_limits<int64_t>::max();

    // Nanoseconds on the monotonic clock, the one deadlines are given on.
    static int64_t NowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Sleeps while word holds seen, at most until deadlineNs; may also return
    // early, so callers look at the word again.
    static void Wait(const std::atomic<uint32_t> &word, uint32_t seen, int64_t deadlineNs) {
        timespec until = {};
        const timespec *limit = nullptr;
        if (deadlineNs != NO_DEADLINE) {
            // Both fields are 64 bits wide on the 64-bit targets the library has.
            until.tv_sec = deadlineNs / NS_PER_S;
            until.tv_nsec = deadlineNs % NS_PER_S;
            limit = &until;
        }
        // An absolute limit on the monotonic clock: the bitset form of the wait.
        (void)syscall(SYS_futex, Address(&word), FUTEX_WAIT_BITSET_PRIVATE, seen, limit, nullptr,
                      FUTEX_BITSET_MATCH_ANY);
    }

    // Wakes every thread asleep on word. Uses nothing of the word but its
    // address, so it may follow the store after which the word's owner is free
    // to end: a sleeper that later reuses the address at worst wakes early.
    static void WakeAll(const std::atomic<uint32_t> *word) {
        (void)syscall(SYS_futex, Address(word), FUTEX_WAKE_PRIVATE, std::numeric_limits<int>::max(), nullptr,
                      nullptr, 0);
    }

private:
    static constexpr int64_t NS_PER_S = 1000000000;

    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                      std::atomic<uint32_t>::is_always_lock_free,
                  "the kernel sees the atomic as a plain 32-bit word");
    static const void *Address(const std::atomic<uint32_t> *word) { return word; }
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
