#define VIDEO_LOG_TAG "MsgThread"
#include "MsgThread.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "Futex.h"

namespace Vendor {
namespace Taluvo {

namespace {
constexpr int WORKER_NICE = -20;  // the strongest priority of the nice scale
// The worker wakes for a delayed message within this of its due time instead
// of the 50 us a normal thread's timed sleeps may be late by default
// (MsgThreadDelayBench, lateness_p50_us of BM_PostMsgDelayed).
constexpr unsigned long WORKER_TIMER_SLACK_NS = 1;
constexpr const char *MSG_KEY = "msg";
constexpr const char *RET_KEY = "ret";
constexpr int64_t NS_PER_MS = 1000000;
// How long a worker that could not move a due message into the queue (out of
// memory) sleeps before it tries again.
constexpr int64_t RETRY_NS = NS_PER_MS;

// What the worker returns when a handler destroyed the object under it, so
// that a DestroyThread joining it touches the object no more.
char gObjectGone;
// The most waiting messages that Dump names one by one.
constexpr size_t DUMP_LINES = 100;

uint32_t ToMs(int64_t ns) {
    return static_cast<uint32_t>(std::min<int64_t>(ns / NS_PER_MS, std::numeric_limits<uint32_t>::max()));
}

// Reads the message's number; false, with one line, when "msg" is missing
// (MediaMeta says so) or holds another type than uint32_t.
bool ReadNumber(const MediaMeta &meta, uint32_t &number) {
    if (meta.GetValue(MSG_KEY, number)) {
        return true;
    }
    if (meta.ContainsKey(MSG_KEY)) {
        VIDEO_LOGE("message key %{public}s must hold a uint32_t", MSG_KEY);
    }
    return false;
}

// Erases from records those for which take(record) is true (take moves out
// what it keeps of them), keeping the order of the others.
template <typename Records, typename Take>
void EraseTaken(Records &records, Take take) {
    auto kept = records.begin();
    for (auto at = records.begin(); at != records.end(); ++at) {
        if (take(*at)) {
            continue;
        }
        if (kept != at) {
            *kept = std::move(*at);
        }
        ++kept;
    }
    records.erase(kept, records.end());
}
}  // namespace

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

MsgThread::MsgInfo::MsgInfo(MsgInfo &&other) noexcept
    : replyId(other.replyId),
      number(other.number),
      meta(std::move(other.meta)),
      slot(other.slot),
      sentNs(other.sentNs),
      numbered(other.numbered),
      timed(other.timed),
      state(other.state.load(std::memory_order_relaxed)) {}

MsgThread::MsgInfo &MsgThread::MsgInfo::operator=(MsgInfo &&other) noexcept {
    replyId = other.replyId;
    number = other.number;
    meta = std::move(other.meta);
    slot = other.slot;
    sentNs = other.sentNs;
    numbered = other.numbered;
    timed = other.timed;
    state.store(other.state.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

namespace {
// The heap order of delayed messages: the one due first on top, equal due
// times in posting order.
struct DueLater {
    template <typename Delayed>
    bool operator()(const Delayed &a, const Delayed &b) const {
        return a.dueNs != b.dueNs ? a.dueNs > b.dueNs : a.order > b.order;
    }
};
}  // namespace

MsgThread::MsgThread() = default;

MsgThread::~MsgThread() {
    std::unique_lock<std::mutex> lock(mMutex);
    mClosing = true;          // from here on every call is refused
    mStateCond.notify_all();  // lifecycle calls waiting for their turn leave
    if (mWorkerId == std::this_thread::get_id()) {
        CloseOnWorker();
    } else {
        CloseFromOutside(lock);
    }
    // Senders get -1; the messages go unhandled, after the unlock (their
    // metadata may hold client objects). The worker, joined or told to end,
    // walks none of them again.
    std::vector<std::shared_ptr<MediaMeta>> unused;  // only senders' messages are taken back
    for (MsgInfo &record : mMsgQueue) {
        if (record.slot != nullptr) {
            TakeBack(record, Outcome::ABANDONED, unused);
        }
    }
    for (MsgInfo &record : mBatch) {
        State waiting = State::WAITING;
        State running = State::RUNNING;
        if (record.slot != nullptr && (record.state.compare_exchange_strong(waiting, State::REMOVED) ||
                                       record.state.compare_exchange_strong(running, State::DETACHED))) {
            TakeBack(record, Outcome::ABANDONED, unused);
        }
    }
    std::vector<MsgInfo> queued;
    std::vector<MsgInfo> taken;
    std::vector<DelayedMsg> delayed;
    queued.swap(mMsgQueue);
    taken.swap(mBatch);
    delayed.swap(mDelayed);
    lock.unlock();
    queued.clear();
    taken.clear();
    delayed.clear();
    lock.lock();
    // The members stay until no call can touch them any more, also none that
    // still waits for the lock; a DestroyThread that joins this very worker
    // learns from the join that the object is gone.
    mStateCond.wait(lock, [this] { return mCallsInside == (mJoining ? 1u : 0u) && mArriving.load() == 0; });
}

void MsgThread::CloseOnWorker() {
    mStopped = true;
    WorkerFrame &frame = *mWorkerFrame;
    frame.objectGone = true;
    if (mHandlingSinceNs.load(std::memory_order_relaxed) != 0) {
        frame.handler = mHandlers.extract(mHandlingNumber.load(std::memory_order_relaxed));
    }
    if (mThreadJoinable) {  // else a DestroyThread joins it
        (void)pthread_detach(mThread);
        mThreadJoinable = false;
    }
}

void MsgThread::CloseFromOutside(std::unique_lock<std::mutex> &lock) {
    mStateCond.wait(lock, [this] { return !mLifecycleBusy; });
    mLifecycleBusy = true;
    mStopped = true;
    const bool wake = WakeWorker();
    const bool joinable = mThreadJoinable;
    const pthread_t worker = mThread;
    mThreadJoinable = false;
    lock.unlock();
    if (wake) {
        Futex::WakeAll(&mWorkerWake);
    }
    if (joinable) {
        (void)pthread_join(worker, nullptr);
    }
    lock.lock();
    mLifecycleBusy = false;
}

int32_t MsgThread::CreatThread(const char *name) {
    std::unique_lock<std::mutex> lock = Arrive();
    if (mClosing) {
        return -1;
    }
    if (mWorkerId == std::this_thread::get_id()) {
        return 0;  // the caller is the running worker
    }
    if (!BeginLifecycleCall(lock)) {
        return -1;
    }
    if (!mStopped) {
        EndLifecycleCall();
        return 0;
    }
    mStopped = false;
    (void)std::snprintf(mName, sizeof(mName), "%s", name != nullptr ? name : "");
    lock.unlock();
    pthread_t worker = {};
    bool started = false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        started = pthread_attr_setstacksize(&attributes, WORKER_STACK_SIZE) == 0 &&
                  pthread_create(&worker, &attributes, &MsgThread::RunWorker, this) == 0;
        (void)pthread_attr_destroy(&attributes);
    }
    if (started && name != nullptr) {
        (void)pthread_setname_np(worker, name);
    }
    lock.lock();
    if (started) {
        mThread = worker;
        mThreadJoinable = true;
    } else {
        mStopped = true;  // Stopped again, so that the next call tries anew.
    }
    EndLifecycleCall();
    return started ? 0 : -1;
}

int32_t MsgThread::RegisterHandler(uint32_t msg, const MsgHandler &handler) {
    if (!handler) {
        VIDEO_LOGE("msg(%{public}u) handler is empty", msg);
        return -1;
    }
    bool inserted = false;
    try {
        // The callable's copy and destruction are client code: made, and a
        // refused copy destroyed, outside the lock.
        MsgHandler copy(handler);
        std::unique_lock<std::mutex> lock = Arrive();
        if (mClosing) {
            lock.unlock();
            VIDEO_LOGE("msg(%{public}u) handler not stored: the thread is being destroyed", msg);
            return -1;
        }
        inserted = mHandlers.try_emplace(msg, std::move(copy)).second;
    } catch (const std::bad_alloc &) {
        VIDEO_LOGE("msg(%{public}u) handler cannot be stored", msg);
        return -1;
    }
    if (!inserted) {
        VIDEO_LOGE("msg(%{public}d) handle is exist", static_cast<int32_t>(msg));
        return -1;
    }
    return 0;
}

int32_t MsgThread::PostMsg(const std::shared_ptr<MediaMeta> &msg) {
    return PostMsg(msg, 0);
}

int32_t MsgThread::PostMsg(const std::shared_ptr<MediaMeta> &msg, uint32_t delayMs) {
    CHECK_NULL_RETURN_VAL(msg, -1);
    MsgInfo record(0, nullptr, msg);
    // Read here for RemoveMsgs and HasMsgs; a message without it is logged
    // and dropped when the worker reaches it, one of another type refused.
    record.numbered = msg->ContainsKey(MSG_KEY);
    if (record.numbered && !ReadNumber(*msg, record.number)) {
        return -1;
    }
    const int64_t dueNs = delayMs == 0 ? 0 : Futex::NowNs() + int64_t{delayMs} * NS_PER_MS;
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock = Arrive();
        if (mClosing || !Enqueue(std::move(record), dueNs)) {
            return -1;
        }
        // A delayed message wakes the worker only when due before it would wake.
        wake = (dueNs == 0 || dueNs < mWorkerDeadline) && WakeWorker();
    }
    // Only a sleeping worker is woken, and after the unlock, so that it finds
    // the lock free (MsgThreadBench, BM_PostMsgReusedThroughput).
    if (wake) {
        Futex::WakeAll(&mWorkerWake);
    }
    return 0;
}

int32_t MsgThread::SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply) {
    return SendMsg(in, reply, WaitLimit{false, 0});
}

int32_t MsgThread::SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply,
                           uint32_t timeoutMs) {
    return SendMsg(in, reply, WaitLimit{true, timeoutMs});
}

