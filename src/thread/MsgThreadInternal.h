// What the message thread's source files share: its keys and units, a sender's
// reply slot, the worker's frame and a line of Dump.
#ifndef TALUVO_SRC_THREAD_MSG_THREAD_INTERNAL_H
#define TALUVO_SRC_THREAD_MSG_THREAD_INTERNAL_H

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Futex.h"
#include "MsgThread.h"

namespace Vendor {
namespace Taluvo {

namespace MsgThreadParts {
constexpr const char *MSG_KEY = "msg";
constexpr const char *RET_KEY = "ret";
constexpr int64_t NS_PER_MS = 1000000;
// The most waiting messages, and message numbers, that Dump names one by one.
constexpr size_t DUMP_LINES = 100;

inline uint32_t ToMs(int64_t ns) {
    return static_cast<uint32_t>(std::min<int64_t>(ns / NS_PER_MS, std::numeric_limits<uint32_t>::max()));
}

inline uint32_t ToUint32(size_t count) {
    return static_cast<uint32_t>(std::min<size_t>(count, std::numeric_limits<uint32_t>::max()));
}

// The heap order of delayed messages: the one due first on top, equal due
// times in posting order.
struct DueLater {
    template <typename Delayed>
    bool operator()(const Delayed &a, const Delayed &b) const {
        return a.dueNs != b.dueNs ? a.dueNs > b.dueNs : a.order > b.order;
    }
};

// Offers item to the first room items by the order before, kept in
// items[0, kept) as a heap whose top is the last of them; std::sort_heap with
// before then puts them in order.
template <typename Item, typename Before>
void KeepFirst(Item *items, size_t room, size_t &kept, const Item &item, Before before) {
    if (kept < room) {
        items[kept++] = item;
        std::push_heap(items, items + kept, before);
    } else if (kept != 0 && before(item, items[0])) {
        std::pop_heap(items, items + kept, before);
        items[kept - 1] = item;
        std::push_heap(items, items + kept, before);
    }
}
}  // namespace MsgThreadParts

// A sender's place for the outcome of its message, on its own stack: filing it
// allocates nothing and cannot fail, and the sender sleeps on it alone.
struct MsgThread::ReplySlot {
    bool Filed() const { return filed.load(std::memory_order_acquire) != 0; }

    // Sleeps until the outcome is filed or the deadline passes; true when filed.
    bool WaitFiled(int64_t deadlineNs) const {
        while (!Filed()) {
            if (deadlineNs != Futex::NO_DEADLINE && Futex::NowNs() >= deadlineNs) {
                return false;
            }
            Futex::Wait(filed, 0, deadlineNs);
        }
        return true;
    }

    // The last touch of the slot by whoever files it: the sender may leave,
    // and its stack be reused, as soon as the store is seen.
    void File(Outcome result) {
        outcome = result;
        const std::atomic<uint32_t> *word = &filed;
        filed.store(1, std::memory_order_release);
        Futex::WakeAll(word);
    }

    std::atomic<uint32_t> filed{0};
    Outcome outcome = Outcome::FAILED;
    std::shared_ptr<MediaMeta> reply;
};

struct MsgThread::WorkerFrame {
    // Set by a destructor that runs on the worker (a handler dropped the last
    // owner): the worker ends without touching the object.
    bool objectGone = false;
    // The running handler's entry, taken out of the table by that destructor
    // so that the handler's closure stays where it is until it returns.
    HandlerMap::node_type handler;
};

struct MsgThread::DumpLine {
    enum class Kind : uint8_t { POSTED, SENT, DELAYED };
    uint32_t number;
    bool numbered;
    Kind kind;
    bool timed;
    // How long a sender has waited, or how long until a delayed message is due.
    int64_t ns;
    uint64_t order;  // a delayed message's posting order
};

}  // namespace Taluvo
}  // namespace Vendor

#endif
