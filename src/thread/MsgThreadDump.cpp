// Builds a text report of the worker's state, the messages still waiting and the statistics per
// message number. Dump works in two phases: under the lock it copies what it needs into fixed
// arrays and locals, then it formats them after the unlock. The second phase reads no member, so
// it neither holds up posting threads nor depends on the object still existing. CopyWaiting
// supplies the message lines and a total that also counts those for which there was no room.
#define VIDEO_LOG_TAG "MsgThread"
#include "MsgThread.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "MsgThreadInternal.h"

namespace Vendor {
namespace Taluvo {

using namespace MsgThreadParts;

namespace {
// Divisions by this drop the remainder: 1999 ns prints as 1 us.
constexpr uint64_t NS_PER_US = 1000;
}  // namespace

// Needs the lock held, the queue synced and copied no greater than room. It advances copied by the
// lines written but returns the full number waiting.
size_t MsgThread::CopyWaiting(DumpLine *lines, size_t room, size_t &copied, int64_t nowNs) const {
    size_t waiting = 0;
    auto copyQueued = [&](const MsgInfo &record) {
        // A slot means a sender waits for the reply. Its dueNs is the time of sending, so the
        // difference is how long it has waited.
        const bool sent = record.slot != nullptr;
        if (copied < room) {
            lines[copied++] = DumpLine{record.number,
                                       record.numbered,
                                       sent ? DumpLine::Kind::SENT : DumpLine::Kind::POSTED,
                                       record.timed,
                                       sent ? nowNs - record.dueNs : 0,
                                       0};
        }
        ++waiting;
    };
    // The batch in order (the handled ones and the running one no longer
    // wait), then the queue, then the delayed ones by due time.
    for (const MsgInfo &record : mBatch) {
        if (record.state.load(std::memory_order_relaxed) == State::WAITING) {
            copyQueued(record);
        }
    }
    for (const MsgInfo &record : mMsgQueue) {
        copyQueued(record);
    }
    // The delayed ones lie in a heap: the first due of them that fit are
    // kept in a heap of their own whose top is the last due, then sorted.
    DumpLine *const delayedLines = lines + copied;
    const size_t delayedRoom = room - copied;
    size_t kept = 0;
    // Equal due times fall back to the post order, so the listing is the same whatever the heap's
    // layout. Subtracting the same nowNs from each due time leaves their order unchanged.
    auto dueEarlier = [](const DumpLine &a, const DumpLine &b) {
        return a.ns != b.ns ? a.ns < b.ns : a.order < b.order;
    };
    for (const DelayedMsg &delayed : mDelayed) {
        const DumpLine line{delayed.info.number,   delayed.info.numbered, DumpLine::Kind::DELAYED, false,
                            delayed.dueNs - nowNs, delayed.order};
        ++waiting;
        // With room for two and messages due in 5, 3 and 4 ms, those due in 3 and 4 are kept.
        KeepFirst(delayedLines, delayedRoom, kept, line, dueEarlier);
    }
    // Must use the comparator the heap was built with; it leaves the earliest due first.
    std::sort_heap(delayedLines, delayedLines + kept, dueEarlier);
    copied += kept;
    return waiting;
}

// Returns an empty string when the object is being destroyed or memory runs out.
std::string MsgThread::Dump() noexcept {
    std::array<DumpLine, DUMP_LINES> lines;
    std::array<MsgStats, DUMP_LINES> stats;
    size_t copied = 0;
    size_t waiting = 0;
    size_t numbers = 0;
    char name[sizeof(mName)] = {};
    bool running = false;
    uint32_t handling = 0;
    int64_t sinceNs = 0;
    int64_t nowNs = 0;
    {
        std::unique_lock<std::mutex> lock = Arrive();
        if (mClosing) {
            return std::string();
        }
        std::memcpy(name, mName, sizeof(name));
        // DestroyThread clears mThreadJoinable before it joins, so a worker finishing its last
        // handler is reported as "no worker" and may still show a message being handled.
        running = mThreadJoinable && !mStopped;
        handling = mHandlingNumber.load(std::memory_order_relaxed);
        sinceNs = mHandlingSinceNs.load(std::memory_order_relaxed);
        // After the start it is compared with: a handler's run never shows
        // longer than it has been.
        nowNs = Futex::NowNs();
        (void)SyncedQueue();  // for CopyWaiting's walk
        waiting = CopyWaiting(lines.data(), lines.size(), copied, nowNs);
        numbers = CopyTopStats(stats.data(), stats.size());
    }
    // snprintf returns the length of the whole line even if it was cut, and append takes that many
    // characters, so each line must fit here. A statistics line with every number at its widest
    // needs 218.
    char text[320];
    std::string dump;
    try {
        int length = sinceNs != 0 ? std::snprintf(text, sizeof(text),
                                                  "\"%s\": %s, handling msg(%" PRIu32 ") for %" PRIu32
                                                  " ms, %zu waiting\n",
                                                  name, running ? "worker running" : "no worker", handling,
                                                  ToMs(nowNs - sinceNs), waiting)
                                  : std::snprintf(text, sizeof(text), "\"%s\": %s, idle, %zu waiting\n", name,
                                                  running ? "worker running" : "no worker", waiting);
        // An estimate to save reallocations, not a limit: 3 messages and 2 numbers reserve 5 * 48
        // + 2 * 128 = 496 characters.
        dump.reserve((copied + 2) * 48 + numbers * 128);
        dump.append(text, static_cast<size_t>(length));
        for (size_t at = 0; at < copied; ++at) {
            const DumpLine &line = lines[at];
            // Stays "?" for a posted message that carries no number.
            char number[16] = "?";
            if (line.numbered) {
                (void)std::snprintf(number, sizeof(number), "%" PRIu32, line.number);
            }
            // A delayed message already due but not yet moved to the queue has a negative ns and
            // shows as due in 0 ms.
            const uint32_t ms = ToMs(std::max<int64_t>(line.ns, 0));
            switch (line.kind) {
                case DumpLine::Kind::POSTED:
                    length = std::snprintf(text, sizeof(text), "  msg(%s) posted\n", number);
                    break;
                case DumpLine::Kind::SENT:
                    length = std::snprintf(text, sizeof(text),
                                           "  msg(%s) sent, its sender waiting %" PRIu32 " ms, %s\n", number,
                                           ms, line.timed ? "timed" : "untimed");
                    break;
                case DumpLine::Kind::DELAYED:
                    length = std::snprintf(text, sizeof(text), "  msg(%s) delayed, due in %" PRIu32 " ms\n",
                                           number, ms);
                    break;
            }
            dump.append(text, static_cast<size_t>(length));
        }
        // If 10 messages wait and 8 were copied, this reports 2 more.
        if (waiting > copied) {
            length = std::snprintf(text, sizeof(text), "  and %zu more waiting\n", waiting - copied);
            dump.append(text, static_cast<size_t>(length));
        }
        for (size_t at = 0; at < numbers; ++at) {
            const MsgStats &entry = stats[at];
            length = std::snprintf(
                text, sizeof(text),
                "  msg(%" PRIu32 "): %" PRIu64 " handled, %" PRIu64 " failed; ran %" PRIu64
                " us in all, %" PRIu64 " us at most; waited %" PRIu64 " us in all, %" PRIu64 " us at most\n",
                entry.msg, entry.handled, entry.failed, entry.runNsTotal / NS_PER_US,
                entry.runNsMax / NS_PER_US, entry.waitNsTotal / NS_PER_US, entry.waitNsMax / NS_PER_US);
            dump.append(text, static_cast<size_t>(length));
        }
    } catch (const std::bad_alloc &) {
        // Drops the part already built rather than return a report cut short.
        return std::string();
    }
    return dump;
}

}  // namespace Taluvo
}  // namespace Vendor