int32_t MsgThread::SendMsg(const std::shared_ptr<MediaMeta> &in, std::shared_ptr<MediaMeta> &reply,
                           const WaitLimit &limit) {
    CHECK_NULL_RETURN_VAL(in, -1);
    uint32_t number = 0;
    if (!ReadNumber(*in, number)) {
        return -1;
    }
    const int64_t sentNs = Futex::NowNs();
    const int64_t deadlineNs =
        limit.timed ? sentNs + int64_t{limit.timeoutMs} * NS_PER_MS : Futex::NO_DEADLINE;
    ReplySlot slot;
    uint32_t replyId = 0;
    int32_t gaveUp = 0;
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock = Arrive();
        if (mClosing) {
            lock.unlock();
            VIDEO_LOGE("msg(%{public}u) not sent: the thread is being destroyed", number);
            return -1;
        }
        if (mWorkerId == std::this_thread::get_id()) {
            lock.unlock();
            VIDEO_LOGE("msg(%{public}u) cannot be sent from its own worker", number);
            return -1;
        }
        if (mHandlers.find(number) == mHandlers.end()) {
            lock.unlock();
            VIDEO_LOGE("msg(%{public}u) has no handler", number);
            return -1;
        }
        if (limit.timed && limit.timeoutMs == 0) {
            gaveUp = SEND_TIMED_OUT;  // never queued, as if withdrawn at once
        } else {
            replyId = mLastReplyId == std::numeric_limits<uint32_t>::max() ? 1 : mLastReplyId + 1;
            MsgInfo record(replyId, &slot, in);
            record.number = number;
            record.numbered = true;
            record.sentNs = sentNs;
            record.timed = limit.timed;
            if (!Enqueue(std::move(record), 0)) {
                return -1;  // nothing queued, no serial used
            }
            mLastReplyId = replyId;
            wake = WakeWorker();
            mCallsInside += limit.timed ? 1 : 0;
        }
    }
    if (wake) {
        Futex::WakeAll(&mWorkerWake);
    }
    if (limit.timed && gaveUp == 0) {
        gaveUp = WaitWithin(slot, replyId, deadlineNs);
    }
    if (gaveUp != 0) {
        reply = nullptr;
        if (gaveUp == SEND_TIMED_OUT) {
            VIDEO_LOGW("msg(%{public}u) got no reply within %{public}u ms", number, limit.timeoutMs);
        } else {
            const uint32_t ms = limit.timeoutMs;  // a call on one line: the log names its line
            VIDEO_LOGW("msg(%{public}u) got no reply within %{public}u ms: handler still runs", number, ms);
        }
        return gaveUp;
    }
    // Past this point the object may be gone: only the slot is used. The
    // worker may still be filing a reply that came just as the limit passed.
    (void)slot.WaitFiled(Futex::NO_DEADLINE);
    reply = std::move(slot.reply);
    switch (slot.outcome) {
        case Outcome::REPLIED:
            return 0;
        case Outcome::EMPTIED:
            VIDEO_LOGE("msg(%{public}u) handler left no reply", number);
            return -1;
        case Outcome::REMOVED:
            VIDEO_LOGW("msg(%{public}u) got no reply: it was removed before its handler ran", number);
            return -1;
        case Outcome::ABANDONED:
            VIDEO_LOGE("msg(%{public}u) got no reply: the thread was destroyed", number);
            return -1;
        case Outcome::FAILED:
            break;
    }
    return -1;
}

