#define VIDEO_LOG_TAG "MsgThread"
#include "MsgThread.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include "MsgThreadInternal.h"

namespace Vendor {
namespace Taluvo {

using namespace MsgThreadParts;

namespace {
// What the worker returns when a handler destroyed the object under it, so
// that a DestroyThread joining it touches the object no more.
char gObjectGone;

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

// Moves to the front of records, in their order, those for which take(record)
// is false (take moves out what it keeps of the others); returns where the
// records to erase begin.
template <typename Records, typename Take>
auto KeepUntaken(Records &records, Take take) {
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
    return kept;
}
}  // namespace

MsgThread::MsgInfo::MsgInfo(MsgInfo &&other) noexcept
    : replyId(other.replyId),
      number(other.number),
      meta(std::move(other.meta)),
      slot(other.slot),
      dueNs(other.dueNs),
      numbered(other.numbered),
      timed(other.timed),
      state(other.state.load(std::memory_order_relaxed)) {}

MsgThread::MsgInfo &MsgThread::MsgInfo::operator=(MsgInfo &&other) noexcept {
    replyId = other.replyId;
    number = other.number;
    meta = std::move(other.meta);
    slot = other.slot;
    dueNs = other.dueNs;
    numbered = other.numbered;
    timed = other.timed;
    state.store(other.state.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

MsgThread::MsgThread() = default;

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
    if (started && mClosing && mStopped) {
        // A handler on the new worker destroyed the object meanwhile (nothing
        // else stops a worker while this call has the turn): nobody will join it.
        (void)pthread_detach(worker);
    } else if (started) {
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
    const int64_t dueNs = Futex::NowNs() + int64_t{delayMs} * NS_PER_MS;
    record.dueNs = dueNs;
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock = Arrive();
        if (mClosing || !Enqueue(std::move(record), delayMs != 0)) {
            return -1;
        }
        // A delayed message wakes the worker only when due before it would wake.
        wake = (delayMs == 0 || dueNs < mWorkerDeadline) && WakeWorker();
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
            record.dueNs = sentNs;
            record.timed = limit.timed;
            if (!Enqueue(std::move(record), false)) {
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
    bool erased = false;
    MsgQueue &queue = SyncedQueue();
    queue.Truncate(
        KeepUntaken(queue, [&](const MsgInfo &record) { return !erased && (erased = mine(record)); }));
    mBackEnd = queue.BackEnd();
    if (erased) {
        --mWaiting;
        return SEND_TIMED_OUT;
    }
    auto taken = std::find_if(mBatch.begin(), mBatch.end(), mine);
    if (taken == mBatch.end()) {
        return 0;
    }
    State state = State::WAITING;
    if (taken->state.compare_exchange_strong(state, State::REMOVED)) {
        taken->meta.reset();
        --mWaiting;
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
            --mWaiting;
            return true;
        };
        MsgQueue &queue = SyncedQueue();
        queue.Truncate(KeepUntaken(queue, takeBack));
        mBackEnd = queue.BackEnd();
        for (MsgInfo &record : mBatch) {
            State waiting = State::WAITING;
            if (numbered(record) && record.state.compare_exchange_strong(waiting, State::REMOVED)) {
                takeBack(record);
            }
        }
        const size_t delayedBefore = mDelayed.size();
        mDelayed.erase(
            KeepUntaken(mDelayed, [&takeBack](DelayedMsg &delayed) { return takeBack(delayed.info); }),
            mDelayed.end());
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
    const MsgQueue &queue = SyncedQueue();
    return std::any_of(queue.begin(), queue.end(), numbered) ||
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

void MsgThread::SetQueueLimit(size_t count) {
    std::unique_lock<std::mutex> lock = Arrive();
    mQueueLimit = count;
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

bool MsgThread::Enqueue(MsgInfo &&record, bool delayed) {
    if (mQueueLimit != 0 && WaitingCount() >= mQueueLimit) {
        if (!mRefusing) {
            mRefusing = true;
            VIDEO_LOGW("msg queue is full (%{public}u waiting): refusing messages", ToUint32(mQueueLimit));
        }
        return false;
    }
    bool kept = true;
    if (!delayed) {
        if (!mDelayed.empty()) {
            MoveDueMessages(record.dueNs);  // delayed messages already due go first
        }
        kept = mMsgQueue.PushBack(std::move(record), mSpareBlock, mBackEnd);
    } else {
        try {
            mDelayed.push_back(DelayedMsg{record.dueNs, ++mLastPostOrder, std::move(record)});
            std::push_heap(mDelayed.begin(), mDelayed.end(), DueLater());
        } catch (const std::bad_alloc &) {
            kept = false;
        }
    }
    if (!kept) {
        VIDEO_LOGE("msg queue is out of memory");
        return false;
    }
    ++mWaiting;
    mRefusing = false;
    return true;
}

size_t MsgThread::WaitingCount() const {
    return mWaiting - mClaimed.load(std::memory_order_relaxed);
}

void MsgThread::MoveDueMessages(int64_t nowNs) {
    while (!mDelayed.empty() && mDelayed.front().dueNs <= nowNs) {
        if (!mMsgQueue.PushBack(std::move(mDelayed.front().info), mSpareBlock, mBackEnd)) {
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

}  // namespace Taluvo
}  // namespace Vendor
