#define VIDEO_LOG_TAG "MsgThread"
#include "MsgThread.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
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

uint32_t ToMs(int64_t ns) {
    return static_cast<uint32_t>(std::min<int64_t>(ns / NS_PER_MS, std::numeric_limits<uint32_t>::max()));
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

MsgThread::MsgInfo::MsgInfo(MsgInfo &&other) noexcept
    : replyId(other.replyId),
      number(other.number),
      meta(std::move(other.meta)),
      slot(other.slot),
      numbered(other.numbered),
      state(other.state.load(std::memory_order_relaxed)) {}

MsgThread::MsgInfo &MsgThread::MsgInfo::operator=(MsgInfo &&other) noexcept {
    replyId = other.replyId;
    number = other.number;
    meta = std::move(other.meta);
    slot = other.slot;
    numbered = other.numbered;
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
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mClosing = true;  // from here on senders are refused
    }
    (void)DestroyThread();
    std::vector<std::shared_ptr<MediaMeta>> unused;  // only senders' messages are taken back
    std::unique_lock<std::mutex> lock(mMutex);
    for (MsgInfo &record : mMsgQueue) {
        if (record.slot != nullptr) {
            TakeBack(record, Outcome::ABANDONED, unused);
        }
    }
    for (MsgInfo &record : mBatch) {
        State waiting = State::WAITING;
        if (record.slot != nullptr && record.state.compare_exchange_strong(waiting, State::REMOVED)) {
            TakeBack(record, Outcome::ABANDONED, unused);
        }
    }
    // The members stay until no timed sender can touch them any more.
    mStateCond.wait(lock, [this] { return mSendersInside == 0; });
}

int32_t MsgThread::CreatThread(const char *name) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mWorkerId == std::this_thread::get_id()) {
        return 0;  // the caller is the running worker
    }
    BeginLifecycleCall(lock);
    if (!mStopped) {
        EndLifecycleCall();
        return 0;
    }
    mStopped = false;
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
        std::lock_guard<std::mutex> lock(mMutex);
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
    // and dropped when the worker reaches it.
    record.numbered = msg->ContainsKey(MSG_KEY) && msg->GetValue(MSG_KEY, record.number);
    const int64_t dueNs = delayMs == 0 ? 0 : Futex::NowNs() + int64_t{delayMs} * NS_PER_MS;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!Enqueue(std::move(record), dueNs)) {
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
    if (!in->GetValue(MSG_KEY, number)) {
        return -1;
    }
    const int64_t deadlineNs =
        limit.timed ? Futex::NowNs() + int64_t{limit.timeoutMs} * NS_PER_MS : Futex::NO_DEADLINE;
    ReplySlot slot;
    uint32_t replyId = 0;
    int32_t gaveUp = 0;
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(mMutex);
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
            if (!Enqueue(std::move(record), 0)) {
                return -1;  // nothing queued, no serial used
            }
            mLastReplyId = replyId;
            wake = WakeWorker();
            mSendersInside += limit.timed ? 1 : 0;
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
    --mSendersInside;
    if (mClosing && mSendersInside == 0) {
        mStateCond.notify_all();
    }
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
        std::lock_guard<std::mutex> lock(mMutex);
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
    std::lock_guard<std::mutex> lock(mMutex);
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
    std::unique_lock<std::mutex> lock(mMutex);
    if (mWorkerId == std::this_thread::get_id()) {
        lock.unlock();
        VIDEO_LOGE("the worker cannot be stopped from its own handler");
        return -1;
    }
    BeginLifecycleCall(lock);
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
    EndLifecycleCall();
    return 0;
}

void *MsgThread::RunWorker(void *self) {
    static_cast<MsgThread *>(self)->ThreadFunc();
    return nullptr;
}

void MsgThread::ThreadFunc() {
    if (setpriority(PRIO_PROCESS, 0, WORKER_NICE) != 0) {
        VIDEO_LOGW("failed to set thread priority");
    }
    (void)prctl(PR_SET_TIMERSLACK, WORKER_TIMER_SLACK_NS);
    std::unique_lock<std::mutex> lock(mMutex);
    mWorkerId = std::this_thread::get_id();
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
        if (record.state.compare_exchange_strong(waiting, State::RUNNING)) {
            HandleMessage(record);
        }
    }
    lock.lock();
    mWorkerId = std::thread::id();
}

void MsgThread::HandleMessage(MsgInfo &record) {
    // Without "msg" (logged when it was read) or a handler the message is
    // dropped; a sender, which checked for the handler, cannot meet that
    // unless its request changed meanwhile, and is not left waiting.
    uint32_t number = record.number;
    const MsgHandler *handler = FindHandler(record, number);
    const uint32_t slowMs = mSlowHandlerMs.load(std::memory_order_relaxed);
    const int64_t startNs = slowMs != 0 ? Futex::NowNs() : 0;
    const Outcome outcome = handler != nullptr ? RunHandler(record, *handler, number) : Outcome::FAILED;
    const int64_t ranNs = slowMs != 0 ? Futex::NowNs() - startNs : 0;
    PostReponse(record, outcome);
    if (handler != nullptr && ranNs > int64_t{slowMs} * NS_PER_MS) {
        ReportSlowHandler(number, ranNs);
    }
}

MsgThread::Outcome MsgThread::RunHandler(MsgInfo &record, const MsgHandler &handler, uint32_t number) {
    int32_t ret = 0;
    try {
        ret = handler(record.meta);
    } catch (...) {
        VIDEO_LOGE("msg(%{public}u) handler threw", number);
        return Outcome::FAILED;
    }
    if (record.meta == nullptr) {
        return Outcome::EMPTIED;
    }
    if (!record.meta->SetValue(RET_KEY, ret)) {
        VIDEO_LOGE("msg(%{public}u) result cannot be stored", number);
        return Outcome::FAILED;
    }
    return Outcome::REPLIED;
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

void MsgThread::PostReponse(MsgInfo &record, Outcome outcome) {
    State running = State::RUNNING;
    if (record.slot == nullptr || !record.state.compare_exchange_strong(running, State::ANSWERED)) {
        // A posted message, or one whose sender gave up: it ends here, on the
        // worker, outside the lock.
        record.meta.reset();
        return;
    }
    ReplySlot &slot = *record.slot;
    if (outcome == Outcome::REPLIED) {
        slot.reply = std::move(record.meta);
    } else {
        record.meta.reset();
    }
    slot.File(outcome);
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

void MsgThread::BeginLifecycleCall(std::unique_lock<std::mutex> &lock) {
    mStateCond.wait(lock, [this] { return !mLifecycleBusy; });
    mLifecycleBusy = true;
}

void MsgThread::EndLifecycleCall() {
    mLifecycleBusy = false;
    mStateCond.notify_all();
}

}  // namespace Taluvo
}  // namespace Vendor