int32_t MsgThread::WaitWithin(ReplySlot &slot, uint32_t replyId, int64_t deadlineNs) {
    const bool filed = slot.WaitFiled(deadlineNs);
    std::lock_guard<std::mutex> lock(mMutex);
    const int32_t gaveUp = filed || slot.Filed() ? 0 : TakeBackOnTimeout(slot, replyId);
    LeaveCall();
    return gaveUp;
}

int32_t MsgThread::TakeBackOnTimeout(ReplySlot &slot, uint32_t replyId) {
    auto mine = [&slot, replyId](const MsgInfo &record) {
        return record.slot == &slot && record.replyId == replyId;
    };
    auto queued = std::find_if(mMsgQueue.begin(), mMsgQueue.end(), mine);
    if (queued != mMsgQueue.end()) {
        mMsgQueue.erase(queued);
        return SEND_TIMED_OUT;
    }
    auto taken = std::find_if(mBatch.begin(), mBatch.end(), mine);
    if (taken == mBatch.end()) {
        return 0;
    }
    State state = State::WAITING;
    if (taken->state.compare_exchange_strong(state, State::REMOVED)) {
        taken->meta.reset();
        return SEND_TIMED_OUT;
    }
    if (state == State::RUNNING && taken->state.compare_exchange_strong(state, State::DETACHED)) {
        return SEND_STILL_RUNNING;
    }
    return 0;  // answered: the worker is filing the reply
}

