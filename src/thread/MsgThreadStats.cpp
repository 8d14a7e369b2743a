#define VIDEO_LOG_TAG "MsgThread"
#include <algorithm>
#include <new>
#include <thread>

#include "MsgThreadInternal.h"

namespace Vendor {
namespace Taluvo {

namespace {
uint64_t Ns(int64_t ns) {
    return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

// The worker is the only writer: a load and a store, no read-modify-write.
// Each store releases, so that a reader that sees it sees the odd sequence
// number before it (no fences: ThreadSanitizer does not model them).
void Add(std::atomic<uint64_t> &figure, uint64_t value) {
    figure.store(figure.load(std::memory_order_relaxed) + value, std::memory_order_release);
}

void Raise(std::atomic<uint64_t> &figure, uint64_t value) {
    if (value > figure.load(std::memory_order_relaxed)) {
        figure.store(value, std::memory_order_release);
    }
}

uint64_t Read(const std::atomic<uint64_t> &figure) {
    return figure.load(std::memory_order_acquire);
}
}  // namespace

// The figures change as one set under a sequence number that is odd while
// they do, so that a reader on another thread can tell a torn copy and read
// again; a figure of an older epoch than mStatsEpoch starts anew.
void MsgThread::CountRun(HandlerEntry &entry, int64_t waitNs, int64_t runNs, bool failed) {
    const uint32_t epoch = mStatsEpoch.load(std::memory_order_relaxed);
    const uint32_t sequence = entry.sequence.load(std::memory_order_relaxed);
    entry.sequence.store(sequence + 1, std::memory_order_relaxed);
    if (entry.epoch.load(std::memory_order_relaxed) != epoch) {
        entry.epoch.store(epoch, std::memory_order_release);
        for (std::atomic<uint64_t> *figure : {&entry.handled, &entry.failed, &entry.waitNsTotal,
                                              &entry.waitNsMax, &entry.runNsTotal, &entry.runNsMax}) {
            figure->store(0, std::memory_order_release);
        }
    }
    Add(entry.handled, 1);
    Add(entry.failed, failed ? 1 : 0);
    Add(entry.waitNsTotal, Ns(waitNs));
    Raise(entry.waitNsMax, Ns(waitNs));
    Add(entry.runNsTotal, Ns(runNs));
    Raise(entry.runNsMax, Ns(runNs));
    entry.sequence.store(sequence + 2, std::memory_order_release);
}

bool MsgThread::ReadStats(const HandlerEntry &entry, uint32_t epoch, MsgStats &stats) const {
    for (;;) {
        const uint32_t sequence = entry.sequence.load(std::memory_order_acquire);
        if ((sequence & 1u) != 0) {
            std::this_thread::yield();  // the worker is between two of its stores
            continue;
        }
        // Acquiring loads: the sequence read after them is at least the one
        // stored before any figure they saw.
        const uint32_t counted = entry.epoch.load(std::memory_order_acquire);
        stats.handled = Read(entry.handled);
        stats.failed = Read(entry.failed);
        stats.waitNsTotal = Read(entry.waitNsTotal);
        stats.waitNsMax = Read(entry.waitNsMax);
        stats.runNsTotal = Read(entry.runNsTotal);
        stats.runNsMax = Read(entry.runNsMax);
        if (entry.sequence.load(std::memory_order_relaxed) == sequence) {
            return counted == epoch && stats.handled != 0;
        }
    }
}

std::vector<MsgStats> MsgThread::GetStats() noexcept {
    std::vector<MsgStats> stats;
    bool copied = true;
    {
        std::unique_lock<std::mutex> lock = Arrive();
        if (mClosing) {
            return stats;
        }
        const uint32_t epoch = mStatsEpoch.load(std::memory_order_relaxed);
        try {
            stats.reserve(mHandlers.size());
        } catch (const std::bad_alloc &) {
            copied = false;
        }
        for (auto at = mHandlers.begin(); copied && at != mHandlers.end(); ++at) {
            MsgStats entry{at->first, 0, 0, 0, 0, 0, 0};
            if (ReadStats(at->second, epoch, entry)) {
                stats.push_back(entry);  // within the reserved room
            }
        }
    }
    if (!copied) {
        VIDEO_LOGE("msg stats cannot be copied: out of memory");
        return stats;
    }
    std::sort(stats.begin(), stats.end(), [](const MsgStats &a, const MsgStats &b) { return a.msg < b.msg; });
    return stats;
}

void MsgThread::ResetStats() {
    std::unique_lock<std::mutex> lock = Arrive();
    mStatsEpoch.fetch_add(1, std::memory_order_relaxed);
}

size_t MsgThread::CopyTopStats(MsgStats *stats, size_t room) const {
    const uint32_t epoch = mStatsEpoch.load(std::memory_order_relaxed);
    auto ranLonger = [](const MsgStats &a, const MsgStats &b) { return a.runNsTotal > b.runNsTotal; };
    size_t kept = 0;
    for (const auto &handler : mHandlers) {
        MsgStats entry{handler.first, 0, 0, 0, 0, 0, 0};
        if (!ReadStats(handler.second, epoch, entry)) {
            continue;
        }
        MsgThreadParts::KeepFirst(stats, room, kept, entry, ranLonger);
    }
    std::sort_heap(stats, stats + kept, ranLonger);
    return kept;
}

}  // namespace Taluvo
}  // namespace Vendor