int32_t MsgThread::RemoveMsgs(uint32_t msg) {
    // Posted messages that may end with this call end after the unlock.
    std::vector<std::shared_ptr<MediaMeta>> released;
    int32_t removed = 0;
    auto numbered = [msg](const MsgInfo &record) { return record.numbered && record.number == msg; };
    {
        std::unique_lock<std::mutex> lock = Arrive();
        if (mClosing) {
            return 0;
        }
        auto takeBack = [&](MsgInfo &record) {
            if (!numbered(record)) {
                return false;
            }
            TakeBack(record, Outcome::REMOVED, released);
            ++removed;
            return true;
        };
        EraseTaken(mMsgQueue, takeBack);
        for (MsgInfo &record : mBatch) {
            State waiting = State::WAITING;
            if (numbered(record) && record.state.compare_exchange_strong(waiting, State::REMOVED)) {
                takeBack(record);
            }
        }
        const size_t delayedBefore = mDelayed.size();
        EraseTaken(mDelayed, [&takeBack](DelayedMsg &delayed) { return takeBack(delayed.info); });
        if (mDelayed.size() != delayedBefore) {
            std::make_heap(mDelayed.begin(), mDelayed.end(), DueLater());
        }
    }
    return removed;
}

bool MsgThread::HasMsgs(uint32_t msg) {
    auto numbered = [msg](const MsgInfo &record) { return record.numbered && record.number == msg; };
    std::unique_lock<std::mutex> lock = Arrive();
    if (mClosing) {
        return false;
    }
    return std::any_of(mMsgQueue.begin(), mMsgQueue.end(), numbered) ||
           std::any_of(mBatch.begin(), mBatch.end(),
                       [&numbered](const MsgInfo &record) {
                           return numbered(record) &&
                                  record.state.load(std::memory_order_relaxed) == State::WAITING;
                       }) ||
           std::any_of(mDelayed.begin(), mDelayed.end(),
                       [&numbered](const DelayedMsg &delayed) { return numbered(delayed.info); });
}

void MsgThread::SetSlowHandlerThreshold(uint32_t ms) {
    mSlowHandlerMs.store(ms, std::memory_order_relaxed);
}

int32_t MsgThread::DestroyThread() {
    std::unique_lock<std::mutex> lock = Arrive();
    if (mClosing) {
        return -1;
    }
    if (mWorkerId == std::this_thread::get_id()) {
        lock.unlock();
        VIDEO_LOGE("the worker cannot be stopped from its own handler");
        return -1;
    }
    if (!BeginLifecycleCall(lock)) {
        return -1;
    }
    mStopped = true;
    const bool wake = WakeWorker();
    const bool joinable = mThreadJoinable;
    const pthread_t worker = mThread;
    mThreadJoinable = false;
    mJoining = joinable;
    lock.unlock();
    if (wake) {
        Futex::WakeAll(&mWorkerWake);
    }
    void *result = nullptr;
    if (joinable) {
        (void)pthread_join(worker, &result);
    }
    if (result == &gObjectGone) {
        return 0;  // a handler destroyed the object, which is gone
    }
    lock.lock();
    mJoining = false;
    EndLifecycleCall();
    return 0;
}

void *MsgThread::RunWorker(void *self) {
    WorkerFrame frame;
    static_cast<MsgThread *>(self)->ThreadFunc(frame);
    return frame.objectGone ? &gObjectGone : nullptr;
}

void MsgThread::ThreadFunc(WorkerFrame &frame) {
    if (setpriority(PRIO_PROCESS, 0, WORKER_NICE) != 0) {
        VIDEO_LOGW("failed to set thread priority");
    }
    (void)prctl(PR_SET_TIMERSLACK, WORKER_TIMER_SLACK_NS);
    std::unique_lock<std::mutex> lock(mMutex);
    mWorkerId = std::this_thread::get_id();
    mWorkerFrame = &frame;
    lock.unlock();
    // A stop request wins over waiting messages, which stay for the next worker.
    while (!mStopped) {
        if (mBatchNext == mBatch.size()) {
            lock.lock();
            const bool taken = TakeWaitingMessages(lock);
            lock.unlock();
            if (!taken) {
                break;
            }
            continue;
        }
        MsgInfo &record = mBatch[mBatchNext++];
        State waiting = State::WAITING;
        // Lost to RemoveMsgs or a sender that gave up, which then took the metadata.
        if (record.state.compare_exchange_strong(waiting, State::RUNNING) && !HandleMessage(record, frame)) {
            return;  // the object is gone
        }
    }
    lock.lock();
    mWorkerId = std::thread::id();
    mWorkerFrame = nullptr;
}

bool MsgThread::HandleMessage(MsgInfo &record, WorkerFrame &frame) {
    // Without "msg" (logged when it was read) or a handler the message is
    // dropped; a sender, which checked for the handler, cannot meet that
    // unless its request changed meanwhile, and is not left waiting.
    uint32_t number = record.number;
    const MsgHandler *handler = FindHandler(record, number);
    // On the worker's stack while the handler runs: a handler that destroys
    // the object takes the record with it, not the message.
    std::shared_ptr<MediaMeta> meta = std::move(record.meta);
    if (handler == nullptr) {
        PostReponse(record, meta, Outcome::FAILED, 0);
        return !frame.objectGone;  // the message's end may have ended the object
    }
    const int64_t startNs = Futex::NowNs();
    mHandlingNumber.store(number, std::memory_order_relaxed);
    mHandlingSinceNs.store(startNs, std::memory_order_relaxed);
    int32_t ret = 0;
    const Outcome outcome = RunHandler(meta, *handler, number, ret);
    if (frame.objectGone) {
        return false;  // its sender was released; meta ends with this frame
    }
    mHandlingSinceNs.store(0, std::memory_order_relaxed);
    const uint32_t slowMs = mSlowHandlerMs.load(std::memory_order_relaxed);
    const int64_t ranNs = slowMs != 0 ? Futex::NowNs() - startNs : 0;
    PostReponse(record, meta, outcome, ret);
    if (frame.objectGone) {
        return false;
    }
    if (slowMs != 0 && ranNs > int64_t{slowMs} * NS_PER_MS) {
        ReportSlowHandler(number, ranNs);
    }
    return true;
}

MsgThread::Outcome MsgThread::RunHandler(std::shared_ptr<MediaMeta> &meta, const MsgHandler &handler,
                                         uint32_t number, int32_t &ret) {
    try {
        ret = handler(meta);
    } catch (...) {
        VIDEO_LOGE("msg(%{public}u) handler threw", number);
        return Outcome::FAILED;
    }
    return meta == nullptr ? Outcome::EMPTIED : Outcome::REPLIED;
}

const MsgHandler *MsgThread::FindHandler(const MsgInfo &record, uint32_t &number) {
    if (!record.numbered && !record.meta->GetValue(MSG_KEY, number)) {
        return nullptr;
    }
    // Handlers are never replaced or removed, so the last one found stays
    // valid and is reused without the lock for the same number: the worker
    // keeps the lock for taking messages alone (MsgThreadBench,
    // BM_PostMsgReusedThroughput).
    if (mLastHandler == nullptr || number != mLastHandlerNumber) {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mHandlers.find(number);
        if (found == mHandlers.end()) {
            return nullptr;
        }
        mLastHandler = &found->second;
        mLastHandlerNumber = number;
    }
    return mLastHandler;
}

void MsgThread::PostReponse(MsgInfo &record, std::shared_ptr<MediaMeta> &meta, Outcome outcome, int32_t ret) {
    ReplySlot *const slot = record.slot;
    const uint32_t number = record.number;
    State running = State::RUNNING;
    // Claimed before "ret" is written: a sender that gave up has the message
    // back and gets nothing more written into it.
    if (slot != nullptr && !record.state.compare_exchange_strong(running, State::ANSWERED)) {
        meta.reset();  // it ends here, on the worker, with a replacement the handler made
        return;
    }
    // The record is not touched again: the end of a message may end the object.
    if (outcome == Outcome::REPLIED && !meta->SetValue(RET_KEY, ret)) {
        VIDEO_LOGE("msg(%{public}u) result cannot be stored", number);
        outcome = Outcome::FAILED;
    }
    if (slot == nullptr) {
        meta.reset();  // a posted message ends here, on the worker, outside the lock
        return;
    }
    if (outcome == Outcome::REPLIED) {
        slot->reply = std::move(meta);
    } else {
        meta.reset();
    }
    slot->File(outcome);
}

void MsgThread::ReportSlowHandler(uint32_t number, int64_t ranNs) {
    size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mDelayed.empty()) {
            MoveDueMessages(Futex::NowNs());
        }
        waiting = mMsgQueue.size();
        for (size_t at = mBatchNext; at < mBatch.size(); ++at) {
            waiting += mBatch[at].state.load(std::memory_order_relaxed) == State::WAITING ? 1u : 0u;
        }
    }
    const uint32_t ran = ToMs(ranNs);
    const auto behind =
        static_cast<uint32_t>(std::min<size_t>(waiting, std::numeric_limits<uint32_t>::max()));
    VIDEO_LOGW("msg(%{public}u) handler ran %{public}u ms, %{public}u messages waiting", number, ran, behind);
}

bool MsgThread::TakeWaitingMessages(std::unique_lock<std::mutex> &lock) {
    mBatch.clear();  // every record in it gave its metadata away
    mBatchNext = 0;
    for (;;) {
        if (mStopped) {
            return false;
        }
        int64_t deadlineNs = Futex::NO_DEADLINE;
        if (!mDelayed.empty()) {
            const int64_t nowNs = Futex::NowNs();
            MoveDueMessages(nowNs);
            if (!mDelayed.empty()) {
                const int64_t dueNs = mDelayed.front().dueNs;
                deadlineNs = dueNs > nowNs ? dueNs : nowNs + RETRY_NS;  // not moved for lack of memory
            }
        }
        if (!mMsgQueue.empty()) {
            mMsgQueue.swap(mBatch);
            return true;
        }
        mWorkerSleeping = true;
        mWorkerDeadline = deadlineNs;
        const uint32_t seen = mWorkerWake.load(std::memory_order_relaxed);
        lock.unlock();
        Futex::Wait(mWorkerWake, seen, deadlineNs);
        lock.lock();
        mWorkerSleeping = false;
    }
}

bool MsgThread::Enqueue(MsgInfo &&record, int64_t dueNs) {
    try {
        if (dueNs != 0) {
            mDelayed.push_back(DelayedMsg{dueNs, ++mLastPostOrder, std::move(record)});
            std::push_heap(mDelayed.begin(), mDelayed.end(), DueLater());
            return true;
        }
        if (!mDelayed.empty()) {
            MoveDueMessages(Futex::NowNs());  // delayed messages already due go first
        }
        mMsgQueue.push_back(std::move(record));
    } catch (const std::bad_alloc &) {
        VIDEO_LOGE("msg queue is out of memory");
        return false;
    }
    return true;
}

void MsgThread::MoveDueMessages(int64_t nowNs) {
    while (!mDelayed.empty() && mDelayed.front().dueNs <= nowNs) {
        try {
            mMsgQueue.push_back(std::move(mDelayed.front().info));
        } catch (const std::bad_alloc &) {
            return;  // it stays delayed, and the worker tries again
        }
        std::pop_heap(mDelayed.begin(), mDelayed.end(), DueLater());
        mDelayed.pop_back();
    }
}

bool MsgThread::WakeWorker() {
    if (!mWorkerSleeping) {
        return false;
    }
    mWorkerSleeping = false;  // one wake-up is enough until it sleeps again
    mWorkerWake.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void MsgThread::TakeBack(MsgInfo &record, Outcome outcome,
                         std::vector<std::shared_ptr<MediaMeta>> &released) {
    if (record.slot != nullptr) {
        record.meta.reset();  // not the last owner: its sender holds the request
        record.slot->File(outcome);
        return;
    }
    try {
        released.push_back(std::move(record.meta));
    } catch (const std::bad_alloc &) {
        record.meta.reset();  // no room to keep it for after the unlock
    }
}

bool MsgThread::BeginLifecycleCall(std::unique_lock<std::mutex> &lock) {
    ++mCallsInside;
    mStateCond.wait(lock, [this] { return !mLifecycleBusy || mClosing; });
    if (mClosing) {
        LeaveCall();
        return false;
    }
    mLifecycleBusy = true;
    return true;
}

void MsgThread::EndLifecycleCall() {
    mLifecycleBusy = false;
    LeaveCall();
    mStateCond.notify_all();
}

void MsgThread::LeaveCall() {
    --mCallsInside;
    if (mClosing) {
        mStateCond.notify_all();
    }
}

std::unique_lock<std::mutex> MsgThread::Arrive() {
    mArriving.fetch_add(1);
    std::unique_lock<std::mutex> lock(mMutex);
    if (mArriving.fetch_sub(1, std::memory_order_relaxed) == 1 && mClosing) {
        mStateCond.notify_all();
    }
    return lock;
}

size_t MsgThread::CopyWaiting(DumpLine *lines, size_t room, size_t &copied, int64_t nowNs) const {
    size_t waiting = 0;
    auto copyQueued = [&](const MsgInfo &record) {
        const bool sent = record.slot != nullptr;
        if (copied < room) {
            lines[copied++] = DumpLine{record.number,
                                       record.numbered,
                                       sent ? DumpLine::Kind::SENT : DumpLine::Kind::POSTED,
                                       record.timed,
                                       sent ? nowNs - record.sentNs : 0,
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
    auto dueEarlier = [](const DumpLine &a, const DumpLine &b) {
        return a.ns != b.ns ? a.ns < b.ns : a.order < b.order;
    };
    for (const DelayedMsg &delayed : mDelayed) {
        const DumpLine line{delayed.info.number,   delayed.info.numbered, DumpLine::Kind::DELAYED, false,
                            delayed.dueNs - nowNs, delayed.order};
        ++waiting;
        if (kept < delayedRoom) {
            delayedLines[kept++] = line;
            std::push_heap(delayedLines, delayedLines + kept, dueEarlier);
        } else if (kept != 0 && dueEarlier(line, delayedLines[0])) {
            std::pop_heap(delayedLines, delayedLines + kept, dueEarlier);
            delayedLines[kept - 1] = line;
            std::push_heap(delayedLines, delayedLines + kept, dueEarlier);
        }
    }
    std::sort_heap(delayedLines, delayedLines + kept, dueEarlier);
    copied += kept;
    return waiting;
}

std::string MsgThread::Dump() noexcept {
    const int64_t nowNs = Futex::NowNs();
    std::array<DumpLine, DUMP_LINES> lines;
    size_t copied = 0;
    size_t waiting = 0;
    char name[sizeof(mName)] = {};
    bool running = false;
    uint32_t handling = 0;
    int64_t sinceNs = 0;
    {
        std::unique_lock<std::mutex> lock = Arrive();
        std::memcpy(name, mName, sizeof(name));
        running = mThreadJoinable && !mStopped;
        waiting = CopyWaiting(lines.data(), lines.size(), copied, nowNs);
        handling = mHandlingNumber.load(std::memory_order_relaxed);
        sinceNs = mHandlingSinceNs.load(std::memory_order_relaxed);
    }
    char text[160];
    std::string dump;
    try {
        int length = sinceNs != 0 ? std::snprintf(text, sizeof(text),
                                                  "\"%s\": %s, handling msg(%" PRIu32 ") for %" PRIu32
                                                  " ms, %zu waiting\n",
                                                  name, running ? "worker running" : "no worker", handling,
                                                  ToMs(nowNs - sinceNs), waiting)
                                  : std::snprintf(text, sizeof(text), "\"%s\": %s, idle, %zu waiting\n", name,
                                                  running ? "worker running" : "no worker", waiting);
        dump.reserve((copied + 2) * 48);
        dump.append(text, static_cast<size_t>(length));
        for (size_t at = 0; at < copied; ++at) {
            const DumpLine &line = lines[at];
            char number[16] = "?";
            if (line.numbered) {
                (void)std::snprintf(number, sizeof(number), "%" PRIu32, line.number);
            }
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
        if (waiting > copied) {
            length = std::snprintf(text, sizeof(text), "  and %zu more waiting\n", waiting - copied);
            dump.append(text, static_cast<size_t>(length));
        }
    } catch (const std::bad_alloc &) {
        return std::string();
    }
    return dump;
}

}  // namespace Taluvo
}  // namespace Vendor
